#include "rings/RingStyleEditing.h"

#include "rings/RingStyleInspector.h"

#include "render/RenderError.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace ring_style_editing_test {

namespace fs = std::filesystem;

MotionAsset assetFor(const fs::path& movie) {
    MotionAsset a;
    a.id = Uuid::random();
    a.name = movie.stem().string();
    a.path = movie.string();
    a.fps = 30;
    a.frameCount = 60;
    a.crop = {0, 0, 1, 1};
    return a;
}

const fs::path kOrange = "/res/Rings/オレンジ.m4v";
const fs::path kPink = "/res/Rings/ピンク.m4v";
const fs::path kBlue = "/res/Rings/青.m4v";

// A store on a freeze clip (0) and a video clip (1), with the four colour rings in its motion
// library and fake inspections that count themselves.
struct RingStyleEditing : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::map<std::string, int> inspections;
    test::LanguageScope english{DisplayLanguage::en};

    void SetUp() override {
        const Media m = test::footage();
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5), test::videoClip(m, 0, 300)});
        store->setSelected(0);
        store->motionLibrary = {kOrange, kPink, kBlue, "/res/Rings/黒.m4v"};
        store->ringMovieInspector = [this](const fs::path& movie, bool removeGreen) {
            ++inspections[movie.stem().string()];
            if (movie.stem() == "broken") throw RenderError("Choose a video asset");
            MotionAsset a = assetFor(movie);
            a.removeGreen = removeGreen;
            return a;
        };
        store->ringStyleLoader = [](RingStyle style) -> std::optional<MotionAsset> {
            if (style == RingStyle::rotating) return assetFor(kOrange);
            if (style == RingStyle::color) return assetFor("/res/Rings/ColorRing.m4v");
            throw RenderError("Fire ring could not be loaded.");
        };
    }

    Graphic& place(Graphic g) {
        Segment& clip = store->project.segments[std::size_t(store->selected())];
        clip.graphics.push_back(std::move(g));
        store->setSelectedGraphic(clip.graphics.back().id);
        return clip.graphics.back();
    }
    Graphic ring(std::optional<RingStyle> style = {}, std::optional<fs::path> movie = {}) {
        Graphic g = Graphic::make(GraphicKind::ring, 1);
        g.ringStyle = style;
        if (movie) g.movie = assetFor(*movie);
        return g;
    }
    const Graphic& selected() const {
        return store->project.segments[std::size_t(store->selected())].graphics.back();
    }
    bool settled() {
        return test::waitUntil([&] { return !store->processingAsset(); });
    }
};

TEST_F(RingStyleEditing, PaletteColoursOnASelectedRing) {
    // Blue on a rotating ring: its tint goes and the blue movie is attached.
    Graphic g = ring();
    g.ringTintRGB = RGB{1, 1, 0};
    place(g);
    const auto undoBefore = store->undoStack.size();
    chooseRingColor(*store, kBlue);
    ASSERT_TRUE(settled());
    EXPECT_EQ(selected().movie->name, "青");
    EXPECT_EQ(selected().ringTintRGB, std::nullopt);
    EXPECT_EQ(store->status, "Blue placed • Playing the original animation"); // the colour in English
    EXPECT_EQ(store->currentRing->name, "青");
    EXPECT_EQ(store->undoStack.size(), undoBefore + 2); // the tint, then the movie

    // White (a tint only) on a rotating ring: the orange movie with a white tint, one undo step.
    chooseRingTint(*store, {1, 1, 1});
    ASSERT_TRUE(settled());
    EXPECT_EQ(selected().movie->name, "オレンジ");
    EXPECT_EQ(selected().ringTintRGB, (RGB{1, 1, 1}));
    store->undo();
    EXPECT_EQ(selected().movie->name, "青");
    EXPECT_EQ(selected().ringTintRGB, std::nullopt);

    // A second choice of a movie takes it from the ring cache.
    chooseRingTint(*store, {1, 0.9, 0});
    ASSERT_TRUE(settled());
    EXPECT_EQ(inspections["オレンジ"], 1);

    // Blue on a fire ring is a tint: the ring stays a fire ring.
    place(ring(RingStyle::fire));
    chooseRingColor(*store, kBlue);
    EXPECT_EQ(selected().ringTintRGB, (RGB{0, 0.58, 1}));
    EXPECT_EQ(selected().ringStyle, RingStyle::fire);
    EXPECT_FALSE(store->processingAsset());

    // While a movie is prepared, colours do nothing.
    store->ringPreparations = 1;
    chooseRingTint(*store, {0, 1, 1});
    EXPECT_EQ(selected().ringTintRGB, (RGB{0, 0.58, 1}));
}

