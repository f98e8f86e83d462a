#include "pitch/PitchSpaceTracker.h"

#include "model/Localization.h"
#include "pitch/PitchTrackingRaster.h"
#include "pitch/SpacePerimeterGlow.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "store/AnalysisJob.h"
#include "tracking/RingTracker.h"
#include "tracking/TrackingFrames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>

namespace zb::PitchSpaceTracker {

namespace {

// About twelve analysed frames a second of video: the motion between two of them stays within
// the patch search's reach, and the cost stays a fraction of playback.
constexpr double kAnalysedPerSecond = 12;
constexpr std::size_t kFewestPoints = 3;
constexpr std::size_t kMostPoints = 128;
// The search region: the polygon's box grown by these shares of the frame on each side.
constexpr double kRegionGrowX = 0.25;
constexpr double kRegionGrowY = 0.18;
constexpr double kStoredBound = 3;
const QSize kFrameSize(1280, 720);
// Analysed frames decoded at once on a run backwards: about ten seconds of video, some 170 MB of
// frames at the raster's size.
constexpr std::size_t kBackwardStretch = 128;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

Point toImage(Point p, const QRectF& fit) {
    return {(p.x * Renderer::canvasWidth - fit.left()) / fit.width(),
            (p.y * Renderer::canvasHeight - fit.top()) / fit.height()};
}

Point toCanvas(Point q, const QRectF& fit) {
    return {(fit.left() + fit.width() * q.x) / Renderer::canvasWidth,
            (fit.top() + fit.height() * q.y) / Renderer::canvasHeight};
}

QRectF searchRegion(const std::vector<Point>& polygon) {
    double minX = polygon.front().x, maxX = minX, minY = polygon.front().y, maxY = minY;
    for (const Point& p : polygon) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX - kRegionGrowX, minY - kRegionGrowY, (maxX - minX) + 2 * kRegionGrowX,
            (maxY - minY) + 2 * kRegionGrowY};
}

bool storable(Point p) {
    const auto ok = [](double c) { return std::isfinite(c) && c >= -kStoredBound && c <= kStoredBound; };
    return ok(p.x) && ok(p.y);
}

} // namespace

PitchSpaceTrack run(const Media& media, std::int64_t start, std::int64_t end,
                    const std::vector<Point>& points, RingTrackingJob& job,
                    const std::function<void(double)>& progress, Stages* stages) {
    if (start < 0 || end < 0 || points.size() < kFewestPoints || points.size() > kMostPoints)
        throw ModelError();
    Stages local;
    Stages& timing = stages ? *stages : local;

    // A medium without a usable rate is refused by the reader on the first frame.
    const double fps = std::isfinite(media.fps) && media.fps > 0 ? media.fps : 0;
    const auto step = std::max<std::int64_t>(1, static_cast<std::int64_t>(fps / kAnalysedPerSecond));
    const auto analysed = RingTracker::analysisFrames(start, end, step);
    const bool backwards = end < start;

    // Forwards the frames stream from one decoder. Backwards, every frame of a stretch is
    // decoded once, forwards, and kept as small as its raster needs: decoding in short blocks
    // would start each block again from the keyframe before it.
    std::optional<TrackingFrames> forwards;
    if (!backwards) forwards.emplace(media, kFrameSize, step);
    std::map<std::int64_t, QImage> kept;
    std::size_t keptUpTo = 0; // analysed frames already decoded backwards, counting `start`
    QSize decodedSize;
    int opened = 0;
    const auto decodeBackwards = [&] {
        const std::size_t count = std::min(kBackwardStretch, analysed.size() + 1 - keptUpTo);
        std::vector<std::int64_t> wanted;
        for (std::size_t k = keptUpTo; k < keptUpTo + count; ++k)
            wanted.push_back(k == 0 ? start : analysed[k - 1]);
        keptUpTo += count;
        TrackingFrames frames(media, kFrameSize);
        for (auto f = wanted.rbegin(); f != wanted.rend(); ++f) {
            job.throwIfStopped();
            auto t = Clock::now();
            const auto image = frames.frame(*f);
            timing.decode += since(t);
            if (!image) continue;
            decodedSize = image->size();
            t = Clock::now();
            kept[*f] = PitchTrackingRaster::shrunk(*image, rasterWidth);
            timing.raster += since(t);
        }
        opened += frames.decodersOpened();
        timing.decodersOpened = opened;
    };
    const auto read = [&](std::int64_t f) -> std::optional<QImage> {
        ++timing.framesRead;
        if (forwards) {
            const auto t = Clock::now();
            auto image = forwards->frame(f);
            timing.decode += since(t);
            timing.decodersOpened = forwards->decodersOpened();
            return image;
        }
        if (kept.empty() && keptUpTo <= analysed.size()) decodeBackwards();
        const auto it = kept.find(f);
        if (it == kept.end()) return std::nullopt;
        QImage image = std::move(it->second);
        kept.erase(it);
        return image;
    };
    const auto rasterOf = [&](const QImage& image) {
        const auto t = Clock::now();
        PitchTrackingRaster raster(image, rasterWidth);
        timing.raster += since(t);
        return raster;
    };

    const auto first = read(start);
    if (!first)
        throw RenderError(L10n::choose("ピッチ固定は読み込んだ動画で使用してください",
                                       "Pitch anchoring requires an imported video"));
    const QRectF fit =
        Renderer::fit(backwards ? QSizeF(decodedSize) : QSizeF(first->size()), Renderer::canvasRect);
    std::vector<Point> polygon;
    polygon.reserve(points.size());
    for (const Point& p : points)
        polygon.push_back(toImage(p, fit));
    PitchTrackingRaster previous = rasterOf(*first);

    PitchSpaceTrack track;
    track.samples.push_back({start, points});
    track.requestedEnd = std::max(start, end);
    const double denominator = static_cast<double>(std::max<std::int64_t>(1, std::abs(end - start)));

    for (const std::int64_t f : analysed) {
        job.throwIfStopped();
        bool followed = false;
        if (const auto image = read(f)) {
            PitchTrackingRaster next = rasterOf(*image);
            const auto t = Clock::now();
            const auto h = previous.transform(next, searchRegion(polygon), &job);
            timing.matching += since(t);
            if (h) {
                std::vector<Point> moved;
                std::vector<Point> onCanvas;
                moved.reserve(polygon.size());
                onCanvas.reserve(polygon.size());
                for (const Point& p : polygon) {
                    const auto image = h->apply(p);
                    if (!image) break;
                    moved.push_back(*image);
                    onCanvas.push_back(toCanvas(*image, fit));
                }
                if (moved.size() == polygon.size() &&
                    std::all_of(onCanvas.begin(), onCanvas.end(), storable)) {
                    track.samples.push_back({f, std::move(onCanvas)});
                    polygon = std::move(moved);
                    previous = std::move(next);
                    followed = true;
                }
            }
        }
        job.throwIfStopped();
        if (!followed) {
            track.lost = true;
            break;
        }
        if (progress) progress(static_cast<double>(std::abs(f - start)) / denominator);
    }
    std::stable_sort(track.samples.begin(), track.samples.end(),
                     [](const PitchSpaceSample& a, const PitchSpaceSample& b) { return a.frame < b.frame; });
    return track;
}

std::vector<Point> polygon(const Graphic& space, const Segment& segment) {
    std::vector<Point> result;
    for (const QPointF& p : SpacePerimeterGlow::outline(space, segment))
        result.push_back({p.x() / Renderer::canvasWidth, p.y() / Renderer::canvasHeight});
    return result;
}

} // namespace zb::PitchSpaceTracker
