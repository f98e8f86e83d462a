/*
 * Turns a press, its moves and the release on the viewer into edits of stored materials. The press
 * selects a material and keeps a GraphicDrag in store.activeDrag: the material as it was, an
 * anchor point and perhaps a handle number. On a video clip it also notes the frame being edited,
 * and which frame field is set decides how later moves are read. A move computes its result from
 * that kept original, not from the previous move, and writes it only when it differs from what is
 * stored. The release copies the drag state, clears it, and starts re-tracking only if something
 * was written. Size drags share the same state, marked by trackingResizeFrame.
 */
#include "canvas/CanvasDrag.h"

#include "canvas/CanvasDuplicate.h"
#include "canvas/CanvasSelection.h"
#include "canvas/GraphicTracks.h"
#include "canvas/OverlayDrag.h"
#include "materials/FrontmostMaterial.h"
#include "model/Localization.h"
#include "render/Finite.h"
#include "render/NameCallout.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/OverlayAccess.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb {

namespace {

// Points are normalised and size is in view points, so the grab thresholds below are in view
// points whatever the zoom. With a 1000 wide canvas, a gap of 0.008 in x is 8 and falls inside a
// limit of 9.
double distance(Point a, Point b, QSizeF size) {
    return std::hypot((a.x - b.x) * size.width(), (a.y - b.y) * size.height());
}

void select(EditorStore& store, const Uuid& id) {
    selectGraphicForEditing(store, id);
}

// An empty handle means the body was pressed. wallQuad is passed only for laser walls on a clip
// with perspective, where it carries the clip's pitch.
void startDrag(EditorStore& store, const Graphic& original, Point anchor, std::optional<int> handle,
               std::optional<std::vector<Point>> wallQuad = std::nullopt) {
    store.activeDrag = std::make_shared<GraphicDrag>(GraphicDrag{
        .original = original, .anchor = anchor, .handle = handle, .wallQuad = std::move(wallQuad)});
}

// Without the service the list is empty, so no handle can be hit and the press falls through to
// the material bodies.
std::vector<Point> handlesOf(const EditorStore& store, const Graphic& g, const Segment& clip,
                             std::optional<QRectF> visible) {
    return store.canvasServices.canvasHandles ? store.canvasServices.canvasHandles(g, clip, visible)
                                              : std::vector<Point>{};
}

std::vector<Point> rawHandlesOf(const EditorStore& store, const Graphic& g, const Segment& clip) {
    return store.canvasServices.rawCanvasHandles ? store.canvasServices.rawCanvasHandles(g, clip)
                                                 : std::vector<Point>{};
}

// Without a projection service the point passes through unchanged, as in screenOf, so the two stay
// consistent with each other.
Point planeOf(const EditorStore& store, Point p, const Graphic& g, const Segment& clip) {
    return store.canvasServices.plane ? store.canvasServices.plane(p, g, clip) : p;
}

Point screenOf(const EditorStore& store, Point p, const Graphic& g, const Segment& clip) {
    return store.canvasServices.screen ? store.canvasServices.screen(p, g, clip) : p;
}

// The grab point of a handle: its true position when the viewer shows it clamped into view,
// so the handle does not jump under the pointer.
Point handleAnchor(Point raw, Point shown, Point pointer) {
    // The tolerance is in normalised units and only absorbs rounding. A handle truly at x 1.2 but
    // shown at 0.98 gives anchor 1.2; one shown where it is, at 0.5, and pressed at 0.503 gives
    // 0.503.
    return std::hypot(raw.x - shown.x, raw.y - shown.y) > 1e-7 ? raw : pointer;
}

// The material with its points where its tracks are at `frame`, on a clip without perspective.
std::optional<std::pair<Graphic, Segment>> trackedForm(const Graphic& g, const Segment& clip,
                                                       std::int64_t frame) {
    // Tracks without a position at this frame are skipped, so the result can hold fewer points
    // than there are tracks, and a point's index need not be its track's index.
    std::vector<Point> positions;
    for (std::size_t i = 0; i < trackCount(g); ++i)
        if (const auto p = trackAt(g, i)->position(frame)) positions.push_back(*p);
    // Covers both a material without tracks and one whose tracks do not reach this frame.
    if (positions.empty()) return std::nullopt;
    Graphic shown = evaluatedTrackingGraphic(g, frame);
    shown.points = std::move(positions);
    // Perspective is switched off on a copy, because the stored clip must keep its setting.
    Segment flat = clip;
    flat.perspective = false;
    return std::pair{std::move(shown), std::move(flat)};
}

// The counterpart of trackedForm for materials fixed to a pitch track: the points become the
// track's corners at the frame, and the polygon shape goes with them. Returns nothing without a
// pitch track or without corners at that frame, and callers then go on to treat the material as an
// ordinary one.
std::optional<std::pair<Graphic, Segment>> anchoredForm(const Graphic& g, const Segment& clip,
                                                        std::int64_t frame) {
    if (!g.pitchTrack) return std::nullopt;
    const auto corners = g.pitchTrack->points(frame);
    if (!corners) return std::nullopt;
    Graphic c = g;
    c.points = *corners;
    c.spaceShape = SpaceShape::polygon;
    Segment flat = clip;
    flat.perspective = false;
    return std::pair{std::move(c), std::move(flat)};
}

// Tells whether the label can be dragged apart from the name's own point. Callouts, portraits and
// cards always qualify; any other style, including the default tag, does so only once it has an
// offset.
bool detachedName(const Graphic& g) {
    const NameStyle style = g.nameStyle.value_or(NameStyle::tag);
    return style == NameStyle::callout || style == NameStyle::portrait || style == NameStyle::card ||
           g.nameOffset.has_value();
}

// Tries to start a label drag, as handle 1, and returns whether it did. On false nothing has been
// selected or started, so the caller can go on with the ordinary press.
bool grabNameLabel(EditorStore& store, const Segment& clip, Point pp, QSizeF size,
                   std::optional<QRectF> visible, const std::optional<Graphic>& front) {
    const bool video = clip.kind == Segment::Kind::video;
    const std::int64_t frame = store.frame();
    // Later materials are drawn over earlier ones, so walking backwards gives the topmost label
    // the first chance.
    for (auto it = clip.graphics.rbegin(); it != clip.graphics.rend(); ++it) {
        const Graphic& g = *it;
        if (g.kind != GraphicKind::name || !detachedName(g)) continue;
        Graphic tested = g;
        Segment testClip = clip;
        if (video) {
            auto form = trackedForm(g, clip, frame);
            // On video, a name without a position at this frame has no label to grab.
            if (!form) continue;
            tested = std::move(form->first);
            testClip = std::move(form->second);
        }
        const auto raw = rawHandlesOf(store, tested, testClip);
        const auto shown = handlesOf(store, tested, testClip, visible);
        // Index 0 is compared against index 1 below, so both handles must exist in both lists.
        if (raw.size() < 2 || shown.size() < 2) continue;
        const bool selected = store.selectedGraphic() == g.id;
        const double d0 = distance(shown[0], pp, size);
        const double d1 = distance(shown[1], pp, size);
        // The label handle counts only on the selected name and only when it is strictly nearer
        // than handle 0. With d1 at 6 and d0 at 4 it loses, and the press is left to the code that
        // follows.
        const bool onLabelHandle = selected && d1 < 9 && d0 > d1;
        std::optional<Point> anchor;
        const auto layout = NameCalloutGeometry::layout(tested, testClip);
        // The layout works in a 1280 by 720 space, so a pointer at 0.5, 0.5 is tested as 640, 360
        // against the body grown by 5 on each side. A press within 9 view points of handle 0 is
        // kept out of this branch, so the label body does not cover that handle.
        if (layout && layout->body.adjusted(-5, -5, 5, 5).contains(QPointF(1280 * pp.x, 720 * pp.y)) &&
            d0 >= 9) {
            if (onLabelHandle)
                anchor = handleAnchor(raw[1], shown[1], pp);
            else if (front && front->id == g.id)
                anchor = pp;
        } else if (onLabelHandle) {
            anchor = handleAnchor(raw[1], shown[1], pp);
        }
        if (!anchor) continue;
        select(store, g.id);
        // The drag keeps the stored material, not the tested form, so positions evaluated for this
        // frame do not end up in the written result.
        startDrag(store, g, *anchor, 1);
        // startDrag makes a new GraphicDrag, so the offset can only be filled in afterwards. It is
        // measured on the tested form, the one the label was hit on.
        store.activeDrag->labelOffset = NameCalloutGeometry::shownOffset(tested, testClip);
        return true;
    }
    return false;
}

// Press on a still clip, in fixed order: the nearest handle of the selected material, then the
// body of the frontmost material, then empty space, which clears the selection. Handles come first
// because they may lie over another material.
void pressOnFreeze(EditorStore& store, const Segment& clip, Point p, Point pp, QSizeF size,
                   std::optional<QRectF> visible) {
    const auto selected = store.graphic();
    if (selected && (selected->kind != GraphicKind::openingTitle || selectedGraphicIsVisible(store))) {
        const auto shown = handlesOf(store, *selected, clip, visible);
        std::optional<std::size_t> nearest;
        for (std::size_t h = 0; h < shown.size(); ++h) {
            const double d = distance(shown[h], pp, size);
            // The strict comparison keeps the lower index when two handles are equally near.
            if (d < 9 && (!nearest || d < distance(shown[*nearest], pp, size))) nearest = h;
        }
        if (nearest) {
            const std::size_t h = *nearest;
            select(store, selected->id);
            if (isTeamRingMaterial(selected->kind))
                store.selectedTeamRingIndex = static_cast<std::int64_t>(h);
            const auto raw = rawHandlesOf(store, *selected, clip);
            // The unclamped list may be shorter than the shown one; the pointer then serves as the
            // anchor.
            const Point r = h < raw.size() ? handleAnchor(raw[h], shown[h], pp) : pp;
            // A wall's anchor stays in viewer coordinates, and updateGraphicDrag leaves its target
            // unprojected too. The two must agree, or the first move would jump by the difference
            // between the two spaces.
            if (selected->kind == GraphicKind::laserWall) {
                startDrag(store, *selected, r, static_cast<int>(h),
                          clip.perspective ? std::optional(clip.pitch) : std::nullopt);
            } else {
                // Materials with a player cutout number their handles from 2, so shown index 1
                // becomes handle 3. For other kinds the shown index is the handle.
                const int handle = static_cast<int>(h) + (hasPlayerCutout(selected->kind) ? 2 : 0);
                startDrag(store, *selected, planeOf(store, r, *selected, clip), handle);
            }
            return;
        }
    }
    const auto front = frontmostMaterial(store, p, size);
    if (!front) {
        selectGraphicForEditing(store, std::nullopt);
        return;
    }
    select(store, front->id);
    // A press on a group's body grabs its nearest member rather than the whole group. The loop
    // starts from infinity, so any finite distance replaces it, and equal distances keep the
    // earlier member.
    if (isTeamRingMaterial(front->kind) && !front->points.empty()) {
        std::size_t member = 0;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < front->points.size(); ++i) {
            // Stored points are projected to the screen before measuring, because the pointer and
            // the canvas size are in viewer terms.
            const double d = distance(screenOf(store, front->points[i], *front, clip), pp, size);
            if (d < best) {
                best = d;
                member = i;
            }
        }
        store.selectedTeamRingIndex = static_cast<std::int64_t>(member);
        startDrag(store, *front, planeOf(store, pp, *front, clip), static_cast<int>(member));
    } else if (front->kind == GraphicKind::laserWall) {
        startDrag(store, *front, pp, std::nullopt,
                  clip.perspective ? std::optional(clip.pitch) : std::nullopt);
    } else {
        startDrag(store, *front, planeOf(store, pp, *front, clip), std::nullopt);
    }
}

