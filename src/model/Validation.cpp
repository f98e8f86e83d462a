#include "model/Validation.h"

#include "model/GraphicValidation.h"
#include "model/InvalidAt.h"
#include "model/Model.h"
#include "model/TextCount.h"

#include <unordered_set>

namespace zb {

using namespace validation;

namespace {

constexpr double kYearSeconds = 31'536'000;

template <class Items, class Id> bool distinctIds(const Items& items, Id id) {
    std::unordered_set<Uuid> seen;
    for (const auto& item : items)
        if (!seen.insert(id(item)).second) return false;
    return true;
}

const Media* mediumOf(const Project& project, const Uuid& mediaID) {
    for (const auto& m : project.media)
        if (m.id == mediaID) return &m;
    return nullptr;
}

bool validStroke(const ProtectionStroke& stroke) {
    if (!within(stroke.width, 0.01, 160)) return false;
    if (stroke.points.empty() || stroke.points.size() > 10'000) return false;
    for (const auto& p : stroke.points)
        if (!unitPoint(p)) return false;
    return true;
}

void validateStrokes(const std::optional<std::vector<ProtectionStroke>>& strokes) {
    if (!strokes) return;
    for (const auto& stroke : *strokes)
        require(validStroke(stroke));
}

// The clip's own invariants and the material fields that are checked together with the clip's
// (ground colour, key tolerance, player seed, cut-out strokes). Returns the clip's medium.
const Media& validateSegmentFields(const Project& project, const Segment& s) {
    for (const auto& transition : {s.transitionIn, s.transitionOut})
        if (transition) require(transition->valid());
    if (s.clipTransform) require(s.clipTransform->isValid());

    const Media* medium = mediumOf(project, s.mediaID);
    require(medium != nullptr);
    require(s.startFrame >= 0 && s.startFrame < s.endFrame && s.endFrame <= medium->frameCount);
    require(within(s.speed, 0.1, 8));
    // A video clip never shows its hold, but the value must still be one a freeze could use.
    require(within(s.hold, 0.25, 60));
    require(Project::validQuad(s.pitch));
    require(distinctIds(s.graphics, [](const Graphic& g) { return g.id; }));
    if (s.pitchRecording)
        require(s.pitchRecording->valid() && s.pitchRecording->requestedEnd < medium->frameCount);

    if (s.groundRGB) require(isRGB(*s.groundRGB));
    for (const auto& g : s.graphics)
        if (g.groundRGB) require(isRGB(*g.groundRGB));
    if (s.keyTolerance) require(within(*s.keyTolerance, 0.01, 0.3));
    for (const auto& g : s.graphics)
        if (g.keyTolerance) require(within(*g.keyTolerance, 0.01, 0.3));
    for (const auto& g : s.graphics)
        if (g.playerSeed) require(unitPoint(*g.playerSeed));
    validateStrokes(s.protectionStrokes);
    for (const auto& g : s.graphics)
        validateStrokes(g.cutoutStrokes);

    if (s.protectedPlayers)
        for (const auto& player : *s.protectedPlayers)
            require(player.size() == 2 && unitPoint(player[0]) && unitPoint(player[1]));
    if (s.keySoftness) require(within(*s.keySoftness, 0.005, 0.12));
    if (s.groundSamples) {
        require(s.groundSamples->size() <= 8);
        for (const auto& sample : *s.groundSamples)
            require(isRGB(sample));
    }
    // A title card shows a generated background, never a frame of a movie file.
    if (s.titleCard.value_or(false)) require(s.kind == Segment::Kind::freeze && !medium->path);
    return *medium;
}

void validateMarker(const Project& project, const Marker& marker) {
    const Segment* segment = nullptr;
    for (const auto& s : project.segments)
        if (s.id == marker.segmentID) {
            segment = &s;
            break;
        }
    require(segment != nullptr);
    require(segment->startFrame <= marker.frame && marker.frame < segment->endFrame);
    if (marker.localTime)
        require(segment->kind == Segment::Kind::freeze && within(*marker.localTime, 0, kYearSeconds));
}

// Every text of the document must be one its JSON form can hold. File names are the way other
// bytes arrive (Linux allows any bytes but "/" and NUL in a name); the scoreboard checks its own
// labels.
void validateTexts(const Project& project) {
    const auto text = [](const std::string& s) { require(validUtf8(s)); };
    const auto optionalText = [&](const std::optional<std::string>& s) {
        if (s) text(*s);
    };
    text(project.name);
    for (const Media& m : project.media) {
        text(m.name);
        optionalText(m.path);
    }
    for (const Marker& m : project.markers)
        text(m.name);
    for (const Segment& s : project.segments)
        for (const Graphic& g : s.graphics) {
            text(g.text);
            optionalText(g.playerNumber);
            optionalText(g.playerTeam);
            optionalText(g.cutoutMethod);
            if (g.movie) {
                text(g.movie->name);
                text(g.movie->path);
            }
            if (g.openingTitle) {
                text(g.openingTitle->subtitle);
                text(g.openingTitle->fontName);
            }
        }
    if (project.squadPlayers)
        for (const SquadPlayer& p : *project.squadPlayers) {
            text(p.name);
            text(p.number);
            text(p.teamName);
        }
    if (const auto& handoff = project.organizerHandoff) {
        text(handoff->name);
        text(handoff->senderApp);
        if (handoff->items)
            for (const auto& item : *handoff->items) {
                text(item.itemID);
                text(item.rowID);
                text(item.name);
                optionalText(item.projectPath);
            }
    }
    if (project.organizerTimelines)
        for (const OrganizerTimeline& t : *project.organizerTimelines)
            text(t.name);
}

} // namespace

bool GraphicCoordinates::contains(Point point, ClosedRange range) {
    return std::isfinite(point.x) && std::isfinite(point.y) && range.contains(point.x) &&
           range.contains(point.y);
}

ClosedRange Graphic::pointBounds(std::int64_t index) const {
    constexpr ClosedRange frame{0, 1};
    constexpr ClosedRange offscreen{-3, 3};
    if (ringTrack || (teamTracks && !teamTracks->empty())) return frame;
    if (kind == GraphicKind::trail) return frame;
    // The first two points of these kinds mark the filmed player, who is inside the picture.
    const bool playerKind = kind == GraphicKind::playerGlow || kind == GraphicKind::playerMove ||
                            kind == GraphicKind::playerErase;
    if (playerKind && index < 2) return frame;
    return offscreen;
}

bool Project::validQuad(const std::vector<Point>& quad) {
    if (quad.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& c = quad[i];
        const Point& n = quad[(i + 1) % 4];
        const Point& o = quad[(i + 2) % 4];
        const double cross = (n.x - c.x) * (o.y - n.y) - (n.y - c.y) * (o.x - n.x);
        // Written so that NaN fails: convex, not degenerate, one fixed turning direction.
        if (!(cross > 0.001)) return false;
    }
    return true;
}

void Project::validate() const {
    validateOrganizerTimelines();
    if (version == 1)
        require(!organizerTimelineID);
    else if (version == 2)
        require(organizerTimelineID.has_value());
    else
        fail();
    require(distinctIds(media, [](const Media& m) { return m.id; }));
    require(distinctIds(segments, [](const Segment& s) { return s.id; }));
    if (squadPlayers) SquadLibrary::validate(*squadPlayers);
    if (frameRateSettings) require(frameRateSettings->valid());
    // The place is named only once a rule broke, so a document that holds costs nothing more.
    const auto item = [](const char* list, std::size_t i) {
        return std::string(list) + "[" + std::to_string(i) + "]";
    };
    for (std::size_t i = 0; i < media.size(); ++i)
        if (!(within(media[i].fps, 0, 240) && media[i].fps > 0 && media[i].frameCount > 0))
            throw InvalidAt(item("media", i));

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const Media* medium = nullptr;
        try {
            medium = &validateSegmentFields(*this, s);
            for (const auto& p : s.pitch)
                require(unitPoint(p));
        } catch (const ModelError&) {
            throw InvalidAt(item("segments", i));
        }
        for (std::size_t j = 0; j < s.graphics.size(); ++j) {
            try {
                validateGraphic(s.graphics[j], s, *medium);
            } catch (const ModelError&) {
                throw InvalidAt(item("segments", i) + "." + item("graphics", j));
            }
        }
    }
    for (std::size_t i = 0; i < markers.size(); ++i) {
        try {
            validateMarker(*this, markers[i]);
        } catch (const ModelError&) {
            throw InvalidAt(item("markers", i));
        }
    }
    validateTexts(*this);
}

} // namespace zb
