// The image commands of the store: the overlay's clock at the playhead, editing its transform
// there, and adding image files as overlays or black title clips.

#include "materials/ImageMaterialEditing.h"

#include "../store/StoreTestSupport.h"
#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/PreviewRender.h"
#include "store/StoreTasks.h"
#include "support/ProjectFixtures.h"
#include "support/TestPictures.h"
#include "support/TimelineFixtures.h"
#include "titles/OverlayAccess.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace zb {
namespace image_material_editing_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;
using Target = OpeningTitleDropTarget;

struct ImageMaterialEditingTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);
    QTemporaryDir dir;

    void SetUp() override { settings::setValue(L10n::languageSettingKey, "en"); }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    // Clips of 3 s, a 3-s freeze and 4 s.
    void openThreeClips() {
        store->project = test::withHolds(
            timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 3.0), videoClip(m, 100, 220)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->dirty = false;
        store->undoStack.clear();
    }
    std::filesystem::path file(const char* name, const QByteArray& bytes) {
        const auto path = std::filesystem::path(dir.path().toStdString()) / name;
        test::writeBytes(path, bytes);
        return path;
    }
    std::filesystem::path picture() {
        return file("crest.png", test::pngBytes(test::markedPicture({200, 100})));
    }
    // Lets the background loads finish and delivers their results.
    void settle() {
        StoreTasks::waitForAll(store.get());
        QCoreApplication::processEvents();
    }
    void add(const std::filesystem::path& image, const Target& target) {
        addImages(*store, {image}, target);
        settle();
    }
    std::vector<std::string> clipImageNames() const {
        std::vector<std::string> out;
        for (const Segment& s : store->project.segments)
            out.push_back(s.graphics.empty() ? "" : s.graphics.front().text);
        return out;
    }
    std::size_t graphicCount() const {
        std::size_t n = 0;
        for (const Segment& s : store->project.segments)
            n += s.graphics.size();
        return n;
    }
};

TEST_F(ImageMaterialEditingTest, AddsAnImageAsOneUndoStep) {
    openThreeClips();
    add(picture(), Target::overlay(store->project.segments[2].id, 1.0));
    const Graphic& g = store->project.segments[2].graphics.back();
    ASSERT_TRUE(g.imageMaterial);
    EXPECT_EQ(g.imageMaterial->width, 200);
    EXPECT_EQ(g.text, "crest.png");
    EXPECT_EQ(g.points, (std::vector<Point>{{0.5, 0.5}}));
    EXPECT_EQ(g.size, 1);
    EXPECT_FALSE(g.openingTitle->animationEnabled);
    EXPECT_EQ(g.openingTitle->style, OpeningTitleStyle::bottomCaption);
    EXPECT_EQ(store->selectedGraphic(), g.id);
    EXPECT_EQ(store->status, "Image added • Drag a corner to resize");
    EXPECT_EQ(store->undoStack.size(), 1u);
    store->undo();
    EXPECT_EQ(graphicCount(), 0u);

    // Window drops: a black title clip at the end for each image, in drop order.
    ASSERT_TRUE(store->insertImageClips);
    store->insertImageClips({picture()}, store->project.segments.size());
    settle();
    ASSERT_EQ(store->project.segments.size(), 4u);
    EXPECT_TRUE(store->project.segments[3].titleCard);
    EXPECT_TRUE(store->project.segments[3].graphics.at(0).imageMaterial);
}

