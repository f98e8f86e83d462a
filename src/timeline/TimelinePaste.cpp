// Pasting a timeline clipboard payload into a project: whole clips go in at a clip boundary near
// the paste time, bands land on one clip keeping their distances in time, and every pasted
// thing gets fresh ids with its media, stories and motion movies mapped into the project.

#include "timeline/TimelineClipboardPayload.h"

#include "model/FrameRate.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

namespace zb {

namespace {

using ClipboardError = TimelineClipboardPayload::ClipboardError;
using Case = ClipboardError::Case;

// Seconds within which a time counts as lying on a clip's edge, so that rounding in a sum of
// durations does not cause a split next to a boundary.
constexpr double edgeTolerance = 0.000001;

// Does not return, so callers can use a looked-up value right after the check. The paste works on
// a copy of the project, so a throw from any depth leaves the destination as it was.
[[noreturn]] void fail(Case c) {
    throw ClipboardError(c);
}

// The settings are tested before the flag is read; placeSpanningTitle relies on this check when it
// dereferences them.
bool spansClips(const Graphic& g) {
    return g.kind == GraphicKind::openingTitle && g.openingTitle && g.openingTitle->spansClips == true;
}

// Media reused when equal, new stories, one new id per source graphic identity (a graphic
// repeated on the freezes of one story stays one graphic) and per distinct motion movie: the
// id maps of one paste.
class Mapping {
  public:
    // Keeps references only, so both projects must outlive the mapping. New media are appended to
    // `result` as soon as a clip asks for them.
    Mapping(const Project& source, Project& result) : source_(source), result_(result) {}

    // Returns the id to use in the result for a medium of the source. The remembered answer comes
    // first, so several clips of one medium share a single entry; an id the source does not hold
    // makes the payload invalid.
    Uuid medium(const Uuid& sourceID) {
        if (const auto it = media_.find(sourceID); it != media_.end()) return it->second;
        const auto found = std::ranges::find(source_.media, sourceID, &Media::id);
        if (found == source_.media.end()) fail(Case::invalid);
        // The title-background flag is not compared: a generated background is the same medium.
        const auto equal = std::ranges::find_if(result_.media, [&](const Media& m) {
            // The search also covers media this paste has already added, so two source media equal
            // in these five fields end up as one.
            return m.path == found->path && m.name == found->name && m.fps == found->fps &&
                   m.frameCount == found->frameCount && m.handoffItemID == found->handoffItemID;
        });
        Uuid id;
        if (equal != result_.media.end()) {
            id = equal->id;
        } else {
            // The copy needs an id of its own. The append may move the elements of result_.media,
            // so pointers into that list must not be kept across a call to medium().
            Media copy = *found;
            copy.id = id = Uuid::random();
            result_.media.push_back(std::move(copy));
        }
        media_.emplace(sourceID, id);
        return id;
    }

    Uuid story(const Uuid& sourceStory) {
        // try_emplace leaves an existing entry alone, so the second freeze of a story gets the id
        // drawn for the first and the pasted freezes stay together.
        return stories_.try_emplace(sourceStory, Uuid::random()).first->second;
    }

    // The pasted id of a graphic of source clip `s`.
    Uuid graphic(const Segment& s, const Uuid& graphicID) {
        // On a freeze with a story the key uses the story, otherwise the clip. Graphic G on two
        // freezes of story S gives (true, S, G) twice and so one id, while G on video clips A and
        // B gives two. The clip passed in must be the source clip, since its copy already carries
        // new ids.
        const bool story = s.kind == Segment::Kind::freeze && s.storyID;
        const auto key = std::make_tuple(story, story ? *s.storyID : s.id, graphicID);
        return graphics_.try_emplace(key, Uuid::random()).first->second;
    }

    // The comparison includes the movie's id, so this must run once per copied graphic, while it
    // still holds the source id. A second call would take the renamed movie for another one and
    // give it yet another id.
    void copyMovie(Graphic& g) {
        if (!g.movie) return;
        auto it = std::ranges::find_if(movies_, [&](const auto& entry) { return entry.first == *g.movie; });
        if (it == movies_.end()) it = movies_.insert(movies_.end(), {*g.movie, Uuid::random()});
        g.movie->id = it->second;
    }