// Press on a video clip. Corners of the selected pitch-fixed material are tried first, then the
// frontmost material, whose kind decides between a pitch drag, a plain move, mere selection and a
// drag of one track. The frame at the press is kept, because that is the moment being edited.
void pressOnVideo(EditorStore& store, const Segment& clip, Point p, Point pp, QSizeF size,
                  std::optional<QRectF> visible) {
    const std::int64_t frame = store.frame();
    if (const auto selected = store.graphic()) {
        if (auto form = anchoredForm(*selected, clip, frame)) {
            const auto shown = handlesOf(store, form->first, form->second, visible);
            std::optional<std::size_t> nearest;
            for (std::size_t b = 0; b < shown.size(); ++b)
                if (!nearest || distance(shown[b], pp, size) < distance(shown[*nearest], pp, size))
                    nearest = b;
            // Corners are caught within 12 view points, a little wider than the 9 used for handles
            // elsewhere in this file.
            if (nearest && distance(shown[*nearest], pp, size) < 12) {
                const std::size_t b = *nearest;
                const auto raw = rawHandlesOf(store, form->first, form->second);
                // Any running analysis is cancelled first, since it started from positions that
                // this drag is about to change.
                store.cancelTracking();
                select(store, selected->id);
                // A set pitchDragFrame makes the moves write a pitch sample for this frame and
                // makes the release correct the frames after it.
                store.pitchDragFrame = frame;
                const Point anchor = b < raw.size() && !(raw[b] == shown[b]) ? raw[b] : pp;
                // The drag's original is the form with this frame's corners, so the corners move
                // from where they are seen and not from the stored points.
                startDrag(store, form->first, anchor, static_cast<int>(b));
                return;
            }
        }
    }
    const auto front = frontmostMaterial(store, p, size);
    if (!front) {
        selectGraphicForEditing(store, std::nullopt);
        return;
    }
    if (auto form = anchoredForm(*front, clip, frame)) {
        store.cancelTracking();
        select(store, front->id);
        store.pitchDragFrame = frame;
        startDrag(store, form->first, pp, std::nullopt);
        return;
    }
    // These kinds are moved without setting trackingDragFrame, so the release starts no
    // re-tracking for them.
    if (front->kind == GraphicKind::openingTitle || front->kind == GraphicKind::scoreboard) {
        select(store, front->id);
        startDrag(store, *front, pp, std::nullopt);
        return;
    }
    if (front->kind == GraphicKind::ghostReplay) {
        const auto foot = front->ringTrack ? front->ringTrack->position(frame) : std::nullopt;
        // A ghost can be dragged only near its foot; elsewhere the press just selects it. The
        // reach is 60 on a 1280 wide canvas and 30 at 640, but at 320 the computed 15 is raised to
        // 18.
        if (!foot || distance(*foot, pp, size) >= std::max(60 * size.width() / 1280, 18.0)) {
            select(store, front->id);
            return;
        }
    }
    // Picks the track nearest the pointer. Tracks without a position here count as infinitely far,
    // and if none has one the index stays 0; updateGraphicDrag then finds no position either and
    // moves the material as a plain one.
    std::size_t index = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < trackCount(*front); ++i) {
        const auto pos = trackAt(*front, i)->position(frame);
        const double d = pos ? distance(*pos, pp, size) : std::numeric_limits<double>::infinity();
        if (d < best) {
            best = d;
            index = i;
        }
    }
    store.trackingDragIndex = static_cast<std::int64_t>(index);
    store.cancelTracking();
    store.trackingDragFrame = frame;
    select(store, front->id);
    if (isTeamRingMaterial(front->kind) || isTwoPointTracking(front->kind))
        store.selectedTeamRingIndex = store.trackingDragIndex;
    // No handle is passed: the track being dragged is named by trackingDragIndex instead.
    startDrag(store, *front, pp, std::nullopt);
}

