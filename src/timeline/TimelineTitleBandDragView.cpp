// The canvas side of moving and stretching a title's band: the band may cross clip cuts and runs
// over the whole timeline, so its edit is in timeline seconds; the release hands the range to the
// title commands, which find the clip the start lands in.

#include "timeline/TimelineCanvasView.h"

#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/TimelineTitleRendering.h"
#include "titles/TitleDropTarget.h"

#include <QLineF>

#include <cmath>

namespace zb {
namespace {

// In seconds. titleDrop keeps the same 0.25 s free before the timeline's end.
constexpr double shortestTitleBand = 0.25;

} // namespace

// Only records the gesture; the document changes in commitTitleBandDrag. anchor and bypassSnapping
// must already be set for this press.
void TimelineCanvas::beginTitleBandDrag(const TimelineLayout::Band& band, Qt::KeyboardModifiers mods) {
    if (!store || !band.title || band.index >= store->project.segments.size()) return;
    const Segment& owner = std::as_const(store->project).segments[band.index];
    const auto range = titleTimelineRange(store->project, owner.id, band.graphic->id);
    if (!range) return;
    const int bandEdge = timelineBandEdge(band.frame, anchor.x());
    titleBandGesture = TimelineBandGesture{.segmentID = owner.id,
                                           .graphicID = band.graphic->id,
                                           .originalRange = *range,
                                           .ownerOffset = store->project.offset(band.index),
                                           .duration = store->project.duration(),
                                           .edge = bandEdge,
                                           .range = *range};
    // Edge 0 is the band's body. Alt there drags a copy, while Alt on an edge still stretches.
    duplicateDrag = bandEdge == 0 && (mods & Qt::AltModifier);
    // A copy drag clears the bypass, so it snaps whenever timelineSnapping is on.
    bypassSnapping = bypassSnapping && !duplicateDrag;
}

void TimelineCanvas::updateTitleBandDrag(QPointF pt) {
    if (!store || !titleBandGesture) return;
    // A copy may start in any direction, a move or stretch only by horizontal travel. Once dragged
    // is set the threshold no longer applies, so the band can be brought back to its start.
    const double distance = duplicateDrag ? QLineF(anchor, pt).length() : std::abs(pt.x() - anchor.x());
    if (!dragged && distance <= timelineDragThreshold) return;
    const bool snapping = store->timelineSnapping && !bypassSnapping;
    // The snap points are rebuilt only when the document's revision differs, not on each pointer
    // move.
    if (snapping && titleBandGesture->snapRevision != store->documentRevision()) {
        titleBandGesture->snapPoints = timelineSnapPoints(store->project, titleBandGesture->graphicID);
        titleBandGesture->snapRevision = store->documentRevision();
    }
    static const std::vector<TimelineSnapPoint> none;
    // Always computed from originalRange and the whole distance from the anchor, so rounding and
    // snapping do not add up. At a scale of 50, 100 px to the right is +2 s.
    const auto edit = timelineBandEdit(titleBandGesture->originalRange, (pt.x() - anchor.x()) / scale,
                                       titleBandGesture->edge, titleBandGesture->duration,
                                       snapping ? titleBandGesture->snapPoints : none, scale,
                                       shortestTitleBand);
    // A refused edit keeps the last accepted range.
    if (!edit) return;
    titleBandGesture->range = edit->range;
    titleSnapPoint = edit->snapPoint;
    dragged = true;
    if (titleBandGesture->edge == 0) setCursor(duplicateDrag ? Qt::DragCopyCursor : Qt::ClosedHandCursor);
    update();
}

void TimelineCanvas::commitTitleBandDrag() {
    if (!store || !titleBandGesture || !dragged) return;
    // A copy, so the values hold even if the edit below resets the gesture.
    const TimelineBandGesture gesture = *titleBandGesture;
    if (duplicateDrag) {
        duplicateTimelineMaterials(*store, TimelineSelectionID::graphic(gesture.segmentID, gesture.graphicID),
                                   gesture.range.lower - gesture.originalRange.lower);
        return;
    }
    // A band released where it began makes no edit.
    if (gesture.range == gesture.originalRange || !timelineTitleHooks().setOpeningTitleRange) return;
    // The start is passed relative to the owner clip, followed by the length. With the owner at 10
    // s, a range of 12 to 15 s gives 2 and 3; dragged to start at 8 s it gives -2, so the start
    // can lie outside the owner.
    timelineTitleHooks().setOpeningTitleRange(*store, gesture.segmentID, gesture.graphicID,
                                              gesture.range.lower - gesture.ownerOffset,
                                              gesture.range.upper - gesture.range.lower);
}

} // namespace zb
