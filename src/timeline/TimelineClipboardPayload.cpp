// The timeline clipboard payload: its JSON form, capturing it from a selection, and the limits
// a payload and the projects it meets must keep before anything is pasted.

#include "timeline/TimelineClipboardPayload.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zb {

namespace {

using ClipboardError = TimelineClipboardPayload::ClipboardError;
using Payload = TimelineClipboardPayload;

// Single exit for a broken rule in this part of the code. The exception carries just the case, and
// ClipboardError::what() turns it into the message the user sees.
[[noreturn]] void invalid() {
    throw ClipboardError(ClipboardError::Case::invalid);
}

void requireValid(bool condition) {
    if (!condition) invalid();
}

// Both ends count: 0 and maxFrame pass, -1 and maxFrame + 1 do not.
bool frameWithin(std::int64_t frame) {
    return frame >= 0 && frame <= Payload::maxFrame;
}

template <class Samples> bool framesWithin(const Samples& samples) {
    return std::ranges::all_of(samples, [](const auto& s) { return frameWithin(s.frame); });
}

// A track needs at least one sample, while corrections and manual keys may be absent or empty.
// Manual keys have their own, separate cap, taken from RingTrack.
void checkTrackLimits(const RingTrack& t) {
    requireValid(!t.samples.empty() && t.samples.size() <= Payload::maxTrackEntries);
    requireValid(frameWithin(t.requestedEnd) && framesWithin(t.samples));
    if (t.corrections)
        requireValid(t.corrections->size() <= Payload::maxTrackEntries && framesWithin(*t.corrections));
    if (t.manualKeys)
        requireValid(t.manualKeys->size() <= RingTrack::maxManualKeys && framesWithin(*t.manualKeys));
}

// The ring tracks of a graphic without copying them.
template <class F> void forEachTrack(const Graphic& g, F&& f) {
    if (g.ringTrack) f(*g.ringTrack);
    if (g.teamTracks)
        for (const RingTrack& t : *g.teamTracks)
            f(t);
}

// Tests plain counts and frame numbers without calling the model's own validation, so
// validateProject can run it first and hand on lists that are already bounded in size.
void checkLimits(const Project& p) {
    requireValid(p.media.size() <= Payload::maxItems && p.segments.size() <= Payload::maxItems);
    for (const Media& m : p.media)
        requireValid(m.frameCount >= 1 && m.frameCount <= Payload::maxFrame);
    std::unordered_set<Uuid> markerIDs;
    // insert() reports false for an id already in the set, so a second marker with the same id
    // refuses the project.
    for (const Marker& m : p.markers)
        requireValid(markerIDs.insert(m.id).second);
    for (const Segment& s : p.segments) {
        requireValid(s.graphics.size() <= Payload::maxItems);
        for (const Graphic& g : s.graphics) {
            if (g.openingTitle) requireValid(frameWithin(g.openingTitle->startFrame));
            if (g.pitchTrack) {
                const PitchSpaceTrack& t = *g.pitchTrack;
                requireValid(!t.samples.empty() && t.samples.size() <= Payload::maxTrackEntries);
                requireValid(frameWithin(t.requestedEnd) && framesWithin(t.samples));
            }
            forEachTrack(g, checkTrackLimits);
        }
    }
}

// Each break must fall on the frame of an existing sample: with samples at 0, 5 and 10, a break at
// 5 passes and one at 7 fails. No breaks, or an empty list, passes. The binary search needs the
// samples in ascending frame order.
bool breaksOnSamples(const RingTrack& t) {
    if (!t.breaks) return true;
    return std::ranges::all_of(*t.breaks, [&](std::int64_t b) {
        return std::ranges::binary_search(t.samples, b, {}, &RingTrackSample::frame);
    });
}

// A segment without media is measured with a frame rate of 0. Whether the length that comes out is
// usable is decided in validateProject, which wants it finite and above zero.
double playingLength(const Project& p, const Segment& s) {
    const Media* m = p.mediaFor(s);
    return s.duration(m ? m->fps : 0);
}

// The pointer leads into p.segments, so it holds only while that list is left unchanged. Null
// means no segment has the id.
const Segment* findSegment(const Project& p, const Uuid& id) {
    const auto it = std::ranges::find(p.segments, id, &Segment::id);
    return it == p.segments.end() ? nullptr : &*it;
}

} // namespace