// A track showing `target` at `frame`, the other samples kept (until the re-tracking replaces
// what follows).
RingTrack keyedAt(RingTrack track, std::int64_t frame, Point target) {
    // The old sample at this frame is removed before the new one is added, so the frame has one
    // sample, and the sort restores ascending frames because the new one was appended at the end.
    std::erase_if(track.samples, [&](const RingTrackSample& s) { return s.frame == frame; });
    track.samples.push_back({.frame = frame, .foot = target});
    std::ranges::sort(track.samples, {}, &RingTrackSample::frame);
    return track;
}

// trackingDragIndex is left alone, as it is read only while trackingDragFrame is set. Whoever
// needs these values after the release must copy them before this call.
void clearDrag(EditorStore& store) {
    store.pitchDragFrame.reset();
    store.trackingDragFrame.reset();
    store.trackingResizeFrame.reset();
    store.trackingDragSegment.reset();
    store.activeDrag.reset();
}

// The drag runs as a live gesture: an undo or redo under it drops it, so the moves and the release
// that follow change nothing and start no re-analysis.
void beginCanvasDragGesture(EditorStore& store) {
    store.canvasGesture.begin(store, [&store] {
        clearDrag(store);
        store.markChanged();
    });
}

// Writes a drag result over the stored material; the first change takes the drag's checkpoint.
void writeDragResult(EditorStore& store, const Graphic& result) {
    Segment* clip = store.mutableSegment();
    if (!clip) return;
    const auto it = std::ranges::find(clip->graphics, result.id, &Graphic::id);
    // Compared with the stored material, not with the drag's original, so dragging back to the
    // start is written as well.
    if (it == clip->graphics.end() || *it == result) return;
    const auto index = it - clip->graphics.begin();
    // When the gesture grants no checkpoint, nothing is written. The material is held as an index
    // and the segment fetched again afterwards, so no pointer taken before the checkpoint is used
    // for the write.
    if (!store.canvasGesture.checkpoint()) return;
    store.mutableSegment()->graphics[static_cast<std::size_t>(index)] = result;
    store.markChanged();
}

