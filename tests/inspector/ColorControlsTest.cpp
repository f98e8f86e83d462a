// The inspector's colour rows on the real store and column: which materials get the material
// colour row and what it shows without a stored colour, the text background colour, the ring
// colour grid (palette movie by composed file name, else a tint) and one undo step per colour
// gesture.

#include "inspector/GraphicColors.h"
#include "inspector/InspectorColumn.h"
#include "inspector/RingColors.h"
#include "inspector/TextColorPicker.h"

#include "../store/StoreTestSupport.h"
#include "app/StudioColorWell.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/ControlGesture.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "titles/OverlayMotion.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace zb {
namespace color_controls_test {

// The colour panel opens beside the inspector where the screen has room, else over the inspector
// where it covers least of the picture and the timeline, and always on the screen.
TEST(ColorPanelPlace, BesideTheInspectorOffThePictureAndTheTimeline) {
    const QSize whole(520, 400);
    struct Case {
        const char* what;
        QSize panel;
        QRect inspector, picture, timeline, screen;
        QPoint expected;
    };
    // In the first case the inspector ends at x 1440 and leaves 480 pixels for a panel of 520, so
    // it moves back to 1920 − 520 = 1400. On the 1280 wide screens the right edge gives 1280 − 520
    // = 760, or 1280 − 300 = 980 for the narrow panel. In the second case y 320 is 720 − 400, the
    // lowest place on the screen, where the least of the picture is covered. In the last, starting
    // at the inspector's top would end at 88 + 460 = 548, inside the timeline, so the panel rises
    // to 505 − 460 = 45.
    const Case cases[] = {
        // (At the screen's edge, the panel wider than the room left.)
        {"room right of the window",
         whole,
         {1216, 60, 224, 800},
         {230, 60, 980, 560},
         {0, 880, 1440, 200},
         {0, 0, 1920, 1080},
         {1400, 60}},
        {"a window filling a small screen",
         whole,
         {1056, 60, 224, 620},
         {230, 60, 820, 320},
         {},
         {0, 0, 1280, 720},
         {760, 320}},
        {"a picture reaching the screen's bottom",
         whole,
         {1056, 60, 224, 620},
         {230, 60, 820, 660},
         {},
         {0, 0, 1280, 720},
         {760, 60}},
        {"a screen narrower than beside and over",
         whole,
         {100, 0, 224, 600},
         {0, 0, 100, 300},
         {},
         {0, 0, 400, 600},
         {0, 200}},
        // The editor filling a 1280 × 720 screen: the whole panel reaches over the picture or the
        // timeline anywhere and keeps off the timeline; down to its colour field, it lies over
        // the inspector, off both.
        {"the whole panel on a small screen, the timeline below",
         whole,
         {1058, 88, 222, 410},
         {356, 116, 564, 317},
         {0, 505, 1280, 180},
         {0, 0, 1280, 720},
         {760, 88}},
        {"the colour field alone on a small screen",
         {300, 380},
         {1058, 88, 222, 410},
         {356, 116, 564, 317},
         {0, 505, 1280, 180},
         {0, 0, 1280, 720},
         {980, 88}},
        {"the colour field alone, taller than the column above the timeline",
         {300, 460},
         {1058, 88, 222, 410},
         {356, 116, 564, 317},
         {0, 505, 1280, 180},
         {0, 0, 1280, 720},
         {980, 45}},
    };
    for (const Case& c : cases) {
        const QRect placed = colorPanelPlace(c.panel, c.inspector, c.picture, c.timeline, c.screen);
        EXPECT_EQ(placed.topLeft(), c.expected) << c.what;
        // Placing may move the panel but not shrink it, even where it is wider than the screen, as
        // in the 400 pixel case.
        EXPECT_EQ(placed.size(), c.panel) << c.what;
    }
}

namespace fs = std::filesystem;
using K = GraphicKind;

// Converts to the RGB form first, as a picked colour may be held as hue and saturation, and drops
// the alpha, which RGB has no place for.
RGB rgbOf(const QColor& c) {
    const QColor rgb = c.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF()};
}

