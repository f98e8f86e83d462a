// The canvas side of moving and trimming the bands of tracked materials: which edge a press
// takes, the live range and snap feedback while dragging, and the one store command at release.

#include "timeline/TimelineCanvasView.h"

#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingTimelineCommand.h"

#include "app/StudioDesign.h"
#include "model/Localization.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zb {

void TimelineCanvas::beginMaterialBandDrag(const TimelineLayout::Band& band, Qt::KeyboardModifiers mods) {
    if (!store || band.title) return;
    // The edge is fixed by where the press landed and stays the same for the whole drag: -1 trims
    // the start, 1 the end, and 0 moves the band.
    const int edge = timelineBandEdge(band.frame, anchor.x());
    // A graphic without a ring or pitch track yields no gesture, and the later drag calls then
    // return at once.
    trackingBandGesture = beginMaterialBandGesture(store->project, scale, band.index, *band.graphic, edge);
    if (!trackingBandGesture) return;
    // Alt duplicates only from the body of the band; on an edge the drag stays a trim.
    duplicateDrag = edge == 0 && (mods & Qt::AltModifier);
    // A duplicate clears bypassSnapping, so that the copy still snaps when the store has snapping
    // on. A move or trim keeps the value it came with.
    bypassSnapping = bypassSnapping && !duplicateDrag;
}

void TimelineCanvas::updateMaterialBandDrag(QPointF pt) {
    if (!store || !trackingBandGesture) return;
    // A duplicate starts at 3 points in any direction, a move or trim at 3 points sideways.
    const double distance = duplicateDrag ? QLineF(anchor, pt).length() : std::abs(pt.x() - anchor.x());
    // The threshold holds only until the drag has begun. After that the pointer may come back
    // close to the anchor and the band still follows.
    if (!dragged && distance <= timelineDragThreshold) return;
    std::vector<TimelineSnapPoint> points;
    if (store->timelineSnapping && !bypassSnapping)
        points = timelineSnapPoints(store->project, trackingBandGesture->graphicID);
    // The offset is counted from the anchor and applied to the original range, not to the last
    // one, so rounding to frames does not add up over many mouse moves.
    const auto moved = updateMaterialBandGesture(store->project, *trackingBandGesture, pt.x() - anchor.x(),
                                                 scale, points, duplicateDrag);
    // A refused update keeps the last range and does not begin the drag.
    if (!moved) return;
    trackingBandGesture->range = moved->range;
    titleSnapPoint = moved->snapPoint;
    dragged = true;
    if (trackingBandGesture->edge == 0) setCursor(duplicateDrag ? Qt::DragCopyCursor : Qt::ClosedHandCursor);
    update();
}

void TimelineCanvas::commitMaterialBandDrag() {
    if (!store || !trackingBandGesture || !dragged) return;
    // Works on a copy, so the values hold whatever the edit does to the member.
    const TimelineBandGesture gesture = *trackingBandGesture;
    if (duplicateDrag) {
        // A duplicate passes its shift in timeline seconds. Both ends of the range moved alike, so
        // the lower one is enough.
        duplicateTimelineMaterials(*store, TimelineSelectionID::graphic(gesture.segmentID, gesture.graphicID),
                                   gesture.range.lower - gesture.originalRange.lower);
        return;
    }
    // A move or trim goes to the store as a whole number of frames, and not at all if the range
    // ended where it began.
    if (const auto commit = materialBandCommit(store->project, gesture))
        editTrackingTimeline(*store, gesture.graphicID, gesture.segmentID, commit->mode, commit->deltaFrames);
}

// Where the copies would land: the frame of each selected band, shifted by as much as the grabbed
// one. It serves title bands too, using their gesture when no material is being dragged.
std::vector<QRectF> TimelineCanvas::duplicatePreviewFrames(const TimelineLayout& layout) const {
    std::vector<QRectF> frames;
    const auto& gesture = trackingBandGesture ? trackingBandGesture : titleBandGesture;
    if (!store || !duplicateDrag || !dragged || !gesture) return frames;
    // Seconds times points per second: a shift of 1.5 s at a scale of 40 moves the frames by 60
    // points.
    const double dx = (gesture->range.lower - gesture->originalRange.lower) * scale;
    for (const auto& band : layout.bands()) {
        // A band whose clip index lies past the project's segments is skipped rather than read out
        // of range.
        if (band.index >= store->project.segments.size()) continue;
        const auto id = TimelineSelectionID::graphic(std::as_const(store->project).segments[band.index].id,
                                                     band.graphic->id);
        if (store->timelineSelection.contains(id)) frames.push_back(band.frame.translated(dx, 0));
    }
    return frames;
}

void TimelineCanvas::drawBandDuplicateFeedback(QPainter& p, const TimelineLayout& layout,
                                               const QRectF& visible) const {
    const std::vector<QRectF> frames = duplicatePreviewFrames(layout);
    if (frames.empty()) return;
    p.save();
    p.setClipRect(visible);
    const QColor orange = Studio::selection();
    QColor fill = orange;
    fill.setAlphaF(0.28f);
    QPen pen(orange, 2);
    pen.setDashPattern({5.0 / 2, 3.0 / 2}); // 5 and 3 points at a pen width of 2
    for (const QRectF& frame : frames) {
        if (!frame.intersects(visible)) continue;
        QPainterPath path;
        path.addRoundedRect(frame, 4, 4);
        p.fillPath(path, fill);
        p.strokePath(path, pen);
        // The insets take 12 points, so at 45 or less there would be no more than 33 left for the
        // text.
        if (frame.width() > 45)
            label(p, QString::fromStdString(L10n::choose("＋ 複製", "+ Copy")), frame.adjusted(6, 2, -6, -2),
                  Qt::white, 9);
    }
    p.restore();
}

} // namespace zb