// Like writeDragResult, but it finds the material by its place in the whole project, so it also
// works when the material belongs to a segment other than the shown one.
void writeAtSelectedLocation(EditorStore& store, const Graphic& result) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    Graphic& stored = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (stored == result) return;
    if (!store.canvasGesture.checkpoint()) return;
    store.project.segments[location->segmentIndex].graphics[location->graphicIndex] = result;
    store.markChanged();
}

// Without the service the original comes back, which the write functions see as no change.
Graphic movedBy(const EditorStore& store, const GraphicDrag& drag, Point to) {
    return store.canvasServices.moved ? store.canvasServices.moved(drag, to) : drag.original;
}

} // namespace

void beginGraphicDrag(EditorStore& store, Point p, QSizeF size, std::optional<QRectF> visible,
                      bool duplicate) {
    // Any ordinary drag is ended first, so that the two kinds of drag do not run together.
    if (duplicate) {
        endGraphicDrag(store);
        beginCanvasDuplicateDrag(store, p, size, visible);
        return;
    }
    if (store.pitchCoverAdjusting) {
        if (store.canvasServices.beginPitchCoverDrag)
            store.canvasServices.beginPitchCoverDrag(store, p, size);
        return;
    }
    const Segment* shownClip = store.segment();
    // Refused before anything is touched: without a clip, with materials hidden or with a
    // non-finite point, the store stays as it was.
    if (!shownClip || store.hiddenGraphics || !finite(p)) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.pendingPoints.clear();
    store.activeDrag.reset();
    store.pitchDragFrame.reset();
    store.trackingDragFrame.reset();
    store.trackingResizeFrame.reset();
    // Set for every ordinary drag, not only tracked ones, since updateGraphicDrag ignores moves
    // when another clip is shown.
    store.trackingDragSegment = shownClip->id;
    beginCanvasDragGesture(store);
    const Segment clip = *shownClip; // selection changes below must not move it

    const auto front = frontmostMaterial(store, p, size);
    Point pp = p;
    {
        // The frontmost material, or failing that the selected one, decides which coordinates the
        // press is read in. Hit tests by frontmostMaterial keep using p, while handles and anchors
        // use pp. The visible rectangle belongs to the viewer's coordinates, so it is dropped
        // together with them.
        const auto decider = front ? front : store.graphic();
        if (decider && usesOutputCoordinates(decider->kind)) {
            pp = outputPoint(clip, p);
            visible.reset();
        }
    }
    // A title in front takes the press before any handle of the selected material is considered.
    if (front && front->kind == GraphicKind::openingTitle) {
        select(store, front->id);
        startDrag(store, *front, pp, overlayHandleAt(store, *front, clip, pp, size));
        return;
    }
    // On a still clip a ghost can be selected but not dragged, so no drag is started.
    if (clip.kind == Segment::Kind::freeze && front && front->kind == GraphicKind::ghostReplay) {
        select(store, front->id);
        return;
    }
    if (const auto selected = store.graphic()) {
        if (selected->kind == GraphicKind::scoreboard) {
            const auto raw = rawHandlesOf(store, *selected, clip);
            const auto shown = handlesOf(store, *selected, clip, visible);
            if (!raw.empty() && !shown.empty() && distance(shown[0], pp, size) < 9) {
                select(store, selected->id);
                startDrag(store, *selected, raw[0] == shown[0] ? pp : raw[0], 0);
                return;
            }
        }
        // Badges are tested before bodies and labels, so a group member can be picked even where
        // another material lies over it.
        if (isTeamRingMaterial(selected->kind) && finite(pp) && store.canvasServices.teamRingBadges) {
            const auto member = TeamRingBadgeGeometry::memberAt(
                store.canvasServices.teamRingBadges(*selected, clip, store.frame(), size, visible), pp, size);
            if (member) {
                const auto m = *member;
                // On a still clip the member is the drag's handle; on video it is the index of the
                // track to be edited at this frame.
                if (clip.kind == Segment::Kind::freeze) {
                    startDrag(store, *selected, planeOf(store, pp, *selected, clip), static_cast<int>(m));
                } else {
                    store.cancelTracking();
                    store.trackingDragFrame = store.frame();
                    store.trackingDragIndex = m;
                    startDrag(store, *selected, pp, std::nullopt);
                }
                select(store, selected->id);
                store.selectedTeamRingIndex = m;
                return;
            }
        }
    }
    if (grabNameLabel(store, clip, pp, size, visible, front)) return;
    if (clip.kind == Segment::Kind::freeze)
        pressOnFreeze(store, clip, p, pp, size, visible);
    else
        pressOnVideo(store, clip, p, pp, size, visible);
}

