// The viewer's hit test. Every material is tested in the form it is drawn at the playhead, so
// that a click selects what the user sees: titles and overlays at their own clock, a moved
// player where he has moved to, tracked materials where their tracks are now, anchored spaces
// at their recorded corners and ghosts at their poses. It reads the document and the playhead
// only; no frame is decoded and nothing is drawn.

#include "materials/FrontmostMaterial.h"

#include "canvas/GraphicTracks.h"
#include "clips/ClipTransform.h"
#include "ghost/GhostReplayRenderer.h"
#include "ghost/PlayerMovement.h"
#include "materials/ImageMaterialEditing.h"
#include "materials/ImageTransform.h"
#include "store/EditorStore.h"
#include "titles/TitleTiming.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>

namespace zb {

// Scales about the frame's centre, then shifts; without a transform the point comes back
// unchanged. With scale 2 and x shift 0.1, a point at 0.5 lands at 1 - 0.5 + 0.1 = 0.6, and one at
// 0.75 lands at 1.1, beyond the right edge.
Point outputPoint(const Segment& segment, Point point) {
    const double s = segment.clipTransform ? segment.clipTransform->scale : 1;
    const double tx = segment.clipTransform ? segment.clipTransform->x : 0;
    const double ty = segment.clipTransform ? segment.clipTransform->y : 0;
    return {s * point.x + (1 - s) / 2 + tx, s * point.y + (1 - s) / 2 + ty};
}

// Below this a ghost pose is all but invisible and is not offered to a click.
constexpr double kFaintGhost = 0.02;

// The box is rebuilt around the pose's foot: each corner's offset from the sample's foot is scaled
// and added to the foot of the pose. With the sample's foot at 0.3, corners at 0.25 and 0.35,
// scale 2 and the pose's foot at 0.5, the box runs from 0.4 to 0.6 before it grows.
bool ghostPoseContains(const GhostReplayRenderer::Pose& pose, Point q, QSizeF canvasSize) {
    // Written as a negated comparison so that a NaN opacity also counts as a miss. The rectangle
    // needs both its corners, read as top left and bottom right below.
    if (!(pose.opacity > kFaintGhost) || pose.sample.rect.size() < 2) return false;
    // Canvas points become normalised units here. A side below 1 counts as 1, which avoids a
    // division by zero.
    const double growX = canvasSize.width() < 1 ? 3 : 3 / canvasSize.width();
    const double growY = 3 / std::max(canvasSize.height(), 1.0);
    const Point a = pose.sample.rect[0];
    const Point b = pose.sample.rect[1];
    const double x = pose.foot.x + (a.x - pose.sample.foot.x) * pose.scale - growX;
    const double y = pose.foot.y + (a.y - pose.sample.foot.y) * pose.scale - growY;
    const double w = (b.x - a.x) * pose.scale + 2 * growX;
    const double h = (b.y - a.y) * pose.scale + 2 * growY;
    return q.x >= x && q.x <= x + w && q.y >= y && q.y <= y + h;
}

namespace {

// Tolerance floor of tracked positions: a finger's width on a small viewer.
constexpr double kMinimumReach = 18;
// Reach of a tracked position at size 1 on the 1280-point reference canvas.
constexpr double kTrackedReach = 60;
// Without a contains service the material simply counts as missed.
bool plainHit(const EditorStore& store, Point q, const Graphic& g, const Segment& clip, QSizeF size) {
    return store.canvasServices.contains && store.canvasServices.contains(q, g, clip, size);
}

// A copy of the clip with perspective off, for materials whose points were just replaced by
// tracked or recorded positions. The stored clip stays as it is.
Segment flattened(const Segment& clip) {
    Segment flat = clip;
    flat.perspective = false;
    return flat;
}

// Distance in canvas points. Each axis is scaled by its own side first, since 0.1 is 128 points
// across a 1280 by 720 canvas but 72 points down it.
double distance(Point p, Point q, QSizeF size) {
    return std::hypot((p.x - q.x) * size.width(), (p.y - q.y) * size.height());
}

// Tries a round reach about each tracked position first, then the shape as drawn at this frame.
bool trackedHit(const EditorStore& store, Point q, const Graphic& g, const Segment& clip, QSizeF size,
                std::int64_t frame) {
    std::vector<Point> positions;
    const std::size_t count = trackCount(g);
    const double tracked = trackingSize(g, static_cast<double>(frame));
    for (std::size_t i = 0; i < count; ++i) {
        const auto p = trackAt(g, i)->position(frame);
        // A track may have no position at this frame; it is passed over and the others still
        // count.
        if (!p) continue;
        positions.push_back(*p);
        const double scale = isTeamRingMaterial(g.kind)
                                 ? g.teamRingScale(static_cast<std::int64_t>(i), static_cast<double>(frame))
                                 : 1;
        // The reach follows the material's size and the canvas width, down to the floor. At size 1
        // it is 60 points on a 1280-point canvas; at 320 points wide it would be 15, so 18
        // applies.
        const double tolerance =
            std::max(scale * tracked * kTrackedReach * size.width() / 1280, kMinimumReach);
        if (distance(*p, q, size) < tolerance) return true;
    }
    // With no track position at this frame there is nothing to test.
    if (positions.empty()) return false;
    Graphic shown;
    if (isTeamRingMaterial(g.kind))
        shown = g.renderedTeamRing(frame);
    else if (isTwoPointTracking(g.kind))
        shown = g.renderedTwoPointTracking(frame);
    else {
        // Other tracked materials take the positions found above as their points, which can be
        // fewer than their tracks.
        shown = evaluatedTrackingGraphic(g, frame);
        shown.points = positions;
    }
    return plainHit(store, q, shown, flattened(clip), size);
}

bool ghostHit(const EditorStore& store, Point q, const Graphic& g, const Segment& clip, QSizeF size) {
    const bool freeze = clip.kind == Segment::Kind::freeze;
    // On moving video the ghost can be hit only while its ring track has a position at the
    // playhead; a freeze has no such condition.
    if (!freeze && !(g.ringTrack && g.ringTrack->position(store.frame()))) return false;
    const auto& data = g.ghostReplayData;
    const Media* medium = store.media();
    const double fps = medium ? medium->fps : data ? data->fps : 30;
    const double speed = freeze ? (data ? data->playbackSpeed : 1) : clip.speed;
    // A recorded frozen frame takes the place of the playhead, both for the ring and for the
    // poses.
    const std::int64_t frame = data && data->frozenFrame ? *data->frozenFrame : store.frame();
    if (g.ringTrack)
        if (const auto p = g.ringTrack->position(frame))
            if (distance(*p, q, size) < std::max(kTrackedReach * size.width() / 1280, kMinimumReach))
                return true;
    for (const GhostReplayRenderer::Pose& pose : GhostReplayRenderer::poses(g, frame, fps, speed))
        if (ghostPoseContains(pose, q, size)) return true;
    return false;
}

// The order of the cases matters: the first that applies decides, and the plain and tracked tests
// at the end take what is left.
bool materialHit(const EditorStore& store, Point click, Point output, const Graphic& g, const Segment& clip,
                 QSizeF size, std::int64_t frame, double fps) {
    // Kinds placed in the output frame are compared with the transformed click, the others with
    // the click in the source frame.
    const Point q = usesOutputCoordinates(g.kind) ? output : click;
    const bool freeze = clip.kind == Segment::Kind::freeze;
    // In a live presentation the static materials are decided here alone: one that is not
    // currently visible cannot be hit.
    if (store.isLivePresentation && store.liveStaticIDs.contains(g.id))
        return store.visibleLiveStaticIDs.contains(g.id) && plainHit(store, q, g, clip, size);
    if (g.kind == GraphicKind::playerMove && freeze && g.points.size() >= 3) {
        Graphic moved = g;
        const QPointF centre = PlayerMovement::center(g, store.localTime);
        // The movement's centre is in 1280 by 720 units and points are normalised, so (640, 360)
        // becomes (0.5, 0.5).
        moved.points[2] = {centre.x() / 1280, centre.y() / 720};
        moved.moveScale = PlayerMovement::scale(g, store.localTime);
        return plainHit(store, q, moved, clip, size);
    }
    if (g.kind == GraphicKind::openingTitle) {
        if (!isOpeningTitleVisible(g, clip, store.localTime, fps)) return false;
        return plainHit(store, output, evaluatedImage(g, openingTitleTime(g, clip, store.localTime, fps)),
                        clip, size);
    }
    if (g.kind == GraphicKind::ghostReplay) return ghostHit(store, q, g, clip, size);
    if (g.pitchTrack) {
        // Without recorded corners at this frame the material falls through to the tests below.
        if (const auto corners = g.pitchTrack->points(frame)) {
            Graphic anchored = g;
            anchored.points = *corners;
            anchored.spaceShape = SpaceShape::polygon;
            return plainHit(store, q, anchored, flattened(clip), size);
        }
    }
    // A material without tracks on moving video (text placed on it) is drawn where it was put.
    if (freeze || g.kind == GraphicKind::scoreboard || (g.kind == GraphicKind::space && !g.pitchTrack) ||
        trackCount(g) == 0)
        return plainHit(store, q, g, clip, size);
    return trackedHit(store, q, g, clip, size, frame);
}

} // namespace

// Returns the stored material even where an evaluated copy was tested, so the caller gets the
// document's values.
std::optional<Graphic> frontmostMaterial(const EditorStore& store, Point at, QSizeF canvasSize) {
    const Segment* clip = store.segment();
    if (!clip || !std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const Point m = outputPoint(*clip, at);
    const std::size_t shown = static_cast<std::size_t>(std::max(store.selected(), 0));
    // Title spans are on the project's timeline, so the local time is moved by the start of the
    // shown clip.
    const double t = store.project.offset(shown) + store.localTime;
    const auto spans = timelineTitleSpans(store.project);
    // Walked backwards, as is the clip's own list below: the last entry lies in front.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        // The shown clip's own titles are left to the second loop, which tests them in order with
        // its other materials.
        if (it->ownerIndex == shown || !it->range.contains(t)) continue;
        const Graphic evaluated = evaluatedImage(it->graphic, imageTime(store, it->graphic));
        if (plainHit(store, m, evaluated, *clip, canvasSize)) return it->graphic;
    }
    const Media* medium = store.media();
    const double fps = medium ? medium->fps : 30;
    const std::int64_t frame = store.frame();
    for (auto it = clip->graphics.rbegin(); it != clip->graphics.rend(); ++it)
        if (materialHit(store, at, m, *it, *clip, canvasSize, frame, fps)) return *it;
    return std::nullopt;
}

} // namespace zb
