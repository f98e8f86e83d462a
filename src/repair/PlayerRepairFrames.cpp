#include "repair/PlayerRepairComposition.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerPitchCoverRaster.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <map>
#include <unordered_set>

// Which materials of a freeze frame get a ground patch and from which source. Runs wherever a
// frame is composed (the preview render queue, the export task, the transition renderer), so it
// keeps no state of its own beyond the demo frames; the patch caches guard themselves.

namespace zb::PlayerRepairComposition {

namespace {

// Demo frames differ with every frame number (the demo players move), so only the last few are
// worth keeping; the cache is emptied whole when full.
constexpr std::size_t kDemoFrames = 4;

struct DemoFrames {
    QMutex lock; // held for the whole of demoFrame, the drawing of a missing frame included
    std::map<std::int64_t, QImage> images;
};

DemoFrames& demoFrames() {
    static DemoFrames instance;
    return instance;
}

bool isPlayerKind(GraphicKind kind) {
    return kind == GraphicKind::playerGlow || kind == GraphicKind::playerMove ||
           kind == GraphicKind::playerErase;
}

bool erasing(const Graphic& g) {
    return supportsGroundRepair(g.kind) && g.eraseOriginal == true;
}

QRectF playerRect(const Graphic& g) {
    const Point a = g.points[0], b = g.points[1];
    return QRectF(std::min(a.x, b.x) * 1280, std::min(a.y, b.y) * 720, std::abs(a.x - b.x) * 1280,
                  std::abs(a.y - b.y) * 720);
}

} // namespace

std::string repairCacheID(const Media& media, std::int64_t frame) {
    return media.id.toString() + ":" + media.path.value_or("demo") + ":" + std::to_string(frame);
}

std::optional<QImage> demoFrame(std::int64_t frame) {
    DemoFrames& demo = demoFrames();
    QMutexLocker locker(&demo.lock);
    if (const auto found = demo.images.find(frame); found != demo.images.end()) return found->second;
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        Renderer::pitch(painter, frame, true);
    }
    if (demo.images.size() >= kDemoFrames) demo.images.clear();
    demo.images.emplace(frame, image);
    return image;
}

std::unordered_map<Uuid, PlayerGroundRepair::Patch> repairs(const Media& media, std::int64_t frame,
                                                            const Segment& segment, const Segment* previous,
                                                            const QImage* base,
                                                            const std::unordered_map<Uuid, QImage>& sprites) {
    std::unordered_map<Uuid, PlayerGroundRepair::Patch> found;
    if (segment.kind != Segment::Kind::freeze) return found;
    std::vector<const Graphic*> materials;
    for (const Graphic& g : segment.graphics)
        materials.push_back(&g);
    if (previous)
        for (const Graphic& g : previous->graphics)
            materials.push_back(&g);
    if (std::none_of(materials.begin(), materials.end(), [](const Graphic* g) { return erasing(*g); }))
        return found;

    std::optional<QImage> demo;
    if (!base || base->isNull()) {
        demo = demoFrame(frame);
        if (!demo) return found;
    }
    const QImage& picture = demo ? *demo : *base;

    // Every player's box keeps donors away. Of the players who are not erased only the player
    // himself stays as filmed, his cut-out where he has one: the rest of his box is ground like
    // any, and a neighbour erased beside him is erased there too.
    std::vector<QRectF> excluding, preserving;
    std::vector<QImage> preservedCutouts;
    for (const Graphic* g : materials) {
        if (!isPlayerKind(g->kind) || g->points.size() < 3) continue;
        excluding.push_back(playerRect(*g));
        if (!(g->kind == GraphicKind::playerErase && g->eraseOriginal == true)) {
            preserving.push_back(playerRect(*g));
            const auto sprite = sprites.find(g->id);
            preservedCutouts.push_back(sprite != sprites.end() ? sprite->second : QImage());
        }
    }
    const std::string cacheID = repairCacheID(media, frame);

    // The clip's own version of a material wins over the previous freeze's.
    std::unordered_set<Uuid> seen;
    for (const Graphic* g : materials) {
        if (!supportsGroundRepair(g->kind) || !seen.insert(g->id).second) continue;
        if (g->eraseOriginal != true) continue;
        std::optional<PlayerGroundRepair::Patch> patch;
        if (g->pitchCover) {
            patch = PlayerPitchCoverRaster::cached(picture, *g->pitchCover);
        } else if (const auto sprite = sprites.find(g->id); sprite != sprites.end()) {
            // A moved player's patch keeps the same players as filmed as an erased one's: kept
            // whole, the box of a player erased beside him would keep the part of him inside it.
            patch = PlayerGroundRepair::cached(picture, sprite->second, *g, excluding, cacheID, &preserving,
                                               preservedCutouts);
        }
        if (patch) found.emplace(g->id, std::move(*patch));
    }
    return found;
}

} // namespace zb::PlayerRepairComposition