// The text lives in a thread-local string so that the returned pointer outlasts the call. The next
// what() of a ClipboardError on the same thread overwrites it, so copy the message to keep it.
const char* TimelineClipboardPayload::ClipboardError::what() const noexcept {
    thread_local std::string text;
    switch (case_) {
    case Case::invalid:
        text = L10n::text("コピーした素材のデータを読み込めません。もう一度コピーしてください。");
        break;
    case Case::videoRequired:
        text =
            L10n::choose("映像上の素材は動画クリップに貼り付けてください。フリーズには貼り付けできません。",
                         "Paste video overlays onto a video clip. They cannot be pasted onto a freeze.");
        break;
    case Case::outsideClip:
        text = L10n::choose(
            "選択した素材の一部がクリップの範囲に入りません。長い動画クリップか、少し前の位置に貼り付け"
            "てください。",
            "Some selected overlays do not fit inside the clip. Paste onto a longer clip or at an "
            "earlier time.");
        break;
    }
    return text.c_str();
}

// A path with an embedded NUL is refused because C file functions would stop reading there and
// open a different, shorter path.
bool isLocalAbsolutePath(std::string_view path) {
    return path.starts_with('/') && path.find('\0') == std::string_view::npos;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The constant is the largest double
// below 0.5. With 0.5 itself, an input of 0.49999999999999994 would add up to 1.0 and come out as
// 1 instead of 0.
double nearestFrame(double value) {
    return std::trunc(value + std::copysign(0.49999999999999994, value));
}

// Throws at the first broken rule. The limits come before project.validate() and the length sums,
// so these work on bounded counts and frames. capture() applies it to the whole open project,
// validate() to the payload's source.
void TimelineClipboardPayload::validateProject(const Project& project) {
    checkLimits(project);
    project.validate();
    for (const Segment& s : project.segments) {
        const double length = playingLength(project, s);
        requireValid(std::isfinite(length) && length > 0 && length <= maxSeconds);
        for (const Graphic& g : s.graphics)
            forEachTrack(g, [](const RingTrack& t) {
                requireValid(!t.corrections || t.corrections->size() <= maxTrackEntries);
                requireValid(breaksOnSamples(t));
            });
    }
    const double duration = project.duration();
    requireValid(std::isfinite(duration) && duration <= maxSeconds);
}

// Checks the payload as a whole: the source project first, then that clipIDs and overlays refer to
// it without gaps or repeats.
void TimelineClipboardPayload::validate() const {
    requireValid(version == 1);
    requireValid(!clipIDs.empty() || !overlays.empty());
    requireValid(clipIDs.size() <= maxItems && overlays.size() <= maxItems);
    const std::unordered_set<Uuid> whole(clipIDs.begin(), clipIDs.end());
    requireValid(whole.size() == clipIDs.size());
    validateProject(source);
    for (const Media& m : source.media)
        requireValid(!m.path || isLocalAbsolutePath(*m.path));
    for (const Segment& s : source.segments)
        for (const Graphic& g : s.graphics)
            requireValid(!g.movie || isLocalAbsolutePath(g.movie->path));

    // clipIDs must name segments of the source in the source's order. For source A, B, C the ids
    // C, A are refused, since the list built here is A, C. An id missing from the source leaves
    // this list shorter and fails as well.
    std::vector<Uuid> listed;
    listed.reserve(clipIDs.size());
    for (const Segment& s : source.segments)
        if (whole.contains(s.id)) listed.push_back(s.id);
    requireValid(listed == clipIDs);

    std::set<std::pair<Uuid, Uuid>> seen;
    for (const Overlay& o : overlays) {
        requireValid(std::isfinite(o.sourceOffset) && o.sourceOffset >= 0 && o.sourceOffset <= maxSeconds);
        // A whole clip already brings its graphics along, so an overlay on it would place the same
        // graphic twice.
        requireValid(!whole.contains(o.segmentID));
        const Segment* s = findSegment(source, o.segmentID);
        requireValid(s != nullptr);
        const auto g = std::ranges::find(s->graphics, o.graphicID, &Graphic::id);
        requireValid(g != s->graphics.end());
        requireValid(materialTimeRange(*g, *s, source.mediaFor(*s)->fps).has_value());
        requireValid(seen.insert({o.segmentID, o.graphicID}).second);
    }
}

std::optional<TimelineClipboardPayload>
TimelineClipboardPayload::capture(const Project& project, const std::set<TimelineSelectionID>& selection) {
    // Every failure here ends in nullopt rather than an exception, and copyTimelineSelection then
    // leaves the clipboard as it was.
    if (selection.empty()) return std::nullopt;
    try {
        validateProject(project);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    std::unordered_set<Uuid> wholeClips;
    for (const TimelineSelectionID& item : selection)
        if (item.kind == TimelineSelectionID::Kind::segment) wholeClips.insert(item.segmentID);
    // Items are struck off as the project's segments and graphics account for them. Whatever is
    // left at the end names something the project does not hold.
    std::set<TimelineSelectionID> remaining = selection;

    TimelineClipboardPayload payload;
    payload.source.version = 1;
    payload.source.name = project.name;
    // Start of the current segment on the copied timeline, in seconds. After clips of 4 s and 6 s,
    // overlays on the third segment are stored with 10.
    double offset = 0;
    for (const Segment& s : project.segments) {
        if (wholeClips.contains(s.id)) {
            payload.source.segments.push_back(s);
            payload.clipIDs.push_back(s.id);
            remaining.erase(TimelineSelectionID::segment(s.id));
            // Graphics selected together with their clip travel inside it. Without striking them
            // off here, they would count as unknown and cancel the copy.
            for (const Graphic& g : s.graphics)
                remaining.erase(TimelineSelectionID::graphic(s.id, g.id));
        } else {
            // The holder keeps the segment's own data but only the selected graphics. Its id goes
            // into the overlays and not into clipIDs, which is how validate() tells it from a
            // whole clip.
            Segment holder = s;
            holder.graphics.clear();
            const double fps = project.mediaFor(s)->fps;
            for (const Graphic& g : s.graphics) {
                // erase() returns 0 for a graphic that is not selected.
                if (!remaining.erase(TimelineSelectionID::graphic(s.id, g.id))) continue;
                if (!materialTimeRange(g, s, fps)) return std::nullopt;
                holder.graphics.push_back(g);
                payload.overlays.push_back({s.id, g.id, offset});
            }
            if (!holder.graphics.empty()) payload.source.segments.push_back(std::move(holder));
        }
        // Runs for unselected segments too, otherwise later offsets would come out too small.
        offset += playingLength(project, s);
    }
    if (!remaining.empty()) return std::nullopt;

    std::unordered_set<Uuid> used;
    for (const Segment& s : payload.source.segments)
        used.insert(s.mediaID);
    for (const Media& m : project.media)
        if (used.contains(m.id)) payload.source.media.push_back(m);
    // Markers go along with whole clips only; those of a segment that merely holds overlays stay
    // behind.
    for (const Marker& m : project.markers)
        if (wholeClips.contains(m.segmentID)) payload.source.markers.push_back(m);

    // Holds the finished payload to the same rules as any other, so nothing that validate()
    // refuses is handed out for copying.
    try {
        payload.validate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return payload;
}

// Applies no size limit itself; copyTimelineSelection compares the result with maxBytes.
std::string TimelineClipboardPayload::encoded() const {
    Json j;
    toJson(j, *this);
    return json::dumpCompact(j);
}

// Reads the JSON form without calling validate(), so the version, the limits and the links between
// ids are still unchecked when it returns.
TimelineClipboardPayload TimelineClipboardPayload::decode(std::string_view text) {
    TimelineClipboardPayload payload;
    fromJson(json::parseCompact(text), payload);
    return payload;
}

void toJson(Json& out, const TimelineClipboardPayload::Overlay& v) {
    json::Writer w(out);
    w.required("segmentID", v.segmentID);
    w.required("graphicID", v.graphicID);
    w.required("sourceOffset", v.sourceOffset);
}

void fromJson(const Json& in, TimelineClipboardPayload::Overlay& v) {
    json::Reader r(in, "TimelineClipboardPayload.Overlay");
    r.required("segmentID", v.segmentID);
    r.required("graphicID", v.graphicID);
    r.required("sourceOffset", v.sourceOffset);
}

// The keys must match those in fromJson below, which requires all four. Changing the form has to
// go with the version number that validate() tests.
void toJson(Json& out, const TimelineClipboardPayload& v) {
    json::Writer w(out);
    w.required("version", v.version);
    w.required("source", v.source);
    w.required("clipIDs", v.clipIDs);
    w.required("overlays", v.overlays);
}

void fromJson(const Json& in, TimelineClipboardPayload& v) {
    json::Reader r(in, "TimelineClipboardPayload");
    r.required("version", v.version);
    r.required("source", v.source);
    r.required("clipIDs", v.clipIDs);
    r.required("overlays", v.overlays);
}

} // namespace zb
