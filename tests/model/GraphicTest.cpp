/*
 * Checks the Graphic record: its JSON form, its equality, how a new one is made, and the values
 * worked out from its fields, such as tracks, tracking name, entrance style and repair signature.
 * Two builders supply the data: minimal fills only the required fields, and everyFieldSet adds
 * every optional one on top. Round trips go from record to JSON to text and back, and failing
 * loads start from a good JSON object with one key removed or replaced. Language-dependent texts
 * are read while a scope object selects the language.
 */
#include "model/Graphic.h"
#include "model/JsonCodec.h"
#include "support/RecordTestSupport.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zb {
namespace graphic_test {

using ScopedLanguage = test::DisplayLanguageScope;

Json written(const Graphic& g) {
    Json j;
    toJson(j, g);
    return j;
}

// Through the text form, as a saved project goes.
Graphic readBack(const Graphic& g) {
    Graphic back;
    fromJson(json::parse(json::dump(written(g))), back);
    return back;
}

// Each call draws a new random id, so a test that compares graphics has to keep the one it was
// given. The coordinates and the size are exact in binary, so a round trip has no rounding to hide
// behind.
Graphic minimal(GraphicKind kind = GraphicKind::text) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    g.points = {{0.25, 0.5}, {0.75, 0.125}};
    g.text = "Lamine";
    g.size = 1.5;
    return g;
}

// Puts the frame number into both the sample and the requested end, so that tracks with different
// numbers compare as different. A manual track has its samples as manual keys too.
RingTrack trackAt(std::int64_t frame, bool manual = false) {
    RingTrack t;
    t.samples = {{.frame = frame, .foot = {0.5, 0.5}, .bodyBox = std::nullopt}};
    t.requestedEnd = frame;
    if (manual) t.manualKeys = t.samples;
    return t;
}

