// Ghost extraction runs once, in the background, within the time of the play it shows; drawing
// later only evaluates what it stored. Frames are read forward by one decoder because sampled
// frames are a few frames apart and a seek per frame would cost more than the decode. The
// camera is chained from one sampled frame to the next on small analysis rasters, through the
// frames in between where one jump is too far to match: those are read again, one at a time,
// only for such a step (at 8x speed of 240 fps footage a step holds 479 of them: kept, they
// would be some 160 MB). A pose only needs to land within a few pixels, and a whole epoch is
// dropped rather than carried on a guessed motion.

#include "ghost/GhostReplayBuilder.h"

#include "model/Localization.h"
#include "pitch/PitchTrackingRaster.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"
#include "store/AnalysisJob.h"
#include "tracking/TrackingFrames.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace zb::GhostReplayBuilder {

namespace {

// Four sampled frames a second of playback.
constexpr double kGhostSampleSeconds = 0.25;
constexpr double kGhostMaxPlaybackSeconds = 60;
constexpr std::size_t kGhostMaxSampledFrames = 241;
constexpr std::size_t kGhostMaxPngTotal = 24'000'000;
constexpr std::size_t kGhostMaxPng = 512'000;
// Analysis rasters for the camera motion: enough turf detail to match, cheap to search.
constexpr int kGhostCameraRasterWidth = 384;
// The grass band where the camera is measured: below the stands, inside the touchlines.
const QRectF kGhostCameraRegion{0.04, 0.25, 0.92, 0.72};
// Body height as a share of the frame when the track knows no box: a player in a wide shot.
constexpr double kGhostDefaultBodyHeight = 0.065;
constexpr int kGhostMaxSpriteSide = 256;

class GhostStopwatch {
  public:
    explicit GhostStopwatch(double* into) : into_(into), start_(std::chrono::steady_clock::now()) {}
    ~GhostStopwatch() {
        if (into_) *into_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    GhostStopwatch(const GhostStopwatch&) = delete;
    GhostStopwatch& operator=(const GhostStopwatch&) = delete;

  private:
    double* into_;
    std::chrono::steady_clock::time_point start_;
};

double* ghostStage(StageSeconds* seconds, double StageSeconds::*member) {
    return seconds ? &(seconds->*member) : nullptr;
}

RenderError ghostBuildError(const char* japanese, const char* english) {
    return RenderError(L10n::choose(japanese, english));
}

RenderError ghostMissingVideo() {
    return ghostBuildError("ゴーストリプレイは読み込んだ動画で使用してください。",
                           "Ghost Replay requires an imported video.");
}

// Unit image coordinates of the frame → canvas-normalised coordinates of its fitted rectangle.
GhostReplayTransform ghostImageToCanvas(const QRectF& fitted) {
    return {{fitted.width() / Renderer::canvasWidth, 0, fitted.x() / Renderer::canvasWidth, 0,
             fitted.height() / Renderer::canvasHeight, fitted.y() / Renderer::canvasHeight, 0, 0, 1}};
}

// The camera motion from `from` (frame `fromFrame`) through each frame between to `to` (frame
// `toFrame`), read one at a time with `passing`, as one homography of unit image coordinates. A
// link where no motion is found counts as still when the grass stayed the same; otherwise the
// motion is lost and the answer is none, and the frames after are not read.
std::optional<GhostReplayTransform> ghostChainedMotion(const PitchTrackingRaster& from,
                                                       std::int64_t fromFrame, const PitchTrackingRaster& to,
                                                       std::int64_t toFrame, const Engines& engines,
                                                       RingTrackingJob& job, StageSeconds* seconds) {
    GhostReplayTransform motion = GhostReplayTransform::identity();
    const auto link = [&](const PitchTrackingRaster& a, const PitchTrackingRaster& b) {
        const auto h = a.transform(b, kGhostCameraRegion, &job);
        job.throwIfStopped();
        if (h && h->values.size() == 8) {
            GhostReplayTransform m{h->values};
            m.values.push_back(1);
            motion = m.multiplied(motion);
            return true;
        }
        return staticCamera(a, b);
    };
    std::optional<PitchTrackingRaster> previous;
    for (std::int64_t f = fromFrame + 1; f < toFrame; ++f) {
        job.throwIfStopped();
        std::optional<QImage> passed;
        {
            const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::decode));
            passed = engines.passing(f);
        }
        if (!passed || passed->isNull()) throw ghostMissingVideo();
        const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::camera));
        PitchTrackingRaster raster(*passed, kGhostCameraRasterWidth);
        passed.reset();
        if (!link(previous ? *previous : from, raster)) return std::nullopt;
        previous = std::move(raster);
    }
    const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::camera));
    if (!link(previous ? *previous : from, to)) return std::nullopt;
    return motion;
}

