/*
 * Tests two things: how a list of presets survives being written, read and checked as a JSON file,
 * and how one preset's look is laid over a graphic that already has a place. The library tests
 * share a fixture with its own temporary folder; they build presets in memory, put a document at
 * the library's path, and compare what loading returns or which error case it throws. Broken files
 * are written as raw text, so they reach the loader without going through the rules that saving
 * applies. The apply tests need no file and work on graphics alone.
 */
#include "materials/MaterialPreset.h"

#include "materials/PresetLibraryBytes.h"

#include "model/JsonCodec.h"
#include "scoreboard/Scoreboard.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zb {
namespace material_preset_test {

namespace fs = std::filesystem;
using Case = MaterialPresetError::Case;

// Each preset gets a random id, so several in one list never break the rule against shared ids by
// accident. The style passes through appearance first, which puts it in the normal form that
// loading returns; that is why the round trip can compare whole presets with ==.
MaterialPreset preset(GraphicKind kind, std::string name,
                      std::optional<std::int64_t> shortcut = std::nullopt) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

// Nothing is validated here, and format and version are open to the caller, so tests can produce
// documents that saving would refuse, such as two presets on one shortcut.
Json presetsDocument(const std::vector<MaterialPreset>& presets,
                     std::string format = "zembrolite-material-presets", std::int64_t version = 1) {
    Json out;
    toJson(out, MaterialPresetLibrary::Document{std::move(format), version, presets});
    return out;
}

// folder must stay declared before library, because members are initialised in that order and
// library's path is built from folder.path(). The ZEMBROLITE subfolder does not exist at the
// start, which lets one test see a missing file and another see save create the folder.
struct MaterialPresetLibraryTest : ::testing::Test {
    QTemporaryDir folder;
    MaterialPresetLibrary library{fs::path(folder.path().toStdString()) / "ZEMBROLITE" /
                                  "MaterialPresets.json"};