::testing::AssertionResult sameColor(const RGB& got, const RGB& expected) {
    // A shown colour passes through QColor's 16-bit components.
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(got.at(i) - expected.at(i)) > 1e-4)
            return ::testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not (" << expected[0] << ", "
                   << expected[1] << ", " << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

Graphic with(Graphic g, const std::function<void(Graphic&)>& change) {
    change(g);
    return g;
}

// Makes up the asset from the path alone, without opening a file, so the movies named in these
// tests need not exist. Each call gives a new id; compare assets by path or name, not by id.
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

// Holds one store and one inspector column on a two-clip project. Members are destroyed in reverse
// order, so the scroll area goes, with the column inside it, before the store the column refers
// to. Keep area declared after store.
struct ColorControlsTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<QScrollArea> area;
    InspectorColumn* column = nullptr;
    Media medium = test::medium(30, 1000);
    // Constructed before SetUp() runs, so the column is built with English labels.
    test::LanguageScope english{DisplayLanguage::en};
    std::vector<fs::path> inspected;

    // Some tests call this again for each case. That replaces the project and the column, but the
    // store stays the same one: its undo stack, its choices for the next ring and the inspected
    // list carry over. Such cases must count undo steps relative to a starting size and set the
    // store fields they depend on.
    void SetUp() override {
        store->setShowingProjectStart(false);
        store->project =
            test::timeline({medium}, {test::videoClip(medium, 0, 300), test::freezeClip(medium, 10, 5)});
        // Selects the freeze clip, the second in the timeline; stored() reads from the same index.
        store->setSelected(1);
        // Stands in for reading a movie: it notes which path was asked for and answers with a
        // made-up asset, so a test can tell a movie being prepared from a plain tint.
        store->ringMovieInspector = [this](const fs::path& movie, bool) {
            inspected.push_back(movie);
            return assetFor(movie);
        };
        area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        column = new InspectorColumn(*store, materialPanelRows());
        // The scroll area takes ownership of the column, so the raw pointer is valid only until
        // area is replaced or destroyed.
        area->setWidget(column);
        area->resize(260, 900);
        // The column has to be on show: ringGrid() goes by isVisible(), which is false for the
        // children of a hidden window.
        area->show();
    }
    void settle() {
        store->markChanged();
        // The condition is never met, so this simply lets the event loop run for a moment, in
        // which the column can rebuild its rows after the change.
        test::waitUntil([] { return false; }, 10);
    }
    // Waits for movie preparation, which runs in the background. Assert the result, or a timeout
    // would go unnoticed and the checks after it would read an unfinished state.
    bool assetsSettled() {
        return test::waitUntil([&] { return !store->processingAsset(); });
    }
    // Appends the material to the selected clip and selects it, leaving earlier ones in place. The
    // returned reference points into the clip's vector: another select() may reallocate it and
    // leave the reference dangling.
    Graphic& select(Graphic g) {
        Segment* clip = store->mutableSegment();
        clip->graphics.push_back(std::move(g));
        // The id is read back from the stored element, as g has been moved from.
        store->setSelectedGraphic(clip->graphics.back().id);
        settle();
        return clip->graphics.back();
    }
    // Looks the material up afresh on each call, so it stays right after edits that replace the
    // vector's contents. It relies on the selected material being the last one added.
    const Graphic& stored() const { return store->project.segments[1].graphics.back(); }
    // Gives nullptr when no child has that name and type, so a test that is not sure of the widget
    // should assert it first.
    template <typename T = QWidget> T* child(const char* name) { return column->findChild<T*>(name); }
    // The ring colour grid of the panel on show (material or placement).
    RingColors* ringGrid() {
        // The column can hold several grids, one for each panel; only the visible one reflects the
        // current state.
        for (RingColors* grid : column->findChildren<RingColors*>())
            if (grid->isVisible()) return grid;
        return nullptr;
    }
    QStringList checkedChoices(RingColors* grid) {
        QStringList names;
        for (QAbstractButton* b : grid->choices())
            if (b->isChecked()) names << b->toolTip();
        return names;
    }
};