double ghostBodyHeight(const RingTrack& track, std::int64_t frame) {
    const RingTrackSample* nearest = nullptr;
    for (const RingTrackSample& s : track.samples)
        if (!nearest || std::abs(s.frame - frame) < std::abs(nearest->frame - frame)) nearest = &s;
    if (nearest && nearest->bodyBox) return nearest->bodyBox->height;
    if (track.lastBox) return track.lastBox->height;
    return kGhostDefaultBodyHeight;
}

} // namespace

std::int64_t step(double playbackSpeed, double fps) {
    return std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(playbackSpeed * fps * kGhostSampleSeconds)));
}

std::vector<std::int64_t> frameList(std::int64_t first, std::int64_t last, std::int64_t step) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = first; f <= last; f += step)
        frames.push_back(f);
    if (frames.empty() || frames.back() != last) frames.push_back(last);
    return frames;
}

Engines standardEngines(const Media& media) {
    auto frames = std::make_shared<TrackingFrames>(media, QSize(1280, 720));
    Engines engines;
    engines.frame = [frames](std::int64_t frame) { return frames->frame(frame); };
    // A reader of its own, opened where a step's frames begin: the sampled frames' reader goes on
    // forward undisturbed.
    struct Passing {
        std::unique_ptr<TrackingFrames> reader;
        std::int64_t next = -1;
    };
    engines.passing = [media, passing = std::make_shared<Passing>()](std::int64_t frame) {
        if (!passing->reader || frame != passing->next)
            passing->reader = std::make_unique<TrackingFrames>(media, QSize(1280, 720));
        passing->next = frame + 1;
        return passing->reader->frame(frame);
    };
    engines.cutouts = {
        // The same help as a click's: the frame around the crop, so that the detector sees the
        // player whole, and his tracked height.
        [](const QImage& crop, Point seed, const ClickPlayerCutout::Ground& around) {
            return ClickPlayerCutout::recognize(crop, seed, around);
        },
        [](const QImage& crop, Point seed, const ClickPlayerCutout::Ground& around) {
            return ClickPlayerCutout::personMask(crop, seed, around);
        },
        [](const QImage& crop, Point seed, const ClickPlayerCutout::Ground& around) {
            return ClickPlayerCutout::localContrast(crop, seed, around);
        },
    };
    return engines;
}

GhostReplayData build(const Media& media, const RingTrack& track, RingTrackingJob& job, double playbackSpeed,
                      const std::function<void(double)>& progress) {
    return build(media, track, job, playbackSpeed, progress, standardEngines(media));
}

