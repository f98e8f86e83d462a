/*
 * Works out times on the timeline and carries out the edits that split, freeze and delete clips.
 * Start times are not stored: a clip begins at the sum of the lengths before it, and a length
 * comes from the frames, the medium's rate and the speed, or from the hold of a freeze. Frame
 * ranges are half open, with startFrame included and endFrame not. The edits change `segments` in
 * place, so an index, pointer or reference taken before an edit has to be looked up again after
 * it.
 */
#include "model/Model.h"

#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zb {

namespace {

// Playheads that sit on a boundary (up to rounding) move on to the next one instead of staying.
constexpr double boundaryTolerance = 0.0001;
// Absorbs products such as 4.1 × 30 = 122.99999999999999 that would otherwise show the frame
// before the one on screen.
constexpr double frameRoundingAllowance = 0.00001;
// Seconds; inside the range of 0.25 to 60 that validation accepts for a hold.
constexpr double newFreezeHold = 5.0;

bool isSpanningTitle(const Graphic& g) {
    return g.kind == GraphicKind::openingTitle && g.openingTitle && g.openingTitle->spansClips == true;
}

// Spanning titles belong to the piece of a clip left by a deletion in which they start; every
// other material stays on every piece.
void keepSpanningTitlesStartingIn(Segment& s) {
    erase_if(s.graphics, [&](const Graphic& g) {
        return isSpanningTitle(g) &&
               (g.openingTitle->startFrame < s.startFrame || g.openingTitle->startFrame >= s.endFrame);
    });
}

bool contains(const Segment& s, std::int64_t frame) {
    return s.startFrame <= frame && frame < s.endFrame;
}

// A ghost replay survives a freeze as itself, shown at the frozen moment, when both its player
// and its camera are known at that frame.
bool carriesGhostIntoFreeze(const Graphic& g, std::int64_t frame) {
    return g.kind == GraphicKind::ghostReplay && g.ringTrack && g.ringTrack->position(frame) &&
           g.ghostReplayData && g.ghostReplayData->cameraSample(frame);
}

std::vector<Graphic> freezeGraphics(const Segment& source, std::int64_t frame) {
    std::vector<Graphic> out;
    for (const Graphic& g : source.graphics) {
        // The ghost is tested first: one that lacks its player or camera sample at this frame goes
        // on to frozenTrackingGraphic like the other materials, and a material for which that
        // gives nothing is left out of the freeze.
        if (carriesGhostIntoFreeze(g, frame)) {
            Graphic ghost = g;
            // The freeze itself runs at speed 1, so the clip's own speed would be lost if the
            // ghost did not carry it along.
            ghost.ghostReplayData->playbackSpeed = source.speed;
            ghost.ghostReplayData->frozenFrame = frame;
            out.push_back(std::move(ghost));
        } else if (g.kind == GraphicKind::scoreboard) {
            out.push_back(g);
        } else if (auto frozen = frozenTrackingGraphic(g, frame)) {
            out.push_back(std::move(*frozen));
        }
    }
    return out;
}

} // namespace

// For example, 300 frames at 30 fps and speed 2 last 5 seconds. The divisors are not checked here;
// lengthIn() turns an unusable result into 0.
double Segment::duration(double fps) const {
    if (kind == Kind::freeze) return hold;
    return static_cast<double>(endFrame - startFrame) / fps / speed;
}

// With frames 100 to 400 at 30 fps and speed 1, local time 2 gives 60.00001 and so frame 160;
// local time 20 is held at 299 and shows frame 399, the last one of the clip.
std::int64_t Segment::sourceFrame(double localTime, double fps) const {
    if (kind == Kind::freeze) return startFrame;
    // These cases must leave before the arithmetic: an empty clip would give std::clamp an upper
    // bound below its lower one, and a NaN would pass through it into the integer conversion, both
    // undefined.
    if (startFrame >= endFrame || !std::isfinite(fps) || fps <= 0 || !std::isfinite(speed) || speed < 0.1 ||
        speed > 8 || std::isnan(localTime))
        return startFrame;
    const double last = static_cast<double>(endFrame - startFrame - 1);
    const double v = std::clamp(localTime * fps * speed + frameRoundingAllowance, 0.0, last);
    return startFrame + static_cast<std::int64_t>(std::floor(v));
}

// The pointer leads into `media` itself, so it must not be kept across a change to that list. Null
// when no medium has the id.
const Media* Project::mediaFor(const Segment& segment) const {
    const auto it = std::ranges::find(media, segment.mediaID, &Media::id);
    return it == media.end() ? nullptr : &*it;
}

