#pragma once

// The analysis form of one video frame for measuring how the pitch moves: a downscaled grid of
// luma values with a grass flag per pixel, and the patch matching that turns two such grids
// into the plane homography between them. The pitch tracker uses rasters 768 pixels wide to
// follow a polygon on the grass; the ghost builder uses 384-pixel rasters to measure camera
// motion between sampled frames and reads the fields directly.
//
// Coordinates: pixel (x, y) from the top-left pixel; normalised raster coordinates are
// (x / width, y / height), the same for any raster size of the same frame.
//
// Rasters are immutable values; everything here may run on any thread.

#include "pitch/PitchHomography.h"
#include "platform/memory/LargePages.h"

#include <QRectF>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace zb {

class RingTrackingJob;

struct PitchTrackingRaster {
    struct FeaturePoint {
        int x = 0;
        int y = 0;
        bool operator==(const FeaturePoint&) const = default;
    };

    int width = 0;  // the frame's width, at most the requested maximum
    int height = 0; // in proportion, at least 1
    // Values that the raster writes in full: megabytes each, taken in large pages and never
    // cleared first.
    template <typename T> using Values = std::vector<T, LargePages::Allocator<T>>;

    // width × height values row by row from the top: luma (0.25 R + 0.6 G + 0.15 B) / 255.
    Values<double> luma;
    // The same layout: 1 where the colour is grass-like (G above 0.96 R and 1.12 B, G ≥ 29).
    // Bytes rather than a bit vector: the feature search reads them in its inner loop.
    Values<std::uint8_t> grass;

    PitchTrackingRaster() = default;
    // The frame scaled down (never up) with an area filter to `maxWidth` pixels.
    PitchTrackingRaster(const QImage& frame, int maxWidth);
    // The same raster, built in the memory of `spare`, a raster no longer needed: a run that
    // replaces its rasters frame by frame allocates and clears nothing.
    PitchTrackingRaster(const QImage& frame, int maxWidth, PitchTrackingRaster&& spare);

    // The frame as the raster of `maxWidth` sees it: scaled down (never up) with the area filter,
    // 32-bit. A raster of the result is the raster of the frame; a run that must hold many frames
    // at once keeps these instead.
    static QImage shrunk(const QImage& frame, int maxWidth);
    // The size of the raster of `maxWidth` of a frame of `frame` pixels.
    static QSize sizeFor(QSize frame, int maxWidth);

    // Corner-like points on the grass inside `region` (normalised; the frame's outer 2.5 % are
    // left out): the strongest of each of 10 × 7 cells, cell row by cell row, at most 70.
    std::vector<FeaturePoint> featurePoints(const QRectF& region) const;

    // The feature points of `region` matched into `to` by normalised cross-correlation of 11 × 11
    // luma patches: a coarse search over ±36 pixels in steps of 4, the three best positions
    // refined over ±3, accepted from a score of 0.79, then the accepted position refined to a
    // fraction of a pixel. Normalised coordinates of this raster to those of `to`. None when the
    // rasters differ in size or the job was stopped (polled once per feature point).
    // `twoThreads`: the later half of the points is searched on a second thread, for a caller
    // whose other work is done (the same matches, sooner when a core is idle).
    std::optional<std::vector<PitchHomography::Match>> matches(const PitchTrackingRaster& to,
                                                               const QRectF& region,
                                                               const RingTrackingJob* job,
                                                               bool twoThreads = false) const;

    // The homography from normalised coordinates of this raster to those of `to`: the robust fit
    // of `matches` with an inlier distance of 3.5 pixels (at least 0.004) decides whether the
    // motion is reliable; among its inliers (those on bare turf, when enough are), the mapping
    // that most follow within 0.6 pixels is refitted on them while at least eight well-spread
    // ones remain. None when no reliable motion was found or the job was stopped.
    std::optional<PitchHomography> transform(const PitchTrackingRaster& to, const QRectF& region,
                                             const RingTrackingJob* job, bool twoThreads = false) const;

    // The inlier distance `transform` uses, in normalised units.
    double matchThreshold() const;

    // The luma of pixel (x, y).
    double at(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }

  private:
    // Every pixel of the matching patch around the feature point at `at` (normalised) is grass.
    bool turfOnly(Point at) const;

    // Running sums of luma and luma² with a zero first row and column, for the patch statistics
    // of the search.
    Values<double> sums_;
    Values<double> squares_;
    friend struct PitchPatchSearch;
};

} // namespace zb
