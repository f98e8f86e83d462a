#pragma once

#include "model/Primitives.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zb {

// What a tracking run follows. The raw strings are the Japanese words the project file holds.
enum class TrackingTarget { player, ball };

template <> struct EnumStrings<TrackingTarget> {
    static constexpr std::array<std::pair<TrackingTarget, std::string_view>, 2> table{{
        {TrackingTarget::player, "選手"},
        {TrackingTarget::ball, "ボール"},
    }};
};

// A rectangle in fractions of the video image. Written as [[x, y], [width, height]].
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const NormalizedRect&) const = default;
};
void toJson(Json& out, const NormalizedRect& v);
void fromJson(const Json& in, NormalizedRect& v);

// Where the target stood in one source frame.
struct RingTrackSample {
    std::int64_t frame = 0;
    Point foot; // the ground point under the player, or the ball's centre
    // The player's box as the tracker found it, origin at the bottom left of the image (the
    // vision layer's convention). Absent for the ball, manual keys and corrections.
    std::optional<NormalizedRect> bodyBox;
    bool operator==(const RingTrackSample&) const = default;
};
void toJson(Json& out, const RingTrackSample& v);
void fromJson(const Json& in, RingTrackSample& v);

// The stored path of one tracked player or ball, in source frames of the clip's medium.
// Drawing and editing only evaluate it (position); tracking runs produce it.
struct RingTrack {
    static constexpr std::size_t maxSamples = 100'000;
    static constexpr std::size_t maxManualKeys = 99'999;

    std::vector<RingTrackSample> samples; // strictly increasing frames
    std::int64_t requestedEnd = 0;        // the last frame the run was asked to cover
    bool lost = false;                    // the target was lost before requestedEnd
    // Sample frames at which the track resumes after a gap: no position before such a frame
    // back to the previous sample.
    std::optional<std::vector<std::int64_t>> breaks;
    // The user's corrections in the order they were made; they pull the track towards them.
    std::optional<std::vector<RingTrackSample>> corrections;
    // The box around the target at the last sample, kept for re-tracking from the end.
    std::optional<NormalizedRect> lastBox;
    // Present only on a manually keyed track: the user's keys, from which the samples derive.
    std::optional<std::vector<RingTrackSample>> manualKeys;

    // The position from the samples alone: linear between samples, none outside the sampled
    // frames and none inside a gap before a break.
    std::optional<Point> rawPosition(std::int64_t frame) const;
    // The raw position shifted by the corrections' offsets (interpolated between corrections and
    // fading to zero at the first and last sample), each coordinate clamped to 0…1.
    std::optional<Point> position(std::int64_t frame) const;
    // The same before the clamp: where the corrected path would run if the frame did not stop
    // it. Baking corrections into samples needs it to find where the path crosses an edge.
    std::optional<Point> unclampedPosition(std::int64_t frame) const;
    // Whether the track may be stored: sample count, frame order, coordinates and boxes within
    // the frame, and for a manual track the exact form its keys imply.
    bool valid() const;

    // A manually keyed track: one key at `start` (raised to 0) with `point`, held to `end` (or
    // to the start when end lies before it). The point is the caller's to check.
    static RingTrack manual(std::int64_t start, std::int64_t end, Point point);
    // Keys `point` at `frame` on a manual track, replacing a key already there, and rebuilds the
    // samples. Refused (false, track unchanged) on a track without keys, for a frame before the
    // first key or after requestedEnd, for a point outside the frame, and when a new key would
    // make maxManualKeys + 1 keys.
    bool setManualPosition(std::int64_t frame, Point point);

    bool operator==(const RingTrack&) const = default;

  private:
    struct CorrectionOffsets;

    // The corrections' offsets are asked for on every drawn frame of every tracked material;
    // building them costs a sample search per correction. The table is built on first use and
    // reused for as long as the corrections, the breaks and the samples they rest on are the
    // same (checked on every use, since the fields are open to change; a lookup checks the
    // samples under the two keys around its frame). Copies share the
    // table; it takes no part in equality. Guarded by its own lock: a const track may be
    // evaluated from several threads at once.
    class OffsetCache {
      public:
        OffsetCache() = default;
        OffsetCache(const OffsetCache& other) noexcept : table_(other.load()) {}
        OffsetCache& operator=(const OffsetCache& other) noexcept {
            if (this != &other) store(other.load());
            return *this;
        }
        bool operator==(const OffsetCache&) const { return true; }
        std::shared_ptr<const CorrectionOffsets> load() const noexcept;
        void store(std::shared_ptr<const CorrectionOffsets> table) const noexcept;

      private:
        mutable std::mutex mutex_;
        mutable std::shared_ptr<const CorrectionOffsets> table_;
    };

    // Index of the first sample at or after `frame` (the sample count when there is none).
    std::size_t upperSample(std::int64_t frame) const;

    // The offsets for the current corrections (none without corrections): the shared table when
    // it still fits the track, unless `rebuild` asks for a new one.
    std::shared_ptr<const CorrectionOffsets> correctionOffsets(bool rebuild) const;

    // The samples of a manual track from its keys (the last key held to requestedEnd), with the
    // fields only tracking runs produce cleared.
    void rebuildManualSamples();

    OffsetCache offsetCache_;
};
void toJson(Json& out, const RingTrack& v);
void fromJson(const Json& in, RingTrack& v);

// A size keyframe of a manually tracked material; lists of them are sorted by frame.
struct TrackingSizeKey {
    std::int64_t frame = 0;
    double size = 1;
    bool operator==(const TrackingSizeKey&) const = default;
};
void toJson(Json& out, const TrackingSizeKey& v);
void fromJson(const Json& in, TrackingSizeKey& v);

} // namespace zb