// Every field set to a value other than its default, so a field dropped or misnamed by the
// JSON functions shows up as a difference.
Graphic everyFieldSet() {
    // The five required fields come from here, and the assignments below set 96 optional ones,
    // which makes the 101 keys that the round trip test counts. A field added to Graphic needs a
    // line here and a new count there.
    Graphic g = minimal(GraphicKind::playerMove);
    g.ringTintRGB = RGB{0.1, 0.2, 0.3};
    g.ringStyle = allCases<RingStyle>().back();
    g.trailEnabled = true;
    g.trailRGB = RGB{1, 0, 0};
    g.trailDuration = 2.5;
    g.trackingTarget = allCases<TrackingTarget>().back();
    // A stored false is not the same as an absent field. This and the other false values below
    // would be lost if the writer looked at the value instead of its presence.
    g.entranceEnabled = false;
    g.entranceStyle = MaterialEntranceStyle::trace;
    g.entranceDefaultsVersion = 1;
    g.arrowBend = -0.5;
    g.ringsVisible = false;
    g.timelineText = OverlayMotion{};
    // Default contents are enough for these nested records: what is tested is that a present one
    // is not taken for an absent one.
    g.imageMaterial = ImageMaterial{};
    g.openingTitle = OpeningTitleSettings{};
    g.ghostReplay = GhostReplaySettings{};
    g.ghostReplayData = GhostReplayData{};
    g.pitchTrack = PitchSpaceTrack{};
    g.spotlightIntensity = 0.7;
    g.trackedLightOffset = Point{0.01, -0.02};
    g.colorSpotDarkness = 0.4;
    g.pitchReference = true;
    g.scoreboard = ScoreboardSettings{};
    g.nameStyle = NameStyle::card;
    g.nameOffset = Point{0.16, -0.16};
    // The zero byte and the bytes above 0x7F would be lost or damaged if the blob were handled as
    // a C string or as plain UTF-8 text.
    g.portraitPNG = Blob({0x89, 'P', 'N', 'G', 0, 255});
    g.playerNumber = "10";
    g.playerTeam = "Blue";
    g.nameLift = 70;
    g.ringTrack = trackAt(3);
    g.teamTracks = std::vector<RingTrack>{trackAt(4), trackAt(5, true)};
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{{.frame = 2, .size = 1.2}};
    g.memberRingColors = std::vector<RGB>{{1, 1, 1}, {0, 0.5, 1}};
    g.teamRingSizes = std::vector<double>{1, 1.25};
    // The empty first list must survive, or the keys of the second would move to index 0.
    g.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}, {{.frame = 7, .size = 0.8}}};
    g.spaceShape = SpaceShape::ellipse;
    g.movie = MotionAsset{};
    g.rotation = -30;
    g.arrowStyle = ArrowStyle::drawPass;
    g.arcHeight = 0.2;
    g.coneAngle = 40;
    g.opacity = 0.85;
    g.colorRGB = RGB{0.7, 1, 0.22};
    g.shadowOpacity = 0.3;
    g.dashed = true;
    g.linePattern = LinePattern::dashDot;
    g.lineWidth = 6;
    g.lineAnimated = false;
    g.lightWidth = 90;
    g.lightHeight = 240;
    g.glowWidth = 12;
    g.glowIntensity = 0.9;
    g.wallHeight = 80;
    g.wallFillOpacity = 0.35;
    g.wallTopPoints = std::vector<Point>{{0.1, 0.2}, {0.3, 0.2}};
    g.shadeLeft = true;
    g.shadeOpacity = 0.5;
    g.shadeFalloff = 120;
    g.moveDelay = 0.25;
    g.moveScale = 1.1;
    g.arrowAnimated = true;
    g.arrowStart = ArrowEnd::bar;
    g.arrowEnd = ArrowEnd::open;
    g.moveArrowScale = 0.9;
    g.moveArrow = false;
    g.moveArrowPoints = std::vector<Point>{{0.2, 0.2}, {0.4, 0.3}};
    g.movePathStyle = allCases<PlayerMovePathStyle>().back();
    g.moveWaypoints = std::vector<Point>{{0.3, 0.25}};
    g.spaceFillRGB = RGB{0, 0.4, 1};
    g.spaceFillOpacity = 0.2;
    g.spaceStrokeOpacity = 0.8;
    g.spaceSolid = true;
    g.spaceGlowEnabled = true;
    g.spaceGlowSpeed = 1.5;
    g.spaceGlowRGB = RGB{1, 1, 0};
    g.headSize = 22;
    g.teamLine = true;
    g.teamFill = false;
    g.textBackground = false;
    g.textOutline = true;
    g.backgroundRGB = RGB{0.03, 0.03, 0.03};
    g.outlineRGB = RGB{0, 0, 0};
    g.moveDuration = 1.75;
    g.ghostFade = 0.6;
    g.eraseOriginal = true;
    g.repairSource = Point{0.6, 0.7};
    g.pitchCover =
        PlayerPitchCover{.source = {{0.1, 0.1}, {0.2, 0.3}}, .center = {0.5, 0.5}, .size = {0.1, 0.2}};
    g.textAlignment = TextAlignment::right;
    g.textWidth = 320;
    g.groundRGB = RGB{0.2, 0.5, 0.2};
    g.keyTolerance = 0.18;
    g.playerSeed = Point{0.52, 0.61};
    g.cutoutStrokes = std::vector<ProtectionStroke>{
        {.points = {{0.5, 0.5}, {0.55, 0.52}}, .width = 14, .mode = ProtectionStroke::Mode::erase}};
    g.playerCutoutPNG = Blob({1, 2, 3});
    g.cutoutMethod = "grabcut";
    g.zoomFactor = 2;
    g.zoomRadius = 110;
    return g;
}

TEST(Graphic, MinimalRoundTripWritesOnlyTheFiveRequiredKeys) {
    const Graphic g = minimal();
    const Json j = written(g);
    std::set<std::string> keys;
    // Collects the names instead of only counting them, so that an optional key written in place
    // of a required one is noticed.
    for (const auto& [key, value] : j.items())
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "kind", "points", "text", "size"}));
    EXPECT_EQ(j["kind"], "TEXT");
    EXPECT_EQ(j["id"], g.id.toString());

    const Graphic back = readBack(g);
    EXPECT_EQ(back, g);
    EXPECT_EQ(back, readBack(back));
}