    void write(const std::string& text) {
        // An ofstream does not create folders, so without this the write would fail silently in a
        // fresh temporary folder.
        fs::create_directories(library.url.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the bytes are
        // complete before the next load. Binary mode keeps the byte count exact, which the size
        // limit tests depend on.
        std::ofstream(library.url, std::ios::binary) << text;
    }
    void write(const Json& document) { write(json::dump(document)); }

    // Loads and returns the error's case, failing the test when loading succeeds.
    std::optional<Case> loadError() {
        // Only MaterialPresetError is caught. An exception of another type leaves this function
        // and fails the test, so a raw JSON error escaping from load would be noticed.
        try {
            library.load();
        } catch (const MaterialPresetError& error) {
            // Checked on every failing load, so each row of the broken file table also proves that
            // its error carries a message and that both ways of reading it agree.
            EXPECT_FALSE(std::string(error.what()).empty());
            EXPECT_EQ(std::string(error.what()), error.errorDescription());
            return error.which();
        }
        // An empty optional is unequal to any Case, so the caller's EXPECT_EQ is what reports an
        // unexpected success.
        return std::nullopt;
    }
};

TEST_F(MaterialPresetLibraryTest, NoFileIsAnEmptyLibrary) {
    // A missing file counts as no presets rather than as an error, and looking for it must not
    // create one.
    EXPECT_TRUE(library.load().empty());
    EXPECT_FALSE(fs::exists(library.url));
}

TEST_F(MaterialPresetLibraryTest, PresetsRoundTripThroughTheFileInOrder) {
    // The first preset fills the optional fields and the second leaves them out, so both forms go
    // through the file. The Japanese text checks that UTF-8 comes back unchanged.
    MaterialPreset ring = preset(GraphicKind::ring, "Blue ring", 1);
    ring.style.ringTintRGB = RGB{0.1, 0.2, 0.9};
    ring.ringAssetName = "オレンジ";
    MaterialPreset text = preset(GraphicKind::text, "Caption");
    text.style.text = "ゴール！";
    text.style.size = 1.5;
    const std::vector<MaterialPreset> presets{ring, text};
    write(presetsDocument(presets));

    EXPECT_EQ(library.load(), presets);

    const Json document = json::parse(json::dump(presetsDocument(presets)));
    EXPECT_EQ(document.at("format"), "zembrolite-material-presets");
    EXPECT_EQ(document.at("version"), 1);
    // An unset optional leaves its key out altogether; a null value would still count as contained
    // and fail here.
    EXPECT_FALSE(document.at("presets").at(1).contains("shortcut"));
    EXPECT_FALSE(document.at("presets").at(1).contains("ringAssetName"));
}

TEST_F(MaterialPresetLibraryTest, StyleIsKeptInItsNormalForm) {
    MaterialPreset p = preset(GraphicKind::line, "Line");
    // This replaces the normalised style from the helper with a raw one, so toJson has something
    // to strip.
    p.style = Graphic::make(GraphicKind::line, 2); // placement fields set: id, points
    p.style.colorRGB = RGB{1, 0, 0};
    Json written;
    toJson(written, p);
    // The id is written as all zeros and the points as an empty array: the keys stay, but the
    // placement is gone.
    EXPECT_EQ(written.at("style").at("id"), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(written.at("style").at("points").empty());

    MaterialPreset read;
    fromJson(written, read);
    // p still holds its placement, since toJson changes only what is written, so the expected
    // value has to be normalised before comparing. Colour and size belong to the look and come
    // through.
    EXPECT_EQ(read.style, MaterialPreset::appearance(p.style));
    EXPECT_EQ(read.style.colorRGB, (RGB{1, 0, 0}));
    EXPECT_EQ(read.style.size, 2);
}

// The helper never sets ringAssetName, so neither preset has the key in the file. The loader then
// derives it from the ring style: the default style gives a movie name, while fire gives none and
// stays empty.
TEST_F(MaterialPresetLibraryTest, MissingRingAssetNameIsFilledFromTheStyle) {
    MaterialPreset rotating = preset(GraphicKind::manToMan, "Pair");
    MaterialPreset fire = preset(GraphicKind::manToMan, "Fire pair");
    fire.style.ringStyle = RingStyle::fire;
    write(presetsDocument({rotating, fire}));
    const auto loaded = library.load();
    // ASSERT rather than EXPECT, because the next lines index the list and must not run on a
    // shorter one.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].ringAssetName, std::optional<std::string>("オレンジ"));
    EXPECT_EQ(loaded[1].ringAssetName, std::nullopt);
}

TEST_F(MaterialPresetLibraryTest, FileSizeLimitIsCheckedBeforeDecoding) {
    const std::string valid = json::dump(presetsDocument({preset(GraphicKind::ring, "Ring")}));
    // Padding with white space keeps the document valid, so only the size decides.
    write(valid + std::string(5'000'000 - valid.size(), ' '));
    // Confirms that the padding landed exactly on the limit; otherwise the next check could pass
    // without touching the boundary.
    ASSERT_EQ(fs::file_size(library.url), 5'000'000u);
    EXPECT_EQ(library.load().size(), 1u);

    // One byte more with the same content: 5,000,000 is accepted and 5,000,001 refused.
    write(valid + std::string(5'000'001 - valid.size(), ' '));
    EXPECT_EQ(loadError(), Case::invalidLibrary);
}

TEST_F(MaterialPresetLibraryTest, BrokenFilesFailWithTheirCase) {
    const MaterialPreset ring = preset(GraphicKind::ring, "Ring", 3);
    const Json good = presetsDocument({ring});
    // Both helpers copy the good document before changing one key, so every row starts clean and
    // breaks just what its name says. This one changes the top level, presetWith the first preset.
    auto with = [&](const char* key, Json value) {
        Json j = good;
        j[key] = std::move(value);
        return json::dump(j);
    };
    auto presetWith = [&](const char* key, Json value) {
        Json j = good;
        j["presets"][0][key] = std::move(value);
        return json::dump(j);
    };
    Json noStyle = good;
    noStyle["presets"][0].erase("style");
    // Uses shortcut 3 like ring but has its own id, so the shared shortcut is the only rule broken
    // when both are listed.
    MaterialPreset other = preset(GraphicKind::line, "Line", 3);

    // The expected cases follow a pattern: a document that cannot be decoded is invalidLibrary,
    // while a value of the right type outside its range is invalidPreset. So shortcut "3" as text
    // gives the former and the number 10 the latter. The row with both a foreign format and
    // version 2 fixes the order of checks: format is judged before version.
    const struct {
        const char* name;
        std::string file;
        Case expected;
    } cases[] = {
        {"not JSON", "{\"format\": ", Case::invalidLibrary},
        {"not an object", "[]", Case::invalidLibrary},
        {"other format", with("format", "presets"), Case::invalidLibrary},
        {"newer version", with("version", 2), Case::unsupportedVersion},
        {"other format and newer version", json::dump(presetsDocument({ring}, "x", 2)), Case::invalidLibrary},
        {"version of the wrong type", with("version", "1"), Case::invalidLibrary},
        {"presets missing",
         [&] {
             Json j = good;
             j.erase("presets");
             return json::dump(j);
         }(),
         Case::invalidLibrary},
        {"style missing", json::dump(noStyle), Case::invalidLibrary},
        {"shortcut of the wrong type", presetWith("shortcut", "3"), Case::invalidLibrary},
        {"shared shortcut", json::dump(presetsDocument({ring, other})), Case::duplicateShortcut},
        {"shared id",
         [&] {
             MaterialPreset copy = ring;
             // Without this the two presets would share shortcut 3 as well as the id, and the row
             // would no longer show which rule refused it.
             copy.shortcut.reset();
             return json::dump(presetsDocument({ring, copy}));
         }(),
         Case::invalidLibrary},
        {"shortcut 0", presetWith("shortcut", 0), Case::invalidPreset},
        {"shortcut 10", presetWith("shortcut", 10), Case::invalidPreset},
        {"blank name", presetWith("name", " \n "), Case::invalidPreset},
        {"name of 81 characters", presetWith("name", std::string(81, 'a')), Case::invalidPreset},
        {"ring movie not in the palette", presetWith("ringAssetName", "no such ring"), Case::invalidPreset},
        {"style out of range",
         [&] {
             Json j = good;
             // 7.0 is still a number, so decoding succeeds and the range check is what refuses it.
             j["presets"][0]["style"]["opacity"] = 7.0;
             return json::dump(j);
         }(),
         Case::invalidPreset},
        {"refused kind",
         [&] {
             Json j = good;
             j["presets"][0]["style"]["kind"] = "PLAYER_MOVE";
             return json::dump(j);
         }(),
         Case::invalidPreset},
    };
    for (const auto& c : cases) {
        // Names the row in any failure below, including those raised inside loadError.
        SCOPED_TRACE(c.name);
        write(c.file);
        EXPECT_EQ(loadError(), c.expected);
    }
}

TEST_F(MaterialPresetLibraryTest, ListLimitsAcceptTheirBounds) {
    std::vector<MaterialPreset> presets;
    // 500 is the largest list allowed. Most of these share the name "Text" and have no shortcut,
    // so the test also shows that names may repeat and that missing shortcuts do not count as
    // duplicates.
    for (int i = 0; i < 500; ++i)
        presets.push_back(preset(GraphicKind::text, "Text"));
    // Keys 1 and 9 and a name of 80 characters are the last accepted values; the broken file table
    // holds their neighbours 0, 10 and 81.
    presets[0].shortcut = 1;
    presets[1].shortcut = 9;
    presets[2].name = std::string(80, 'n');
    EXPECT_NO_THROW(MaterialPresetLibrary::validate(presets));

    // Valid in itself, so only the count of 501 can be the reason for the refusal.
    presets.push_back(preset(GraphicKind::text, "One too many"));
    try {
        MaterialPresetLibrary::validate(presets);
        ADD_FAILURE() << "501 presets accepted";
    } catch (const MaterialPresetError& error) {
        EXPECT_EQ(error.which(), Case::invalidLibrary);
    }
}

// A file may grow between the look at its size and its reading; what is read stops one byte past
// the limit, so the decoder never sees more.
TEST_F(MaterialPresetLibraryTest, AFileThatGrewIsReadOnlyOneBytePastTheLimit) {
    write(std::string(6'000'000, ' '));
    // The second argument is the size seen earlier, here 100 for a file of 6,000,000 bytes. It
    // does not cap the read: both calls stop at 5,000,001, which is enough to tell that the limit
    // was passed.
    EXPECT_EQ(readPresetLibraryBytes(library.url, 100).size(), 5'000'001u);
    EXPECT_EQ(readPresetLibraryBytes(library.url, 6'000'000).size(), 5'000'001u);
    write(std::string(1'000, ' '));
    // For a file below the limit the actual content decides: an earlier size of 10 does not cut it
    // short and one of 5,000 does not pad it.
    EXPECT_EQ(readPresetLibraryBytes(library.url, 10).size(), 1'000u);
    EXPECT_EQ(readPresetLibraryBytes(library.url, 5'000).size(), 1'000u);
}

// Every key of every object, in written order, is in sorted order.
bool keysSorted(const nlohmann::ordered_json& j) {
    // The order of array elements carries meaning and is not checked; only the objects inside them
    // are.
    if (j.is_array()) return std::ranges::all_of(j, [](const auto& e) { return keysSorted(e); });
    if (!j.is_object()) return true;
    std::string previous;
    for (const auto& [key, value] : j.items()) {
        // An empty previous marks the first key, which has nothing before it to compare with.
        if (!previous.empty() && key < previous) return false;
        if (!keysSorted(value)) return false;
        previous = key;
    }
    return true;
}

TEST_F(MaterialPresetLibraryTest, SavedFileIsPrettySortedAndReadsBackInNormalForm) {
    MaterialPreset ring = preset(GraphicKind::ring, "Blue ring", 4);
    // Only this preset keeps a raw style with placement, so the zero id and empty points checked
    // below come from saving, not from the helper.
    ring.style = Graphic::make(GraphicKind::ring, 1); // placement fields set: id, points
    ring.style.ringTintRGB = RGB{0.1, 0.2, 0.9};
    ring.ringAssetName = "オレンジ";
    MaterialPreset team = preset(GraphicKind::teamRing, "Back four");
    team.style.teamRingSizes = std::vector<double>{1, 1.2, 0.8, 1};
    team.style.memberRingColors = std::vector<RGB>(4, RGB{1, 0, 0});
    // Set to the style's own name beforehand, so a name filled in on load cannot make the two
    // lists differ.
    team.ringAssetName = MaterialPreset::builtInRingAssetName(team.style);
    MaterialPreset board = preset(GraphicKind::scoreboard, "League");
    board.style.scoreboard = ScoreboardSettings{};
    board.style.scoreboard->homeName = "川崎";
    const std::vector<MaterialPreset> presets{ring, team, board};

    library.save(presets); // the folder is made on the way
    std::ifstream in(library.url, std::ios::binary);
    // istreambuf_iterator copies every byte, including the spaces and line breaks that the layout
    // check needs.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(text.starts_with("{\n  \"format\": \"zembrolite-material-presets\",\n"))
        << text.substr(0, 80);
    // Parsed as ordered_json because a plain json object sorts its keys itself and would pass
    // whatever order the file had.
    EXPECT_TRUE(keysSorted(nlohmann::ordered_json::parse(text)));
    const Json written = json::parse(text);
    EXPECT_EQ(written.at("version"), 1);
    EXPECT_EQ(written.at("presets").at(0).at("style").at("id"), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(written.at("presets").at(0).at("style").at("points").empty());

    std::vector<MaterialPreset> normal = presets;
    // save takes the list as it is and normalises what it writes, so the expected list has to be
    // normalised here before it can equal the loaded one.
    for (auto& p : normal)
        p.style = MaterialPreset::appearance(p.style);
    EXPECT_EQ(library.load(), normal);

    // Saving again replaces the file as a whole.
    library.save({board});
    // Only board comes back, so the second save neither appends to nor merges with the three
    // presets stored before.
    EXPECT_EQ(library.load(), std::vector<MaterialPreset>{normal[2]});
}

TEST_F(MaterialPresetLibraryTest, SaveWritesNothingForAListThatBreaksARule) {
    const MaterialPreset kept = preset(GraphicKind::text, "Kept");
    library.save({kept});
    std::ifstream in(library.url, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};

    std::vector<MaterialPreset> tooMany(501, kept);
    // Copies of kept share its id, and a shared id is also invalidLibrary. Fresh ids leave the
    // count as the only possible cause.
    for (auto& p : tooMany)
        p.id = Uuid::random();
    // 500 looks of 4,096 three-byte characters each: valid looks, too many bytes together.
    std::vector<MaterialPreset> tooLarge(500, kept);
    // The text alone comes to 500 × 4,096 × 3 = 6,144,000 bytes, over the limit of 5,000,000,
    // while the list stays at its permitted 500 entries.
    for (auto& p : tooLarge) {
        p.id = Uuid::random();
        p.style.text.clear();
        for (int i = 0; i < 4096; ++i)
            p.style.text += "あ";
    }
    const struct {
        const char* name;
        std::vector<MaterialPreset> list;
        Case expected;
    } cases[] = {
        {"501 presets", tooMany, Case::invalidLibrary},
        {"more than 5,000,000 bytes", tooLarge, Case::invalidLibrary},
        {"shared shortcut",
         {preset(GraphicKind::text, "A", 2), preset(GraphicKind::line, "B", 2)},
         Case::duplicateShortcut},
        {"blank name", {preset(GraphicKind::text, "   ")}, Case::invalidPreset},
        {"refused kind", {preset(GraphicKind::playerGlow, "Glow")}, Case::invalidPreset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            library.save(c.list);
            ADD_FAILURE() << "saved";
        } catch (const MaterialPresetError& error) {
            EXPECT_EQ(error.which(), c.expected);
        }
        // Read again after each refusal: a file truncated or partly written before the check would
        // differ from the bytes saved at the start.
        std::ifstream after(library.url, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
    }
}

TEST(MaterialPresetApplyTest, LookIsTakenAndPlacementKept) {
    // A ring preset in the plain style removes a movie the plain style cannot show.
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    ring.movie = MotionAsset{};
    MaterialPreset plain = preset(GraphicKind::ring, "Plain");
    plain.style.ringStyle = RingStyle::plain;
    // applying returns a new graphic and leaves its argument alone; the last check on ring relies
    // on its movie still being there.
    const Graphic applied = plain.applying(ring);
    EXPECT_EQ(applied.movie, std::nullopt);
    EXPECT_EQ(applied.id, ring.id);
    EXPECT_EQ(applied.points, ring.points);
    EXPECT_EQ(preset(GraphicKind::ring, "Rotating").applying(ring).movie, ring.movie);

    // Another kind is left alone.
    const Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
    EXPECT_EQ(plain.applying(arrow), arrow);

    // Team rings: the preset's sizes, then the member's own.
    Graphic team = Graphic::make(GraphicKind::teamRing, 1);
    // The ASSERT ends the test if a ring cannot be added; otherwise the count would never reach 3
    // and the loop would not stop.
    while (team.teamRingCount() < 3)
        ASSERT_TRUE(team.appendTeamRing(Point{0.4, 0.4}, std::nullopt));
    MaterialPreset sizes = preset(GraphicKind::teamRing, "Sizes");
    sizes.style.teamRingSizes = std::vector<double>{2, 3};
    // The preset covers two rings, so the third keeps its own size: {2, 3} over three members
    // gives {2, 3, 1}.
    EXPECT_EQ(sizes.applying(team).teamRingSizes, (std::vector<double>{2, 3, 1}));

    // A polygon look does not turn a two-corner space into a polygon.
    Graphic space = Graphic::make(GraphicKind::space, 1);
    space.spaceShape = SpaceShape::ellipse;
    MaterialPreset polygon = preset(GraphicKind::space, "Area");
    polygon.style.spaceShape = SpaceShape::polygon;
    EXPECT_EQ(polygon.applying(space).spaceShape, SpaceShape::ellipse);

    // The tracking target travels only with trails.
    Graphic spot = Graphic::make(GraphicKind::spotlight, 1);
    MaterialPreset ballSpot = preset(GraphicKind::spotlight, "Spot");
    ballSpot.style.trackingTarget = TrackingTarget::ball;
    // The preset asks for the ball, but a spotlight does not take the target and stays without
    // one, while the trail below does take it.
    EXPECT_EQ(ballSpot.applying(spot).trackingTarget, std::nullopt);
    Graphic trail = Graphic::make(GraphicKind::trail, 1);
    MaterialPreset ballTrail = preset(GraphicKind::trail, "Trail");
    ballTrail.style.trackingTarget = TrackingTarget::ball;
    EXPECT_EQ(ballTrail.applying(trail).trackingTarget, TrackingTarget::ball);
}

// Splits the scoreboard in two: the team name comes from the preset, while score, start time and
// running state stay with the graphic.
TEST(MaterialPresetApplyTest, ScoreboardKeepsItsMatchState) {
    Graphic board = Graphic::make(GraphicKind::scoreboard, 1);
    board.scoreboard = ScoreboardSettings{};
    board.scoreboard->homeScore = 2;
    board.scoreboard->startSeconds = 1200;
    board.scoreboard->running = false;
    MaterialPreset look = preset(GraphicKind::scoreboard, "Cup final");
    look.style.scoreboard = ScoreboardSettings{};
    look.style.scoreboard->homeName = "FCB";
    // A score that differs from the board's 2, so a preset that overwrote the match state would
    // show up as 9.
    look.style.scoreboard->homeScore = 9;
    const Graphic applied = look.applying(board);
    ASSERT_TRUE(applied.scoreboard);
    EXPECT_EQ(applied.scoreboard->homeName, "FCB");
    EXPECT_EQ(applied.scoreboard->homeScore, 2);
    EXPECT_EQ(applied.scoreboard->startSeconds, 1200);
    EXPECT_FALSE(applied.scoreboard->running);
}

} // namespace material_preset_test
} // namespace zb