void updateGraphicDrag(EditorStore& store, Point q) {
    if (store.canvasDuplicateDrag) {
        updateCanvasDuplicateDrag(store, q);
        return;
    }
    if (store.pitchCoverAdjusting) {
        if (store.canvasServices.updatePitchCoverDrag) store.canvasServices.updatePitchCoverDrag(store, q);
        return;
    }
    if (!finite(q) || !store.activeDrag) return;
    // Copied so that each move applies the whole distance from the anchor to the kept original.
    // Working from the stored material would add the distance again at every move.
    const GraphicDrag drag = *store.activeDrag;
    const Segment* shown = store.segment();
    Point qq = q;
    if (usesOutputCoordinates(drag.original.kind) && shown) qq = outputPoint(*shown, q);

    // Handled before the check of the shown clip, as a title is written at its place in the
    // project. It must still be the selected material, because that place is looked up through the
    // selection.
    if (drag.original.kind == GraphicKind::openingTitle && store.selectedGraphicLocation() &&
        store.selectedGraphic() == drag.original.id) {
        writeAtSelectedLocation(store, hasTransformOverlay(drag.original) ? overlayDragged(store, drag, qq)
                                                                          : movedBy(store, drag, qq));
        return;
    }
    // A size drag also fills activeDrag; its resize frame keeps pointer moves from being taken for
    // a position drag.
    if (!shown || store.trackingDragSegment != shown->id || store.trackingResizeFrame) return;
    const auto stored = std::ranges::find(shown->graphics, drag.original.id, &Graphic::id);
    if (stored == shown->graphics.end()) return;
    const Segment clip = *shown;

    if (store.pitchDragFrame && drag.original.pitchTrack) {
        const std::int64_t f = *store.pitchDragFrame;
        Graphic r = movedBy(store, drag, qq);
        PitchSpaceTrack track = *drag.original.pitchTrack;
        auto& samples = track.samples.edit();
        // The track is taken anew from the drag's original, so however many moves arrive, it gains
        // just one replaced sample at this frame. Samples at other frames stay as they were until
        // the release.
        std::erase_if(samples, [&](const auto& sample) { return sample.frame == f; });
        samples.push_back({.frame = f, .points = r.points});
        std::ranges::sort(samples, {}, [](const auto& sample) { return sample.frame; });
        r.pitchTrack = std::move(track);
        store.status = L10n::choose("指を離すと、ピッチの動きをこの位置から再解析",
                                    "Release to analyse pitch movement from this position");
        writeDragResult(store, r);
        return;
    }
    if (store.trackingDragFrame) {
        const std::int64_t f = *store.trackingDragFrame;
        const auto index = static_cast<std::size_t>(store.trackingDragIndex);
        const RingTrack* track = trackAt(drag.original, index);
        const auto at = track ? track->position(f) : std::nullopt;
        if (at) {
            // The track position is shifted by the pointer's travel and kept inside the frame.
            // With the track at 0.95, the anchor at 0.50 and the pointer at 0.60, the sum of 1.05
            // becomes 1.0.
            const Point target{std::clamp(qq.x + at->x - drag.anchor.x, 0.0, 1.0),
                               std::clamp(qq.y + at->y - drag.anchor.y, 0.0, 1.0)};
            RingTrack edited = *track;
            const bool manual = !edited.samples.empty() && edited.manualKeys.has_value();
            // Below the tolerance the track is left unedited, so returning to the start gives back
            // the original material and the release can tell that nothing moved.
            if (std::hypot(target.x - at->x, target.y - at->y) > 1e-7) {
                // A manual track records the position as a key. Otherwise the preview service
                // shapes the track, and without it only the sample at this frame changes.
                if (manual)
                    edited.setManualPosition(f, target);
                else if (store.canvasServices.trackingPreview)
                    edited = store.canvasServices.trackingPreview(edited, f, target);
                else
                    edited = keyedAt(edited, f, target);
            }
            Graphic result = drag.original;
            replaceTrack(result, index, std::move(edited));
            store.status =
                manual ? L10n::choose("この時点の位置を記録しました", "Position recorded at this time")
                       : L10n::choose("指を離すと、この位置から先を自動解析",
                                      "Release to reanalyze automatically from this position");
            writeDragResult(store, result);
            return;
        }
    }
    // Reached by plain moves and by tracked materials without a position at the drag's frame.
    // Walls and detached labels skip the projection, because their anchors were taken in viewer
    // coordinates.
    Point target = planeOf(store, qq, drag.original, clip);
    if (drag.original.kind == GraphicKind::laserWall) target = qq;
    if (drag.original.kind == GraphicKind::name && drag.handle == 1 && detachedName(drag.original)) {
        target = qq;
        store.status = L10n::choose("ラベルの位置を変更しました", "Label position updated");
    }
    writeDragResult(store, movedBy(store, drag, target));
}

