/*
 * Pins down how a project is written as JSON and read back, and what the reader tolerates, fills
 * in or refuses. Most tests turn the sample project into a tree with projectJson, edit a key or
 * two and pass the tree through decode, so a case differs from a readable document only by its own
 * edit. Refusals arrive as json::DecodeError, whose message, kind or path is then compared. Paths
 * such as segments[1].graphics[0] rest on the layout of the sample project, so a change to that
 * fixture reaches many tests here.
 */
#include "model/JsonCodec.h"
#include "model/Model.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace project_json_test {

using test::projectJson;
using test::sampleProject;
using test::textOf;

// Goes back through text instead of reading the tree directly, so that parsing takes part in each
// case as well as the reading of fields.
Project decode(const Json& j) { return Project::fromJsonText(textOf(j)); }

// Keeps only the kinds, in stored order, so that a comparison sees the layer order and no other
// field of the graphics.
std::vector<GraphicKind> kindsOf(const Segment& s) {
    std::vector<GraphicKind> kinds;
    for (const auto& g : s.graphics) kinds.push_back(g.kind);
    return kinds;
}

TEST(ProjectJson, WrittenDocumentReadsBackEqualAndWritesIdentically) {
    const Project p = sampleProject();
    const std::string text = p.toJsonText();
    const Project back = Project::fromJsonText(text);
    EXPECT_TRUE(back == p);
    // Equal values could still be written differently, for instance with other key order or number
    // format, so the second text is compared with the first byte for byte.
    EXPECT_EQ(back.toJsonText(), text);
}