TEST_F(ColorControlsTest, TheMaterialColourRowShowsTheKindsDefaultAndHeadingWithoutStoringIt) {
    // Rows with no colour row leave the colour and heading empty, as the loop skips those checks.
    // The arrow appears in three styles because the style, not only the kind, decides both the
    // default colour and whether the row shows.
    const struct {
        const char* what;
        Graphic material;
        bool row;
        RGB shown;
        QString heading;
    } cases[] = {
        {"arrow", Graphic::make(K::arrow, 1), true, {1, 0.578105, 0}, "Color"},
        {"draw-pass arrow",
         with(Graphic::make(K::arrow, 1), [](Graphic& g) { g.arrowStyle = ArrowStyle::drawPass; }),
         true,
         {1, 1, 1},
         "Color"},
        {"extruded arrow (marker renderer)",
         with(Graphic::make(K::arrow, 1), [](Graphic& g) { g.arrowStyle = ArrowStyle::extruded; }),
         false,
         {},
         ""},
        {"lofted arc", Graphic::make(K::loftedArc, 1), true, {0, 0, 0}, "Color"},
        {"player glow", Graphic::make(K::playerGlow, 1), true, {0.2, 0.65, 1}, "Color"},
        {"line", Graphic::make(K::line, 1), true, {0.7, 1, 0.2}, "Color"},
        {"laser wall", Graphic::make(K::laserWall, 1), true, {0.7, 1, 0.2}, "Color"},
        {"QVR spotlight", Graphic::make(K::qvrSpotlight, 1), true, {1, 0.83, 0.35}, "Color"},
        {"text", Graphic::make(K::text, 1), true, {1, 1, 1}, "Text color"},
        {"line and space", Graphic::make(K::lineAndSpace, 1), true, {1, 1, 1}, "Line color"},
        {"man-to-man", Graphic::make(K::manToMan, 1), true, {1, 1, 1}, "Connection line / area color"},
        {"team ring", Graphic::make(K::teamRing, 1), true, {1, 1, 1}, "Connection line / area color"},
        {"timeline text",
         with(Graphic::make(K::openingTitle, 1), [](Graphic& g) { g.timelineText = OverlayMotion{}; }),
         true,
         {1, 1, 1},
         "Color"},
        {"stored colour wins",
         with(Graphic::make(K::loftedArc, 1),
              [](Graphic& g) {
                  g.colorRGB = RGB{0.1, 0.2, 0.3};
              }),
         true,
         {0.1, 0.2, 0.3},
         "Color"},
        {"ring (its grid is further down)", Graphic::make(K::ring, 1), false, {}, ""},
        {"spotlight", Graphic::make(K::spotlight, 1), false, {}, ""},
    };
    for (const auto& c : cases) {
        // Kept from before the selection: empty for the defaults and {0.1, 0.2, 0.3} for the
        // stored colour. Comparing with it afterwards catches a row that writes its default into
        // the material.
        const std::optional<RGB> before = c.material.colorRGB;
        select(c.material);
        ASSERT_EQ(column->shownNames().contains("graphicColorsRow"), c.row) << c.what;
        if (!c.row) continue;
        EXPECT_TRUE(sameColor(rgbOf(child<StudioColorWell>("graphicCustomColor")->color()), c.shown))
            << c.what;
        EXPECT_EQ(child<QLabel>("graphicColorsHeading")->text(), c.heading) << c.what;
        EXPECT_EQ(store->graphic()->colorRGB, before) << c.what << ": a shown default is never stored";
    }
    // Headings the row gives other sections, and the row without a material.
    EXPECT_EQ(GraphicColors::heading(nullptr), "Color");
    EXPECT_EQ(GraphicColors::defaultRGB(nullptr), (RGB{1, 1, 1}));
    const Graphic mover = Graphic::make(K::playerMove, 1);
    EXPECT_EQ(GraphicColors::heading(&mover), "Arrow color");
    // The heading is looked up on each call, so the same material gives the Japanese text as soon
    // as the scope begins, without rebuilding the column.
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(GraphicColors::heading(&mover), "矢印の色");
    const Graphic team = Graphic::make(K::teamRing, 1);
    EXPECT_EQ(GraphicColors::heading(&team), "接続線・エリアの色");
}