void endGraphicDrag(EditorStore& store) {
    if (store.canvasDuplicateDrag) {
        finishCanvasDuplicateDrag(store);
        return;
    }
    // Asked at every release, not only while the cover is being adjusted; the returned value
    // decides whether to refresh, and the rest of the release still runs.
    if (store.canvasServices.endPitchCoverDrag && store.canvasServices.endPitchCoverDrag(store))
        store.refresh();
    // All of this is read before clearDrag and finish, which end the state it comes from.
    const auto pitchFrame = store.pitchDragFrame;
    const std::shared_ptr<GraphicDrag> drag = store.activeDrag;
    const bool changed = store.canvasGesture.tookCheckpoint();
    const auto trackingFrame = store.trackingDragFrame;
    const auto member = store.trackingDragIndex;
    const auto dragClip = store.trackingDragSegment;
    clearDrag(store);
    store.canvasGesture.finish();
    store.markChanged();
    // No checkpoint means no write, so a mere click ends here without starting an analysis.
    if (!changed) return;

    const Segment* clip = store.segment();
    // If another clip is shown by now, the edit stays but nothing is recomputed from it.
    const bool sameClip = clip && dragClip && clip->id == *dragClip;
    if (pitchFrame && sameClip) {
        const auto location = store.selectedGraphicLocation();
        // The selected material must lie in the selected segment, because the code below reads it
        // through the selection and addresses it by this location.
        if (location && location->segmentIndex == static_cast<std::size_t>(store.selected())) {
            const Graphic selected = *store.graphic();
            if (clip->pitchRecording && drag && drag->original.pitchTrack &&
                store.canvasServices.pitchAnchoring) {
                if (const auto tail = store.canvasServices.pitchAnchoring(*clip->pitchRecording,
                                                                          selected.points, *pitchFrame)) {
                    Graphic& stored =
                        store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
                    // The tail is joined to the track as it was before the drag, so it also takes
                    // the place of the sample the moves wrote. No further checkpoint is taken,
                    // which keeps the correction in the drag's undo step.
                    stored.pitchTrack = drag->original.pitchTrack->replacingSuffix(*pitchFrame, *tail);
                    store.status = L10n::choose("記録したピッチを使って、この先の位置も修正しました",
                                                "Updated the following positions using the recorded pitch");
                    store.refresh();
                    return;
                }
            }
            if (store.canvasServices.retrackPitchSpaceAfterEdit)
                store.canvasServices.retrackPitchSpaceAfterEdit(store, selected.id, selected.points);
            store.refresh();
            return;
        }
    }
    // Manual tracks hold the keyed positions themselves, so there is nothing to analyse after
    // them.
    if (!drag || drag->original.isManualTracking() || !trackingFrame || !sameClip) return;
    const auto now = std::ranges::find(clip->graphics, drag->original.id, &Graphic::id);
    // The material was dragged away and back: a checkpoint exists, but the positions are the old
    // ones.
    if (now != clip->graphics.end() && *now == drag->original) return;
    const std::int64_t f = *trackingFrame;
    if (drag->original.kind == GraphicKind::ghostReplay && drag->original.ringTrack &&
        now != clip->graphics.end() &&
        f < std::min(drag->original.ringTrack->requestedEnd, clip->endFrame - 1)) {
        const auto index = static_cast<std::size_t>(now - clip->graphics.begin());
        auto& stored = store.mutableSegment()->graphics[index];
        stored.ghostReplayData =
            drag->original.ghostReplayData ? drag->original.ghostReplayData->trimmed(f - 1) : std::nullopt;
    }
    if (store.canvasServices.reanalyseTrackingAfterDrag)
        store.canvasServices.reanalyseTrackingAfterDrag(store, drag->original, member, f);
}