GhostReplayData build(const Media& media, const RingTrack& track, RingTrackingJob& job, double playbackSpeed,
                      const std::function<void(double)>& progress, const Engines& engines,
                      StageSeconds* seconds) {
    if (!track.valid() || track.samples.empty() || !std::isfinite(playbackSpeed) || playbackSpeed < 0.1 ||
        playbackSpeed > 8 || !(media.fps > 0))
        throw ModelError();
    const std::int64_t first = track.samples.front().frame;
    const std::int64_t last = track.samples.back().frame;
    if (double(last - first) / (playbackSpeed * media.fps) > kGhostMaxPlaybackSeconds)
        throw ghostBuildError(
            "ゴーストリプレイは1素材60秒までです。区間を分けて追加してください。",
            "A Ghost Replay can cover up to 60 seconds. Add another material for the next section.");
    const std::int64_t every = step(playbackSpeed, media.fps);
    const std::vector<std::int64_t> frames = frameList(first, last, every);
    if (frames.size() > kGhostMaxSampledFrames) throw ModelError();

    GhostReplayTransform camera = GhostReplayTransform::identity();
    std::int64_t epoch = 0;
    std::optional<PitchTrackingRaster> previous;
    GhostReplayData data;
    std::size_t pngTotal = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        job.throwIfStopped();
        const std::int64_t j = frames[k];
        std::optional<QImage> image;
        {
            const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::decode));
            image = engines.frame(j);
        }
        if (!image || image->isNull()) throw ghostMissingVideo();
        const QRectF fitted = Renderer::fit(*image, Renderer::canvasRect);
        std::optional<PitchTrackingRaster> raster;
        std::optional<GhostReplayTransform> motion;
        {
            const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::camera));
            raster.emplace(*image, kGhostCameraRasterWidth);
            if (previous)
                if (const auto h = previous->transform(*raster, kGhostCameraRegion, &job);
                    h && h->values.size() == 8) {
                    motion = GhostReplayTransform{h->values};
                    motion->values.push_back(1);
                }
        }
        job.throwIfStopped();
        // A pan of a quarter second can carry the turf further than its fine detail can be matched
        // in one jump, but never between neighbouring frames. Chained before the grass is
        // compared: fine turf panned by a few pixels can still look the same to that comparison.
        if (previous && !motion && engines.passing && j - frames[k - 1] > 1)
            motion = ghostChainedMotion(*previous, frames[k - 1], *raster, j, engines, job, seconds);
        if (previous) {
            const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::camera));
            if (motion) {
                const GhostReplayTransform n = ghostImageToCanvas(fitted);
                if (const auto inverse = n.inverse()) {
                    const GhostReplayTransform next =
                        n.multiplied(*motion).multiplied(*inverse).multiplied(camera);
                    if (next.valid()) {
                        camera = next;
                    } else {
                        ++epoch;
                        camera = GhostReplayTransform::identity();
                    }
                }
            } else if (!staticCamera(*previous, *raster)) {
                ++epoch;
                camera = GhostReplayTransform::identity();
            }
        }
        previous = std::move(raster);
        data.camera.push_back({.frame = j, .values = camera.values, .epoch = epoch});

        if (const auto foot = track.position(j)) {
            // A pose that cannot be cut out leaves a gap; its camera sample stays.
            std::optional<GhostReplaySample> sample;
            try {
                sample = cutout(*image, track, j, *foot, epoch, engines.cutouts, seconds);
            } catch (const std::exception&) {
            }
            if (sample) {
                pngTotal += sample->png.size();
                if (pngTotal > kGhostMaxPngTotal)
                    throw ghostBuildError("残像データが大きくなりました。追跡区間を短くしてください。",
                                          "The pose data is too large. Use a shorter tracking section.");
                data.samples.push_back(std::move(*sample));
            }
        }
        image.reset();
        if (progress) progress(double(k + 1) / double(frames.size()));
    }
    job.throwIfStopped();
    if (data.samples.empty())
        throw ghostBuildError(
            "選手の切り抜きを作れませんでした。全身が見えるフレームで胸をクリックし直してください。",
            "No player poses could be isolated. Start on a frame where the whole player is visible.");
    data.sampleStepFrames = every;
    data.fps = media.fps;
    data.playbackSpeed = playbackSpeed;
    if (!data.valid()) throw ModelError();
    return data;
}