TEST_F(ColorControlsTest, ASwatchStoresItsColourOnceAndTheCustomWellItsPick) {
    select(Graphic::make(K::line, 1));
    // The steps are counted from here, so whatever selecting the material has put on the stack
    // does not matter.
    const std::size_t history = store->undoStack.size();
    child<QAbstractButton>("graphicColorSwatch4")->click();
    EXPECT_EQ(stored().colorRGB, (RGB{0.2, 0.65, 1}));
    EXPECT_EQ(store->undoStack.size(), history + 1);
    child<QAbstractButton>("graphicColorSwatch4")->click();
    EXPECT_EQ(store->undoStack.size(), history + 1) << "the stored colour pressed again is no step";
    settle();
    EXPECT_TRUE(sameColor(rgbOf(child<StudioColorWell>("graphicCustomColor")->color()), {0.2, 0.65, 1}));

    auto* well = child<StudioColorWell>("graphicCustomColor");
    QTest::mouseClick(column->findChild<QAbstractButton*>("graphicCustomColorWell"), Qt::LeftButton);
    ASSERT_NE(well->panel(), nullptr);
    // 51 / 255 is exactly 0.2, so the expected colour needs no rounding beyond sameColor()'s
    // tolerance.
    well->panel()->setCurrentColor(QColor::fromRgb(255, 0, 51));
    EXPECT_TRUE(sameColor(*stored().colorRGB, {1, 0, 0.2}));
    well->panel()->close();
}

TEST_F(ColorControlsTest, ATimelineTextShowsItsBackgroundColourOnlyWithTheBackgroundOn) {
    // Three states: not set, off and on. The first two must look the same, so a reader of the
    // field may not take a missing value for on.
    const auto text = [](std::optional<bool> background) {
        Graphic g = Graphic::make(K::openingTitle, 1);
        g.timelineText = OverlayMotion{};
        g.textBackground = background;
        return g;
    };
    select(text(std::nullopt));
    EXPECT_FALSE(column->shownNames().contains("textBackgroundColorRow"));
    select(text(false));
    EXPECT_FALSE(column->shownNames().contains("textBackgroundColorRow"));
    select(text(true));
    const QStringList shown = column->shownNames();
    // Also proves that the row is there: a missing one gives index −1, while the right side is at
    // least 0 even if overlayRow were missing.
    ASSERT_EQ(shown.indexOf("textBackgroundColorRow"), shown.indexOf("overlayRow") + 1);
    auto* picker = column->findChild<TextColorPicker*>("overlayBackgroundColor");
    EXPECT_TRUE(sameColor(rgbOf(picker->color()), {0.03, 0.03, 0.03}));
    // The near-black 0.03 is only shown; nothing is stored until a colour is picked.
    EXPECT_FALSE(store->graphic()->backgroundRGB.has_value());
    EXPECT_EQ(picker->findChild<QLabel*>()->text(), "Background color");

    QTest::mouseClick(picker->findChild<QAbstractButton*>("overlayBackgroundColorWell"), Qt::LeftButton);
    picker->panel()->setCurrentColor(QColor::fromRgb(255, 51, 0));
    EXPECT_TRUE(sameColor(*stored().backgroundRGB, {1, 0.2, 0}));
    picker->panel()->close();
}

TEST_F(ColorControlsTest, TheRingGridMarksThePaletteColourEqualToTheRingsColour) {
    const auto ring = [](std::optional<RGB> tint) {
        Graphic g = Graphic::make(K::ring, 1);
        g.ringStyle = RingStyle::plain;
        g.ringTintRGB = tint;
        return g;
    };
    // Green is {0.3, 1, 0.2}: a red of 0.31 already counts as a custom colour, so no choice is
    // marked. Without a tint the plain style's own colour goes into the custom well and again
    // marks nothing.
    const struct {
        const char* what;
        std::function<void(ColorControlsTest&)> arrange;
        QStringList marked;
        RGB custom;
    } cases[] = {
        {"a ring tinted green",
         [&](ColorControlsTest& t) {
             t.select(ring(RGB{0.3, 1, 0.2}));
         },
         {"Green"},
         {0.3, 1, 0.2}},
        {"a custom tint",
         [&](ColorControlsTest& t) {
             t.select(ring(RGB{0.31, 1, 0.2}));
         },
         {},
         {0.31, 1, 0.2}},
        {"no tint: the plain style's own colour",
         [&](ColorControlsTest& t) { t.select(ring(std::nullopt)); },
         {},
         {0.7, 1, 0.22}},
        {"nothing selected: the next ring's look",
         [](ColorControlsTest& t) {
             t.store->currentRingStyle = RingStyle::rotating;
             // No material is selected here, so the mark can only come from the movie's name, ピンク,
             // which stands for the palette's second colour.
             t.store->currentRing = assetFor("/res/Rings/ピンク.m4v");
             t.store->setTool(K::ring);
             t.settle();
         },
         {"Pink"},
         RingPalette::colors()[1].rgb},
    };
    for (const auto& c : cases) {
        // A new project and column for each case, so a ring selected by the case before cannot
        // decide which grid is on show.
        SetUp();
        c.arrange(*this);
        RingColors* grid = ringGrid();
        ASSERT_NE(grid, nullptr) << c.what;
        EXPECT_EQ(checkedChoices(grid), c.marked) << c.what;
        EXPECT_TRUE(sameColor(rgbOf(grid->custom()->color()), c.custom)) << c.what;
    }
}

