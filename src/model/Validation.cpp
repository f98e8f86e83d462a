/*
 * Checks a whole project against the rules of its document and throws at the first one that is
 * broken. Project::validate() sets the order: text lengths, organizer timelines, version, distinct
 * ids, squad and frame rate, media, clips with their graphics, markers, and finally the encoding
 * of the texts. Later steps lean on earlier ones, since clips look up their medium by id and
 * markers their clip. Helpers name a place relative to what they check, and their callers put the
 * list and index in front, which gives paths such as segments[2].speed.
 */
#include "model/Validation.h"

#include "model/GraphicValidation.h"
#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "model/TextCount.h"

#include <cstdio>
#include <unordered_map>

namespace zb {

using namespace validation;

namespace {

// 365 days of 86,400 seconds; the upper limit for a marker's local time.
constexpr double kYearSeconds = 31'536'000;

// The place of one list entry: "media" and 2 give media[2].
std::string item(std::string_view list, std::size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
}

// A number as a cause quotes it: as written, to ten significant digits.
std::string quotedNumber(double value) {
    // Room enough: a sign, ten digits, a point and an exponent such as e-308 take 17 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The field broke its rule: its value, and the rule on the line below the message.
InvalidAt brokenRule(std::string field, const std::string& value, const std::string& ja,
                     const std::string& en) {
    // A speed of 9, for instance, reads "9 (must be at least 0.1 and at most 8)" in English.
    return InvalidAt(std::move(field), value + L10n::choose("（" + ja + "）", " (" + en + ")"));
}

// A value that must lie within low … high (both included).
void requireInRange(std::string_view field, double value, double low, double high,
                    std::string_view unitJa = {}, std::string_view unitEn = {}) {
    if (within(value, low, high)) return;
    throw brokenRule(std::string(field), quotedNumber(value),
                     quotedNumber(low) + " 以上 " + quotedNumber(high) + " 以下" + std::string(unitJa) +
                         "でなければなりません",
                     "must be at least " + quotedNumber(low) + " and at most " + quotedNumber(high) +
                         std::string(unitEn));
}

// Refuses a list in which two items share an id, naming the later one and the first.
template <class Items, class Id> void requireDistinctIds(const Items& items, std::string_view list, Id id) {
    std::unordered_map<Uuid, std::size_t> first;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // emplace leaves an existing entry as it is, so at->second is the index of the first item
        // with this id.
        const auto [at, added] = first.emplace(id(items[i]), i);
        if (added) continue;
        const std::string earlier = item(list, at->second) + ".id";
        throw InvalidAt(item(list, i) + ".id",
                        id(items[i]).toString() +
                            L10n::choose("（" + earlier + " と同じです。ID は項目ごとに別です）",
                                         " (the same as " + earlier + "; each has an id of its own)"));
    }
}

// Null when the project has no such medium; validateSegmentFields() turns that into a refusal that
// names the id.
const Media* mediumOf(const Project& project, const Uuid& mediaID) {
    for (const auto& m : project.media)
        if (m.id == mediaID) return &m;
    return nullptr;
}

bool validStroke(const ProtectionStroke& stroke) {
    if (!within(stroke.width, 0.01, 160)) return false;
    // A single point is enough for a stroke; the upper limit bounds the work of the loop below.
    if (stroke.points.empty() || stroke.points.size() > 10'000) return false;
    for (const auto& p : stroke.points)
        if (!unitPoint(p)) return false;
    return true;
}

void validateStrokes(const std::optional<std::vector<ProtectionStroke>>& strokes) {
    // No strokes at all is valid, and so is an empty list; only the strokes that are there must
    // hold.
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

    // Looked up before the frame range, whose upper limit is the medium's frameCount.
    const Media* medium = mediumOf(project, s.mediaID);
    if (!medium)
        throw InvalidAt("mediaID", s.mediaID.toString() + L10n::choose("（この ID の素材はプロジェクトにありません）",
                                                                       " (no medium of the project has this id)"));
    const auto frames = [](std::string_view field, std::int64_t value, const std::string& ja,
                           const std::string& en) {
        return brokenRule(std::string(field), std::to_string(value), ja, en);
    };
    // Together the three frame checks give 0 <= startFrame < endFrame <= frameCount, so the clip
    // has at least one frame and its first one exists in the medium.
    if (s.startFrame < 0)
        throw frames("startFrame", s.startFrame, "0 以上でなければなりません", "must be at least 0");
    if (s.endFrame <= s.startFrame)
        throw frames("endFrame", s.endFrame,
                     "startFrame " + std::to_string(s.startFrame) + " より大きくなければなりません",
                     "must be more than startFrame " + std::to_string(s.startFrame));
    // endFrame is the first frame after the clip, so it may equal frameCount: with 300 frames, 300
    // is allowed and the last frame shown is 299.
    if (s.endFrame > medium->frameCount)
        throw frames("endFrame", s.endFrame,
                     "素材の frameCount " + std::to_string(medium->frameCount) + " 以下でなければなりません",
                     "must be at most the medium's frameCount " + std::to_string(medium->frameCount));
    requireInRange("speed", s.speed, 0.1, 8);
    // A video clip never shows its hold, but the value must still be one a freeze could use.
    requireInRange("hold", s.hold, 0.25, 60, "の秒数", " seconds");
    // validQuad() refuses a wrong number of corners as well, but the separate test can tell how
    // many there are.
    if (s.pitch.size() != 4)
        throw brokenRule(
            "pitch",
            L10n::choose(std::to_string(s.pitch.size()) + " 点",
                         std::to_string(s.pitch.size()) + (s.pitch.size() == 1 ? " point" : " points")),
            "ピッチの四隅の 4 点でなければなりません", "must be the pitch's 4 corners");
    if (!Project::validQuad(s.pitch))
        throw InvalidAt(
            "pitch",
            L10n::choose(
                "4 隅が凸の四角形になっていません（同じ向きに回る、重ならない 4 隅でなければなりません）",
                "the 4 corners make no convex outline (they must turn one way round, "
                "none on a line with its neighbours)"));
    // requestedEnd must itself be a frame of the medium, so unlike endFrame it may not equal
    // frameCount.
    if (s.pitchRecording)
        require(s.pitchRecording->valid() && s.pitchRecording->requestedEnd < medium->frameCount);

    if (s.groundRGB) require(isRGB(*s.groundRGB));
    // The material checks from here on run within the clip's try block in validate(), before
    // validateGraphic(), so a failure is reported for the clip and not for the single graphic.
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

    // The size is tested first in each entry, because the two points are read by index.
    if (s.protectedPlayers)
        for (const auto& player : *s.protectedPlayers)
            require(player.size() == 2 && unitPoint(player[0]) && unitPoint(player[1]));
    if (s.keySoftness) require(within(*s.keySoftness, 0.005, 0.12));
    // At most eight samples, each a colour of its own that must hold; an empty list passes.
    if (s.groundSamples) {
        require(s.groundSamples->size() <= 8);
        for (const auto& sample : *s.groundSamples)
            require(isRGB(sample));
    }
    // A title card shows a generated background, never a frame of a movie file.
    if (s.titleCard.value_or(false)) require(s.kind == Segment::Kind::freeze && !medium->path);
    return *medium;
}

// Relies on the clips having been validated: their ids are distinct, so the first match is the
// only one.
void validateMarker(const Project& project, const Marker& marker) {
    const Segment* segment = nullptr;
    for (const auto& s : project.segments)
        if (s.id == marker.segmentID) {
            segment = &s;
            break;
        }
    require(segment != nullptr);
    // The same half-open range as in the edits: for a clip of frames 100 to 200, a marker may sit
    // on 199 but not on 200, which belongs to the piece after a cut there.
    require(segment->startFrame <= marker.frame && marker.frame < segment->endFrame);
    // Only a freeze has time that its frames cannot express. The limit is a year and not the
    // clip's hold, so a marker past the end of the hold is still valid.
    if (marker.localTime)
        require(segment->kind == Segment::Kind::freeze && within(*marker.localTime, 0, kYearSeconds));
}

// Calls check(text, place) for every text of the document, `place()` giving the text's place in
// the document's JSON (`segments[2].graphics[0].text`), prefixed by `at`; nested organizer
// timelines included.
template <class Check> void eachText(const Project& project, const std::string& at, const Check& check) {
    // Places are passed as functions, so that their strings are built only when a check asks for
    // one. They refer to local variables of this function, so a check must call them before it
    // returns and must not keep them.
    const auto optional = [&](const std::optional<std::string>& s, const auto& place) {
        if (s) check(*s, place);
    };
    check(project.name, [&] { return at + "name"; });
    for (std::size_t i = 0; i < project.media.size(); ++i) {
        const Media& m = project.media[i];
        check(m.name, [&] { return at + item("media", i) + ".name"; });
        optional(m.path, [&] { return at + item("media", i) + ".path"; });
    }
    for (std::size_t i = 0; i < project.markers.size(); ++i)
        check(project.markers[i].name, [&] { return at + item("markers", i) + ".name"; });
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& s = project.segments[i];
        for (std::size_t j = 0; j < s.graphics.size(); ++j) {
            const Graphic& g = s.graphics[j];
            // Adds the graphic's own place: for clip 2, graphic 0 and "text" it gives
            // segments[2].graphics[0].text. A new text field of a graphic belongs in this block,
            // or neither its length nor its encoding is checked.
            const auto field = [&](const char* key) {
                return at + item("segments", i) + "." + item("graphics", j) + "." + key;
            };
            check(g.text, [&] { return field("text"); });
            optional(g.playerNumber, [&] { return field("playerNumber"); });
            optional(g.playerTeam, [&] { return field("playerTeam"); });
            optional(g.cutoutMethod, [&] { return field("cutoutMethod"); });
            if (g.movie) {
                check(g.movie->name, [&] { return field("movie.name"); });
                check(g.movie->path, [&] { return field("movie.path"); });
            }
            if (g.openingTitle) {
                check(g.openingTitle->subtitle, [&] { return field("openingTitle.subtitle"); });
                check(g.openingTitle->fontName, [&] { return field("openingTitle.fontName"); });
            }
            if (g.scoreboard) {
                check(g.scoreboard->homeName, [&] { return field("scoreboard.homeName"); });
                check(g.scoreboard->awayName, [&] { return field("scoreboard.awayName"); });
                optional(g.scoreboard->period, [&] { return field("scoreboard.period"); });
            }
        }
    }
    if (project.squadPlayers)
        for (std::size_t i = 0; i < project.squadPlayers->size(); ++i) {
            const SquadPlayer& p = (*project.squadPlayers)[i];
            check(p.name, [&] { return at + item("squadPlayers", i) + ".name"; });
            check(p.number, [&] { return at + item("squadPlayers", i) + ".number"; });
            check(p.teamName, [&] { return at + item("squadPlayers", i) + ".teamName"; });
        }
    // A text is visited only when the part that holds it is present, so an absent handoff or item
    // list adds nothing.
    if (const auto& handoff = project.organizerHandoff) {
        check(handoff->name, [&] { return at + "organizerHandoff.name"; });
        check(handoff->senderApp, [&] { return at + "organizerHandoff.senderApp"; });
        if (handoff->items)
            for (std::size_t i = 0; i < handoff->items->size(); ++i) {
                const auto& entry = (*handoff->items)[i];
                const auto field = [&](const char* key) {
                    return at + "organizerHandoff." + item("items", i) + "." + key;
                };
                check(entry.itemID, [&] { return field("itemID"); });
                check(entry.rowID, [&] { return field("rowID"); });
                check(entry.name, [&] { return field("name"); });
                optional(entry.projectPath, [&] { return field("projectPath"); });
            }
    }
    if (project.organizerTimelines)
        for (std::size_t i = 0; i < project.organizerTimelines->size(); ++i) {
            const OrganizerTimeline& t = (*project.organizerTimelines)[i];
            check(t.name, [&] { return at + item("organizerTimelines", i) + ".name"; });
            // The prefix ends in a dot because the nested call puts its own names straight behind
            // it, as in organizerTimelines[1].project.segments[0].graphics[2].text.
            eachText(t.project, at + item("organizerTimelines", i) + ".project.", check);
        }
}

// A text the document's JSON cannot hold is what decoding refuses before anything else, so it
// is checked first here: a document that saving refuses is told as opening would tell it.
void requireTextsFit(const Project& project) {
    eachText(project, "", [](const std::string& text, const auto& place) {
        // The limit counts bytes, not characters: a kana takes three. A text of exactly
        // maxTextBytes still fits. The place is built only for the text that is refused.
        if (text.size() > json::maxTextBytes) throw TextTooLongAt(place());
    });
}

// Every text of the document must be one its JSON form can hold. File names are the way other
// bytes arrive (Linux allows any bytes but "/" and NUL in a name).
void validateTexts(const Project& project) {
    // The place is left unused, so a failure here does not say which text it was.
    eachText(project, "", [](const std::string& text, const auto&) { require(validUtf8(text)); });
}

} // namespace

// Infinite and NaN coordinates are refused whatever the range.
bool GraphicCoordinates::contains(Point point, ClosedRange range) {
    return std::isfinite(point.x) && std::isfinite(point.y) && range.contains(point.x) &&
           range.contains(point.y);
}

// The range allowed for each coordinate of point `index`, with the picture running from 0 to 1.
// Without tracks, a playerMove keeps points 0 and 1 inside the picture, while point 2 may lie
// anywhere from -3 to 3.
ClosedRange Graphic::pointBounds(std::int64_t index) const {
    constexpr ClosedRange frame{0, 1};
    constexpr ClosedRange offscreen{-3, 3};
    // Tracking data of either sort keeps every point of the graphic in the picture, whatever its
    // kind; an empty list of team tracks does not count.
    if (ringTrack || (teamTracks && !teamTracks->empty())) return frame;
    if (kind == GraphicKind::trail) return frame;
    // The first two points of these kinds mark the filmed player, who is inside the picture.
    const bool playerKind = kind == GraphicKind::playerGlow || kind == GraphicKind::playerMove ||
                            kind == GraphicKind::playerErase;
    if (playerKind && index < 2) return frame;
    return offscreen;
}

// Takes the cross product of each two sides that follow one another. The corners (0,0), (1,0),
// (1,1), (0,1) give 1 at every corner and pass; in reverse order they give -1 and fail. The limit
// also refuses tiny outlines: a square with sides of 0.03 gives only 0.0009.
bool Project::validQuad(const std::vector<Point>& quad) {
    if (quad.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& c = quad[i];
        // The index wraps, so the last rounds also test the corners at which the outline closes.
        const Point& n = quad[(i + 1) % 4];
        const Point& o = quad[(i + 2) % 4];
        const double cross = (n.x - c.x) * (o.y - n.y) - (n.y - c.y) * (o.x - n.x);
        // Written so that NaN fails: convex, not degenerate, one fixed turning direction.
        if (!(cross > 0.001)) return false;
    }
    return true;
}

void Project::validate() const {
    requireTextsFit(*this);
    validateOrganizerTimelines();
    if (version == 1 && organizerTimelineID)
        throw InvalidAt("organizerTimelineID",
                        L10n::choose("版 1 のプロジェクトにはありません（クリップごとのタイムラインを持つのは版 2 です）",
                                     "set in a project of version 1 (only version 2 holds per-clip timelines)"));
    if (version == 2 && !organizerTimelineID)
        throw InvalidAt("organizerTimelineID",
                        L10n::choose("ありません（版 2 のプロジェクトは表示するタイムラインを指します）",
                                     "missing (a project of version 2 names the timeline it shows)"));
    // The two tests before this speak only of versions 1 and 2, so any other number gets past them
    // and is refused here.
    if (version != 1 && version != 2)
        throw InvalidAt("version", std::to_string(version) + L10n::choose("（読める版は 1 と 2 です）",
                                                                          " (this program reads versions 1 and 2)"));
    // Has to come before the clips and markers: a lookup by id takes the first match, which is the
    // right one only while ids are distinct.
    requireDistinctIds(media, "media", [](const Media& m) { return m.id; });
    requireDistinctIds(segments, "segments", [](const Segment& s) { return s.id; });
    if (squadPlayers) {
        try {
            SquadLibrary::validate(*squadPlayers);
        } catch (const InvalidAt& e) {
            throw InvalidAt("squadPlayers" + e.where());
        }
    }
    if (frameRateSettings && !frameRateSettings->valid()) {
        // Settles which of two messages applies, and has to come before the rate is read: without
        // a resolved rate there is nothing to quote.
        if (!frameRateSettings->resolved)
            throw InvalidAt("frameRateSettings.resolved",
                            L10n::choose("ありません（automatic でない設定はフレームレートを持ちます）",
                                         "missing (a rate that is not automatic names its rate)"));
        const FrameRate& rate = *frameRateSettings->resolved;
        throw brokenRule(
            "frameRateSettings.resolved",
            std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator),
            "毎秒 1〜240 フレーム（numerator 1〜240000、denominator 1〜1001）でなければなりません",
            "must be 1 to 240 frames a second, numerator 1 to 240000 and denominator 1 to 1001");
    }
    // The place is named only once a rule broke, so a document that holds costs nothing more.
    for (std::size_t i = 0; i < media.size(); ++i) {
        // The range test includes 0, so 0 is excluded separately; a clip's length is divided by
        // this rate.
        if (!(within(media[i].fps, 0, 240) && media[i].fps > 0))
            throw brokenRule(item("media", i) + ".fps", quotedNumber(media[i].fps),
                             "0 より大きく 240 以下でなければなりません",
                             "must be more than 0 and at most 240");
        if (media[i].frameCount <= 0)
            throw brokenRule(item("media", i) + ".frameCount", std::to_string(media[i].frameCount),
                             "1 以上でなければなりません", "must be at least 1");
    }

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Set inside the try block and used after it; both handlers throw, so it is never null by
        // the time the graphics are checked.
        const Media* medium = nullptr;
        try {
            medium = &validateSegmentFields(*this, s);
            // validateSegmentFields() has settled the number and the shape of the corners; here
            // each one must also lie inside the picture.
            for (const auto& p : s.pitch)
                require(unitPoint(p));
        } catch (const InvalidAt& e) {
            // Puts the clip in front of the field and keeps the cause, so the message can read
            // segments[2].speed with the value and its rule.
            throw InvalidAt(item("segments", i) + "." + e.where(), e.cause());
        } catch (const ModelError&) {
            // A rule that failed without naming its field: the clip is the closest place known.
            throw InvalidAt(item("segments", i));
        }
        // Graphic ids need to differ only within one clip. split(), deleteRange() and
        // duplicateFreeze() copy graphics with their ids, so the same id may well appear in two
        // clips.
        requireDistinctIds(s.graphics, item("segments", i) + ".graphics",
                           [](const Graphic& g) { return g.id; });
        for (std::size_t j = 0; j < s.graphics.size(); ++j) {
            try {
                // The clip and the medium passed along have been checked by now, so the graphic is
                // judged against a usable frame range and rate.
                validateGraphic(s.graphics[j], s, *medium);
            } catch (const ModelError&) {
                throw InvalidAt(item("segments", i) + "." + item("graphics", j));
            }
        }
    }
    for (std::size_t i = 0; i < markers.size(); ++i) {
        try {
            // Runs after the loop over the clips, so the frame range that a marker is compared
            // with is known to be valid.
            validateMarker(*this, markers[i]);
        } catch (const ModelError&) {
            throw InvalidAt(item("markers", i));
        }
    }
    // Last, because it can name no place: a document that also breaks one of the rules above is
    // reported with the more telling message.
    validateTexts(*this);
}

} // namespace zb