TEST(Graphic, EachMissingRequiredKeyFailsTheLoad) {
    const Json full = written(minimal());
    for (const char* key : {"id", "kind", "points", "text", "size"}) {
        Json j = full;
        j.erase(key);
        Graphic g;
        // EXPECT_THROW would not give access to the error, and its path has to name the missing
        // key. Coming past fromJson without an exception is a failure as well.
        try {
            fromJson(j, g);
            ADD_FAILURE() << "read without " << key;
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), key);
        }
    }
}

// Loading does not clamp: an opacity of 2 and a line width of -3 come back as stored, so code that
// uses a loaded graphic has to cope with such values. A required key only has to be present, and
// an empty point list or a size of 0 is accepted.
TEST(Graphic, ReadsOutOfRangeValuesUnchangedAndIgnoresUnknownKeys) {
    Json j = written(minimal(GraphicKind::line));
    j["opacity"] = 2;
    j["arrowBend"] = -7.5;
    j["lineWidth"] = -3;
    j["colorRGB"] = {1, 0, 0, 1, 4};
    j["entranceDefaultsVersion"] = 99;
    j["points"] = Json::array();
    j["size"] = 0;
    j["someFutureField"] = {{"a", 1}};

    Graphic g;
    fromJson(j, g);
    EXPECT_EQ(g.opacity, 2.0);
    EXPECT_EQ(g.arrowBend, -7.5);
    EXPECT_EQ(g.lineWidth, -3.0);
    EXPECT_EQ(g.colorRGB, (RGB{1, 0, 0, 1, 4}));
    EXPECT_EQ(g.entranceDefaultsVersion, 99);
    EXPECT_TRUE(g.points.empty());
    EXPECT_EQ(g.size, 0.0);
    EXPECT_FALSE(g.shadowOpacity);
}

TEST(Graphic, WrongTypesAndUnknownEnumStringsFailTheLoad) {
    struct Case {
        const char* key;
        Json value;
    };
    // No value is converted to fit: 1 is not a boolean, "1" is not a number, and 1.5 is not cut to
    // a whole version. An optional field gets no leniency either, and one wrong element, the "2"
    // in teamRingSizes, fails the whole load.
    const std::vector<Case> cases{
        {"kind", "color_spot"},
        {"kind", ""},
        {"size", "1"},
        {"points", Json::object()},
        {"opacity", "high"},
        {"trailEnabled", 1},
        {"nameStyle", "Tag"},
        {"textAlignment", "left"},
        {"arrowStart", "none"},
        {"entranceStyle", "Flash"},
        {"spaceShape", "ellipse"},
        {"linePattern", "solid"},
        {"arrowStyle", "passing"},
        {"entranceDefaultsVersion", 1.5},
        {"colorRGB", "red"},
        {"portraitPNG", 5},
        {"teamRingSizes", {1, "2"}},
    };
    // Each case changes a fresh copy of this object, so the replaced key is the only possible
    // cause of the error.
    const Json base = written(minimal());
    for (const auto& c : cases) {
        Json j = base;
        j[c.key] = c.value;
        Graphic g;
        EXPECT_THROW(fromJson(j, g), json::DecodeError) << c.key << " = " << c.value.dump();
    }
}