TEST_F(ColorControlsTest, APaletteColourPlaysItsMovieByComposedFileNameOrElseBecomesATint) {
    const RingPalette::Choice& orange = RingPalette::colors()[0];
    // The test presses the first choice below, so it first makes sure that this is the orange one;
    // a reordered palette stops here rather than failing in a confusing way.
    ASSERT_EQ(orange.assetName, "オレンジ");
    // Decomposing splits ジ into シ and a separate voicing mark, five characters instead of four.
    // The names look alike but differ byte for byte, so a plain string comparison would miss the
    // file.
    const std::string decomposed =
        QString::fromStdString("オレンジ").normalized(QString::NormalizationForm_D).toStdString();
    ASSERT_NE(decomposed, "オレンジ");
    // The order matters: the inspected list is not cleared between cases, so those that expect it
    // to be empty have to come before the one that fills it.
    const struct {
        const char* what;
        std::vector<fs::path> library;
        std::optional<fs::path> movie; // inspected for the next ring, else a tint
    } cases[] = {
        {"an empty library", {}, std::nullopt},
        {"no movie of that name", {"/res/Rings/青.m4v"}, std::nullopt},
        {"a decomposed file name",
         {"/res/Rings/青.m4v", "/res/Rings/" + decomposed + ".m4v"},
         fs::path("/res/Rings/" + decomposed + ".m4v")},
    };
    for (const auto& c : cases) {
        SetUp();
        store->motionLibrary = c.library;
        store->setTool(K::ring);
        settle();
        ASSERT_NE(ringGrid(), nullptr);
        ringGrid()->choices()[0]->click();
        // The movie is prepared in the background; its asset and the cleared tint can only be read
        // once that is done.
        ASSERT_TRUE(assetsSettled());
        if (c.movie) {
            EXPECT_EQ(inspected, std::vector<fs::path>{*c.movie}) << c.what;
            // The cases before left an orange tint on the same store, so this also checks that
            // taking a movie removes it.
            EXPECT_FALSE(store->currentRingTintRGB.has_value()) << c.what;
        } else {
            EXPECT_TRUE(inspected.empty()) << c.what;
            EXPECT_EQ(store->currentRingTintRGB, orange.rgb) << c.what;
        }
        settle();
        // Movie or tint, the grid must mark the same choice: the user picked orange either way.
        EXPECT_EQ(checkedChoices(ringGrid()), QStringList{"Orange"}) << c.what;
    }
}

TEST_F(ColorControlsTest, TheRingGridIsDisabledWhileAMovieIsPrepared) {
    select(Graphic::make(K::ring, 1));
    // Set by hand to look like one movie in preparation, so the disabled state can be checked
    // without timing a real one. At 0 the grid must come back.
    store->ringPreparations = 1;
    settle();
    for (QAbstractButton* b : ringGrid()->choices())
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(ringGrid()->custom()->isEnabled());
    store->ringPreparations = 0;
    settle();
    EXPECT_TRUE(ringGrid()->choices()[3]->isEnabled());
}

