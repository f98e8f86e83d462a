/*
 * Checks the rules behind listing and naming saved looks: which kinds are offered for the selected
 * clip, how a default name is numbered, where a long name is cut and what the shortcut note says.
 * Those tests call free functions, with small libraries built by look() where one is needed, and
 * use no store. The fixture at the end adds a store with a selected ring and passes it through
 * saveMaterialPresetFromSheet(), where the export flag, the load error and the store's error field
 * decide the returned reason. Tests that compare display text set a LanguageScope first.
 */
#include "materials/MaterialPresetListing.h"

#include "materials/MaterialPresetEditing.h"
#include "model/QtText.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace material_preset_listing_test {

using Kind = Segment::Kind;

// The random id keeps looks of the same kind apart, and the style is the appearance of a newly
// made graphic. Leaving out the shortcut gives a look that holds no key.
MaterialPreset look(GraphicKind kind, std::string name, std::optional<std::int64_t> shortcut = std::nullopt) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

TEST(MaterialPresetListing, KindsAreListedByTheSelectedClip) {
    struct Case {
        GraphicKind kind;
        // Expected answers for a selected video clip, a selected freeze and no selected clip.
        bool onVideo, onFreeze, withoutClip;
    };
    using K = GraphicKind;
    const Case cases[] = {
        // Shown on video only, where it is drawn.
        {K::ghostReplay, true, false, false},
        // Placed at once wherever it is asked for.
        {K::scoreboard, true, true, true},
        // Tracked on video, placed by clicks on a freeze.
        {K::ring, true, true, true},
        {K::teamRing, true, true, true},
        {K::manToMan, true, true, true},
        {K::colorSpot, true, true, true},
        {K::simpleArrow, true, true, true},
        {K::arrow, true, true, true},
        {K::loftedArc, true, true, true},
        {K::qvrSpotlight, true, true, true},
        {K::spotlight, true, true, true},
        {K::name, true, true, true},
        {K::trail, true, true, true},
        // Drawn by clicks only: listed on freezes (a space can be recalled on video by its key).
        {K::space, false, true, false},
        {K::text, false, true, false},
        {K::zoom, false, true, false},
        {K::lineAndSpace, false, true, false},
        {K::laserWall, false, true, false},
        {K::teamFill, false, true, false},
        {K::teamRings, false, true, false},
        {K::visionCone, false, true, false},
        {K::line, false, true, false},
    };
    for (const Case& c : cases) {
        // Names the kind in a failure message, since every row runs through the same three checks.
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        EXPECT_EQ(materialPresetListed(c.kind, Kind::video), c.onVideo);
        EXPECT_EQ(materialPresetListed(c.kind, Kind::freeze), c.onFreeze);
        EXPECT_EQ(materialPresetListed(c.kind, std::nullopt), c.withoutClip);
    }
}

TEST(MaterialPresetListing, DefaultNamesCountTheLooksOfTheKind) {
    test::LanguageScope english(DisplayLanguage::en);
    MaterialPreset namedTag = look(GraphicKind::name, "Tag");
    // Two rings, one name and one arrow. The next number is the count of that kind plus one: 2 + 1
    // = 3 for a ring, 1 + 1 = 2 for a name, 0 + 1 = 1 for a spotlight.
    const std::vector<MaterialPreset> library{look(GraphicKind::ring, "A"), namedTag,
                                              look(GraphicKind::arrow, "B"), look(GraphicKind::ring, "C")};
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    Graphic card = Graphic::make(GraphicKind::name, 1);
    card.nameStyle = NameStyle::card;
    Graphic plainName = Graphic::make(GraphicKind::name, 1);
    Graphic spot = Graphic::make(GraphicKind::spotlight, 1);

    EXPECT_EQ(defaultMaterialPresetName(library, ring), displayName(GraphicKind::ring) + " 3");
    // Every name look counts, whatever its layout; the text is the layout's.
    EXPECT_EQ(defaultMaterialPresetName(library, card), "NAME CARD 2");
    EXPECT_EQ(defaultMaterialPresetName(library, plainName), "NAME TAG 2");
    EXPECT_EQ(defaultMaterialPresetName(library, spot), displayName(GraphicKind::spotlight) + " 1");
    // The kind text alone carries no number; it is the part that stands before the number in a
    // default name.
    EXPECT_EQ(materialKindText(namedTag.style), "NAME TAG");
}