bool beginTrackingResize(EditorStore& store) {
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    if (!clip || clip->kind != Segment::Kind::video || !g || !g->isManualTracking()) return false;
    const std::int64_t frame = store.frame();
    // One track with a position at this frame is enough; without any there is no moment to attach
    // the size to.
    bool placed = false;
    for (std::size_t i = 0; i < trackCount(*g) && !placed; ++i)
        placed = trackAt(*g, i)->position(frame).has_value();
    if (!placed || store.hiddenGraphics) return false;
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    // The anchor is a mere placeholder: updateTrackingResize receives the size itself, not a
    // pointer position.
    startDrag(store, *g, Point{0, 0}, std::nullopt);
    store.trackingResizeFrame = frame;
    store.trackingDragFrame.reset();
    store.trackingDragSegment = clip->id;
    beginCanvasDragGesture(store);
    store.markChanged();
    return true;
}

void updateTrackingResize(EditorStore& store, double size) {
    if (!std::isfinite(size) || !store.trackingResizeFrame || !store.activeDrag) return;
    const Segment* clip = store.segment();
    if (!clip || store.trackingDragSegment != clip->id) return;
    const Graphic& original = store.activeDrag->original;
    const auto stored = std::ranges::find(clip->graphics, original.id, &Graphic::id);
    if (stored == clip->graphics.end()) return;
    const std::int64_t f = *store.trackingResizeFrame;
    Graphic result = original;
    // A size equal to the original's at this frame adds no key. Going from 1.0 to 1.2 and back to
    // 1.0 therefore writes the original again instead of leaving a key of 1.0.
    if (std::abs(size - trackingSize(original, static_cast<double>(f))) > 0.000001)
        setTrackingSize(result, f, size);
    if (result == *stored) return;
    if (!store.canvasGesture.checkpoint()) return;
    const auto index = static_cast<std::size_t>(stored - clip->graphics.begin());
    store.mutableSegment()->graphics[index] = std::move(result);
    store.status = L10n::choose("この時点のサイズを記録しました", "Size recorded at this time");
    store.markChanged();
}

} // namespace zb