GhostReplaySample cutout(const QImage& image, const RingTrack& track, std::int64_t frame, Point foot,
                         std::int64_t epoch, const std::vector<CutoutAttempt>& attempts,
                         StageSeconds* seconds) {
    const QRectF fitted = Renderer::fit(image, Renderer::canvasRect);
    double h = fitted.height() * ghostBodyHeight(track, frame);
    double w = 0;
    if (h < 18) {
        h = 18;
        w = 24;
    } else if (h < 240) {
        w = std::max(0.94 * h, 24.0);
    } else {
        h = 240;
        w = 225.6;
    }
    const QPointF f(foot.x * Renderer::canvasWidth, foot.y * Renderer::canvasHeight);
    const QRectF box = QRectF(f.x() - w / 2, f.y() - 1.2 * h, w, 1.42 * h).intersected(fitted);
    if (!(box.width() > 8 && box.height() > 12)) throw ModelError();

    const double sx = image.width() / fitted.width();
    const double sy = image.height() / fitted.height();
    const QRectF source((box.x() - fitted.x()) * sx, (box.y() - fitted.y()) * sy, box.width() * sx,
                        box.height() * sy);
    const QRect pixels = source.toAlignedRect().intersected(image.rect());
    if (pixels.isEmpty()) throw ModelError();
    const QImage crop = image.copy(pixels);
    const QRectF sprite(fitted.x() + pixels.x() / sx, fitted.y() + pixels.y() / sy, pixels.width() / sx,
                        pixels.height() / sy);
    const Point seed{(f.x() - sprite.x()) / sprite.width(), (f.y() - 0.6 * h - sprite.y()) / sprite.height()};

    std::optional<QImage> isolated;
    {
        const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::cutout));
        const ClickPlayerCutout::Ground around{std::nullopt, 0.085, image, pixels, h * sy};
        std::vector<std::function<QImage()>> tries;
        for (const CutoutAttempt& attempt : attempts)
            tries.push_back([&attempt, &crop, seed, &around] { return attempt(crop, seed, around); });
        isolated = firstIsolated(tries);
    }
    if (!isolated) throw ModelError();

    const GhostStopwatch watch(ghostStage(seconds, &StageSeconds::png));
    const double s =
        std::min(1.0, double(kGhostMaxSpriteSide) / std::max(isolated->width(), isolated->height()));
    const QSize size(std::max(1, int(isolated->width() * s)), std::max(1, int(isolated->height() * s)));
    QImage scaled(size, QImage::Format_RGBA8888_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), *isolated);
    }
    const auto png = StoredPng::encode(scaled);
    if (!png || png->size() > kGhostMaxPng) throw ModelError();
    return {.frame = frame,
            .foot = foot,
            .rect = {{sprite.left() / Renderer::canvasWidth, sprite.top() / Renderer::canvasHeight},
                     {sprite.right() / Renderer::canvasWidth, sprite.bottom() / Renderer::canvasHeight}},
            .png = *png,
            .cameraEpoch = epoch};
}

std::optional<QImage> firstIsolated(const std::vector<std::function<QImage()>>& attempts) {
    for (const auto& attempt : attempts) {
        QImage result;
        try {
            result = attempt();
        } catch (const std::exception&) {
            continue;
        }
        if (result.isNull()) continue;
        const QImage rgba = result.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const double n = double(rgba.width()) * rgba.height();
        if (n <= 0) continue;
        std::int64_t opaque = 0;
        std::int64_t clear = 0;
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar* row = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x) {
                const int alpha = row[4 * x + 3];
                if (alpha > 64) ++opaque;
                if (alpha <= 15) ++clear;
            }
        }
        if (opaque >= 8 && opaque / n > 0.005 && opaque / n < 0.75 && clear / n > 0.2) return result;
    }
    return std::nullopt;
}

bool staticCamera(const PitchTrackingRaster& a, const PitchTrackingRaster& b) {
    if (a.width != b.width || a.height != b.height) return false;
    std::vector<double> differences;
    for (int y = a.height / 3; y < a.height - 8; y += 9)
        for (int x = 8; x < a.width - 8; x += 9) {
            const std::size_t i = std::size_t(y) * a.width + x;
            if (a.grass[i] && b.grass[i]) differences.push_back(std::abs(a.luma[i] - b.luma[i]));
        }
    if (differences.size() <= 23) return false;
    const std::size_t at = 3 * differences.size() / 4;
    std::nth_element(differences.begin(), differences.begin() + std::ptrdiff_t(at), differences.end());
    return differences[at] < 0.035;
}

} // namespace zb::GhostReplayBuilder
