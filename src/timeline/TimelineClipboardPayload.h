#pragma once

// The self-contained document of copied timeline items: a trimmed copy of the project holding
// exactly what the copied clips and material bands need, the clips copied whole and the bands
// copied without their clip ("overlays"). It travels through the system clipboard as JSON and
// serves Alt-drag duplication directly. Pasting re-times tracked materials from the frames of
// their source clip to those of the clip they land on.

#include "model/Model.h"
#include "store/TimelineSelection.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// The outcome of a paste or a duplication.
struct TimelinePasteResult {
    Project project;                            // the complete new project
    std::set<TimelineSelectionID> selection;    // the pasted clips and bands
    std::optional<TimelineSelectionID> primary; // the first pasted clip, else the first band
};

struct TimelineClipboardPayload {
    // A band copied without its clip.
    struct Overlay {
        Uuid segmentID; // the clip of `source` holding the copied material
        Uuid graphicID;
        double sourceOffset = 0; // timeline start of that clip in the project copied from
        bool operator==(const Overlay&) const = default;
    };

    // Why a payload cannot be used, with its message in the display language.
    class ClipboardError : public std::exception {
      public:
        enum class Case {
            invalid,       // a broken rule or an unresolvable reference
            videoRequired, // a non-title material onto a freeze, or no clip to paste onto
            outsideClip,   // a pasted material does not fit where it lands
        };
        explicit ClipboardError(Case c) : case_(c) {}
        Case which() const { return case_; }
        const char* what() const noexcept override;

      private:
        Case case_;
    };

    // Limits every payload and every project it meets must keep.
    static constexpr std::size_t maxItems = 10'000; // clip ids, overlays, media, clips, graphics of a clip
    static constexpr std::size_t maxTrackEntries = 100'000; // samples, corrections
    static constexpr std::int64_t maxFrame = 10'000'000'000;
    static constexpr double maxSeconds = 31'536'000; // a year

    std::int64_t version = 1;
    Project source;
    std::vector<Uuid> clipIDs; // in timeline order
    std::vector<Overlay> overlays;

    // The payload of the selected items of `project`; none (never an error) when the selection
    // is empty, the project or the result breaks a rule, a band has no time range or an item
    // names nothing.
    static std::optional<TimelineClipboardPayload> capture(const Project& project,
                                                           const std::set<TimelineSelectionID>& selection);
    // Throws ClipboardError(invalid), or the document's own ModelError for `source`.
    void validate() const;
    // The limits a source or destination project must keep, then the document check (whose
    // ModelError passes unchanged), then finite positive clip lengths, corrections and breaks
    // of every track, and a timeline of at most a year.
    static void validateProject(const Project& project);

    // Pastes into a copy of `destination` at timeline time `time`: whole clips at the clip
    // boundary near the time (splitting a video clip there), bands onto one clip, every id
    // fresh, media reused when equal. Throws ClipboardError or ModelError; the destination is
    // never changed.
    TimelinePasteResult applying(const Project& destination, double time) const;

    // ---- the text form (at most maxBytes, both ways) ----
    static constexpr std::size_t maxBytes = 67'108'864;
    // Compact JSON. Throws json::EncodeError for a value without a JSON form.
    std::string encoded() const;
    // Throws json::DecodeError for text that is not a payload (too deep, a key missing, a
    // wrong type).
    static TimelineClipboardPayload decode(std::string_view text);

    // ---- re-timing of a pasted tracked material (TimelineRetiming.cpp) ----
    // The frames of source clip S (`sourceRate` frames per timeline second) map to those of
    // destination clip D (`targetRate`) so that `sourceAnchor` lands on `destinationAnchor`.
    struct Retiming {
        const Segment& sourceSegment;
        std::int64_t sourceAnchor;
        double sourceRate;
        const Segment& targetSegment;
        double destinationAnchor;
        double targetRate;
    };
    // A ring track rebuilt in D's frames and cut to D; `sameMedia` keeps body boxes and the
    // last box. Throws ClipboardError.
    static RingTrack retime(const RingTrack& track, const Retiming& timing, bool sameMedia);
    static PitchSpaceTrack retimePitch(const PitchSpaceTrack& track, const Retiming& timing);
    // The size keys of `graphic` (in S's frames) over the span of the already re-timed tracks,
    // continuous at both ends.
    static std::vector<TrackingSizeKey>
    retimeSizes(const Graphic& graphic, const std::vector<RingTrack>& tracks, const Retiming& timing);
    // The track's raw foot at a fractional frame: interpolated between samples, none outside
    // them and inside the gap before a break.
    static std::optional<Point> rawPoint(const RingTrack& track, double frame,
                                         const std::set<std::int64_t>& breaks);
    // `raw` moved by the correction offset keys (frame → offset, sorted, not empty) at a frame,
    // each coordinate clamped to 0…1.
    static Point correctedPoint(const std::vector<RingTrackSample>& keys, double frame, Point raw);
    static std::optional<std::vector<Point>> pitchPoints(const PitchSpaceTrack& track, double frame);

    bool operator==(const TimelineClipboardPayload&) const = default;
};
void toJson(Json& out, const TimelineClipboardPayload::Overlay& v);
void fromJson(const Json& in, TimelineClipboardPayload::Overlay& v);
void toJson(Json& out, const TimelineClipboardPayload& v);
void fromJson(const Json& in, TimelineClipboardPayload& v);

// The nearest integer with halves away from zero, as pasted timing is made whole.
double nearestFrame(double value);

// Pasted data comes from any process, and its media and motion-movie paths reach the media
// layer: only absolute paths of local files are accepted.
bool isLocalAbsolutePath(std::string_view path);

} // namespace zb
