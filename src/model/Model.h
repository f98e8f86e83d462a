#pragma once

// The project document: plain value records. Copying a Project copies the whole document
// (large image payloads are shared immutable blobs, so the copy is cheap); its lists of media,
// clips, materials and markers share their elements with the undo history (model/DocumentList.h).

#include "clips/ClipTransform.h"
#include "clips/ClipTransition.h"
#include "export/OrganizerHandoff.h"
#include "materials/SquadLibrary.h"
#include "model/DocumentList.h"
#include "model/FrameRate.h"
#include "model/Graphic.h"
#include "model/Primitives.h"
#include "model/Uuid.h"
#include "pitch/PitchSpaceTracking.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// Where a package keeps its media: copied into it, or referred to where they are. Absent
// counts as link.
enum class MediaStorage { copy, link };

template <> struct EnumStrings<MediaStorage> {
    static constexpr std::array<std::pair<MediaStorage, std::string_view>, 2> table{{
        {MediaStorage::copy, "copy"},
        {MediaStorage::link, "link"},
    }};
};

// The pitch quad every new clip starts with.
std::vector<Point> defaultPitchQuad();

// One source movie, or a generated background when it has no path.
struct Media {
    Uuid id;
    std::string name;
    std::optional<std::string> path;
    std::optional<Uuid> handoffItemID;
    std::optional<bool> titleBackground;
    double fps = 0;
    std::int64_t frameCount = 0;
    bool operator==(const Media&) const = default;
};
void toJson(Json& out, const Media& v);
void fromJson(const Json& in, Media& v);

// A timeline marker on a source frame of one clip's medium.
struct Marker {
    Uuid id;
    Uuid segmentID;
    std::int64_t frame = 0;
    std::string name;
    std::optional<double> localTime; // seconds into a freeze clip; absent on video clips
    bool operator==(const Marker&) const = default;
};
void toJson(Json& out, const Marker& v);
void fromJson(const Json& in, Marker& v);

// One timeline clip: a source range played at a speed, or one frame held for `hold` seconds.
struct Segment {
    enum class Kind { video, freeze };

    Uuid id;
    Kind kind = Kind::video;
    Uuid mediaID;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0; // exclusive
    std::optional<ClipTransition> transitionIn;
    std::optional<ClipTransition> transitionOut;
    std::optional<ClipTransform> clipTransform;
    double speed = 1;
    double hold = 0;
    std::optional<Uuid> storyID;
    DocumentList<Graphic> graphics; // back to front
    bool playerMask = true;
    std::optional<RGB> groundRGB;
    std::optional<double> keyTolerance;
    std::optional<std::vector<RGB>> groundSamples;
    std::optional<double> keySoftness;
    std::optional<bool> groundKeyEnabled;
    std::optional<std::vector<std::vector<Point>>> protectedPlayers;
    std::optional<std::vector<ProtectionStroke>> protectionStrokes;
    std::vector<Point> pitch = defaultPitchQuad();
    bool perspective = false;
    std::optional<PitchSpaceTrack> pitchRecording;
    // Version of the material-order rule `graphics` follows; every clip the system makes and
    // every clip read from a file carries 1 or the stored value.
    std::optional<std::int64_t> materialLayerOrderVersion = 1;
    std::optional<bool> titleCard;

    // ---- timing (TimelineEdits.cpp) ----
    // Seconds on the timeline, with `fps` the frame rate of the segment's own medium.
    double duration(double fps) const;
    // The source frame shown at a local time; never outside startFrame ..< endFrame.
    std::int64_t sourceFrame(double localTime, double fps) const;

    bool operator==(const Segment&) const = default;
};
void toJson(Json& out, const Segment& v);
void fromJson(const Json& in, Segment& v);
// See DocumentList::settle.
inline void settleLists(Segment& segment) {
    segment.graphics.settle();
}

template <> struct EnumStrings<Segment::Kind> {
    static constexpr std::array<std::pair<Segment::Kind, std::string_view>, 2> table{{
        {Segment::Kind::video, "video"},
        {Segment::Kind::freeze, "freeze"},
    }};
};

struct OrganizerTimeline;

struct Project {
    std::int64_t version = 1; // 1 plain, 2 linked to per-clip organizer timelines
    std::optional<FrameRateSettings> frameRateSettings;
    std::string name = "Untitled Match";
    std::optional<MediaStorage> mediaStorage;
    std::optional<OrganizerHandoff> organizerHandoff;
    std::optional<Uuid> organizerTimelineID;
    std::optional<std::vector<OrganizerTimeline>> organizerTimelines;
    DocumentList<Media> media;
    DocumentList<Segment> segments;
    DocumentList<Marker> markers;
    std::optional<std::vector<SquadPlayer>> squadPlayers;

    // The empty project of start-up and of "new": automatic frame rate, nothing else.
    static Project makeNew();

    // The whole document from its JSON text, all or nothing; throws json::DecodeError.
    static Project fromJsonText(std::string_view text);
    // The same from the parsed text, which it uses up: each clip's part of the tree is freed as
    // soon as the clip is built.
    static Project fromJsonTree(Json&& tree);
    // The canonical written form: pretty, keys sorted. Throws json::EncodeError for a
    // non-finite number (validation keeps those out of saved documents).
    std::string toJsonText() const;

    bool operator==(const Project&) const;

    // ---- timeline timing and model edits (TimelineEdits.cpp) ----
    // Edits report "nothing to do" through their result and then leave the project unchanged.
    struct Location {
        std::size_t index = 0;
        double localTime = 0;
        bool operator==(const Location&) const = default;
    };
    const Media* mediaFor(const Segment& segment) const;
    double offset(std::size_t segmentIndex) const;
    double duration() const;
    std::optional<Location> location(double timelineTime) const;
    const Segment* previousFreeze(std::size_t segmentIndex) const;
    double storyTime(std::size_t segmentIndex, double localTime) const;
    double boundary(double from, bool forward) const;
    bool split(std::size_t segmentIndex, std::int64_t frame);
    std::size_t insertFreeze(std::size_t segmentIndex, std::int64_t frame);
    std::optional<std::size_t> duplicateFreeze(std::size_t segmentIndex);
    bool deleteRange(std::size_t segmentIndex, std::int64_t from, std::int64_t to);

    // ---- validation (Validation.cpp) ----
    // Throws ModelError (or the error of a nested check) at the first broken invariant.
    void validate() const;
    static bool validQuad(const std::vector<Point>& quad);

    // ---- organizer timelines (export/OrganizerTimeline.cpp) ----
    void validateOrganizerTimelines() const;
    void separateOrganizerTimelines();
    void selectOrganizerTimeline(const Uuid& id);
    std::optional<Project> organizerProject(const Uuid& id) const;
};
void toJson(Json& out, const Project& v);
void fromJson(const Json& in, Project& v);

// One stored per-clip timeline of a project made from a multi-clip organizer request. Defined
// here because a Project nests it and it nests a whole Project.
struct OrganizerTimeline {
    Uuid id; // the handoff item whose clip this timeline edits
    std::string name;
    Project project;
    bool operator==(const OrganizerTimeline&) const = default;
};
void toJson(Json& out, const OrganizerTimeline& v);
void fromJson(const Json& in, OrganizerTimeline& v);

// See DocumentList::settle: the store calls it on each document it installs.
inline void settleLists(Project& project) {
    project.media.settle();
    project.segments.settle();
    project.markers.settle();
    if (project.organizerTimelines)
        for (OrganizerTimeline& timeline : *project.organizerTimelines)
            settleLists(timeline.project);
}

} // namespace zb