TEST_F(ImageMaterialEditingTest, UnsuitableFilesAndRefusedTargetsAddNothing) {
    openThreeClips();
    add(file("moving.gif", test::animatedGif(2)), Target::insert(0));
    EXPECT_EQ(store->status, "Could not load the image (use a single still image)");
    EXPECT_EQ(store->project.segments.size(), 3u);
    EXPECT_TRUE(store->undoStack.empty());
    // A clip that does not exist: the title command refuses, and nothing is added.
    add(picture(), Target::overlay(Uuid::random(), 1.0));
    EXPECT_EQ(graphicCount(), 0u);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(ImageMaterialEditingTest, LoadsInTheBackgroundAndAddsInDropOrder) {
    openThreeClips();
    const auto named = [&](const char* name) {
        return file(name, test::pngBytes(test::markedPicture({40, 20})));
    };
    // Dropped on the window twice: each at the end, in drop order, though both were asked for at
    // the same index while the first still loaded.
    store->insertImageClips({named("a.png")}, 3);
    EXPECT_TRUE(store->processingAsset());
    EXPECT_EQ(store->status, "Loading the image…");
    store->insertImageClips({named("b.png")}, 3);
    EXPECT_EQ(graphicCount(), 0u);
    settle();
    EXPECT_FALSE(store->processingAsset());
    EXPECT_EQ(clipImageNames(), (std::vector<std::string>{"", "", "", "a.png", "b.png"}));
    // Two images dropped together between clips on the timeline: one after another from there.
    addImages(*store, {named("c.png"), named("d.png")}, Target::insert(1));
    settle();
    EXPECT_EQ(clipImageNames(), (std::vector<std::string>{"", "c.png", "d.png", "", "", "a.png", "b.png"}));
    EXPECT_EQ(store->undoStack.size(), 4u);
}

// A drop lands where it was made, whatever earlier drops still load: only the images of one drop
// make room for one another.
TEST_F(ImageMaterialEditingTest, ADropWhileAnEarlierOneLoadsLandsWhereItWasMade) {
    openThreeClips();
    const auto named = [&](const char* name) {
        return file(name, test::pngBytes(test::markedPicture({40, 20})));
    };
    addImages(*store, {named("e.png")}, Target::insert(1)); // before the freeze
    addImages(*store, {named("f.png")}, Target::insert(2)); // before the last clip, while e loads
    addImages(*store, {named("g.png")}, Target::insert(3)); // at the end
    settle();
    EXPECT_EQ(clipImageNames(), (std::vector<std::string>{"", "e.png", "", "f.png", "", "g.png"}));
}

// Loading images and preparing a ring movie are counted apart: the end of one leaves the other's
// busy state, and the commands that wait for it, as they are.
TEST_F(ImageMaterialEditingTest, AnImageLoadEndsOnlyItsOwnBusyState) {
    openThreeClips();
    addImages(*store, {picture()}, Target::overlay(store->project.segments[2].id, 1.0));
    ++store->ringPreparations; // a ring movie being prepared meanwhile
    settle();
    EXPECT_EQ(store->imageLoads, 0);
    EXPECT_TRUE(store->processingAsset());
    --store->ringPreparations;
    EXPECT_FALSE(store->processingAsset());
}

// The preview is made again once the picture is in, also where nothing else about the frame
// changed: it never keeps showing the frame from before the image arrived.
TEST_F(ImageMaterialEditingTest, ThePreviewIsMadeAgainWhenAnImageArrives) {
    openThreeClips();
    int renders = 0;
    store->previewRenderer = [&](const EditorStore::PreviewRequest&, EditorStore::PreviewImages& out) {
        ++renders;
        out.base = QImage(16, 9, QImage::Format_ARGB32_Premultiplied);
    };
    const auto runRenders = [&] {
        while (!fixture.worker->jobs.empty()) {
            const auto job = std::move(fixture.worker->jobs.front());
            fixture.worker->jobs.erase(fixture.worker->jobs.begin());
            job();
            QCoreApplication::processEvents();
        }
    };
    store->setSelected(2);
    store->refresh();
    runRenders();
    ASSERT_EQ(renders, 1);
    int published = 0;
    QObject::connect(store.get(), &EditorStore::previewPublished, [&] { ++published; });

    addImages(*store, {picture()}, Target::overlay(store->project.segments[2].id, store->localTime));
    settle();
    runRenders();
    ASSERT_EQ(graphicCount(), 1u);
    EXPECT_EQ(renders, 2);
    EXPECT_GT(published, 0);
}

TEST_F(ImageMaterialEditingTest, LoadsForAReplacedDocumentOrAGoneClipAddNothing) {
    openThreeClips();
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } rows[] = {
        {"another document", [&] { store->importEpoch = Uuid::random(); }},
        {"clip removed", [&] { store->project.segments.erase(store->project.segments.begin() + 2); }},
    };
    for (const auto& row : rows) {
        openThreeClips();
        addImages(*store, {picture()}, Target::overlay(store->project.segments[2].id, 1.0));
        row.meanwhile();
        settle();
        EXPECT_EQ(graphicCount(), 0u) << row.name;
        EXPECT_FALSE(store->processingAsset()) << row.name;
        EXPECT_EQ(store->status, "The image was not added (the project changed while it loaded)") << row.name;
        EXPECT_TRUE(store->undoStack.empty()) << row.name;
    }
}

TEST_F(ImageMaterialEditingTest, ImageTimeRunsOnTheOverlaysClock) {
    openThreeClips();
    add(picture(), Target::overlay(store->project.segments[2].id, 1.0));
    const Graphic g = store->project.segments[2].graphics.back();
    const struct {
        double playhead;
        double expected;
    } rows[] = {{7.5, 0.5}, {6.5, 0}, {0, 0}, {9.9, 2.9}};
    for (const auto& row : rows) {
        store->seekGlobal(row.playhead);
        EXPECT_NEAR(imageTime(*store, g), row.expected, 1e-9) << row.playhead;
    }
    EXPECT_EQ(imageTime(*store, test::graphic(GraphicKind::openingTitle)), 0);
}

TEST_F(ImageMaterialEditingTest, EditsTheSelectedOverlayAtThePlayhead) {
    openThreeClips();
    add(picture(), Target::overlay(store->project.segments[2].id, 1.0));
    store->undoStack.clear();
    const auto selected = [&] { return *store->graphic(); };
    Graphic g = selected();
    g.imageMaterial->autoKeyframe = true;
    store->editGraphic([&](Graphic& edited) { edited = g; });

    store->seekGlobal(8.0); // 1 s into the image
    editImageTransform(*store, std::nullopt, 2.0, std::nullopt);
    store->seekGlobal(9.0);
    editImageTransform(*store, Point{0.8, 0.5}, std::nullopt, std::nullopt);
    const Graphic edited = selected();
    const auto& keys = edited.imageMaterial->keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], (ImageTransformKey{1, {0.5, 0.5}, 2, 0}));
    EXPECT_EQ(keys[2], (ImageTransformKey{2, {0.8, 0.5}, 2, 0})); // the size shown there stays
    EXPECT_EQ(store->undoStack.size(), 3u);

    // Values typed as "nan" or "inf" are no values: nothing changes, and the document stays valid.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Graphic before = selected();
    editImageTransform(*store, Point{nan, inf}, nan, inf);
    EXPECT_EQ(selected(), before);
    EXPECT_TRUE(selected().imageMaterial->valid());
    EXPECT_EQ(store->undoStack.size(), 3u);

    // Nothing without a selected overlay.
    store->setSelectedGraphic(std::nullopt);
    editImageTransform(*store, Point{0.1, 0.1}, 1.0, 0.0);
    EXPECT_EQ(store->undoStack.size(), 3u);
}

} // namespace image_material_editing_test
} // namespace zb
