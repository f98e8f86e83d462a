#include "pitch/PitchSpaceTracker.h"

#include "model/Localization.h"
#include "pitch/PitchRasterStream.h"
#include "pitch/PitchTrackingRaster.h"
#include "pitch/SpacePerimeterGlow.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "store/AnalysisJob.h"
#include "tracking/RingTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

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
    const auto started = Clock::now();
    Stages local;
    Stages& timing = stages ? *stages : local;

    // A medium without a usable rate is refused by the reader on the first frame.
    const double fps = std::isfinite(media.fps) && media.fps > 0 ? media.fps : 0;
    const auto step = std::max<std::int64_t>(1, static_cast<std::int64_t>(fps / kAnalysedPerSecond));
    const auto analysed = RingTracker::analysisFrames(start, end, step);

    // Frames and rasters are read on a thread of their own, a few analysed frames ahead.
    std::vector<std::int64_t> frames{start};
    frames.insert(frames.end(), analysed.begin(), analysed.end());
    PitchRasterStream stream(media, std::move(frames), step, kFrameSize, rasterWidth, kBackwardStretch, job);
    const auto read = [&] {
        auto item = stream.next();
        ++timing.framesRead;
        return item;
    };
    const auto noteStages = [&] {
        timing.decode = stream.decodeSeconds();
        timing.raster = stream.rasterSeconds();
        timing.decodersOpened = stream.decodersOpened();
        timing.picturesDecoded = stream.picturesDecoded();
    };

    auto first = read();
    timing.firstRaster = since(started);
    noteStages();
    if (!first.raster)
        throw RenderError(L10n::choose("ピッチ固定は読み込んだ動画で使用してください",
                                       "Pitch anchoring requires an imported video"));
    const QRectF fit = Renderer::fit(QSizeF(first.decodedSize), Renderer::canvasRect);
    std::vector<Point> polygon;
    polygon.reserve(points.size());
    for (const Point& p : points)
        polygon.push_back(toImage(p, fit));
    PitchTrackingRaster previous = std::move(*first.raster);

    PitchSpaceTrack track;
    track.samples.push_back({start, points});
    track.requestedEnd = std::max(start, end);
    const double denominator = static_cast<double>(std::max<std::int64_t>(1, std::abs(end - start)));

    for (const std::int64_t f : analysed) {
        job.throwIfStopped();
        bool followed = false;
        if (auto item = read(); item.raster) {
            PitchTrackingRaster next = std::move(*item.raster);
            const auto t = Clock::now();
            // Two threads take the feature points in turn, giving the same matches as one. Backwards,
            // every frame of a stretch is read before the first match, and the matching has both
            // cores. Forwards, reading takes most of the time, yet not all of it: while the reader
            // waits on the decoder, and after the last frame is read, a second core would idle.
            const auto h = previous.transform(next, searchRegion(polygon), &job, true);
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
                    stream.recycle(std::exchange(previous, std::move(next)));
                    followed = true;
                }
            }
        }
        noteStages();
        job.throwIfStopped();
        if (!followed) {
            track.lost = true;
            break;
        }
        if (progress) progress(static_cast<double>(std::abs(f - start)) / denominator);
    }
    std::ranges::stable_sort(track.samples.edit(), {}, &PitchSpaceSample::frame);
    return track;
}

std::vector<Point> polygon(const Graphic& space, const Segment& segment) {
    std::vector<Point> result;
    for (const QPointF& p : SpacePerimeterGlow::outline(space, segment))
        result.push_back({p.x() / Renderer::canvasWidth, p.y() / Renderer::canvasHeight});
    return result;
}

} // namespace zb::PitchSpaceTracker