// A drag in a colour panel delivers a colour per pointer move; everything picked while the panel
// is open (two drags here) is one undo step for every colour row, and the material follows the
// picks as they go.
TEST_F(ColorControlsTest, AllThatIsPickedWhileThePanelIsOpenIsOneUndoStep) {
    // Each row stores its pick in a different field, so the field is read through a function. None
    // of the materials has a stored colour at the start, which lets the last check expect an empty
    // value after undo.
    const struct {
        const char* what;
        Graphic material;
        const char* well;
        std::function<std::optional<RGB>(const Graphic&)> field;
    } cases[] = {
        {"material colour", Graphic::make(K::line, 1), "graphicCustomColor",
         [](const Graphic& g) { return g.colorRGB; }},
        {"text background",
         with(Graphic::make(K::openingTitle, 1),
              [](Graphic& g) {
                  g.timelineText = OverlayMotion{};
                  g.textBackground = true;
              }),
         "overlayBackgroundColor", [](const Graphic& g) { return g.backgroundRGB; }},
        {"ring tint", with(Graphic::make(K::ring, 1), [](Graphic& g) { g.ringStyle = RingStyle::plain; }),
         "ringCustomColor", [](const Graphic& g) { return g.ringTintRGB; }},
        // A rotating ring takes the orange movie to recolour, prepared in the background.
        {"rotating ring tint", Graphic::make(K::ring, 1), "ringCustomColor",
         [](const Graphic& g) { return g.ringTintRGB; }},
    };
    for (const auto& c : cases) {
        SetUp();
        store->motionLibrary = {"/res/Rings/オレンジ.m4v"};
        select(c.material);
        auto* well = child<StudioColorWell>(c.well);
        ASSERT_NE(well, nullptr) << c.what;
        QTest::mouseClick(well->findChild<QAbstractButton*>(QString(c.well) + "Well"), Qt::LeftButton);
        ASSERT_NE(well->panel(), nullptr) << c.what;
        // Opening the panel starts the gesture, before any colour is picked. It has to span both
        // drags, or the second one would become a step of its own.
        EXPECT_TRUE(controlGestureRunning(*store)) << c.what;
        // Taken after the panel opens, so the one step expected below comes from the picks.
        const std::size_t history = store->undoStack.size();
        // The hue and saturation field, where a drag starts.
        QWidget* part = nullptr;
        // QColorPicker is a private class inside Qt's colour dialog with no public header, so it
        // is found by its class name. If Qt renamed it, the assertion below would stop the test.
        for (QWidget* w : well->panel()->findChildren<QWidget*>())
            if (QByteArray(w->metaObject()->className()) == "QColorPicker") part = w;
        ASSERT_NE(part, nullptr);
        // The first drag picks reds 0.2, 0.3 and 0.4, the second 0.6, 0.7 and 0.8. The last one,
        // 0.8, is what OK has to keep.
        for (const float reds : {0.2f, 0.6f}) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(part, &press);
            ASSERT_TRUE(assetsSettled()); // the press picks a colour too
            // Each pick waits for preparation to finish before the material is read, as a rotating
            // ring gets its new tint only with the prepared movie.
            for (float red : {reds, reds + 0.1f, reds + 0.2f}) {
                well->panel()->setCurrentColor(QColor::fromRgbF(red, 0.5f, 0.5f));
                ASSERT_TRUE(assetsSettled());
                ASSERT_TRUE(c.field(stored())) << c.what;
                // One step of an 8-bit channel is allowed, as the dialog may round the colour it
                // is given.
                EXPECT_NEAR(c.field(stored())->at(0), red, 1.0 / 255) << c.what << ": the material follows";
            }
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            // Ends this drag but not the gesture: the panel is still open, so the next press must
            // add to the same undo step.
            QApplication::sendEvent(part, &release);
        }
        EXPECT_EQ(store->undoStack.size(), history + 1) << c.what;
        well->panel()->accept(); // OK
        EXPECT_FALSE(controlGestureRunning(*store)) << c.what;
        EXPECT_NEAR(c.field(stored())->at(0), 0.8, 1.0 / 255) << c.what << ": OK keeps the picks";
        // Closing with OK must not add a step for the colour that is already stored.
        EXPECT_EQ(store->undoStack.size(), history + 1) << c.what;
        store->undo();
        EXPECT_FALSE(c.field(store->project.segments[1].graphics.back()).has_value())
            << c.what << ": one undo takes everything picked back";
    }
}

} // namespace color_controls_test
} // namespace zb
