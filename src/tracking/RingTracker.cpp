/*
 * Follows one player or the ball from a starting frame to an end frame, forwards or backwards, and
 * returns the path as a RingTrack. A run first needs a starting position, from a given box or from
 * the click, and throws when it finds none. It then feeds frames in travel order to a tracker that
 * carries state from one frame to the next, so the order matters. The first missing frame or
 * rejected result ends the loop, and the samples gathered so far are returned with `lost` set.
 * Boxes measure y upwards from the image's bottom; points measure it downwards on the canvas.
 */
#include "tracking/RingTracker.h"

#include "model/Localization.h"
#include "platform/vision/ObjectTracker.h"
#include "platform/vision/PersonDetector.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutMethod.h"
#include "repair/StoredPng.h"
#include "tracking/BallTracker.h"
#include "tracking/TrackingFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace zb {

namespace {

// Thresholds of the player tracker; sizes are fractions of the frame image.
constexpr double kRegionLeft = 0.06;
// With the height of 0.22 the search region runs from 0.10 above the click to 0.12 below it;
// sideways it is centred on the click.
constexpr double kRegionUp = 0.10;
constexpr double kRegionWidth = 0.12;
constexpr double kRegionHeight = 0.22;
constexpr double kMinimumDetection = 0.4;
constexpr double kClickGrowth = 0.008;
constexpr double kMinimumTracked = 0.55;
// Floor of the allowed jump. It takes over for boxes less than about 0.047 high, where 0.75 of the
// height would be smaller than 0.035.
constexpr double kSmallestJump = 0.035;
constexpr double kJumpPerHeight = 0.75;

// Sizes asked of openFrames. Results are divided by the image's own size, so no stored position is
// in these pixels.
const QSize kPlayerFrames(1280, 720);
const QSize kBallFrames(1920, 1080);

RenderError message(const char* japanese) {
    return RenderError(L10n::text(japanese));
}

constexpr const char* kNotDetected =
    "選手を認識できませんでした。少し前後のフレームで胸をクリックし直してください";

// Runs a call into the vision layer. What it throws (OpenCV's own errors, a box too small to
// follow) is written for developers: the user learns that the player could not be made out.
template <class Call> auto visionCall(Call&& call) -> decltype(call()) {
    // The specific handlers must stand before the general one: bad_alloc is itself a
    // std::exception and would otherwise be reported as a player who was not recognised.
    try {
        return call();
    } catch (const RenderError&) {
        throw;
    } catch (const AnalysisCancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw message(kNotDetected);
    }
}

// Canvas point (fractions of the 1280 × 720 canvas) → image point (fractions of the frame).
QPointF imagePoint(Point canvas, const QRectF& fit) {
    // `fit` is the part of the canvas the image covers, in canvas pixels. With a fit from 160 and
    // 960 wide, canvas x 0.25 is pixel 320 and gives (320 - 160) / 960 = 0.167. A point beside the
    // image falls outside 0…1, which run uses to refuse the click.
    return {(Renderer::canvasWidth * canvas.x - fit.left()) / fit.width(),
            (Renderer::canvasHeight * canvas.y - fit.top()) / fit.height()};
}

// The inverse of imagePoint; both sides measure y downwards.
Point canvasPoint(QPointF image, const QRectF& fit) {
    return {(fit.left() + fit.width() * image.x()) / Renderer::canvasWidth,
            (fit.top() + fit.height() * image.y()) / Renderer::canvasHeight};
}

// Where a ring stands under a player: the bottom centre of the box.
Point footPoint(const NormalizedRect& box, const QRectF& fit) {
    // box.y is the lower edge measured upwards, so 1 - box.y is that edge measured downwards: 0.3
    // becomes 0.7.
    return canvasPoint({box.x + box.width / 2, 1 - box.y}, fit);
}

NormalizedRect fromQt(const QRectF& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The y axis is not flipped, so top() of the result is the box's lower edge in the image.
QRectF toQt(const NormalizedRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Measured in fractions, so the same distance covers more pixels across than down on a wide frame.
double centreDistance(const NormalizedRect& a, const NormalizedRect& b) {
    return std::hypot(a.x + a.width / 2 - (b.x + b.width / 2), a.y + a.height / 2 - (b.y + b.height / 2));
}

// The slack lets through boxes that pass an edge by rounding alone; insideUnitSquare trims them
// before they are stored.
bool withinUnitSquare(const NormalizedRect& r) {
    constexpr double slack = 1e-9;
    return r.x >= -slack && r.y >= -slack && r.x + r.width <= 1 + slack && r.y + r.height <= 1 + slack;
}

// The detected person under the click, as a vision box of the whole frame.
std::optional<NormalizedRect> detectedSeedBox(const QImage& image, QPointF click,
                                              vision::PersonDetector& detector) {
    // Clamping moves the region without narrowing it: a click at x 0.02 searches 0 to 0.12. At the
    // right edge the intersection cuts it instead: a click at 0.97 searches 0.91 to 1.
    const double left = std::max(click.x() - kRegionLeft, 0.0);
    const double top = std::max(click.y() - kRegionUp, 0.0);
    const QRectF region = QRectF(left, top, kRegionWidth, kRegionHeight).intersected(QRectF(0, 0, 1, 1));
    const double w = image.width(), h = image.height();
    // toAlignedRect rounds outwards to whole pixels and may step past the image, hence the second
    // intersection.
    const QRect crop = QRectF(region.x() * w, region.y() * h, region.width() * w, region.height() * h)
                           .toAlignedRect()
                           .intersected(image.rect());
    if (crop.isEmpty() || region.isEmpty()) throw message("選手の認識範囲を取得できませんでした");
    std::optional<NormalizedRect> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The click is turned to the upward y axis of the boxes it is compared with.
    const QPointF at(click.x(), 1 - click.y());
    for (const auto& d : vision::detectAround(detector, image, crop)) {
        // Written as a negated test so that a NaN confidence is skipped too.
        if (!(d.confidence >= kMinimumDetection)) continue;
        // Detections are in whole-image pixels with y downwards. A bottom edge at 540 of 720
        // becomes y = 0.25.
        const NormalizedRect box{d.box.left() / w, 1 - d.box.bottom() / h, d.box.width() / w,
                                 d.box.height() / h};
        const QRectF grown = toQt(box).adjusted(-kClickGrowth, -kClickGrowth, kClickGrowth, kClickGrowth);
        if (!(at.x() >= grown.left() && at.x() <= grown.right() && at.y() >= grown.top() &&
              at.y() <= grown.bottom()))
            continue;
        // When several people cover the click, the one whose centre is nearest wins; on a tie the
        // earlier detection stays.
        const double distance = std::hypot(box.x + box.width / 2 - at.x(), box.y + box.height / 2 - at.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = box;
        }
    }
    return best;
}

void reportProgress(const RingTracker::Progress& progress, std::int64_t f, std::int64_t start,
                    double denominator) {
    if (progress) progress(double(std::abs(f - start)) / denominator);
}

} // namespace

const RingTrackerServices& RingTrackerServices::standard() {
    // Built on the first call and shared by all later ones, including the detector.
    static const RingTrackerServices services{
        .detector = vision::defaultPersonDetector(),
        .makeTracker = [] { return vision::makeObjectTracker(); },
        .openFrames =
            [](const Media& media, QSize size) {
                // Held by a shared pointer because std::function needs a copyable callable; the
                // frame source lives as long as any copy of the returned function.
                auto frames = std::make_shared<TrackingFrames>(media, size);
                return std::function<std::optional<QImage>(std::int64_t)>(
                    [frames](std::int64_t f) { return frames->frame(f); });
            },
    };
    return services;
}

namespace RingTracker {

std::optional<NormalizedRect> insideUnitSquare(const NormalizedRect& box) {
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
        !std::isfinite(box.height))
        return std::nullopt;
    // Both edges are clamped rather than origin and size, so the part cut off also leaves the
    // size: x -0.1 with width 0.3 becomes x 0 with width 0.2.
    const double x0 = std::clamp(box.x, 0.0, 1.0), y0 = std::clamp(box.y, 0.0, 1.0);
    const double x1 = std::clamp(box.x + box.width, 0.0, 1.0), y1 = std::clamp(box.y + box.height, 0.0, 1.0);
    NormalizedRect r{x0, y0, x1 - x0, y1 - y0};
    if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
    // Rounding must not carry the far edge past 1.
    while (r.x + r.width > 1)
        r.width = std::nextafter(r.width, 0.0);
    while (r.y + r.height > 1)
        r.height = std::nextafter(r.height, 0.0);
    if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
    return r;
}

// The frames to visit after `start`, which the caller has already sampled. From 10 to 15 in steps
// of 2 they are 12, 14, 15; from 10 to 5 they are 8, 6, 5. `end` is added when the steps miss it,
// and a step below 1 is raised to 1 so the loop advances.
std::vector<std::int64_t> analysisFrames(std::int64_t start, std::int64_t end, std::int64_t step) {
    std::vector<std::int64_t> frames;
    if (start == end) return frames;
    std::int64_t s = std::max<std::int64_t>(step, 1);
    if (end < start) s = -s;
    for (std::int64_t f = start + s; s > 0 ? f <= end : f >= end; f += s)
        frames.push_back(f);
    if (frames.empty() || frames.back() != end) frames.push_back(end);
    return frames;
}

// Finds the player without the detector: cuts out the figure at the click and takes the bounds of
// its mostly opaque pixels.
std::optional<NormalizedRect> fallbackBox(const QImage& image, Point seed) {
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const Graphic cut = ClickPlayerCutout::make(image, seed, std::nullopt, 0.085);
    // The uncut crop is the box around the click, not the player's body.
    if (needsManualCorrection(cut.cutoutMethod) || !cut.playerCutoutPNG || cut.points.size() < 2)
        return std::nullopt;
    const auto decoded = StoredPng::decode(*cut.playerCutoutPNG);
    if (!decoded) return std::nullopt;
    const QImage& alpha = *decoded;
    int count = 0, minCol = alpha.width(), maxCol = -1, minRow = alpha.height(), maxRow = -1;
    for (int y = 0; y < alpha.height(); ++y) {
        // Rows are read as 32-bit pixels, so the decoded image must be in such a format.
        const auto* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            if (qAlpha(row[x]) > 128) {
                ++count;
                minCol = std::min(minCol, x);
                maxCol = std::max(maxCol, x);
                minRow = std::min(minRow, y);
                maxRow = std::max(maxRow, y);
            }
    }
    // Refuses specks of up to 8 pixels and shapes that are not taller than wide. An empty mask
    // also leaves here, before its unset bounds are used.
    if (count <= 8 || !(maxCol - minCol < maxRow - minRow)) return std::nullopt;
    const Point p0 = cut.points[0], p1 = cut.points[1];
    // The cutout's two corner points may come in either order; R is their rectangle in canvas
    // pixels.
    const QRectF R(
        std::min(p0.x, p1.x) * Renderer::canvasWidth, std::min(p0.y, p1.y) * Renderer::canvasHeight,
        std::abs(p0.x - p1.x) * Renderer::canvasWidth, std::abs(p0.y - p1.y) * Renderer::canvasHeight);
    const double w = alpha.width(), h = alpha.height();
    // Mask pixels are scaled into R, since the mask's resolution need not match the canvas.
    const double x = R.left() + R.width() * minCol / w, y = R.top() + R.height() * minRow / h;
    // The bounds are inclusive, hence the + 1: columns 10 to 19 are 10 columns wide.
    const double width = R.width() * (maxCol - minCol + 1) / w,
                 height = R.height() * (maxRow - minRow + 1) / h;
    return NormalizedRect{(x - fit.left()) / fit.width(), 1 - (y + height - fit.top()) / fit.height(),
                          width / fit.width(), height / fit.height()};
}

// Without a starting box the run throws; once tracking has begun, a lost player still yields a
// track. A stopped job leaves by exception and its samples are dropped.
RingTrack run(const Media& media, std::int64_t start, std::int64_t end, Point seed, RingTrackingJob& job,
              std::optional<NormalizedRect> initialBox, TrackingTarget target, const Progress& progress,
              const RingTrackerServices& services) {
    if (target == TrackingTarget::ball)
        return runBall(media, start, end, seed, job, initialBox, progress, services);

    const auto frames = services.openFrames(media, kPlayerFrames);
    const std::optional<QImage> first = frames(start);
    if (!first) throw message("追跡リングは読み込んだ動画で使用してください");
    const QRectF fit = Renderer::fit(*first, Renderer::canvasRect);

    // A box that reaches past the frame's edge would make the whole track unstorable: keep the
    // part inside the picture, and treat nothing left as nobody found.
    std::optional<NormalizedRect> seedBox;
    if (initialBox) {
        seedBox = insideUnitSquare(*initialBox);
    } else {
        const QPointF click = imagePoint(seed, fit);
        // The open and closed ends of y are swapped against x because the boxes' axis points
        // upwards: there the test reads 0 <= 1 - y < 1.
        if (!(click.x() >= 0 && click.x() < 1 && click.y() > 0 && click.y() <= 1))
            throw message("映像内の選手の胸をクリックしてください");
        std::optional<NormalizedRect> found =
            services.detector ? visionCall([&] { return detectedSeedBox(*first, click, *services.detector); })
                              : std::nullopt;
        // The cutout is tried when there is no detector or it found nobody. A detector that throws
        // ends the run instead.
        if (!found) found = visionCall([&] { return fallbackBox(*first, seed); });
        if (found) seedBox = insideUnitSquare(*found);
    }
    if (!seedBox) throw message(kNotDetected);

    auto tracker = services.makeTracker();
    visionCall([&] { tracker->start(*first, toQt(*seedBox)); });

    std::vector<RingTrackSample> samples{
        {.frame = start, .foot = footPoint(*seedBox, fit), .bodyBox = seedBox}};
    NormalizedRect previous = *seedBox;
    // Aims at about 15 analysed frames per second, rounding the step down: 60 fps gives 4, 30
    // gives 2, and 29.97 gives 1.
    const std::int64_t step = std::max<std::int64_t>(1, std::int64_t(media.fps / 15));
    const double denominator = double(std::max<std::int64_t>(1, std::abs(end - start)));
    bool lost = false;
    for (const std::int64_t f : analysisFrames(start, end, step)) {
        job.throwIfStopped();
        const std::optional<QImage> image = frames(f);
        if (!image) {
            lost = true;
            break;
        }
        const auto candidate = visionCall([&] { return tracker->update(*image); });
        if (!candidate) {
            lost = true;
            break;
        }
        const NormalizedRect box = fromQt(candidate->box);
        const double area = box.width * box.height, previousArea = previous.width * previous.height;
        // Compares with the last accepted box, so the limits apply to each step and not to the
        // whole run. The area may at most halve or double, and a previous box 0.2 high lets the
        // centre move by less than 0.15. A NaN fails these comparisons and counts as lost.
        const bool accepted =
            candidate->confidence >= kMinimumTracked && box.width > 0 && box.height > 0 &&
            withinUnitSquare(box) && area / previousArea >= 0.5 && area / previousArea <= 2 &&
            centreDistance(box, previous) < std::max(kJumpPerHeight * previous.height, kSmallestJump);
        const auto stored = accepted ? insideUnitSquare(box) : std::nullopt;
        if (!stored) {
            lost = true;
            break;
        }
        // Confirmed only after every test has passed, so a rejected candidate is never accepted
        // into the tracker.
        tracker->accept();
        previous = *stored;
        samples.push_back({.frame = f, .foot = footPoint(*stored, fit), .bodyBox = stored});
        reportProgress(progress, f, start, denominator);
    }

    RingTrack track;
    // Samples must be in rising frame order, and lastBox belongs to the highest frame, so the
    // reversal comes before it is read. After a backward run that is the starting box.
    if (end < start) std::reverse(samples.begin(), samples.end());
    track.lastBox = samples.back().bodyBox;
    track.samples = std::move(samples);
    // The highest frame in either direction: a run from 100 back to 40 stores 100.
    track.requestedEnd = std::max(start, end);
    track.lost = lost;
    return track;
}

// Works like the player run but visits every frame, uses neither the detector nor the object
// tracker from `services`, and stores samples without a body box.
RingTrack runBall(const Media& media, std::int64_t start, std::int64_t end, Point seed, RingTrackingJob& job,
                  std::optional<NormalizedRect> initialBox, const Progress& progress,
                  const RingTrackerServices& services) {
    const auto frames = services.openFrames(media, kBallFrames);
    const std::optional<QImage> first = frames(start);
    if (!first) throw message("ボールの軌跡は読み込んだ動画で使用してください");
    const QRectF fit = Renderer::fit(*first, Renderer::canvasRect);
    const double W = first->width(), H = first->height();
    QPointF pixel;
    if (initialBox) {
        // The centre of the box, flipped to pixels from the top: y 0.2 with height 0.1 lies at
        // 0.75 of the image height.
        pixel = {(initialBox->x + initialBox->width / 2) * W,
                 (1 - (initialBox->y + initialBox->height / 2)) * H};
    } else {
        const double cx = Renderer::canvasWidth * seed.x, cy = Renderer::canvasHeight * seed.y;
        // The right and bottom edges are excluded, so that the click maps to a pixel inside the
        // image.
        if (!(cx >= fit.left() && cx < fit.right() && cy >= fit.top() && cy < fit.bottom()))
            throw message("映像内のボールの中心をクリックしてください");
        pixel = {(cx - fit.left()) / fit.width() * W, (cy - fit.top()) / fit.height() * H};
    }
    std::optional<BallTracker> tracker = BallTracker::make(*first, pixel);
    if (!tracker)
        throw message(
            "ボールを判別できませんでした。ボールがはっきり見えるフレームで、中心をクリックし直してください");
    const auto canvasOf = [&](QPointF c) {
        return Point{(fit.left() + fit.width() * c.x() / W) / Renderer::canvasWidth,
                     (fit.top() + fit.height() * c.y() / H) / Renderer::canvasHeight};
    };
    // Kept before the loop because advancing moves the tracker's centre, while a backward run
    // needs the starting one for lastBox.
    const QPointF startCenter = tracker->center;
    std::vector<RingTrackSample> samples{{.frame = start, .foot = canvasOf(tracker->center)}};
    const double denominator = double(std::max<std::int64_t>(1, std::abs(end - start)));
    bool lost = false;
    for (const std::int64_t f : analysisFrames(start, end, 1)) {
        job.throwIfStopped();
        const std::optional<QImage> image = frames(f);
        if (!image) {
            lost = true;
            break;
        }
        const auto found = tracker->advance(*image);
        if (!found) {
            lost = true;
            break;
        }
        samples.push_back({.frame = f, .foot = canvasOf(*found)});
        reportProgress(progress, f, start, denominator);
    }
    if (end < start) std::reverse(samples.begin(), samples.end());
    const QPointF c = end < start ? startCenter : tracker->center;
    const double r = tracker->radius;
    RingTrack track;
    track.samples = std::move(samples);
    track.requestedEnd = std::max(start, end);
    track.lost = lost;
    // A square of four radii around the ball, twice its diameter, clipped to the image. With
    // radius 10 and centre x 960 it spans pixels 940 to 980. It is absent when nothing of it lies
    // inside.
    track.lastBox = insideUnitSquare({(c.x() - 2 * r) / W, 1 - (c.y() + 2 * r) / H, 4 * r / W, 4 * r / H});
    return track;
}

} // namespace RingTracker

} // namespace zb
