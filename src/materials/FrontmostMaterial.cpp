#include "materials/FrontmostMaterial.h"

#include "canvas/GraphicTracks.h"
#include "clips/ClipTransform.h"
#include "store/EditorStore.h"
#include "titles/TitleTiming.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>

namespace zb {

Point outputPoint(const Segment& segment, Point point) {
    const double s = segment.clipTransform ? segment.clipTransform->scale : 1;
    const double tx = segment.clipTransform ? segment.clipTransform->x : 0;
    const double ty = segment.clipTransform ? segment.clipTransform->y : 0;
    return {s * point.x + (1 - s) / 2 + tx, s * point.y + (1 - s) / 2 + ty};
}

namespace {

bool plainHit(const EditorStore& store, Point q, const Graphic& g, const Segment& clip, QSizeF size) {
    return store.canvasServices.contains && store.canvasServices.contains(q, g, clip, size);
}

bool trackedHit(const EditorStore& store, Point q, const Graphic& g, const Segment& clip, QSizeF size,
                std::int64_t frame) {
    std::vector<Point> positions;
    const std::size_t count = trackCount(g);
    const double tracked = trackingSize(g, static_cast<double>(frame));
    for (std::size_t i = 0; i < count; ++i) {
        const auto p = trackAt(g, i)->position(frame);
        if (!p) continue;
        positions.push_back(*p);
        const double scale = isTeamRingMaterial(g.kind)
                                 ? g.teamRingScale(static_cast<std::int64_t>(i), static_cast<double>(frame))
                                 : 1;
        const double tolerance = std::max(scale * tracked * 60 * size.width() / 1280, 18.0);
        if (std::hypot((p->x - q.x) * size.width(), (p->y - q.y) * size.height()) < tolerance) return true;
    }
    if (positions.empty()) return false;
    Graphic shown;
    if (isTeamRingMaterial(g.kind))
        shown = g.renderedTeamRing(frame);
    else if (isTwoPointTracking(g.kind))
        shown = g.renderedTwoPointTracking(frame);
    else {
        shown = evaluatedTrackingGraphic(g, frame);
        shown.points = positions;
    }
    Segment flat = clip;
    flat.perspective = false;
    return plainHit(store, q, shown, flat, size);
}

bool materialHit(const EditorStore& store, Point click, Point output, const Graphic& g, const Segment& clip,
                 QSizeF size, std::int64_t frame, double fps) {
    const Point q = usesOutputCoordinates(g.kind) ? output : click;
    if (g.kind == GraphicKind::openingTitle) {
        const auto range = materialTimeRange(g, clip, fps);
        if (range && !range->contains(store.localTime)) return false;
        return plainHit(store, output, g, clip, size);
    }
    if (g.pitchTrack) {
        if (const auto corners = g.pitchTrack->points(frame)) {
            Graphic anchored = g;
            anchored.points = *corners;
            anchored.spaceShape = SpaceShape::polygon;
            Segment flat = clip;
            flat.perspective = false;
            return plainHit(store, q, anchored, flat, size);
        }
    }
    if (clip.kind == Segment::Kind::freeze || g.kind == GraphicKind::scoreboard ||
        (g.kind == GraphicKind::space && !g.pitchTrack) || trackCount(g) == 0)
        return plainHit(store, q, g, clip, size);
    return trackedHit(store, q, g, clip, size, frame);
}

} // namespace

std::optional<Graphic> frontmostMaterial(const EditorStore& store, Point at, QSizeF canvasSize) {
    const Segment* clip = store.segment();
    if (!clip || !std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const Point m = outputPoint(*clip, at);
    const std::size_t shown = static_cast<std::size_t>(std::max(store.selected(), 0));
    const double t = store.project.offset(shown) + store.localTime;
    const auto spans = timelineTitleSpans(store.project);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->ownerIndex == shown || !it->range.contains(t)) continue;
        if (plainHit(store, m, it->graphic, *clip, canvasSize)) return it->graphic;
    }
    const Media* medium = store.media();
    const double fps = medium ? medium->fps : 30;
    const std::int64_t frame = store.frame();
    for (auto it = clip->graphics.rbegin(); it != clip->graphics.rend(); ++it)
        if (materialHit(store, at, m, *it, *clip, canvasSize, frame, fps)) return *it;
    return std::nullopt;
}

} // namespace zb