TEST_F(RingStyleEditing, WithoutAnOrangeMovieATintedRotatingRingKeepsItsMovie) {
    store->motionLibrary = {kPink};
    place(ring(std::nullopt, kPink));
    chooseRingTint(*store, {1, 1, 1});
    EXPECT_FALSE(store->processingAsset());
    EXPECT_EQ(selected().movie->name, "ピンク");
    EXPECT_EQ(selected().ringTintRGB, (RGB{1, 1, 1}));
}

TEST_F(RingStyleEditing, StylesCarryTheRingsColour) {
    place(ring(std::nullopt, kPink));
    selectRingStyle(*store, RingStyle::broadcast);
    EXPECT_EQ(selected().ringStyle, RingStyle::broadcast);
    EXPECT_EQ(selected().movie, std::nullopt);
    EXPECT_EQ(selected().ringTintRGB, (RGB{0.025, 0.06, 0.45}));
    EXPECT_EQ(store->status, "Ring changed to Broadcast ring");

    place(ring(RingStyle::fire));
    selectRingStyle(*store, RingStyle::plain);
    EXPECT_EQ(selected().ringTintRGB, (RGB{1, 0.15, 0.1}));
    EXPECT_EQ(selected().movie, std::nullopt);

    // Choosing rotating again on a pink rotating ring: the orange movie, pink as its tint,
    // "rotating" stored.
    place(ring(std::nullopt, kPink));
    selectRingStyle(*store, RingStyle::rotating);
    ASSERT_TRUE(settled());
    EXPECT_EQ(selected().ringStyle, RingStyle::rotating);
    EXPECT_EQ(selected().movie->name, "オレンジ");
    EXPECT_EQ(selected().ringTintRGB, (RGB{1, 0.2, 0.42}));

    // A style whose movie cannot be loaded says why and changes nothing.
    const Graphic before = selected();
    selectRingStyle(*store, RingStyle::fire);
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->error, "Could not prepare the ring: Fire ring could not be loaded.");
    EXPECT_EQ(selected(), before);
}

// A ring prepared while images load ends only its own busy state: the commands waiting for the
// images stay refused until they are in.
TEST_F(RingStyleEditing, APreparedRingLeavesTheBusyStateOfLoadingImages) {
    place(ring(std::nullopt, kPink));
    selectRingStyle(*store, RingStyle::rotating);
    ASSERT_EQ(store->ringPreparations, 1);
    ++store->imageLoads; // an image dropped meanwhile, still loading
    ASSERT_TRUE(test::waitUntil([&] { return store->ringPreparations == 0; }));
    EXPECT_EQ(selected().movie->name, "オレンジ");
    EXPECT_TRUE(store->processingAsset());
    selectRingStyle(*store, RingStyle::plain);
    EXPECT_EQ(selected().ringStyle, RingStyle::rotating) << "refused while the image loads";
    --store->imageLoads;
    EXPECT_FALSE(store->processingAsset());
}

TEST_F(RingStyleEditing, TheRealLoaderReportsAMissingFireRing) {
    auto real = fixture.make(); // an empty resources folder
    const Media m = test::footage();
    real->project = test::timeline({m}, {test::freezeClip(m, 10, 5)});
    real->setSelected(0);
    real->setTool(GraphicKind::ring);
    selectRingStyle(*real, RingStyle::fire);
    ASSERT_TRUE(test::waitUntil([&] { return !real->processingAsset(); }));
    EXPECT_EQ(real->error, "Could not prepare the ring: Fire ring could not be loaded.");
    EXPECT_EQ(real->currentRingStyle, RingStyle::rotating);
}