TEST(Graphic, EveryFieldSetRoundTripsWithAllHundredAndOneKeys) {
    const Graphic g = everyFieldSet();
    const Json j = written(g);
    // The spelling is checked apart from the round trip, which would still succeed if writer and
    // reader shared the same misspelled key.
    EXPECT_EQ(j.size(), 101u);
    // The keys are the documented field names, written exactly.
    for (const char* key : {"ringTintRGB", "entranceDefaultsVersion", "ghostReplayData", "trackedLightOffset",
                            "teamRingSizeKeys", "moveArrowPoints", "spaceGlowRGB", "pitchCover",
                            "playerCutoutPNG", "zoomRadius"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["nameStyle"], "card");
    EXPECT_EQ(j["textAlignment"], "右");
    EXPECT_EQ(j["arrowEnd"], "開いた矢印");
    EXPECT_EQ(j["kind"], "PLAYER_MOVE");

    const Graphic back = readBack(g);
    EXPECT_EQ(back, g);
    // Compares the JSON as well, which would reveal a field that was lost in loading but is left
    // out of the equality operator.
    EXPECT_EQ(written(back), j);
}

TEST(Graphic, EqualityComparesOptionalFields) {
    const Graphic g = everyFieldSet();
    Graphic other = g;
    EXPECT_EQ(other, g);
    other.zoomRadius.reset();
    EXPECT_NE(other, g);
    // Undoes the reset above, so that the next comparison can fail only because of the tint, which
    // differs by 0.01 in one channel.
    other = g;
    other.ringTintRGB = RGB{0.1, 0.2, 0.31};
    EXPECT_NE(other, g);
}

TEST(Graphic, MakeGivesAFreshMaterialWithDefaultPointsAndText) {
    ScopedLanguage ja("ja");
    const Graphic a = Graphic::make(GraphicKind::space, 1.25);
    const Graphic b = Graphic::make(GraphicKind::space, 1.25);
    EXPECT_FALSE(a.id.isNil());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.kind, GraphicKind::space);
    EXPECT_EQ(a.size, 1.25);
    EXPECT_EQ(a.points, (std::vector<Point>{{0.45, 0.6}, {0.68, 0.4}}));
    // The text is chosen in the language that applies when make is called, and it is then an
    // ordinary field of the graphic.
    EXPECT_EQ(a.text, "ここにスペースが生まれる");
    EXPECT_EQ(written(a).size(), 5u); // every optional field absent

    // Created while the Japanese scope is still alive; the later one decides, and the two end in
    // reverse order.
    ScopedLanguage en("en");
    EXPECT_EQ(Graphic::make(GraphicKind::text, 1).text, "Space opens here");
}

TEST(Graphic, TracksListRingTrackFirstThenTeamTracks) {
    Graphic g = minimal(GraphicKind::teamRing);
    EXPECT_TRUE(g.tracks().empty());

    // The team tracks are set before the ring track, so the order found below comes from the
    // fields and not from the order of assignment. Either field may be absent, and the list then
    // holds just the other's tracks.
    g.teamTracks = std::vector<RingTrack>{trackAt(20), trackAt(30)};
    EXPECT_EQ(g.tracks(), (std::vector<RingTrack>{trackAt(20), trackAt(30)}));

    g.ringTrack = trackAt(10);
    EXPECT_EQ(g.tracks(), (std::vector<RingTrack>{trackAt(10), trackAt(20), trackAt(30)}));

    g.teamTracks.reset();
    EXPECT_EQ(g.tracks(), std::vector<RingTrack>{trackAt(10)});
}

TEST(Graphic, TrackingName) {
    enum class Track { none, automatic, manual };
    struct Case {
        GraphicKind kind;
        Track track;
        const char* japanese;
        const char* english;
    };
    // Manual keys on the ring track give the display name with a manual suffix. Otherwise the
    // display name gets a tracking suffix, except for ring, which has a name of its own. A graphic
    // without a ring track is named like an automatic one.
    const std::vector<Case> cases{
        {GraphicKind::ring, Track::automatic, "追跡リング", "Tracking ring"},
        {GraphicKind::ring, Track::none, "追跡リング", "Tracking ring"},
        {GraphicKind::ring, Track::manual, "回転リング · 手動", "Rotating ring · Manual"},
        {GraphicKind::simpleArrow, Track::manual, "矢印 · 手動", "Arrow · Manual"},
        {GraphicKind::simpleArrow, Track::automatic, "矢印追跡", "Arrow tracking"},
        {GraphicKind::scoreboard, Track::none, "スコア・タイムコード追跡", "SCORE & CLOCK tracking"},
        {GraphicKind::name, Track::automatic, "NAME追跡", "NAME tracking"},
    };
    for (const auto& c : cases) {
        Graphic g = minimal(c.kind);
        if (c.track != Track::none) g.ringTrack = trackAt(12, c.track == Track::manual);
        // Manual keys of a further track do not make the material manually tracked.
        g.teamTracks = std::vector<RingTrack>{trackAt(12, true)};
        {
            ScopedLanguage ja("ja");
            EXPECT_EQ(g.trackingName(), c.japanese) << rawValue(c.kind);
        }
        ScopedLanguage en("en");
        EXPECT_EQ(g.trackingName(), c.english) << rawValue(c.kind);
    }
}