TEST(ProjectJson, WritesCanonicalForm) {
    Project p = sampleProject();
    const Json j = projectJson(p);
    // Upper-case UUIDs, colours as three numbers, optional keys only when set.
    EXPECT_EQ(j["segments"][0]["id"], p.segments[0].id.toString());
    // The check above holds for whatever case toString gives. This one settles the case, since a
    // to f are the only letters a UUID can hold.
    EXPECT_EQ(j["segments"][0]["id"].get<std::string>().find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(j["segments"][0]["graphics"][0]["colorRGB"], Json::parse("[1.0, 0.5, 0.0]"));
    EXPECT_FALSE(j.contains("mediaStorage"));
    // Segment 0 has no story and segment 1 has one, so both sides of the rule are seen. An unset
    // value leaves no key at all, not a key holding null.
    EXPECT_FALSE(j["segments"][0].contains("storyID"));
    EXPECT_TRUE(j["segments"][1].contains("storyID"));
    // A marker on a video clip has no localTime key; one on a freeze at 0 keeps it.
    EXPECT_FALSE(j["markers"][0].contains("localTime"));
    // Zero is a real time here. A writer that tested the value instead of its presence would lose
    // it.
    EXPECT_EQ(j["markers"][1]["localTime"], 0.0);
    // Pretty with sorted keys.
    const std::string text = p.toJsonText();
    EXPECT_LT(text.find("\"markers\""), text.find("\"media\""));
    // The line break and the two spaces also fix the indentation of the top level.
    EXPECT_NE(text.find("\n  \"name\": \"Matchday 12\""), std::string::npos);
}

TEST(ProjectJson, UnknownKeysAtAnyLevelAreIgnoredAndDropped) {
    Json j = projectJson(sampleProject());
    // The three additions sit at different depths and hold a number, an object and a string, so
    // neither place nor type may matter.
    j["futureFeature"] = 1;
    j["segments"][1]["graphics"][0]["sparkle"] = Json::object();
    j["media"][0]["codec"] = "h264";
    const Project p = decode(j);
    // Writing the project again shows that unknown keys are not kept aside and carried into the
    // next save.
    const Json again = projectJson(p);
    EXPECT_FALSE(again.contains("futureFeature"));
    EXPECT_FALSE(again["segments"][1]["graphics"][0].contains("sparkle"));
    EXPECT_FALSE(again["media"][0].contains("codec"));
}

TEST(ProjectJson, MissingLayerOrderVersionReordersFreezesOnce) {
    Project p = sampleProject();
    auto& freeze = p.segments[1];
    freeze.graphics = {test::graphic(GraphicKind::text), test::graphic(GraphicKind::ring),
                       test::graphic(GraphicKind::playerMove), test::graphic(GraphicKind::arrow),
                       test::graphic(GraphicKind::zoom)};
    // Both segments get the same list, so a different outcome can only come from the kind of
    // segment.
    p.segments[0].graphics = freeze.graphics;
    Json j = projectJson(p);
    j["segments"][0].erase("materialLayerOrderVersion");
    j["segments"][1].erase("materialLayerOrderVersion");

    const Project loaded = decode(j);
    using K = GraphicKind;
    // The stored order was text, ring, playerMove, arrow, zoom. In the freeze, ring and arrow move
    // below playerMove, and text goes from first to last.
    EXPECT_EQ(kindsOf(loaded.segments[1]), (std::vector{K::ring, K::arrow, K::playerMove, K::zoom, K::text}));
    EXPECT_EQ(kindsOf(loaded.segments[0]), (std::vector{K::text, K::ring, K::playerMove, K::arrow, K::zoom}));
    // The segment whose order was left alone is stamped with the version too, so a later load
    // finds a version in both.
    EXPECT_EQ(loaded.segments[0].materialLayerOrderVersion, 1);
    EXPECT_EQ(loaded.segments[1].materialLayerOrderVersion, 1);
    // Written back with the version, the order stays.
    EXPECT_EQ(kindsOf(Project::fromJsonText(loaded.toJsonText()).segments[1]), kindsOf(loaded.segments[1]));

    // A stored version, whatever it is, keeps the order untouched.
    j["segments"][1]["materialLayerOrderVersion"] = 7;
    const Project seven = decode(j);
    EXPECT_EQ(seven.segments[1].materialLayerOrderVersion, 7);
    // Compared with p, the order before any sorting, because loaded already holds the sorted one.
    EXPECT_EQ(kindsOf(seven.segments[1]), kindsOf(p.segments[1]));
}

TEST(ProjectJson, PitchCoverFeatherDefaultsToTwelve) {
    Project p = sampleProject();
    Graphic erase = test::graphic(GraphicKind::playerErase);
    erase.pitchCover = PlayerPitchCover{.source = {{0.1, 0.1}, {0.2, 0.3}}, .center = {0.5, 0.5}, .size = {0.1, 0.2}};
    p.segments[1].graphics.push_back(erase);
    Json j = projectJson(p);
    // Index 3 is the graphic pushed above, so the sample freeze must keep exactly three graphics
    // of its own. The key is erased after writing, which leaves the reader to supply the value.
    j["segments"][1]["graphics"][3]["pitchCover"].erase("feather");
    const Project loaded = decode(j);
    EXPECT_EQ(loaded.segments[1].graphics[3].pitchCover->feather, 12);
    // The default is written out on the next save, so the stored document then states its feather
    // explicitly.
    EXPECT_EQ(projectJson(loaded)["segments"][1]["graphics"][3]["pitchCover"]["feather"], 12.0);
}

TEST(ProjectJson, PitchCoverValidity) {
    const PlayerPitchCover good{.source = {{0.1, 0.1}, {0.3, 0.4}}, .center = {0.5, 0.5}, .size = {0.2, 0.2}, .feather = 12};
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and get the cover
        // as their argument.
        void (*change)(PlayerPitchCover&);
        bool valid;
    };
    // The cases sit on or just past the limits: 60 passes and 60.0001 fails for the feather, 3
    // passes and 3.01 fails for the centre. The two source points must differ in both x and y, or
    // they span no area. NaN needs its own case because it compares false with everything, so a
    // test for "above 60" alone would let it through.
    const Case cases[] = {
        {"as built", [](PlayerPitchCover&) {}, true},
        {"largest size and feather", [](PlayerPitchCover& c) { c.size = {2, 2}, c.feather = 60; }, true},
        {"feather above 60", [](PlayerPitchCover& c) { c.feather = 60.0001; }, false},
        {"source shares an x", [](PlayerPitchCover& c) { c.source[1].x = c.source[0].x; }, false},
        {"source shares a y", [](PlayerPitchCover& c) { c.source[1].y = c.source[0].y; }, false},
        {"one source point", [](PlayerPitchCover& c) { c.source.pop_back(); }, false},
        {"source outside the frame", [](PlayerPitchCover& c) { c.source[0].x = -0.1; }, false},
        {"centre off by more than 3", [](PlayerPitchCover& c) { c.center.y = 3.01; }, false},
        {"centre at 3", [](PlayerPitchCover& c) { c.center = {-3, 3}; }, true},
        {"zero width", [](PlayerPitchCover& c) { c.size.x = 0; }, false},
        {"non-finite feather", [](PlayerPitchCover& c) { c.feather = std::numeric_limits<double>::quiet_NaN(); }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one change cannot add to the next.
        PlayerPitchCover cover = good;
        c.change(cover);
        EXPECT_EQ(cover.valid(), c.valid) << c.what;
    }
}

TEST(ProjectJson, BrokenDocumentsFailWholeWithThePlace) {
    struct Case {
        const char* what;
        void (*change)(Json&);
        // Only a part of the message is compared, mostly the path or the reason, so the rest can
        // be reworded without touching the table.
        const char* messagePart;
    };
    // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed
    // one. It must be refused, not wrapped to -1. Likewise 30.5 is refused, not rounded to a
    // frame.
    const Case cases[] = {
        {"no name", [](Json& j) { j.erase("name"); }, "name: missing required key"},
        {"no version", [](Json& j) { j.erase("version"); }, "version: missing"},
        {"no markers", [](Json& j) { j.erase("markers"); }, "markers: missing"},
        {"kind in wrong case", [](Json& j) { j["segments"][0]["kind"] = "Video"; }, "segments[0].kind: unknown value \"Video\""},
        {"material kind in lower case", [](Json& j) { j["segments"][1]["graphics"][0]["kind"] = "text"; }, "segments[1].graphics[0].kind"},
        {"graphic without size", [](Json& j) { j["segments"][0]["graphics"][0].erase("size"); }, "graphics[0].size"},
        {"frame as string", [](Json& j) { j["segments"][0]["startFrame"] = "30"; }, "expected integer, found string"},
        {"frame as fraction", [](Json& j) { j["segments"][0]["startFrame"] = 30.5; }, "startFrame"},
        {"frame beyond 64 bits", [](Json& j) { j["segments"][0]["startFrame"] = 18446744073709551615ull; }, "too large"},
        {"lower-case nonsense UUID", [](Json& j) { j["media"][0]["id"] = "not-a-uuid"; }, "media[0].id"},
        {"bad Base64", [](Json& j) { j["segments"][0]["graphics"][0]["portraitPNG"] = "ab$="; }, "Base64"},
        {"null for a required key", [](Json& j) { j["media"][0]["fps"] = nullptr; }, "media[0].fps: expected number, found null"},
        {"document is an array", [](Json& j) { j = Json::array(); }, "expected object"},
    };
    for (const auto& c : cases) {
        Json j = projectJson(sampleProject());
        c.change(j);
        try {
            decode(j);
            // Reached only when decode returned. Without this line a document read by mistake
            // would pass, since no other check would run.
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const json::DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// A 100 MB project name froze the window for a minute and filled zbtool's output; a text past
// the bound is refused with its field's path, whichever field it is.
TEST(ProjectJson, EveryTextIsBoundedAndAnOverlongOneIsNamedByItsPath) {
    // The letter n takes one byte in UTF-8 and needs no escape in JSON, so the length here is the
    // length the bound is measured against.
    const std::string atLimit(json::maxTextBytes, 'n');
    const std::string overLimit(json::maxTextBytes + 1, 'n');
    struct Case {
        const char* what;
        std::string text;
        const char* field;
        void (*put)(Json&, const std::string&);
        bool decodes;
    };
    const Case cases[] = {
        {"project name at the limit", atLimit, "name", [](Json& j, const std::string& t) { j["name"] = t; },
         true},
        {"project name one byte over", overLimit, "name",
         [](Json& j, const std::string& t) { j["name"] = t; }, false},
        {"a caption one byte over", overLimit, "segments[1].graphics[0].text",
         [](Json& j, const std::string& t) { j["segments"][1]["graphics"][0]["text"] = t; }, false},
        {"a medium's path one byte over", overLimit, "media[0].path",
         [](Json& j, const std::string& t) { j["media"][0]["path"] = t; }, false},
        {"a marker's name one byte over", overLimit, "markers[0].name",
         [](Json& j, const std::string& t) { j["markers"][0]["name"] = t; }, false},
    };
    for (const auto& c : cases) {
        Json j = projectJson(sampleProject());
        c.put(j, c.text);
        try {
            decode(j);
            // Both ways out of the try block check decodes, so a wrong refusal at the limit fails
            // just as a wrong acceptance past it does.
            EXPECT_TRUE(c.decodes) << c.what;
        } catch (const json::DecodeError& e) {
            EXPECT_FALSE(c.decodes) << c.what;
            EXPECT_EQ(e.kind(), json::DecodeError::Kind::textTooLong) << c.what;
            EXPECT_EQ(e.path(), c.field) << c.what;
            // A message this short cannot contain the overlong text, so reporting the error stays
            // cheap as well.
            EXPECT_LT(std::string(e.what()).size(), 200u) << c.what;
        }
    }
    // An unknown value is quoted by its start only.
    Json j = projectJson(sampleProject());
    j["segments"][0]["kind"] = std::string(1'000'000, 'V');
    try {
        decode(j);
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& e) {
        // The fault is the unknown value and not its length, so the kind is malformed here and not
        // textTooLong.
        EXPECT_EQ(e.kind(), json::DecodeError::Kind::malformed);
        EXPECT_EQ(std::string(e.what()),
                  "segments[0].kind: unknown value \"" + std::string(json::maxQuotedBytes, 'V') + "…\"");
    }
}

// Null stands for absence only where the key is optional. For a required key such as fps it is an
// error, as the broken documents above show.
TEST(ProjectJson, NullOptionalKeysReadAsAbsent) {
    Json j = projectJson(sampleProject());
    j["media"][0]["path"] = nullptr;
    j["segments"][1]["storyID"] = nullptr;
    const Project p = decode(j);
    EXPECT_FALSE(p.media[0].path);
    EXPECT_FALSE(p.segments[1].storyID);
    EXPECT_FALSE(projectJson(p)["media"][0].contains("path"));
}

TEST(ProjectJson, IntegersAreAcceptedForDoublesAndUuidsInEitherCase) {
    Json j = projectJson(sampleProject());
    j["segments"][0]["speed"] = 2;
    std::string id = j["media"][0]["id"];
    for (auto& c : id) c = static_cast<char>(std::tolower(c));
    j["media"][0]["id"] = id;
    const Project p = decode(j);
    EXPECT_EQ(p.segments[0].speed, 2.0);
    // Built from the lower-cased id, so a match shows both that the same id was read and that the
    // writer restored upper case.
    std::string upper = id;
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(projectJson(p)["media"][0]["id"], upper);
}

TEST(ProjectJson, HostileTextIsRefusedWithAMessage) {
    const std::string valid = sampleProject().toJsonText();
    // The brackets are balanced, so depth alone is at fault, and a parser that recursed without a
    // limit could run out of stack. The number 1e400 lies beyond the largest double, about
    // 1.8e308.
    const std::string cases[] = {
        valid.substr(0, valid.size() / 2),                 // truncated
        std::string(100000, '[') + std::string(100000, ']'), // deep nesting
        "{\"version\": 1e400}",                             // huge number
        "{\"version\": NaN}",                               // not JSON
        "{\"name\": \"\xff\xfe\"}",                         // invalid UTF-8
        "",
    };
    for (const auto& text : cases) {
        // Printing only the first 40 bytes keeps a failure on the nested text from filling the
        // log.
        EXPECT_THROW(Project::fromJsonText(text), json::DecodeError) << text.substr(0, 40);
    }
}

TEST(ProjectJson, OrganizerTimelinesHoldWholeProjects) {
    Project inner = sampleProject();
    Project outer = sampleProject();
    outer.version = 2;
    outer.organizerTimelineID = Uuid::random();
    outer.organizerTimelines = std::vector<OrganizerTimeline>{{.id = Uuid::random(), .name = "Clip B", .project = inner}};
    const Project back = Project::fromJsonText(outer.toJsonText());
    ASSERT_TRUE(back.organizerTimelines);
    EXPECT_TRUE(back.organizerTimelines->at(0).project == inner);

    Json j = projectJson(outer);
    // A wrong value inside the inner project fails the outer document as a whole. The timeline is
    // not skipped.
    j["organizerTimelines"][0]["project"]["segments"][0]["kind"] = "Freeze";
    EXPECT_THROW(decode(j), json::DecodeError);
}

TEST(ProjectJson, NewProjectMatchesTheStartUpDocument) {
    const Project p = Project::makeNew();
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.name, "Untitled Match");
    // An assertion and not an expectation, because the next lines dereference the settings.
    ASSERT_TRUE(p.frameRateSettings);
    EXPECT_TRUE(p.frameRateSettings->automatic);
    EXPECT_FALSE(p.frameRateSettings->resolved);
    EXPECT_FALSE(p.mediaStorage);
    // These lists are empty but still count as present, and a document without markers would be
    // refused on reading.
    EXPECT_TRUE(p.media.empty() && p.segments.empty() && p.markers.empty());
    EXPECT_FALSE(p.squadPlayers);
}

} // namespace project_json_test
} // namespace zb