TEST_F(RingStyleEditing, LateResultsAreDroppedWhenTheStateMoved) {
    place(ring());
    // A style chosen, then another clip selected before the movie arrives.
    selectRingStyle(*store, RingStyle::color);
    store->setSelected(1);
    ASSERT_TRUE(settled());
    store->setSelected(0);
    EXPECT_EQ(selected().ringStyle, std::nullopt);

    // A tint whose orange movie arrives after the package was reopened (new import epoch), or
    // while it is being saved, lands nowhere.
    store->setSelectedGraphic(selected().id);
    const Graphic before = selected();
    chooseRingTint(*store, {1, 1, 1});
    store->importEpoch = Uuid::random();
    ASSERT_TRUE(settled());
    EXPECT_EQ(selected(), before);

    store->ringCache.clear();
    chooseRingTint(*store, {1, 1, 1});
    store->setProjectBusy(true);
    ASSERT_TRUE(settled());
    store->setProjectBusy(false);
    EXPECT_EQ(selected(), before);

    // Attaching after a reopen: the movie waits in the cache and the user is asked again.
    store->ringCache.clear();
    attachMotion(*store, kPink, GraphicKind::ring);
    EXPECT_EQ(store->status, "Analyzing the asset's green background and margins…");
    store->importEpoch = Uuid::random();
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->status, "Asset analyzed. Select it again on the target FREEZE.");
    EXPECT_EQ(selected(), before);
    EXPECT_TRUE(store->ringCache.contains(kPink.string()));
    attachMotion(*store, kPink, GraphicKind::ring);
    EXPECT_EQ(selected().movie->name, "ピンク");
    EXPECT_EQ(inspections["ピンク"], 1);
}

TEST_F(RingStyleEditing, TheNextRing) {
    // Nothing selected, the ring tool in hand.
    store->setTool(GraphicKind::ring);
    chooseRingColor(*store, kPink);
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->currentRing->name, "ピンク");
    EXPECT_EQ(store->status, "Next ring: Pink");

    chooseRingTint(*store, {0.3, 1, 0.2});
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->currentRingTintRGB, (RGB{0.3, 1, 0.2}));
    EXPECT_EQ(store->currentRing->name, "オレンジ");

    selectRingStyle(*store, RingStyle::plain);
    EXPECT_EQ(store->currentRingStyle, RingStyle::plain);
    EXPECT_EQ(store->currentRing, std::nullopt);
    EXPECT_EQ(store->currentRingTintRGB, (RGB{0.3, 1, 0.2}));

    // Without a ring kind in use a tint changes nothing.
    store->setTool(GraphicKind::arrow);
    chooseRingTint(*store, {0, 0, 1});
    EXPECT_EQ(store->currentRingTintRGB, (RGB{0.3, 1, 0.2}));

    // New rings take the next-ring look; a man-to-man pair takes its own movie and no tint.
    store->currentRingStyle = RingStyle::rotating;
    store->currentRing = assetFor(kPink);
    store->manToManRingMovie = assetFor(kOrange);
    Graphic fresh = ring(RingStyle::fire);
    const Graphic made = applyingCurrentRingAppearance(*store, fresh);
    EXPECT_EQ(made.ringStyle, std::nullopt);
    EXPECT_EQ(made.movie->name, "ピンク");
    EXPECT_EQ(made.ringTintRGB, (RGB{0.3, 1, 0.2}));
    const Graphic pair = applyingCurrentRingAppearance(*store, Graphic::make(GraphicKind::manToMan, 1));
    EXPECT_EQ(pair.movie->name, "オレンジ");
    EXPECT_EQ(pair.ringTintRGB, std::nullopt);
    const Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
    EXPECT_EQ(applyingCurrentRingAppearance(*store, arrow), arrow);
}

TEST_F(RingStyleEditing, AttachingAMovie) {
    // On a freeze clip with nothing selected: a new material, selected; one undo removes it.
    attachMotion(*store, kBlue, GraphicKind::ring);
    ASSERT_TRUE(settled());
    const Graphic& made = selected();
    EXPECT_EQ(store->selectedGraphic(), made.id);
    EXPECT_EQ(made.points, (std::vector<Point>{{0.45, 0.6}, {0.68, 0.4}}));
    EXPECT_EQ(made.size, 1.0);
    EXPECT_EQ(made.entranceDefaultsVersion, 1);
    EXPECT_EQ(made.movie->name, "青");
    EXPECT_EQ(store->motionLibrary.size(), 4u); // already known
    store->undo();
    EXPECT_TRUE(store->project.segments[0].graphics.empty());

    // A fire ring given a movie loses its style; a new movie joins the library.
    place(ring(RingStyle::fire));
    attachMotion(*store, "/elsewhere/spark.mov", GraphicKind::ring);
    ASSERT_TRUE(settled());
    EXPECT_EQ(selected().ringStyle, std::nullopt);
    EXPECT_EQ(selected().movie->name, "spark");
    EXPECT_EQ(store->motionLibrary.back(), fs::path("/elsewhere/spark.mov"));

    // A movie that cannot be read: the alert, nothing else.
    const Project before = store->project;
    attachMotion(*store, "/elsewhere/broken.mov", GraphicKind::ring);
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->error, "Choose a video asset");
    EXPECT_EQ(store->project, before);

    // On a video clip an untracked ring takes nothing, and nothing is said.
    store->setSelected(1);
    place(ring());
    store->status = "";
    attachMotion(*store, kBlue, GraphicKind::ring);
    EXPECT_FALSE(store->processingAsset());
    EXPECT_EQ(store->status, "");
}

