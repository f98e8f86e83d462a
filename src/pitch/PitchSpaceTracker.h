#pragma once

// The engine that follows a polygon lying on the pitch through the source frames of a clip:
// every few frames it measures the plane motion since the previous analysed frame (analysis
// rasters, patch matching, robust homography), carries the polygon through it and records the
// result as a pitch track. It ends early, marked lost, where the pitch can no longer be
// followed. The editor store runs it on its analysis job to record a clip's pitch and to track
// and re-track pitch-anchored spaces.

#include "model/Model.h"
#include "pitch/PitchSpaceTracking.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zb {

class RingTrackingJob;

namespace PitchSpaceTracker {

// Where the time of a run went, for benchmarks and tests. Frames are read and their rasters
// built on a second thread while the run matches, so the three may add up to more than the run.
struct Stages {
    double decode = 0;      // seconds reading frames
    double raster = 0;      // seconds building rasters
    double matching = 0;    // seconds matching and fitting
    double firstRaster = 0; // seconds until the first frame's raster was in hand: opening the movie
                            // and starting its decoder, while the other core has nothing to do
    int framesRead = 0;
    int decodersOpened = 0; // each one a seek
    int picturesDecoded = 0; // by the decoder, which drops the unanalysed pictures nothing refers to
};

// Rasters of this width at most.
inline constexpr int rasterWidth = 768;

// Follows `points` (normalised canvas coordinates, 3 … 128 of them, the polygon at `start`)
// from `start` towards `end`, forwards or backwards, analysing every max(1, ⌊fps / 12⌋) frames
// and `end` itself. Frames are read at most 1280 × 720 without a seek per analysed frame. The
// samples come back in increasing frame order, the first exactly the given polygon. Calls
// `progress` with the share of the stretch covered after each analysed frame (1 at the end).
// Throws ModelError for negative frames or a polygon of the wrong size (before reading
// anything), RenderError when the start frame cannot be had (a medium without a file),
// AnalysisCancelled when the job is stopped (checked before and after every analysed frame and
// between feature points), and what reading frames throws.
PitchSpaceTrack run(const Media& media, std::int64_t start, std::int64_t end,
                    const std::vector<Point>& points, RingTrackingJob& job,
                    const std::function<void(double)>& progress, Stages* stages = nullptr);

// A space's perimeter in normalised canvas coordinates: its outline on the canvas (polygon,
// 72-point ellipse or rectangle, through the clip's perspective) over 1280 × 720. Empty for a
// space of fewer than two points.
std::vector<Point> polygon(const Graphic& space, const Segment& segment);

} // namespace PitchSpaceTracker
} // namespace zb
