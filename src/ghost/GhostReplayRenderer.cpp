// The after-images at the frame being drawn. Slots sit on a grid fixed to the data's first
// camera frame, so that ghosts stay put while playback moves on; each pose is carried from its
// own frame to the drawn one through the stored camera, so that it stays on its spot of the
// pitch while the camera pans. Runs on every thread that draws (preview, export, hit testing);
// the only shared state is the sprite cache.

#include "ghost/GhostReplayRenderer.h"

#include "ghost/GhostSprites.h"
#include "model/Graphic.h"
#include "render/MaterialEffects.h"
#include "render/RendererGeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

namespace zb::GhostReplayRenderer {

namespace {

// The newest after-image trails the player by at least this much playback, so it never sits
// under him.
constexpr double kGhostLeadSeconds = 0.06;
// A new after-image fades in over this much playback.
constexpr double kGhostFadeInSeconds = 0.12;
// A slot takes a sample at most this share of the sampling step away from its target.
constexpr double kGhostSlotReach = 0.6;
// The step of the magnification probe, normalised; 1.28 canvas pixels across.
constexpr double kGhostProbe = 0.001;

// The glow's look; only the sprite rectangle and colour change from pose to pose.
Graphic ghostGlow(const QRectF& r, const RGB& color) {
    Graphic glow;
    glow.kind = GraphicKind::playerGlow;
    glow.points = {{r.left() / Renderer::canvasWidth, r.top() / Renderer::canvasHeight},
                   {r.right() / Renderer::canvasWidth, r.bottom() / Renderer::canvasHeight},
                   {r.center().x() / Renderer::canvasWidth, r.center().y() / Renderer::canvasHeight}};
    glow.size = 1;
    glow.colorRGB = color;
    glow.glowWidth = 1.8;
    glow.glowIntensity = 0.6;
    return glow;
}

} // namespace

std::vector<Pose> poses(const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS,
                        double playbackSpeed) {
    const GhostReplaySettings settings = graphic.ghostReplay.value_or(GhostReplaySettings{});
    if (!graphic.ghostReplayData) return {};
    const GhostReplayData& data = *graphic.ghostReplayData;
    if (data.samples.empty() || data.samples.size() > 241 || data.camera.empty() || !settings.valid() ||
        !(sourceFPS > 0) || !std::isfinite(playbackSpeed) || playbackSpeed < 0.1 || playbackSpeed > 8)
        return {};
    const std::int64_t shown = data.frozenFrame.value_or(sourceFrame);
    const auto now = data.cameraSample(shown);
    if (!now) return {};
    const GhostReplayTransform atNow{now->values};
    const double spf = 1 / (sourceFPS * playbackSpeed);
    const double gap = std::max(1.0, std::round(kGhostLeadSeconds / spf));
    const double first = double(data.camera.front().frame);
    const double interval = settings.intervalSeconds / spf;
    const double newest = std::floor((double(shown) - first - gap) / interval);
    if (newest < 0) return {};

    std::vector<Pose> collected;
    std::set<std::int64_t> used;
    const double oldest = std::max(0.0, newest - double(settings.count));
    for (double k = newest; k >= oldest && std::int64_t(collected.size()) < settings.count; --k) {
        const double target = first + k * interval;
        const GhostReplaySample* nearest = nullptr;
        for (const GhostReplaySample& s : data.samples)
            if (s.frame < shown && s.cameraEpoch == now->epoch &&
                (!nearest || std::abs(double(s.frame) - target) < std::abs(double(nearest->frame) - target)))
                nearest = &s;
        if (!nearest ||
            std::abs(double(nearest->frame) - target) > kGhostSlotReach * double(data.sampleStepFrames))
            continue;
        if (!used.insert(nearest->frame).second) continue;
        const auto then = data.cameraSample(nearest->frame);
        if (!then) continue;
        const auto back = GhostReplayTransform{then->values}.inverse();
        if (!back) continue;
        const double age = double(shown - nearest->frame) * spf;
        if (!(age > 0 && age < double(settings.count) * settings.intervalSeconds + 0.001)) continue;
        const GhostReplayTransform carry = atNow.multiplied(*back);
        const auto foot = carry.map(nearest->foot);
        if (!foot || !std::isfinite(foot->x) || !std::isfinite(foot->y) || std::abs(foot->x) > 3 ||
            std::abs(foot->y) > 3)
            continue;
        const Point probe = carry.map({nearest->foot.x + kGhostProbe, nearest->foot.y}).value_or(*foot);
        const double d = std::hypot((probe.x - foot->x) * Renderer::canvasWidth,
                                    (probe.y - foot->y) * Renderer::canvasHeight);
        double magnification = d / (kGhostProbe * Renderer::canvasWidth);
        magnification = std::isnan(magnification) ? 0.5 : std::clamp(magnification, 0.5, 2.0);
        const double fade = std::pow(
            std::max(0.0, 1 - age / (settings.intervalSeconds * (double(settings.count) + 0.4))), 0.7);
        const double opacity =
            fade * settings.opacity * std::min(age / kGhostFadeInSeconds, 1.0) * graphic.opacity.value_or(1);
        collected.push_back(
            {.sample = *nearest, .foot = *foot, .scale = magnification * graphic.size, .opacity = opacity});
    }
    std::reverse(collected.begin(), collected.end());
    return collected;
}

void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS,
          double playbackSpeed, double alpha) {
    const GhostReplaySettings settings = graphic.ghostReplay.value_or(GhostReplaySettings{});
    for (const Pose& pose : poses(graphic, sourceFrame, sourceFPS, playbackSpeed)) {
        if (pose.sample.rect.size() < 2) continue;
        const auto sprite = GhostSprites::image(pose.sample.png);
        if (!sprite || !(pose.opacity > 0)) continue;
        const Point a = pose.sample.rect[0];
        const Point b = pose.sample.rect[1];
        const Point foot = pose.sample.foot;
        const QRectF r((a.x - foot.x) * Renderer::canvasWidth, (a.y - foot.y) * Renderer::canvasHeight,
                       (b.x - a.x) * Renderer::canvasWidth, (b.y - a.y) * Renderer::canvasHeight);
        c.save();
        c.translate(pose.foot.x * Renderer::canvasWidth, pose.foot.y * Renderer::canvasHeight);
        c.scale(pose.scale, pose.scale);
        c.setOpacity(pose.opacity * alpha);
        c.setRenderHint(QPainter::SmoothPixmapTransform);
        if (settings.outlineEnabled)
            if (const auto glow = PlayerGlowEffect::raster(*sprite, ghostGlow(r, settings.outlineRGB)))
                c.drawImage(glow->rect.translated(r.center()), glow->image);
        c.drawImage(r, *sprite);
        c.restore();
    }
}

} // namespace zb::GhostReplayRenderer
