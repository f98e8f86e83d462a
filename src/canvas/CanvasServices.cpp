/*
 * Fills the table of callbacks through which canvas code reaches geometry, tracking, cutouts and
 * store commands. `plainGeometry` supplies the basic set from the small helpers here, which map
 * points through the pitch, test hits and shift points. `standard` starts from that set, replaces
 * its geometry with `GraphicInteraction` and `GraphicDrag`, and adds tracking, pitch recording and
 * image work; the ground sample and the preset, name, cover and repair commands carry over. The
 * plain set does not assign those additions, so code that can run with either must test such an
 * entry before calling it.
 */
#include "canvas/CanvasServices.h"

#include "ghost/PlayerSprites.h"
#include "materials/MaterialPresetEditing.h"
#include "materials/SquadLibraryEditing.h"
#include "pitch/PitchSpaceEditing.h"
#include "pitch/SpaceDragPreview.h"
#include "render/RendererGeometry.h"
#include "repair/GroundKey.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "rings/TeamRingBadgeGeometry.h"
#include "tracking/TrackingDragReanalysis.h"
#include "tracking/TrackingForwardEdit.h"

#include "viewer/GraphicInteraction.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Both mapping directions share this test, so a point is converted either both ways or not at all.
// The size check comes first because the mapping needs exactly four pitch corners.
bool mapsThroughPitch(const Graphic& graphic, const Segment& segment) {
    return segment.perspective && segment.pitch.size() == 4 && GraphicInteraction::isPitchDrawn(graphic.kind);
}

Point planePoint(Point point, const Graphic& graphic, const Segment& segment) {
    if (!mapsThroughPitch(graphic, segment)) return point;
    return Renderer::unproject(point, segment.pitch, segment.kind == Segment::Kind::video);
}

// The reverse of `planePoint`, from the material's stored coordinates to the screen.
Point screenPoint(Point point, const Graphic& graphic, const Segment& segment) {
    if (!mapsThroughPitch(graphic, segment)) return point;
    return Renderer::project(point, segment.pitch);
}

std::vector<Point> rawHandles(const Graphic& graphic, const Segment& segment) {
    std::vector<Point> handles;
    handles.reserve(graphic.points.size());
    for (const Point& p : graphic.points)
        handles.push_back(screenPoint(p, graphic, segment));
    return handles;
}

std::vector<Point> shownHandles(const Graphic& graphic, const Segment& segment,
                                std::optional<QRectF> visible) {
    std::vector<Point> handles = rawHandles(graphic, segment);
    // An empty rectangle would squeeze the handles together, so it is treated like no rectangle.
    if (!visible || visible->isEmpty()) return handles;
    for (Point& h : handles) {
        // A handle outside the visible part is drawn at its edge, where it can still be reached:
        // with the left edge at 0.25, a handle at 0.1 shows at 0.25. The stored point does not
        // change.
        h.x = std::clamp(h.x, visible->left(), visible->right());
        h.y = std::clamp(h.y, visible->top(), visible->bottom());
    }
    return handles;
}

