// Sprites are asked for on every composed frame of a freeze with player materials, by the
// preview worker, the export task and the transition renderer at once, so both caches hold a
// lock each: `automatic` under `cutoutLock`, `extract` under `spriteLock` for its whole call
// (the lock order is always spriteLock, then cutoutLock). A sprite's key names the stored cut-out
// by a number given to its buffer (BlobKey): reading a cut-out of megabytes on every frame to
// tell it from others would cost more than the drawing.

#include "ghost/PlayerSprites.h"

#include "ghost/BlobKey.h"
#include "ghost/PlayerMovement.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/CutoutRepair.h"
#include "repair/GroundKey.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

namespace zb::PlayerMovement {

namespace {

// At most this many automatic cut-outs; the map is emptied when a new one would not fit.
constexpr std::size_t kMaxCutouts = 31;
// Finished sprites: least recently used out first beyond 32 or 64 MB of pixels.
constexpr std::size_t kMaxSprites = 31; // evict while more than this many before a store
constexpr std::int64_t kMaxSpriteBytes = StoredPng::cutoutByteLimit;

std::mutex cutoutLock;
std::unordered_map<std::string, QImage>& cutouts() {
    static std::unordered_map<std::string, QImage> map;
    return map;
}

std::mutex spriteLock;
// A finished sprite: the key of everything it depends on but the stored cut-out, and that.
struct Sprite {
    std::string key;
    std::optional<BlobKey> cutout;
    QImage image;
    std::int64_t cost = 0;
};
struct SpriteCache {
    std::list<Sprite> sprites; // least recently used first
    std::int64_t bytes = 0;
};
SpriteCache& spriteCache() {
    static SpriteCache cache;
    return cache;
}

// The cached sprite of `key` and the stored cut-out, if any. Under `spriteLock`.
std::list<Sprite>::iterator findSprite(SpriteCache& cache, const std::string& key,
                                       const std::optional<Blob>& cutout) {
    const auto candidate = [&](const Sprite& s) {
        return s.key == key && s.cutout.has_value() == cutout.has_value();
    };
    for (auto it = cache.sprites.begin(); it != cache.sprites.end(); ++it)
        if (candidate(*it) && (!cutout || it->cutout->sameBuffer(*cutout))) return it;
    if (cutout)
        for (auto it = cache.sprites.begin(); it != cache.sprites.end(); ++it)
            if (candidate(*it) && it->cutout->sameBytes(*cutout)) return it;
    return cache.sprites.end();
}

// The demo players of `frame` on a transparent canvas: the frame of generated footage.
QImage demoFrame(std::int64_t frame) {
    QImage canvas(int(Renderer::canvasWidth), int(Renderer::canvasHeight),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    Renderer::players(p, frame);
    p.end();
    return canvas;
}

std::string cutoutKey(const Media& media, std::int64_t frame, const Graphic& g,
                      const std::optional<QImage>& base) {
    std::ostringstream key;
    key.precision(17);
    const QRectF r = sourceRect(g);
    key << media.id.toString() << ':' << media.path.value_or("demo") << ':' << frame << ':'
        << (base ? base->width() : 0) << 'x' << (base ? base->height() : 0) << ':' << r.x() << ',' << r.y()
        << ',' << r.width() << ',' << r.height() << ':';
    if (g.groundRGB)
        for (const double c : *g.groundRGB)
            key << c << ',';
    key << ':' << g.keyTolerance.value_or(0.085) << ':';
    if (g.playerSeed) key << g.playerSeed->x << ',' << g.playerSeed->y;
    return key.str();
}

std::string spriteKey(const Media& media, std::int64_t frame, const Graphic& g,
                      const std::optional<QImage>& base) {
    return cutoutKey(media, frame, g, base) + ':' + std::to_string(g.repairSignature());
}

QImage transparentLike(const QImage& image) {
    QImage empty(std::max(1, image.width()), std::max(1, image.height()),
                 QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
}

// The automatic cut-out before refinement strokes.
QImage automaticCutout(const Media& media, std::int64_t frame, const Graphic& g,
                       const std::optional<QImage>& base) {
    if (g.playerCutoutPNG)
        if (auto stored = StoredPng::decode(*g.playerCutoutPNG, StoredPng::cutoutByteLimit)) return *stored;
    std::lock_guard lock(cutoutLock);
    const std::string key = cutoutKey(media, frame, g, base);
    auto& map = cutouts();
    if (const auto hit = map.find(key); hit != map.end()) return hit->second;
    QImage result;
    if (base) {
        const QRectF r = sourceRect(g);
        const double t = g.keyTolerance.value_or(0.085);
        if (g.groundRGB && g.playerSeed) {
            result = GroundKey::cutout(*base, r, *g.playerSeed, GroundKey::color(*g.groundRGB), t);
        } else {
            // Only the ground colour of the detection is used; the box is the material's own.
            const Point centre{r.center().x() / Renderer::canvasWidth,
                               r.center().y() / Renderer::canvasHeight};
            const auto found = GroundKey::detect(
                *base, centre, g.groundRGB ? std::optional(GroundKey::color(*g.groundRGB)) : std::nullopt, t);
            result = GroundKey::cutout(*base, r, centre, found.color, t);
        }
    } else {
        const QImage crop = sourceCrop(frame, g, base);
        if (crop.isNull() || !hasSubject(crop)) throw RenderError(L10n::text("選手の全身を囲んでください。"));
        result = crop;
    }
    if (map.size() >= kMaxCutouts) map.clear();
    map.emplace(key, result);
    return result;
}

} // namespace

QImage sourceCrop(std::int64_t frame, const Graphic& graphic, const std::optional<QImage>& base) {
    const QImage image = base ? *base : demoFrame(frame);
    const QRect whole = sourcePixels(graphic, image);
    if (whole.isEmpty()) throw RenderError(L10n::text("切り抜き範囲が映像外です。"));
    return image.copy(whole).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRect sourcePixels(const Graphic& graphic, const QImage& image) {
    const QRectF r = sourceRect(graphic);
    const QRectF f = Renderer::fit(image, Renderer::canvasRect);
    if (image.isNull() || f.isEmpty() || !std::isfinite(r.width()) || !std::isfinite(r.height())) return {};
    const QRectF pixels((r.left() - f.left()) / f.width() * image.width(),
                        (r.top() - f.top()) / f.height() * image.height(),
                        r.width() / f.width() * image.width(), r.height() / f.height() * image.height());
    return pixels.toAlignedRect().intersected(image.rect());
}

bool hasSubject(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) return false;
    const QImage px = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::int64_t count = 0;
    for (int y = 0; y < px.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(px.constScanLine(y));
        for (int x = 0; x < px.width(); ++x)
            count += qAlpha(row[x]) > 64;
    }
    return count > 2 && double(count) / (double(px.width()) * px.height()) > 0.005;
}

QImage extract(const Media& media, std::int64_t frame, const Graphic& graphic,
               const std::optional<QImage>& base) {
    const std::string key = spriteKey(media, frame, graphic, base);
    std::lock_guard lock(spriteLock);
    SpriteCache& cache = spriteCache();
    if (const auto hit = findSprite(cache, key, graphic.playerCutoutPNG); hit != cache.sprites.end()) {
        cache.sprites.splice(cache.sprites.end(), cache.sprites, hit);
        return hit->image;
    }
    QImage sprite;
    if (graphic.cutoutStrokes && !graphic.cutoutStrokes->empty()) {
        const QImage source = sourceCrop(frame, graphic, base);
        QImage automaticCut;
        try {
            automaticCut = automaticCutout(media, frame, graphic, base);
        } catch (const std::exception&) {
            // The strokes alone decide the sprite then.
            automaticCut = transparentLike(source);
        }
        sprite = CutoutRepair::apply(automaticCut, source, *graphic.cutoutStrokes);
    } else {
        sprite = automaticCutout(media, frame, graphic, base);
    }
    const std::int64_t cost = std::int64_t(sprite.bytesPerLine()) * sprite.height();
    while (!cache.sprites.empty() &&
           (cache.sprites.size() > kMaxSprites || cache.bytes + cost > kMaxSpriteBytes)) {
        cache.bytes -= cache.sprites.front().cost;
        cache.sprites.pop_front();
    }
    if (cost <= kMaxSpriteBytes) {
        cache.sprites.push_back({.key = key,
                                 .cutout = graphic.playerCutoutPNG
                                               ? std::optional(BlobKey(*graphic.playerCutoutPNG))
                                               : std::nullopt,
                                 .image = sprite,
                                 .cost = cost});
        cache.bytes += cost;
    }
    return sprite;
}

void clearSpriteCaches() {
    std::lock_guard spriteGuard(spriteLock);
    std::lock_guard cutoutGuard(cutoutLock);
    spriteCache() = {};
    cutouts().clear();
}

std::size_t automaticCutoutCount() {
    std::lock_guard cutoutGuard(cutoutLock);
    return cutouts().size();
}

std::size_t spriteCount() {
    std::lock_guard spriteGuard(spriteLock);
    return spriteCache().sprites.size();
}

} // namespace zb::PlayerMovement