  private:
    const Project& source_;
    Project& result_;
    std::unordered_map<Uuid, Uuid> media_;
    std::unordered_map<Uuid, Uuid> stories_;
    std::map<std::tuple<bool, Uuid, Uuid>, Uuid> graphics_;
    // Motion movies compared field by field (a movie is its id, name, path, rate, length, crop
    // and keying); few distinct ones per paste.
    std::vector<std::pair<MotionAsset, Uuid>> movies_;
};

// The defaults put the clips at the front of the timeline, at time 0.
struct Landing {
    std::size_t index = 0; // where pasted clips go
    double base = 0;       // their timeline start
};

// Before the clip at the time when the time is at its start, after it at its end or on a
// freeze, else between the halves of the video clip split at the frame shown there.
Landing clipLanding(Project& result, double t) {
    const auto at = result.location(t);
    // With no clip at this time there is nothing to split or to go next to, so the default landing
    // applies.
    if (!at) return {};
    const Segment& clip = result.segments[at->index];
    const Media* m = result.mediaFor(clip);
    const double fps = m ? m->fps : 0;
    const double length = clip.duration(fps);
    const double start = result.offset(at->index);
    // Tested before the freeze rule, so a time at the very start of a freeze puts the clips in
    // front of it, not behind.
    if (at->localTime <= edgeTolerance) return {at->index, start};
    if (clip.kind == Segment::Kind::freeze || at->localTime >= length - edgeTolerance)
        return {at->index + 1, start + length};
    const std::int64_t f = clip.sourceFrame(at->localTime, fps);
    // A split at the clip's first frame would leave an empty left half, so the clips go in front
    // instead.
    if (f <= clip.startFrame) return {at->index, start};
    // The start follows the frame cut, not the exact paste time: with startFrame 100, f = 150, 25
    // fps and speed 2 it is start + 50 / 25 / 2, one second into the clip. It is worked out before
    // the split because `clip` refers to an element that the split changes.
    const double base = start + static_cast<double>(f - clip.startFrame) / fps / clip.speed;
    if (!result.split(at->index, f)) fail(Case::invalid);
    // The left half keeps its index; the pasted clips go between it and the right half.
    return {at->index + 1, base};
}

// A pasted band, resolved against the payload's source.
struct ResolvedOverlay {
    // The three pointers refer into the payload's source project, which does not change during a
    // paste, so growing the result cannot invalidate them.
    const Segment* clip = nullptr;
    const Graphic* graphic = nullptr;
    const Media* medium = nullptr;
    TimeRange range;
    double start = 0; // on the copied timeline
};

std::int64_t clampedFrame(double value) {
    // Frames far outside any clip only need to stay far outside; the conversion must not overflow.
    constexpr double limit = 4e18;
    // NaN passes through clamp unchanged and has no integer value, so it is replaced before the
    // cast.
    if (std::isnan(value)) return -1;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// Places the bands of one paste. paste() first fixes the target clip and the common time origin in
// the fields, and place() and placeSpanningTitle() read them from there.
class OverlayPaster {
  public:
    OverlayPaster(const TimelineClipboardPayload& payload, Project& result, Mapping& mapping,
                  TimelinePasteResult& out)
        : payload_(payload), result_(result), mapping_(mapping), out_(out) {}

    // `base` is in seconds on the result's timeline, after any pasted clips have gone in. The clip
    // found there becomes the target for everything but titles that span clips.
    void paste(double base) {
        const auto at = result_.location(base);
        if (!at) fail(Case::videoRequired);
        target_ = at->index;
        local_ = at->localTime;
        const Segment& d = result_.segments[target_];
        fps_ = result_.mediaFor(d)->fps;
        length_ = d.duration(fps_);
        // At the very end of a clip no time is left for a band to occupy.
        if (length_ <= local_) fail(Case::outsideClip);
        // The source frame shown at the paste time. It is the anchor on which the earliest band
        // starts; later bands are measured from it.
        displayedFrame_ = static_cast<double>(d.sourceFrame(local_, fps_));
        base_ = base;

        // Bands are resolved before the first is placed, because the earliest start must be known
        // to keep their distances. Bands starting at 2.0 s and 3.5 s and pasted at 10 s start at
        // 10 s and 11.5 s.
        std::vector<ResolvedOverlay> resolved;
        resolved.reserve(payload_.overlays.size());
        for (const TimelineClipboardPayload::Overlay& o : payload_.overlays)
            resolved.push_back(resolve(o));
        // The minimum of an empty list is undefined; applying() calls paste() only when there are
        // overlays.
        minStart_ = std::ranges::min(resolved, {}, &ResolvedOverlay::start).start;
        for (const ResolvedOverlay& r : resolved)
            place(r);
    }

  private:
    // Looks the band up by clip and graphic id. An unknown id or medium makes the payload invalid,
    // while a graphic with no time range on its clip is refused as outside it.
    ResolvedOverlay resolve(const TimelineClipboardPayload::Overlay& o) const {
        const Project& source = payload_.source;
        const auto clip = std::ranges::find(source.segments, o.segmentID, &Segment::id);
        if (clip == source.segments.end()) fail(Case::invalid);
        const auto graphic = std::ranges::find(clip->graphics, o.graphicID, &Graphic::id);
        if (graphic == clip->graphics.end()) fail(Case::invalid);
        const Media* medium = source.mediaFor(*clip);
        if (!medium) fail(Case::invalid);
        const auto range = materialTimeRange(*graphic, *clip, medium->fps);
        if (!range) fail(Case::outsideClip);
        // The range counts seconds from the clip's start; adding the clip's offset gives a start
        // that can be compared between bands of different clips.
        return {&*clip, &*graphic, medium, *range, range->lower + o.sourceOffset};
    }

    void add(std::size_t clipIndex, Graphic graphic) {
        // The selection item is built before the graphic is moved away, as it needs the graphic's
        // id.
        const TimelineSelectionID item =
            TimelineSelectionID::graphic(result_.segments[clipIndex].id, graphic.id);
        result_.segments[clipIndex].graphics.push_back(std::move(graphic));
        out_.selection.insert(item);
        // The first item added becomes the primary one, so when clips were pasted too, the first
        // clip keeps that role.
        if (!out_.primary) out_.primary = item;
    }

    void place(const ResolvedOverlay& r) {
        const Segment& d = result_.segments[target_];
        const Graphic& g = *r.graphic;
        const bool freeze = d.kind == Segment::Kind::freeze;
        // Of the kinds of graphic, only an opening title may go on a freeze.
        if (g.kind != GraphicKind::openingTitle && freeze) fail(Case::videoRequired);
        if (spansClips(g)) return placeSpanningTitle(r);

        const Segment& s = *r.clip;
        // Source frames that pass per second of timeline: 50 fps at speed 0.5 gives 25. The ratio
        // of the two rates converts frame distances between clips.
        const double sourceRate = r.medium->fps * s.speed;
        const double targetRate = fps_ * d.speed;
        const double sourceOffset = nearestFrame(r.range.lower * sourceRate);
        // A band 1.5 s after the earliest, on a clip running 25 frames per second with frame 200
        // displayed, is anchored at 237.5. The fraction is kept here, and rounding comes later for
        // each frame, so errors do not add up.
        const double destinationAnchor = displayedFrame_ + (r.start - minStart_) * targetRate;
        // Checked before the cast below, since converting an infinite or NaN value to an integer
        // is undefined.
        if (!std::isfinite(destinationAnchor) || !std::isfinite(sourceOffset)) fail(Case::invalid);
        const TimelineClipboardPayload::Retiming timing{
            s,
            s.startFrame + static_cast<std::int64_t>(sourceOffset),
            sourceRate,
            d,
            destinationAnchor,
            targetRate};

        // Starts as a full copy, so whatever does not depend on the clip is kept; the fields tied
        // to frames or time are then replaced from the untouched `g`.
        Graphic n = g;
        n.id = Uuid::random();
        mapping_.copyMovie(n);

        if (g.kind == GraphicKind::openingTitle && g.openingTitle) {
            const double newLocal = r.start + local_ - minStart_;
            const double length = r.range.upper - r.range.lower;
            // The comparisons are written in negated form so that NaN is refused as well.
            if (!usableRate(fps_) || !std::isfinite(newLocal) || newLocal < 0 || !(newLocal < length_) ||
                !std::isfinite(length) || !(length > 0))
                fail(Case::outsideClip);
            OpeningTitleSettings settings = *g.openingTitle;
            double effectiveStart = newLocal;
            // A freeze has no running source frames, so the title's start is stored in seconds
            // from the clip's start. On video it is stored as a frame and the seconds are cleared.
            if (freeze) {
                settings.startFrame = 0;
                settings.localStartTime = newLocal;
            } else {
                settings.startFrame = d.sourceFrame(newLocal, fps_);
                settings.localStartTime.reset();
                // The stored frame need not match newLocal exactly, so the start is derived again
                // from the frame; the duration is then measured from where the title really
                // begins.
                effectiveStart = static_cast<double>(settings.startFrame - d.startFrame) / fps_ / d.speed;
            }
            // Cut at the clip's end: a 2 s title starting at 4 s on a 5 s clip lasts 1 s.
            settings.duration = std::min(length_ - effectiveStart, length);
            if (!settings.valid()) fail(Case::outsideClip);
            n.openingTitle = std::move(settings);
        }

        if (g.pitchTrack) n.pitchTrack = TimelineClipboardPayload::retimePitch(*g.pitchTrack, timing);

        const Media* targetMedium = result_.mediaFor(d);
        // Without a path on both sides the media count as different, and the retimed tracks then
        // carry no body boxes.
        const bool sameMedia = r.medium->path && targetMedium->path && *r.medium->path == *targetMedium->path;
        std::vector<RingTrack> tracks;
        for (const RingTrack& t : g.tracks())
            tracks.push_back(TimelineClipboardPayload::retime(t, timing, sameMedia));
        n.ringTrack.reset();
        if (!tracks.empty()) n.ringTrack = tracks.front();
        // The first track went to ringTrack and the rest go here. The minimum keeps the iterator
        // in range when there are no tracks; the list then stays present but empty.
        if (g.teamTracks)
            n.teamTracks = std::vector<RingTrack>(tracks.begin() + std::min<std::ptrdiff_t>(1, tracks.size()),
                                                  tracks.end());

        if (g.ghostReplayData) {
            // The same mapping as for the tracks, as a function on whole frames: with anchors 40
            // and 300 and rates 25 and 50, frame 50 becomes 10 / 25 * 50 + 300 = 320. Frames
            // outside the clip are not refused here, as the trim below cuts the end.
            const auto frameMap = [&](std::int64_t f) {
                return clampedFrame(
                    nearestFrame((static_cast<double>(f) - static_cast<double>(timing.sourceAnchor)) /
                                     sourceRate * targetRate +
                                 destinationAnchor));
            };
            GhostReplayData data = g.ghostReplayData->remappingFrames(frameMap);
            data.fps = fps_;
            data.playbackSpeed = d.speed;
            data.frozenFrame.reset();
            // endFrame is exclusive, so the last usable frame is one before it. A first track that
            // ends earlier shortens the replay to match.
            std::int64_t through = d.endFrame - 1;
            if (!tracks.empty()) through = std::min(through, tracks.front().requestedEnd);
            auto trimmed = data.trimmed(through);
            if (!trimmed) fail(Case::outsideClip);
            n.ghostReplayData = std::move(*trimmed);
        }

        // Needs the retimed tracks, which set the frame range the keys must cover, but the
        // original graphic, whose keys still count source frames.
        if (g.trackingSizeKeys) n.trackingSizeKeys = TimelineClipboardPayload::retimeSizes(g, tracks, timing);
        if (g.teamRingSizeKeys) {
            std::vector<std::vector<TrackingSizeKey>> members;
            for (std::size_t j = 0; j < g.teamRingSizeKeys->size(); ++j) {
                const auto& keys = (*g.teamRingSizeKeys)[j];
                // An empty list keeps its place, because the index ties each member's keys to its
                // track and its size.
                if (keys.empty()) {
                    members.emplace_back();
                    continue;
                }
                if (j >= tracks.size()) fail(Case::invalid);
                // retimeSizes reads size and keys from a graphic, so each member is passed as a
                // temporary one with its own values; a member without a stored size gets 1.
                Graphic member = g;
                member.size = g.teamRingSizes && j < g.teamRingSizes->size() ? (*g.teamRingSizes)[j] : 1;
                member.trackingSizeKeys = keys;
                members.push_back(TimelineClipboardPayload::retimeSizes(member, {tracks[j]}, timing));
            }
            n.teamRingSizeKeys = std::move(members);
        }

        // The stored points must agree with the new tracks: two-point kinds take the first
        // position of each track, while others move only their first point and keep the rest.
        if (isTwoPointTracking(g.kind)) {
            n.points.clear();
            for (const RingTrack& t : tracks)
                if (!t.samples.empty()) n.points.push_back(t.samples.front().foot);
        } else if (!tracks.empty() && !tracks.front().samples.empty() && !n.points.empty()) {
            n.points.front() = tracks.front().samples.front().foot;
        }
        add(target_, std::move(n));
    }

    // A title that runs across clips keeps its absolute place in time relative to the others.
    void placeSpanningTitle(const ResolvedOverlay& r) {
        // Measured from the paste time on the whole timeline, so the title may start on a later
        // clip than the target.
        const double start = r.start + base_ - minStart_;
        const double total = result_.duration();
        // A start at or past the end of the timeline is not looked up and is refused below.
        const auto at = start < total ? result_.location(start) : std::nullopt;
        if (!at) fail(Case::outsideClip);
        const Segment& c = result_.segments[at->index];
        const double fps = result_.mediaFor(c)->fps;
        const double clipLength = c.duration(fps);
        const double length = r.range.upper - r.range.lower;
        if (!std::isfinite(at->localTime) || at->localTime < 0 || !(clipLength > at->localTime) ||
            !usableRate(fps) || !std::isfinite(length) || !(length > 0))
            fail(Case::outsideClip);
        Graphic n = *r.graphic;
        n.id = Uuid::random();
        OpeningTitleSettings settings = *n.openingTitle;
        if (c.kind == Segment::Kind::video) {
            settings.startFrame = c.sourceFrame(at->localTime, fps);
            settings.localStartTime.reset();
        } else {
            settings.startFrame = 0;
            settings.localStartTime = at->localTime;
        }
        // Limited by the end of the timeline, not of the clip: with 20 s in total, an 8 s title
        // starting at 14 s lasts 6 s.
        settings.duration = std::min(total - start, length);
        if (!settings.valid()) fail(Case::outsideClip);
        n.openingTitle = std::move(settings);
        add(at->index, std::move(n));
    }

    const TimelineClipboardPayload& payload_;
    Project& result_;
    Mapping& mapping_;
    TimelinePasteResult& out_;
    // The fields from here on are filled by paste() before any band is placed. local_ and length_
    // are seconds within the target clip, base_ is seconds on the result's timeline and minStart_
    // seconds on the copied one.
    std::size_t target_ = 0;
    double local_ = 0;
    double fps_ = 0;
    double length_ = 0;
    double displayedFrame_ = 0;
    double base_ = 0;
    double minStart_ = 0;
};

} // namespace

// Works on a copy: clips go in first, then bands, then the whole result is validated. Both inputs
// are validated before anything is looked up in them.
TimelinePasteResult TimelineClipboardPayload::applying(const Project& destination, double time) const {
    validate();
    validateProject(destination);
    if (!std::isfinite(time)) fail(Case::invalid);

    TimelinePasteResult out{destination, {}, std::nullopt};
    Project& result = out.project;
    Mapping mapping(source, result);
    const double t = std::clamp(time, 0.0, destination.duration());
    // Replaced by the start of the inserted clips when there are any, so bands copied along with
    // clips are placed from there.
    double base = t;

    if (!clipIDs.empty()) {
        const Landing landing = clipLanding(result, t);
        base = landing.base;
        std::vector<Segment> clips;
        clips.reserve(clipIDs.size());
        std::vector<Marker> markers;
        // The order of clipIDs becomes the order on the timeline.
        for (const Uuid& id : clipIDs) {
            const auto found = std::ranges::find(source.segments, id, &Segment::id);
            if (found == source.segments.end()) fail(Case::invalid);
            Segment copy = *found;
            copy.id = Uuid::random();
            copy.mediaID = mapping.medium(found->mediaID);
            if (copy.storyID) copy.storyID = mapping.story(*found->storyID);
            for (Graphic& g : copy.graphics.edit()) {
                // Keyed by the source clip `found`, since `copy` already has a new id and perhaps
                // a new story.
                g.id = mapping.graphic(*found, g.id);
                mapping.copyMovie(g);
            }
            // Markers belong to a clip through its id, so those of a copied clip are duplicated
            // and tied to the new one.
            for (const Marker& m : source.markers)
                if (m.segmentID == found->id) {
                    Marker marker = m;
                    marker.id = Uuid::random();
                    marker.segmentID = copy.id;
                    markers.push_back(std::move(marker));
                }
            const TimelineSelectionID item = TimelineSelectionID::segment(copy.id);
            out.selection.insert(item);
            if (!out.primary) out.primary = item;
            clips.push_back(std::move(copy));
        }
        // Inserted as one block after the loop, so landing.index stays right and the clips keep
        // their order.
        result.segments.insert(result.segments.begin() + static_cast<std::ptrdiff_t>(landing.index),
                               std::make_move_iterator(clips.begin()), std::make_move_iterator(clips.end()));
        result.markers.insert(result.markers.end(), std::make_move_iterator(markers.begin()),
                              std::make_move_iterator(markers.end()));
    }

    // Runs after the insertion, because it looks up its target clip in the finished row of clips.
    if (!overlays.empty()) OverlayPaster(*this, result, mapping, out).paste(base);

    validateProject(result);
    return out;
}

} // namespace zb