bool insidePolygon(Point p, const std::vector<Point>& polygon) {
    bool inside = false;
    // Counts the edges crossed by a ray running right from the point; an odd count means inside.
    // For (0.5, 0.5) in the unit square only the edge at x = 1 lies to the right, so the result is
    // true. An empty polygon skips the loop and gives false.
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // The first test skips level edges, which also keeps the division from having a zero
        // divisor.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Near one of its points (18 view points, growing with the material's size), or inside the
// outline of three or more points.
bool containsPoint(Point p, const Graphic& graphic, const Segment& segment, QSizeF size) {
    // Uses the unclamped handles, so a material outside the view is not hit at the edge where its
    // handle is shown.
    const std::vector<Point> handles = rawHandles(graphic, segment);
    // At size 1 the reach is 60 in a view 1280 wide and 30 in one 640 wide; at size 0.2 and width
    // 1280 it would be 12, so the minimum of 18 applies.
    const double tolerance = std::max(18.0, 60.0 * graphic.size * size.width() / 1280.0);
    // Each axis is scaled by its own view dimension before measuring, which makes the reach a
    // circle on screen whatever the aspect ratio.
    for (const Point& h : handles)
        if (std::hypot((h.x - p.x) * size.width(), (h.y - p.y) * size.height()) < tolerance) return true;
    return handles.size() >= 3 && insidePolygon(p, handles);
}

Graphic movedGraphic(const GraphicDrag& drag, Point to) {
    Graphic result = drag.original;
    const double dx = to.x - drag.anchor.x;
    const double dy = to.y - drag.anchor.y;
    // Returns the original when either offset is NaN or infinite, before any point is touched.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return result;
    const ClosedRange bounds = result.pointBounds(0);
    // Each point is limited on its own, so a shape pushed against an edge is squeezed: with bounds
    // 0 to 1, points at 0.8 and 0.95 moved by 0.1 end at 0.9 and 1.0.
    const auto shifted = [&](Point p) {
        return Point{std::clamp(p.x + dx, bounds.lower, bounds.upper),
                     std::clamp(p.y + dy, bounds.lower, bounds.upper)};
    };
    if (drag.handle) {
        const auto index = static_cast<std::size_t>(*drag.handle);
        // A handle that is negative or past the last point changes nothing. The sign is tested on
        // the original value, because the converted index can no longer be negative.
        if (*drag.handle >= 0 && index < result.points.size())
            result.points[index] = shifted(result.points[index]);
        return result;
    }
    for (Point& p : result.points)
        p = shifted(p);
    return result;
}

// The ground colour under a viewer click: the median of the pixels around it, so a stray line
// or boot in the neighbourhood does not tint the key; none in the letterbox bars.
std::optional<RGB> groundColourAt(const QImage& image, Point point) {
    // Rejects a missing image or an unusable position before sampling, and callers get no colour
    // rather than a default one.
    if (image.isNull() || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const auto colour = GroundKey::sample(image, point);
    if (!colour) return std::nullopt;
    return GroundKey::rgbList(*colour);
}

} // namespace

CanvasServices CanvasServices::plainGeometry() {
    CanvasServices s;
    // These geometry entries work as a set: handles, hit tests and drags have to agree on how a
    // point maps to the screen, so replacing one usually means replacing the others.
    s.contains = containsPoint;
    s.rawCanvasHandles = rawHandles;
    s.canvasHandles = shownHandles;
    s.plane = planePoint;
    s.screen = screenPoint;
    s.moved = movedGraphic;
    s.groundSample = groundColourAt;
    s.applyingPendingMaterialPreset = [](EditorStore& store, const Graphic& graphic) {
        return zb::applyingPendingMaterialPreset(store, graphic);
    };
    s.applyPresetMemberSize = [](EditorStore& store, Graphic& graphic, std::int64_t member) {
        zb::applyPresetMemberSize(store, graphic, member);
    };
    // Every new name material takes the pending layout and player, whatever the geometry.
    s.configureName = [](EditorStore& store, Graphic& g) { zb::configureName(store, g); };
    // The cover and the repair ground are store commands, the same whatever the geometry.
    s.pickPitchCoverCorner = [](EditorStore& store, Point p) { zb::pickPitchCoverCorner(store, p); };
    s.pickPlayerRepairSource = [](EditorStore& store, Point p) { zb::pickPlayerRepairSource(store, p); };
    s.beginPitchCoverDrag = [](EditorStore& store, Point p, QSizeF size) {
        zb::beginPitchCoverDrag(store, p, size);
    };
    s.updatePitchCoverDrag = [](EditorStore& store, Point p) { zb::updatePitchCoverDrag(store, p); };
    s.endPitchCoverDrag = [](EditorStore& store) { return zb::endPitchCoverDrag(store); };
    return s;
}

CanvasServices CanvasServices::standard() {
    // Must come first, since the assignments below overwrite entries of the plain set and the
    // remaining ones are inherited from it.
    CanvasServices s = plainGeometry();
    s.contains = [](Point p, const Graphic& g, const Segment& clip, QSizeF size) {
        return GraphicInteraction::contains(p, g, clip, size);
    };
    s.rawCanvasHandles = [](const Graphic& g, const Segment& clip) {
        return GraphicInteraction::rawCanvasHandles(g, clip);
    };
    s.canvasHandles = [](const Graphic& g, const Segment& clip, std::optional<QRectF> visible) {
        return GraphicInteraction::canvasHandles(g, clip, visible);
    };
    // Replaced together with `screen` below; mixing one of them with its plain counterpart could
    // send a point out and back by different mappings.
    s.plane = [](Point p, const Graphic& g, const Segment& clip) {
        return GraphicInteraction::plane(p, g, clip);
    };
    s.screen = [](Point p, const Graphic& g, const Segment& clip) {
        return GraphicInteraction::screen(p, g, clip);
    };
    // The drag carries its own original, anchor and handle, so only the target point has to be
    // passed.
    s.moved = [](const GraphicDrag& drag, Point to) { return drag.moved(to); };
    s.teamRingBadges = TeamRingBadgeGeometry::layouts;
    s.trackingPreview = TrackingForwardEdit::preview;
    s.trackingMerging = TrackingForwardEdit::merging;
    s.reanalyseTrackingAfterDrag = zb::reanalyseTrackingAfterDrag;
    s.trackPitchSpace = [](EditorStore& store, const Uuid& id) { zb::trackPitchSpace(store, id); };
    s.retrackPitchSpaceAfterEdit = zb::retrackPitchSpaceAfterEdit;
    s.applyRecordedPitch = zb::applyRecordedPitch;
    s.anchorToRecordedPitch = zb::anchorToRecordedPitch;
    s.recordPitch = zb::recordPitch;
    s.previewSpaceDrag = zb::previewSpaceDrag;
    s.spaceDragPreview = zb::spaceDragPreview;
    // The recording itself does the anchoring, so this entry needs neither the store nor the clip.
    s.pitchAnchoring = [](const PitchSpaceTrack& recording, const std::vector<Point>& polygon,
                          std::int64_t frame) { return recording.anchoring(polygon, frame); };
    s.cutout = [](const QImage& frame, Point point, std::optional<RGB> ground, double tolerance) {
        return ClickPlayerCutout::make(frame, point, ground, tolerance);
    };
    s.sprite = [](const Media& media, std::int64_t frame, const Graphic& g, const QImage& base) {
        // A null base image is passed on as no image at all, so the extraction can tell a missing
        // base from a supplied one.
        return PlayerMovement::extract(media, frame, g, base.isNull() ? std::nullopt : std::optional<QImage>(base));
    };
    return s;
}

} // namespace zb
