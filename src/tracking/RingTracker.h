#pragma once

// The engines that turn a click into a track: the player tracker (a person found around the
// click, then followed box by box) and, for the ball, the ball tracker's run. Pure computation
// on an analysis thread: they read frames, call the vision layer and return a value.

#include "model/Model.h"
#include "store/AnalysisJob.h"
#include "tracking/RingTrack.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zb {

namespace vision {
class PersonDetector;
class ObjectTracker;
} // namespace vision

// What the engines use of the world, replaceable so tests can hand in fakes.
struct RingTrackerServices {
    std::shared_ptr<vision::PersonDetector> detector;
    std::function<std::unique_ptr<vision::ObjectTracker>()> makeTracker;
    // Opens the frames of one run: frame n of the medium scaled to fit the size, none when the
    // medium has no file.
    std::function<std::function<std::optional<QImage>(std::int64_t)>(const Media&, QSize)> openFrames;

    // The HOG people detector, the CSRT tracker and a forward-decoding frame source.
    static const RingTrackerServices& standard();
};

namespace RingTracker {

using Progress = std::function<void(double)>;

// Tracks from `start` to `end` (either direction) from a click on the canvas (`seed`, the
// player's chest or the ball's centre) or, when given, from a known box (vision convention:
// normalised to the frame, origin bottom left). The ball goes to `runBall`. Throws RenderError
// with a ready message, AnalysisCancelled, or what reading frames and the vision layer throw.
RingTrack run(const Media& media, std::int64_t start, std::int64_t end, Point seed, RingTrackingJob& job,
              std::optional<NormalizedRect> initialBox, TrackingTarget target, const Progress& progress,
              const RingTrackerServices& services = RingTrackerServices::standard());

// The frames analysed after `start` on the way to `end`: every `step`-th, and `end` last.
std::vector<std::int64_t> analysisFrames(std::int64_t start, std::int64_t end, std::int64_t step);

// The body box of the player cut out under the click, when the cut-out looks like a standing
// player. Throws what the cut-out throws.
std::optional<NormalizedRect> fallbackBox(const QImage& image, Point seed);

// The ball from a click (or the centre of a known box), every frame.
RingTrack runBall(const Media& media, std::int64_t start, std::int64_t end, Point seed, RingTrackingJob& job,
                  std::optional<NormalizedRect> initialBox, const Progress& progress,
                  const RingTrackerServices& services = RingTrackerServices::standard());

// `box` ∩ the unit square, none when nothing is left. The result always passes the track's box
// test.
std::optional<NormalizedRect> insideUnitSquare(const NormalizedRect& box);

} // namespace RingTracker

} // namespace zb
