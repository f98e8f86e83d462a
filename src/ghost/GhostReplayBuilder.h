#pragma once

// Extracting a ghost replay: the tracked player cut out of frames sampled four times a second of
// playback, and the camera motion between those frames, so that his earlier poses can be drawn
// where he stood on the pitch while the camera moves on. One run reads the clip forward once,
// on the caller's background thread, and touches no shared state.

#include "ghost/GhostReplay.h"
#include "model/Model.h"
#include "repair/ClickPlayerCutout.h"
#include "tracking/RingTrack.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class RingTrackingJob;
struct PitchTrackingRaster;

namespace GhostReplayBuilder {

// One way of isolating the player in a crop around him: the crop, the seed on his chest
// (normalised to the crop, origin top left) and what is known around the crop (the frame it was
// cut from, where, and the player's tracked height) in, the player on transparency out; throws
// to fail.
using CutoutAttempt =
    std::function<QImage(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& around)>;

// What a run reads its frames with and cuts its players out with. `frame` is asked for the
// sampled frames in increasing order and answers none for a medium without a file. `passing`,
// when set, is asked for the frames between two sampled ones where the camera cannot be matched
// across that whole step (after the later sampled frame was read), in increasing order, to
// follow it through them.
struct Engines {
    std::function<std::optional<QImage>(std::int64_t frame)> frame;
    std::vector<CutoutAttempt> cutouts;
    std::function<std::optional<QImage>(std::int64_t frame)> passing;
};

// The frames of `media` read forward (no seek per sampled frame, at most 1280 × 720) and the
// click cut-outs in their order: recognition, person mask, local contrast.
Engines standardEngines(const Media& media);

// Seconds a run spent in each stage, for the benchmark.
struct StageSeconds {
    double decode = 0;
    double camera = 0;
    double cutout = 0;
    double png = 0;
};

// A quarter of a second of playback in source frames, at least 1.
std::int64_t step(double playbackSpeed, double fps);

// The sampled frames from `first` to `last`: every `step`-th, and `last` itself.
std::vector<std::int64_t> frameList(std::int64_t first, std::int64_t last, std::int64_t step);

// The ghosts of `track` on `media` for playback at `playbackSpeed`. Valid data without a frozen
// frame, or throws: ModelError for an invalid track, speed, frame rate or result, RenderError with
// a ready message for a section over 60 s, a missing video, too much pose data or no pose at all,
// AnalysisCancelled once the job is stopped, and whatever the frame reader throws. `progress`
// gets (k + 1) / frames after each sampled frame, on this thread.
GhostReplayData build(const Media& media, const RingTrack& track, RingTrackingJob& job, double playbackSpeed,
                      const std::function<void(double)>& progress);
GhostReplayData build(const Media& media, const RingTrack& track, RingTrackingJob& job, double playbackSpeed,
                      const std::function<void(double)>& progress, const Engines& engines,
                      StageSeconds* seconds = nullptr);

// The pose of the player at `frame`, cut out of `image` around `foot` (canvas-normalised) with a
// box sized by his body height. Throws ModelError when the box misses the picture or no attempt
// isolates him.
GhostReplaySample cutout(const QImage& image, const RingTrack& track, std::int64_t frame, Point foot,
                         std::int64_t epoch, const std::vector<CutoutAttempt>& attempts,
                         StageSeconds* seconds = nullptr);

// The first attempt whose result looks like one player standing free in the crop: some opaque
// pixels, but not most of them, and a fifth of the crop clear. None when no attempt does.
std::optional<QImage> firstIsolated(const std::vector<std::function<QImage()>>& attempts);

// Whether the grass looks the same in both rasters: the camera stood still where no homography
// could be fitted (a plain lawn has nothing to match).
bool staticCamera(const PitchTrackingRaster& a, const PitchTrackingRaster& b);

} // namespace GhostReplayBuilder

} // namespace zb
