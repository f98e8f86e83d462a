#pragma once

// How a polygon lying on the pitch moves through the source frames of a clip: a clip's recorded
// pitch and the outline of a space anchored to it share this record.

#include "model/Primitives.h"
#include "model/SharedVector.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

struct PitchSpaceSample {
    std::int64_t frame = 0;    // source frame of the clip's medium
    std::vector<Point> points; // the polygon, normalised; may lie within −3 … 3, off frame
    bool operator==(const PitchSpaceSample&) const = default;
};
void toJson(Json& out, const PitchSpaceSample& v);
void fromJson(const Json& in, PitchSpaceSample& v);

struct PitchSpaceTrack {
    // Increasing frames, not evenly spaced. Shared by the copies of a track: a space anchored
    // over a long clip holds a polygon for every few frames of it.
    SharedVector<PitchSpaceSample> samples;
    std::int64_t requestedEnd = 0;         // the last frame the analysis was asked to reach
    bool lost = false;                     // the analysis stopped early: the polygon was lost

    // 1 … 100,000 samples at strictly increasing frames from 0 or later; 3 … 128 points in the
    // first sample and as many in every sample; every coordinate finite within −3 … 3;
    // `requestedEnd` at or after the last sample's frame.
    bool valid() const;

    // The polygon at a source frame, interpolated between the samples around it; none outside
    // the recorded frames.
    std::optional<std::vector<Point>> points(std::int64_t frame) const;

    // This track's samples before `frame` followed by `tail`, which must start exactly at
    // `frame` with the same number of points; otherwise this track unchanged.
    PitchSpaceTrack replacingSuffix(std::int64_t frame, const PitchSpaceTrack& tail) const;

    // Called on a clip's pitch recording: the track of `polygon` (normalised canvas points, given
    // at source frame `frame`) that follows the recording from that frame to its end. Every
    // recorded sample is fitted to the recorded polygon at `frame` directly, so the result keeps
    // the recording's sampling and end and no error piles up along it. None when the recording
    // is not valid, does not cover the frame or has fewer than four points, or a mapping fails.
    std::optional<PitchSpaceTrack> anchoring(const std::vector<Point>& polygon, std::int64_t frame) const;

    bool operator==(const PitchSpaceTrack&) const = default;
};
void toJson(Json& out, const PitchSpaceTrack& v);
void fromJson(const Json& in, PitchSpaceTrack& v);

// The pitch markings offered for pitch keying. Editing state only: never written to a project.
enum class PitchLandmark { penaltyArea, goalArea, halfPitch, fullPitch, free };

template <> struct EnumStrings<PitchLandmark> {
    static constexpr std::array<std::pair<PitchLandmark, std::string_view>, 5> table{{
        {PitchLandmark::penaltyArea, "penaltyArea"},
        {PitchLandmark::goalArea, "goalArea"},
        {PitchLandmark::halfPitch, "halfPitch"},
        {PitchLandmark::fullPitch, "fullPitch"},
        {PitchLandmark::free, "free"},
    }};
};

// Whether four points form a proper convex quadrilateral in either turning direction (a
// landmark's corners); crossing, concave or collinear outlines and other point counts fail.
bool validCorners(const std::vector<Point>& corners);

} // namespace zb