TEST(Graphic, EffectiveEntranceStyle) {
    using S = MaterialEntranceStyle;
    using K = GraphicKind;
    struct Case {
        K kind;
        std::optional<S> stored;
        std::optional<std::int64_t> defaultsVersion;
        S expected;
    };
    // A stored style wins whatever the version. Without one, loftedArc, simpleArrow and arrow give
    // trace, but only at version 1 exactly: 0, 2 and no version all give flash. A line or ring at
    // version 1 without a stored style gives flash as well.
    const std::vector<Case> cases{
        {K::loftedArc, std::nullopt, 1, S::trace},
        {K::loftedArc, std::nullopt, std::nullopt, S::flash},
        {K::loftedArc, std::nullopt, 2, S::flash},
        {K::loftedArc, std::nullopt, 0, S::flash},
        {K::loftedArc, S::broadcast, 1, S::broadcast},
        {K::loftedArc, S::broadcast, std::nullopt, S::broadcast},
        {K::simpleArrow, std::nullopt, 1, S::trace},
        {K::arrow, std::nullopt, 1, S::trace},
        {K::line, std::nullopt, 1, S::flash},
        {K::ring, std::nullopt, 1, S::flash},
        {K::ring, S::trace, std::nullopt, S::trace},
    };
    for (const auto& c : cases) {
        Graphic g = minimal(c.kind);
        g.entranceStyle = c.stored;
        g.entranceDefaultsVersion = c.defaultsVersion;
        // An absent version is printed as -1, a number that no case uses.
        EXPECT_EQ(g.effectiveEntranceStyle(), c.expected)
            << rawValue(c.kind) << " stored " << (c.stored ? rawValue(*c.stored) : "none") << " version "
            << c.defaultsVersion.value_or(-1);
    }
}

TEST(Graphic, RepairSignatureFollowsTheStrokes) {
    using Mode = ProtectionStroke::Mode;
    const ProtectionStroke a{.points = {{0.5, 0.5}, {0.6, 0.55}}, .width = 14, .mode = Mode::erase};
    const ProtectionStroke b{.points = {{0.1, 0.2}}, .width = 8, .mode = Mode::restore};
    // Builds a new graphic with a new random id for each call, so the equal signatures below also
    // prove that the id has no part in the signature.
    const auto signature = [](std::optional<std::vector<ProtectionStroke>> strokes) {
        Graphic g = minimal(GraphicKind::playerErase);
        g.cutoutStrokes = std::move(strokes);
        return g.repairSignature();
    };
    const auto base = signature(std::vector{a, b});

    // No stroke list and an empty one mean the same repair, so they must not look like a change.
    EXPECT_EQ(signature(std::nullopt), signature(std::vector<ProtectionStroke>{}));
    EXPECT_EQ(signature(std::vector{a, b}), base);

    // Zero and negative zero are the same position.
    ProtectionStroke zero = b, negativeZero = b;
    // 0.0 and -0.0 compare as equal but differ in their sign bit, so a signature made from the raw
    // bits or the printed number would have to even them out first.
    zero.points = {{0.0, 0.2}};
    negativeZero.points = {{-0.0, 0.2}};
    EXPECT_EQ(signature(std::vector{zero}), signature(std::vector{negativeZero}));

    ProtectionStroke moved = a;
    moved.points[1].y = 0.56;
    ProtectionStroke otherMode = a;
    otherMode.mode = Mode::restore;
    ProtectionStroke wider = a;
    wider.width = 15;
    // Both lists run through the same three points in the same order, so a signature built from
    // the points alone would not change. The boundaries between strokes, or their widths and
    // modes, have to count too.
    ProtectionStroke merged = a; // b's point moved onto the end of a
    merged.points.push_back(b.points[0]);
    const std::vector<std::pair<const char*, std::vector<ProtectionStroke>>> changes{
        {"a point moved", {moved, b}},
        {"mode changed", {otherMode, b}},
        {"width changed", {wider, b}},
        {"order swapped", {b, a}},
        {"stroke removed", {a}},
        {"strokes merged", {merged}},
        {"no strokes", {}},
    };
    for (const auto& [what, strokes] : changes)
        EXPECT_NE(signature(strokes), base) << what;
}

} // namespace graphic_test
} // namespace zb