TEST_F(RingStyleEditing, ManToManRingsInThePreview) {
    int loads = 0;
    store->manToManRingLoader = [&]() -> MotionAsset {
        ++loads;
        throw RenderError("The bundled orange rotating-ring movie could not be found.");
    };
    place(Graphic::make(GraphicKind::manToMan, 1));
    const auto undoBefore = store->undoStack.size();
    prepareManToManRingsForPreview(*store);
    ASSERT_TRUE(test::waitUntil([&] { return store->manToManRingLoadFailed; }));
    EXPECT_EQ(store->error,
              "Could not load the rotating ring: The bundled orange rotating-ring movie could not be found.");
    store->error.reset();
    prepareManToManRingsForPreview(*store);
    EXPECT_FALSE(store->loadingManToManRing);
    EXPECT_EQ(loads, 1);

    // Once loaded, the movie is attached without an undo step, but not while an analysis runs.
    store->manToManRingMovie = assetFor(kOrange);
    store->trackingJob = std::make_shared<RingTrackingJob>();
    prepareManToManRingsForPreview(*store);
    EXPECT_EQ(selected().movie, std::nullopt);
    store->trackingJob.reset();
    prepareManToManRingsForPreview(*store);
    EXPECT_EQ(selected().movie, store->manToManRingMovie);
    EXPECT_EQ(store->undoStack.size(), undoBefore);
}

TEST_F(RingStyleEditing, APendingPresetTakesTheNextRingLook) {
    auto preset = std::make_shared<MaterialPreset>();
    preset->id = Uuid::random();
    preset->name = "Pink";
    preset->style = Graphic::make(GraphicKind::ring, 1);
    preset->ringAssetName = "ピンク";
    store->pendingMaterialPreset = preset;
    store->pendingMaterialPresetID = preset->id;
    store->setTool(GraphicKind::ring);

    chooseRingTint(*store, {1, 1, 1});
    EXPECT_EQ(store->currentRingTintRGB, (RGB{1, 1, 1}));
    EXPECT_EQ(store->pendingMaterialPreset->style.ringTintRGB, (RGB{1, 1, 1}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->currentRing->name, "オレンジ");
    EXPECT_EQ(store->pendingMaterialPresetMovie->name, "オレンジ");
    EXPECT_EQ(store->pendingMaterialPreset->ringAssetName, "オレンジ");
    EXPECT_EQ(preset->ringAssetName, "ピンク"); // the armed preset was copied, not changed in place

    selectRingStyle(*store, RingStyle::color);
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->pendingMaterialPreset->style.ringStyle, RingStyle::color);
    EXPECT_EQ(store->pendingMaterialPreset->style.ringTintRGB, (RGB{1, 1, 1}));
    EXPECT_EQ(store->pendingMaterialPreset->ringAssetName, std::nullopt);
    EXPECT_EQ(store->pendingMaterialPresetMovie->name, "ColorRing");
    EXPECT_EQ(store->currentRingStyle, RingStyle::color);
}

TEST_F(RingStyleEditing, TheMarkedStyleFollowsWhatAPressWouldChange) {
    store->currentRingStyle = RingStyle::plain;
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::plain); // nothing selected

    place(ring());
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::rotating);
    place(ring(RingStyle::broadcast)); // not offered: no cell is marked
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::broadcast);
    Graphic team = Graphic::make(GraphicKind::teamRing, 1);
    team.ringStyle = RingStyle::fire;
    place(team);
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::fire);

    place(Graphic::make(GraphicKind::arrow, 1));
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::plain);
    EXPECT_FALSE(RingStyleInspector::shows(*store));
    auto preset = std::make_shared<MaterialPreset>();
    preset->style = Graphic::make(GraphicKind::ring, 1);
    preset->style.ringStyle = RingStyle::color;
    store->pendingMaterialPreset = preset;
    EXPECT_EQ(RingStyleInspector::selectedStyle(*store), RingStyle::color);
}

} // namespace ring_style_editing_test
} // namespace zb
