/*
 * Builds an EditorStore against a temporary resource folder and checks the state it starts in.
 * What a test wants the store to find, a saved preference or a StarterLibrary.json, has to be in
 * place before make() is called. Ring movies are inspected after construction, so those tests wait
 * for a result or an error before they look. The fakes from StoreFixture stand in for dialogs,
 * clock, audio and preview worker.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "platform/settings/Settings.h"
#include "support/TestMovies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace store_construction_test {

namespace fs = std::filesystem;

// The fixture's own folder stays unused as the resource folder here, since make() passes this one,
// where a test can write its library.
struct StoreConstructionTest : ::testing::Test {
    test::StoreFixture fixture;
    QTemporaryDir resources;
    fs::path folder() const { return resources.path().toStdString(); }

    // Settings outlive the store that read them, so both export keys are removed or a later test
    // would start with them.
    void TearDown() override {
        settings::remove("exportResolution");
        settings::remove("exportIncludesAudio");
    }

    void writeLibrary(const std::string& json) { std::ofstream(folder() / "StarterLibrary.json") << json; }

    std::unique_ptr<EditorStore> make(bool demo = false) {
        return fixture.make({.demo = demo, .presetLibrary = {}, .resourceFolder = folder()});
    }
};

TEST_F(StoreConstructionTest, StartsOnTheStartScreenWithAnEmptyProject) {
    auto store = make();
    EXPECT_TRUE(store->showingProjectStart());
    EXPECT_TRUE(store->showingIntro);
    EXPECT_EQ(store->project, Project::makeNew());
    EXPECT_EQ(store->project.name, "Untitled Match");
    EXPECT_EQ(store->segment(), nullptr);
    EXPECT_EQ(store->media(), nullptr);
    EXPECT_EQ(store->selected(), 0);
    EXPECT_EQ(store->status, "DEMO • 映像をIMPORTするか、中央へドロップ");
    EXPECT_EQ(store->brushWidth, 24);
    EXPECT_EQ(store->trackingSeconds, 3.0);
    EXPECT_TRUE(store->timelineSnapping);
    EXPECT_TRUE(store->motionLibrary.empty());
    EXPECT_FALSE(store->dirty);
}

// Each expectation builds a new store, because the preferences are picked up at construction. An
// unknown resolution such as "4k" gives 720p, the same as no value.
TEST_F(StoreConstructionTest, ExportPreferencesAreReadOnce) {
    struct Case {
        std::optional<std::string> resolution;
        ExportResolution expected;
    };
    for (const Case& c : {Case{"1080p", ExportResolution::fullHD1080}, Case{"720p", ExportResolution::hd720},
                          Case{"4k", ExportResolution::hd720}, Case{std::nullopt, ExportResolution::hd720}}) {
        // The absent case has to remove the key, which still holds "4k" from the round before.
        if (c.resolution)
            settings::setValue("exportResolution", *c.resolution);
        else
            settings::remove("exportResolution");
        EXPECT_EQ(make()->exportResolution, c.expected) << c.resolution.value_or("absent");
    }
    settings::remove("exportIncludesAudio");
    EXPECT_TRUE(make()->exportIncludesAudio);
    // Text that is no boolean leaves audio on, as an absent value does; a stored false turns it
    // off.
    settings::setValue("exportIncludesAudio", "yes please");
    EXPECT_TRUE(make()->exportIncludesAudio);
    settings::setValue("exportIncludesAudio", false);
    EXPECT_FALSE(make()->exportIncludesAudio);
}

// A relative entry is joined to the resource folder, while an absolute one is kept as written.
TEST_F(StoreConstructionTest, StarterLibraryEntriesResolveAgainstTheResources) {
    writeLibrary(R"(["rings/spin.mp4", "/opt/rings/fire.mp4"])");
    // No usable movie at either path: the inspection of the first fails and says so.
    auto store = make();
    EXPECT_EQ(store->motionLibrary,
              (std::vector<fs::path>{folder() / "rings/spin.mp4", "/opt/rings/fire.mp4"}));
    ASSERT_TRUE(test::waitUntil([&] { return store->error.has_value(); }));
    EXPECT_FALSE(store->currentRing);
}

// One entry of the wrong type rejects the whole list: "a.mp4" is not kept when a 3 follows it. An
// empty list is no error either.
TEST_F(StoreConstructionTest, MalformedStarterLibrariesMeanNoRings) {
    for (const char* text : {"[]", "{\"a\": 1}", "[\"a.mp4\", 3]", "not json"}) {
        writeLibrary(text);
        auto store = make();
        EXPECT_TRUE(store->motionLibrary.empty()) << text;
        // The condition is never met, so this only lets events run for a moment, giving a late
        // error the chance to show before the next check.
        test::waitUntil([] { return false; }, 50);
        EXPECT_FALSE(store->error) << text;
    }
}

TEST_F(StoreConstructionTest, TheFirstRingMovieBecomesTheCurrentRing) {
    test::TestMovieOptions options;
    options.width = 64;
    options.height = 64;
    options.frames = 5;
    test::writeIndexMovie((folder() / "spin.mp4").string(), options);
    writeLibrary(R"(["spin.mp4"])");

    auto store = make(true);
    ASSERT_TRUE(test::waitUntil([&] { return store->currentRing.has_value(); }));
    EXPECT_EQ(store->currentRing->path, (folder() / "spin.mp4").string());
    EXPECT_TRUE(store->currentRing->removeGreen);
    EXPECT_TRUE(store->ringCache.contains((folder() / "spin.mp4").string()));
    // The demo's rings take the movie while nothing was edited.
    bool sawRing = false;
    for (const Segment& s : store->project.segments)
        for (const Graphic& g : s.graphics)
            if (g.kind == GraphicKind::ring) {
                // Without this flag the loop would also pass on a demo that has no ring at all.
                sawRing = true;
                EXPECT_EQ(g.movie, store->currentRing);
            }
    EXPECT_TRUE(sawRing);

    // Once the demo was edited its rings keep what they have.
    auto edited = make(true);
    // Set before the wait, since the movie arrives during it and the demo's rings must already
    // count as edited by then.
    edited->dirty = true;
    ASSERT_TRUE(test::waitUntil([&] { return edited->currentRing.has_value(); }));
    for (const Segment& s : edited->project.segments)
        for (const Graphic& g : s.graphics)
            if (g.kind == GraphicKind::ring) {
                EXPECT_NE(g.movie, edited->currentRing);
            }
}

TEST_F(StoreConstructionTest, DemoOptionOpensTheDemo) {
    auto store = make(true);
    EXPECT_FALSE(store->showingProjectStart());
    EXPECT_FALSE(store->showingIntro);
    EXPECT_EQ(store->selected(), 2);
    EXPECT_DOUBLE_EQ(store->localTime, 0.8);
    ASSERT_NE(store->segment(), nullptr);
    EXPECT_EQ(store->timelineSelection, std::set{TimelineSelectionID::segment(store->segment()->id)});
}

} // namespace store_construction_test
} // namespace zb
