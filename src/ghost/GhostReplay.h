#pragma once

// The two values a ghost-replay material carries: its look, and the player poses cut out of
// sampled frames together with the camera motion between those frames.

#include "model/Blob.h"
#include "model/Primitives.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

// The look of the after-images. A default-constructed value is the look drawn for a ghost
// replay that carries no settings.
struct GhostReplaySettings {
    double intervalSeconds = 0.5; // spacing of two after-images, seconds of playback
    std::int64_t count = 4;       // most after-images shown at once
    double opacity = 0.55;        // of a fully faded-in after-image
    bool outlineEnabled = true;
    RGB outlineRGB{1.0, 0.42, 0.12};

    // intervalSeconds 0.25 … 2, count 1 … 8, opacity 0.1 … 1, outlineRGB an RGB colour.
    bool valid() const;
    bool operator==(const GhostReplaySettings&) const = default;
};
void toJson(Json& out, const GhostReplaySettings& v);
void fromJson(const Json& in, GhostReplaySettings& v);

// A 3 × 3 projective transform of normalised canvas coordinates, row by row. Any other number
// of values is malformed; each operation says what it does with one.
struct GhostReplayTransform {
    std::vector<double> values;

    static GhostReplayTransform identity();
    // 9 finite values below 1,000,000 in magnitude and |determinant| > 1e-12.
    bool valid() const;
    // 0 for a malformed transform.
    double determinant() const;
    // None unless valid.
    std::optional<GhostReplayTransform> inverse() const;
    // self × other (maps through `other` first), normalised so that the last entry is 1 when
    // it can be; the identity when either is malformed.
    GhostReplayTransform multiplied(const GhostReplayTransform& other) const;
    // None when malformed, at infinity or not finite.
    std::optional<Point> map(Point p) const;

    bool operator==(const GhostReplayTransform&) const = default;
};

// One pose of the player.
struct GhostReplaySample {
    std::int64_t frame = 0;  // source frame the pose was cut from
    Point foot;              // tracked foot position, canvas-normalised
    std::vector<Point> rect; // sprite rectangle: top-left, bottom-right
    Blob png;                // the cut-out player, transparent around him
    std::int64_t cameraEpoch = 0;
    bool operator==(const GhostReplaySample&) const = default;
};
void toJson(Json& out, const GhostReplaySample& v);
void fromJson(const Json& in, GhostReplaySample& v);

// The camera at one sampled frame: `values` map canvas coordinates at the epoch's reference
// frame (its first sampled frame) to those of the same pitch point at `frame`.
struct GhostReplayCameraSample {
    std::int64_t frame = 0;
    std::vector<double> values;
    std::int64_t epoch = 0; // a new epoch starts where the camera motion was lost
    bool operator==(const GhostReplayCameraSample&) const = default;
};
void toJson(Json& out, const GhostReplayCameraSample& v);
void fromJson(const Json& in, GhostReplayCameraSample& v);

struct GhostReplayData {
    std::vector<GhostReplaySample> samples;      // increasing frames
    std::vector<GhostReplayCameraSample> camera; // every sampled frame, increasing
    std::int64_t sampleStepFrames = 1;
    double fps = 0;                          // of the medium at extraction
    double playbackSpeed = 1;                // clip speed the sampling was chosen for
    std::optional<std::int64_t> frozenFrame; // on a freeze: the frame the ghosts are shown at

    // 1 … 241 poses and camera samples at strictly increasing frames from 0, step > 0, fps
    // 0.1 … 240, speed 0.1 … 8, PNGs of at most 512,000 bytes each and 24,000,000 together,
    // every pose paired with the camera sample of its frame and epoch, valid camera transforms,
    // frozenFrame within the camera range.
    bool valid() const;

    // The camera at a source frame, interpolated within an epoch and held at the last known
    // position across an epoch change; none outside the camera range.
    std::optional<GhostReplayCameraSample> cameraSample(std::int64_t frame) const;

    // What lies at or before `frame`, the camera closed by a sample exactly at `frame`; none when
    // the result would not be valid.
    std::optional<GhostReplayData> trimmed(std::int64_t frame) const;

    // The data re-timed for a new frame numbering. Entries mapped below 0 are dropped; of two
    // landing on one frame the later one wins. Not validated.
    GhostReplayData remappingFrames(const std::function<std::int64_t(std::int64_t)>& map) const;

    bool operator==(const GhostReplayData&) const = default;
};
void toJson(Json& out, const GhostReplayData& v);
void fromJson(const Json& in, GhostReplayData& v);

} // namespace zb