TEST(MaterialPresetListing, NamesAreCutAtCharacterBoundaries) {
    // One visible character each, but several QChars: the family takes 8 (three surrogate pairs
    // and two joiners), the flag 4 and the accented e 2. A cut that counted QChars could split
    // them.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString flag = QString::fromUtf8("🇯🇵");
    const QString accent = QStringLiteral("e\u0301");
    struct Case {
        QString text;
        int count;
        QString kept;
    };
    // In the third row 63 letters plus the family make 64 characters, though they fill 71 QChars.
    // Cutting at 64 QChars would leave half of a surrogate pair; here the whole family stays and
    // only "tail" goes.
    const Case cases[] = {
        {QString(70, QChar('x')), 64, QString(64, QChar('x'))},
        {QStringLiteral("short"), 64, QStringLiteral("short")},
        {QString(63, QChar('a')) + family + QStringLiteral("tail"), 64, QString(63, QChar('a')) + family},
        {flag + flag + flag, 2, flag + flag},
        {accent + accent, 1, accent},
        {QString::fromUtf8("日本語の名前"), 3, QString::fromUtf8("日本語")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstCharacters(c.text, c.count), c.kept) << c.text.toStdString();
}

TEST(MaterialPresetListing, ShortcutsShowThePlatformsKeyAndWhoHoldsThem) {
    // Two looks hold key 2 so that the order matters: the first in the library is the one found.
    // The result is compared by address, as it points into the library itself.
    const std::vector<MaterialPreset> library{look(GraphicKind::ring, "Team A", 2),
                                              look(GraphicKind::ring, "B"),
                                              look(GraphicKind::ring, "Later", 2)};
    EXPECT_EQ(presetHoldingShortcut(library, 2), &library[0]);
    EXPECT_EQ(presetHoldingShortcut(library, 3), nullptr);
    // 0 stands for no shortcut, so the look without a key is not reported as its holder.
    EXPECT_EQ(presetHoldingShortcut(library, 0), nullptr);

    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(materialPresetShortcutText(3), "Alt+3");
    EXPECT_EQ(materialPresetShortcutNote(&library[0], 2),
              "Alt+2 will be reassigned from “Team A” to this preset. The existing preset is kept.");
    // Without a holder there is nothing to reassign, and the note falls back to the general hint.
    EXPECT_EQ(materialPresetShortcutNote(nullptr, 0), "You can also select it in MY PRESETS on the left.");
    // Set while the English scope is still alive: the inner scope wins, and the same call now
    // gives the Japanese note.
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(materialPresetShortcutNote(&library[0], 2),
              "Alt+2は「Team A」から、このプリセットへ変更されます。元のプリセットは残ります。");
}

// A store on a video clip with one ring material selected, and a library file of the test.
struct MaterialPresetSheetSave : ::testing::Test {
    // Declared before the store because the store's initializer calls it; members are built in
    // this order and destroyed in reverse.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override {
        const Media m = test::footage();
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5)});
        store->setSelected(0);
        Segment& clip = store->project.segments[0];
        clip.graphics.push_back(Graphic::make(GraphicKind::ring, 1));
        // The id is read from the graphic stored in the clip, so the selection refers to the one
        // that a save will use.
        store->setSelectedGraphic(clip.graphics.back().id);
    }
};

TEST_F(MaterialPresetSheetSave, OnlyTheErrorOfThisSaveIsItsReason) {
    test::LanguageScope english(DisplayLanguage::en);
    // An earlier failure of something else is still in the store when an export refuses the save.
    store->error = "The movie could not be read.";
    store->exporting = true;
    // The export refuses the save without writing a reason of its own, so the general text is
    // returned instead of the old error.
    EXPECT_EQ(saveMaterialPresetFromSheet(*store, "Rings", 0), "Could not save the preset.");
    EXPECT_EQ(store->error, "The movie could not be read.") << "the earlier error is left alone";
    EXPECT_TRUE(store->materialPresets.empty());

    // The store's own failure is the reason.
    store->exporting = false;
    // Cleared first, so that whatever error is found afterwards comes from this save.
    store->error.reset();
    store->materialPresetLoadError = "broken";
    const auto refusal = saveMaterialPresetFromSheet(*store, "Rings", 0);
    // Stops the test here if the save went through, as the next line dereferences the reason.
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("broken"), std::string::npos);
    EXPECT_EQ(store->error, refusal);

    store->materialPresetLoadError.reset();
    // A leftover error must not make a successful save look refused: nullopt means saved. The name
    // is stored without its outer spaces and line break.
    store->error = "The movie could not be read.";
    EXPECT_EQ(saveMaterialPresetFromSheet(*store, "  Rings \n", 4), std::nullopt);
    ASSERT_EQ(store->materialPresets.size(), 1u);
    EXPECT_EQ(store->materialPresets[0].name, "Rings");
    EXPECT_EQ(store->materialPresets[0].shortcut, 4);
}

} // namespace material_preset_listing_test
} // namespace zb