namespace {

// The timeline length of a clip inside its project. A video clip whose medium is missing, or
// whose numbers give no finite positive length, takes no time, so the sums stay usable.
double lengthIn(const Project& project, const Segment& s) {
    const Media* m = project.mediaFor(s);
    if (s.kind == Segment::Kind::video && !m) return 0;
    // A freeze may lack its medium: its duration is its hold, and the rate of 0 is never used.
    const double d = s.duration(m ? m->fps : 0);
    return std::isfinite(d) && d > 0 ? d : 0;
}

} // namespace

// An index past the end counts as the end, which is how duration() gets the total.
double Project::offset(std::size_t segmentIndex) const {
    const std::size_t n = std::min(segmentIndex, segments.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += lengthIn(*this, segments[i]);
    return sum;
}

double Project::duration() const {
    return offset(segments.size());
}

std::optional<Project::Location> Project::location(double timelineTime) const {
    if (segments.empty()) return std::nullopt;
    double start = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const double d = lengthIn(*this, segments[i]);
        // A clip's end belongs to the next clip: with lengths 5 and 3, time 5 is clip 1 at local
        // time 0. The last clip also takes what lies beyond it, so time 9 gives its end, local
        // time 3.
        if (start + d > timelineTime || i + 1 == segments.size()) {
            double local = std::min(timelineTime - start, d);
            // Catches times before the start, and NaN, which compares false throughout and so
            // arrives here with the last clip.
            if (std::isnan(local) || local < 0) local = 0;
            return Location{i, local};
        }
        start += d;
    }
    return std::nullopt; // not reached: the last segment is always chosen
}

const Segment* Project::previousFreeze(std::size_t segmentIndex) const {
    if (segmentIndex < 1 || segmentIndex >= segments.size()) return nullptr;
    const Segment& p = segments[segmentIndex - 1];
    const Segment& c = segments[segmentIndex];
    // Two freezes without a storyID are never joined, even when they show the same frame.
    const bool sameStory = p.kind == Segment::Kind::freeze && c.kind == Segment::Kind::freeze && p.storyID &&
                           p.storyID == c.storyID && p.mediaID == c.mediaID && p.startFrame == c.startFrame;
    return sameStory ? &p : nullptr;
}

// Adds the holds of the linked freezes before this one: for holds 5, 5 and 2, local time 1 in the
// third is story time 11. The walk ends at index 0 at the latest, where previousFreeze() gives
// null.
double Project::storyTime(std::size_t segmentIndex, double localTime) const {
    double t = localTime;
    for (std::size_t i = segmentIndex; const Segment* p = previousFreeze(i); --i)
        t += p->hold;
    return t;
}

// With boundaries 0, 5 and 8, going forward from 5 gives 8 and going back from 5 gives 0. Past
// either end the result stays at the total length or at 0.
double Project::boundary(double from, bool forward) const {
    std::vector<double> boundaries{0};
    boundaries.reserve(segments.size() + 1);
    double sum = 0;
    for (const Segment& s : segments) {
        sum += lengthIn(*this, s);
        boundaries.push_back(sum);
    }
    if (forward) {
        const auto it =
            std::ranges::find_if(boundaries, [&](double b) { return b > from + boundaryTolerance; });
        return it == boundaries.end() ? sum : *it;
    }
    const auto it = std::ranges::find_if(boundaries.rbegin(), boundaries.rend(),
                                         [&](double b) { return b < from - boundaryTolerance; });
    return it == boundaries.rend() ? 0 : *it;
}

bool Project::split(std::size_t segmentIndex, std::int64_t frame) {
    if (segmentIndex >= segments.size()) return false;
    Segment& left = segments[segmentIndex];
    // The cut must lie strictly inside the clip, so that neither half is empty.
    if (left.kind == Segment::Kind::freeze || !(left.startFrame < frame && frame < left.endFrame))
        return false;

    // Copied before the left half is trimmed. The outer transitions stay with their halves, and
    // the new cut gets none.
    Segment right = left;
    right.id = Uuid::random();
    right.startFrame = frame;
    right.transitionIn.reset();
    left.endFrame = frame;
    left.transitionOut.reset();
    // A spanning title goes to the half on its side of the cut, even one that starts outside the
    // clip (normal after a live trim): a split never loses a title.
    erase_if(left.graphics,
             [&](const Graphic& g) { return isSpanningTitle(g) && g.openingTitle->startFrame >= frame; });
    erase_if(right.graphics,
             [&](const Graphic& g) { return isSpanningTitle(g) && g.openingTitle->startFrame < frame; });

    // The left half keeps the old id, so only markers at or after the cut need a new owner.
    for (Marker& m : markers.edit())
        if (m.segmentID == left.id && m.frame >= frame) m.segmentID = right.id;

    // Comes last, because inserting can move the elements and leave `left` dangling.
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(segmentIndex) + 1, std::move(right));
    return true;
}

std::size_t Project::insertFreeze(std::size_t segmentIndex, std::int64_t frame) {
    // A copy, since split() trims the clip and may move it in memory. An index out of range throws
    // here.
    const Segment source = segments.at(segmentIndex);
    const bool didSplit = split(segmentIndex, frame);
    // For a clip of frames 100 to 200, frame 150 splits it and the freeze goes between the halves;
    // frame 100 cannot split it and the freeze goes in front; any other frame that cannot split it
    // puts the freeze behind.
    const std::size_t at = didSplit || frame != source.startFrame ? segmentIndex + 1 : segmentIndex;

    Segment freeze;
    freeze.id = Uuid::random();
    freeze.kind = Segment::Kind::freeze;
    freeze.mediaID = source.mediaID;
    freeze.startFrame = frame;
    // One frame long, because a freeze too must have endFrame above startFrame to be valid.
    freeze.endFrame = frame + 1;
    freeze.clipTransform = source.clipTransform;
    freeze.speed = 1.0;
    freeze.hold = newFreezeHold;
    // A fresh story: previousFreeze() links this freeze only to copies that share the id, as
    // duplicateFreeze() makes them.
    freeze.storyID = Uuid::random();
    freeze.graphics = freezeGraphics(source, frame);
    freeze.playerMask = source.playerMask;
    freeze.groundRGB = source.groundRGB;
    freeze.keyTolerance = source.keyTolerance;
    freeze.groundSamples = source.groundSamples;
    freeze.keySoftness = source.keySoftness;
    freeze.groundKeyEnabled = source.groundKeyEnabled;
    freeze.protectedPlayers = source.protectedPlayers;
    freeze.protectionStrokes = source.protectionStrokes;
    freeze.pitch = defaultPitchQuad();
    freeze.perspective = false;
    freeze.materialLayerOrderVersion = 1;

    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(at), std::move(freeze));
    return at;
}

std::optional<std::size_t> Project::duplicateFreeze(std::size_t segmentIndex) {
    if (segmentIndex >= segments.size() || segments[segmentIndex].kind != Segment::Kind::freeze)
        return std::nullopt;
    // The copy keeps storyID, medium and startFrame, so storyTime() runs on from the original into
    // it.
    Segment copy = segments[segmentIndex];
    copy.id = Uuid::random();
    erase_if(copy.graphics, isSpanningTitle);
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(segmentIndex) + 1, std::move(copy));
    return segmentIndex + 1;
}

bool Project::deleteRange(std::size_t segmentIndex, std::int64_t from, std::int64_t to) {
    if (segmentIndex >= segments.size()) return false;
    const Segment original = segments[segmentIndex];
    if (original.kind == Segment::Kind::freeze) return false;
    const std::int64_t lo = std::max(original.startFrame, from);
    const std::int64_t hi = std::min(to, original.endFrame);
    // Nothing of the clip lies in the range; the project is still unchanged at this point.
    if (lo >= hi) return false;

    std::vector<Segment> pieces;
    // Deleting 150 to 180 from a clip of 100 to 200 leaves 100 to 150 and 180 to 200. A range that
    // covers the clip leaves no piece, and the clip disappears.
    if (original.startFrame < from) {
        Segment left = original;
        left.endFrame = lo;
        left.transitionOut.reset();
        pieces.push_back(std::move(left));
    }
    if (to < original.endFrame) {
        Segment right = original;
        // The right piece gets a new id even when it is the only one left, so its markers always
        // have to be reassigned below.
        right.id = Uuid::random();
        right.startFrame = hi;
        right.transitionIn.reset();
        pieces.push_back(std::move(right));
    }
    // Unlike in split(), a spanning title that starts in the removed range, or outside the clip,
    // is dropped.
    for (Segment& piece : pieces)
        keepSpanningTitlesStartingIn(piece);

    // Markers of the clip follow the piece that still shows their frame; those in the removed
    // range go with it.
    std::vector<Marker> keptMarkers;
    keptMarkers.reserve(markers.size());
    for (Marker& m : markers.edit()) {
        if (m.segmentID == original.id) {
            const auto home =
                std::ranges::find_if(pieces, [&](const Segment& p) { return contains(p, m.frame); });
            if (home == pieces.end()) continue;
            m.segmentID = home->id;
        }
        keptMarkers.push_back(std::move(m));
    }
    markers = std::move(keptMarkers);

    const auto at = segments.begin() + static_cast<std::ptrdiff_t>(segmentIndex);
    // erase() returns the place where the clip stood, valid for the insertion even when the clip
    // was the last one.
    segments.insert(segments.erase(at), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    return true;
}

} // namespace zb
