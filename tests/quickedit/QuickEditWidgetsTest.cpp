// The quick-edit bar and the right-click material menu as widgets on a store: what they offer,
// what a click writes, and how they look.

#include "quickedit/CanvasMaterialChoice.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "quickedit/CanvasQuickEdit.h"
#include "quickedit/CanvasQuickEditBarView.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasTestSupport.h"
#include "model/Localization.h"
#include "model/PlacementHint.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace zb {
namespace quick_edit_widgets_test {

// The canvas stands in for the host widget and parents the bars. Bars are locals of a test, so
// they are destroyed before the canvas and the store they refer to.
struct QuickEditWidgetsTest : ::testing::Test {
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    QWidget canvas;

    void SetUp() override { canvas.resize(900, 600); }

    Graphic& place(Graphic g, std::size_t clip = 0) {
        s.choose(int(clip));
        f.clip(clip).graphics.push_back(std::move(g));
        s.setSelectedGraphic(f.clip(clip).graphics.back().id);
        return f.clip(clip).graphics.back();
    }
    // The counter is held by pointer and must outlive the bar. With null, a request to close is
    // simply ignored.
    std::unique_ptr<CanvasQuickEditBar> bar(int* dismissed = nullptr) {
        const auto target = canvasQuickEditTarget(s);
        EXPECT_TRUE(target);
        auto b = std::make_unique<CanvasQuickEditBar>(
            s, target.value_or(CanvasQuickEditTarget{}),
            [dismissed] {
                if (dismissed) ++*dismissed;
            },
            &canvas);
        // The width follows from the target, as different materials show different controls.
        b->setGeometry(300, 400, int(quickEditBarWidth(s, b->target())), 50);
        b->show();
        return b;
    }
    // Searches all descendants by object name and gives null when there is none. The names can
    // contain Japanese, hence the UTF-8 conversion.
    static QAbstractButton* button(QWidget* w, const char* name) {
        return w->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }
    static bool shown(QWidget* w, const char* name) {
        QAbstractButton* b = button(w, name);
        // The canvas is never shown, so isVisible would be false for every control. isHidden
        // reports whether the button itself was hidden.
        return b && !b->isHidden();
    }
};

TEST_F(QuickEditWidgetsTest, BarOffersTheControlsOfTheMaterial) {
    struct Case {
        const char* name;
        GraphicKind kind;
        std::size_t clip;
        // The flags follow the order of the checks in the loop: colour, opacity, protection, text
        // size, line.
        bool color, opacity, protect, size, line;
    };
    const Case cases[] = {
        {"line on a freeze", GraphicKind::line, 0, true, false, false, false, false},
        {"line on video (tracked)", GraphicKind::line, 1, true, false, true, false, false},
        {"text", GraphicKind::text, 0, true, false, false, true, false},
        {"spotlight", GraphicKind::spotlight, 0, false, true, false, false, false},
        {"team ring", GraphicKind::teamRing, 0, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        Graphic g = test::graphic(c.kind);
        // On the video clip a material needs a track to have a target. One sample at frame 0
        // matches the local time of 0 set below.
        if (c.clip == 1) {
            RingTrack track;
            track.samples = {{.frame = 0, .foot = {0.4, 0.5}}};
            g.ringTrack = track;
        }
        place(g, c.clip);
        s.localTime = 0;
        auto b = bar();
        EXPECT_EQ(shown(b.get(), "quickEdit.color"), c.color) << c.name;
        EXPECT_EQ(shown(b.get(), "quickEdit.opacity"), c.opacity) << c.name;
        EXPECT_EQ(shown(b.get(), "quickEdit.protect"), c.protect) << c.name;
        EXPECT_EQ(shown(b.get(), "quickEdit.textSize"), c.size) << c.name;
        EXPECT_EQ(shown(b.get(), "quickEdit.line"), c.line) << c.name;
        EXPECT_TRUE(shown(b.get(), "quickEdit.close")) << c.name;
    }
}

TEST_F(QuickEditWidgetsTest, PickingAPaletteColourIsOneUndoStepAndClosesThePalette) {
    place(test::graphic(GraphicKind::line));
    int dismissed = 0;
    auto b = bar(&dismissed);
    QTest::mouseClick(button(b.get(), "quickEdit.color"), Qt::LeftButton);
    ASSERT_NE(b->palettePopover(), nullptr);
    // The popover is a child of the canvas because a child widget is clipped to its parent, and
    // the bar is just 50 high. Swatches are therefore looked up in the popover and not in the bar.
    EXPECT_EQ(b->palettePopover()->parentWidget(), &canvas);
    auto* header = b->palettePopover()->findChild<QLabel*>("quickEdit.palette.header");
    EXPECT_EQ(header->text(), QString::fromStdString(displayName(GraphicKind::line)) + "の色");
    QAbstractButton* blue = button(b->palettePopover(), "quickEdit.swatch.青");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->toolTip(), "青");
    QTest::mouseClick(blue, Qt::LeftButton);
    EXPECT_EQ(f.clip(0).graphics.back().colorRGB, (RGB{0, 0.58, 1}));
    EXPECT_EQ(f.undoSteps(), 1u);
    // The swatch click writes the colour at once, but the palette is checked for having gone after
    // pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(b->palettePopover(), nullptr);
    // Reopened, the swatch of the current colour is the selected one.
    b->setPalettePresented(true);
    EXPECT_EQ(button(b->palettePopover(), "quickEdit.swatch.青")->accessibleDescription(), "選択中");
    EXPECT_EQ(button(b->palettePopover(), "quickEdit.swatch.赤")->accessibleDescription(), "未選択");
    // Close: popovers go, then the host is asked to remove the bar.
    QTest::mouseClick(button(b.get(), "quickEdit.close"), Qt::LeftButton);
    // No events are processed before this check, so closing the bar must drop the popover
    // immediately.
    EXPECT_EQ(b->palettePopover(), nullptr);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(QuickEditWidgetsTest, CustomColourIsStoredAsPickedAndKeepsThePaletteOpen) {
    place(test::graphic(GraphicKind::line));
    auto b = bar();
    b->setPalettePresented(true);
    QAbstractButton* custom = button(b->palettePopover(), "quickEdit.customColor");
    ASSERT_NE(custom, nullptr);
    custom->click();
    // The dialog is looked up under the canvas, where it is found as a descendant.
    auto* picker = canvas.findChild<QColorDialog*>();
    ASSERT_NE(picker, nullptr);
    // Changing the current colour is enough to write it; the dialog is not accepted first.
    picker->setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    const auto stored = f.clip(0).graphics.back().colorRGB;
    ASSERT_TRUE(stored);
    // QColor keeps 16 bits per channel, a step of about 0.000015, so the tolerance covers the
    // rounding.
    EXPECT_NEAR((*stored)[0], 0.2, 1e-4);
    EXPECT_NEAR((*stored)[1], 0.4, 1e-4);
    EXPECT_NEAR((*stored)[2], 0.6, 1e-4);
    EXPECT_EQ(f.undoSteps(), 1u);
    // A swatch closes the palette, while a custom colour leaves it open so that picking can go on.
    EXPECT_NE(b->palettePopover(), nullptr);
    // Written back unchanged, the colour is the same value: no drift, no undo step.
    setQuickEditColor(s, *stored, b->target());
    EXPECT_EQ(f.clip(0).graphics.back().colorRGB, stored);
    EXPECT_EQ(f.undoSteps(), 1u);
    picker->close();
}

TEST_F(QuickEditWidgetsTest, OpacitySliderLineSwitchAndTextSize) {
    place(test::graphic(GraphicKind::spotlight));
    auto b = bar();
    QTest::mouseClick(button(b.get(), "quickEdit.opacity"), Qt::LeftButton);
    ASSERT_NE(b->opacityPopover(), nullptr);
    auto* slider = b->opacityPopover()->findChild<QSlider*>("quickEdit.transparency");
    // The slider shows transparency in thousandths, the reverse of the stored opacity: 0 is
    // opaque, 1000 gives opacity 0.0, and 600 gives 1 - 0.6 = 0.4.
    EXPECT_EQ(slider->value(), 0);
    slider->setValue(1000);
    EXPECT_EQ(f.clip(0).graphics.back().opacity, 0.0);
    slider->setValue(0);
    // Going back to opaque stores an explicit 1.0 instead of clearing the field. Outside a drag a
    // value change is its own step, so there are two by now.
    EXPECT_EQ(f.clip(0).graphics.back().opacity, 1.0);
    EXPECT_EQ(f.undoSteps(), 2u);
    // A drag is one step however many values it passes through.
    slider->setSliderDown(true);
    for (int value : {100, 300, 600})
        slider->setValue(value);
    slider->setSliderDown(false);
    EXPECT_NEAR(f.clip(0).graphics.back().opacity.value_or(1), 0.4, 1e-9);
    EXPECT_EQ(f.undoSteps(), 3u);

    place(test::graphic(GraphicKind::teamRing));
    // The earlier bar is still alive on the same canvas, so buttons are searched for within one
    // bar and not across the canvas.
    auto team = bar();
    QTest::mouseClick(button(team.get(), "quickEdit.line"), Qt::LeftButton);
    EXPECT_EQ(f.clip(0).graphics.back().teamLine, true);
    QCoreApplication::processEvents(); // the store's change reaches the bar
    EXPECT_EQ(button(team.get(), "quickEdit.line")->accessibleDescription(), "ON");

    place(test::graphic(GraphicKind::text));
    auto text = bar();
    EXPECT_EQ(button(text.get(), "quickEdit.textSize")->text(), "100%");
    QTest::mouseClick(button(text.get(), "quickEdit.textSize"), Qt::LeftButton);
    auto* size = text->sizePopover()->findChild<QSlider*>("quickEdit.textScale");
    // Taken after the popover is open, so the difference below counts the drag alone.
    const std::size_t before = f.undoSteps();
    size->setSliderDown(true);
    for (int value : {1200, 1800, 2500})
        size->setValue(value);
    size->setSliderDown(false);
    // The size slider also works in thousandths: its last value, 2500, is stored as 2.5 and read
    // on the button as 250%.
    EXPECT_DOUBLE_EQ(f.clip(0).graphics.back().size, 2.5);
    EXPECT_EQ(f.undoSteps(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(button(text.get(), "quickEdit.textSize")->text(), "250%");
}

TEST_F(QuickEditWidgetsTest, BarTitlesAndItsDarkBody) {
    Graphic team = test::graphic(GraphicKind::manToMan);
    place(team);
    // The block ends the first bar and the English scope together, so the second bar is made in
    // the previous language.
    s.selectedTeamRingIndex = 1;
    {
        auto b = bar();
        // Member indices start at zero, so index 1 is the second ring, B.
        EXPECT_EQ(b->title(), "リング B");
        test::LanguageScope english(DisplayLanguage::en);
        // The same bar answers in the new language, which means its title must not be fixed when
        // the bar is built.
        EXPECT_EQ(b->title(), "Ring B");
    }
    place(test::graphic(GraphicKind::line));
    auto b = bar();
    // grab renders the widget into a pixmap, so this works although the canvas is not on screen.
    const QImage image = b->grab().toImage();
    // The body: (0.06, 0.075, 0.075) inside the 6 pt margin; the margin itself is clear.
    const QColor body = image.pixelColor(image.width() - 30, image.height() / 2 - 8);
    // The tolerance of 0.03 is about 8 of 255 levels, which leaves room for blending and rounding.
    EXPECT_NEAR(body.redF(), 0.06, 0.03);
    EXPECT_NEAR(body.greenF(), 0.075, 0.03);
    // This corner pixel lies in the margin. Alpha runs to 255, so some faint drawing is tolerated
    // there.
    EXPECT_LT(image.pixelColor(1, 1).alpha(), 40);
}

TEST_F(QuickEditWidgetsTest, MaterialMenuTilesInOrderAndLanguage) {
    for (const bool video : {false, true}) {
        // The last argument decides which tiles are enabled. It asks the store, so the result
        // depends on what the project has.
        CanvasMaterialMenu menu(video, nullptr,
                                [&](GraphicKind k) { return canvasMaterialMenuOffers(s, k, video); });
        const auto& kinds = canvasMaterialMenuKinds(video);
        EXPECT_EQ(kinds.size(), video ? 14u : 21u);
        EXPECT_EQ(kinds.back(), GraphicKind::scoreboard);
        for (const GraphicKind kind : kinds) {
            auto* tile = qobject_cast<QAbstractButton*>(menu.tile(kind));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->size(), QSize(96, 62));
            EXPECT_EQ(tile->toolTip().toStdString(), pointerPlacementHint(kind));
            // On video a text needs timeline texts, which this store does not have; every other
            // kind starts.
            EXPECT_EQ(tile->isEnabled(), !video || kind != GraphicKind::text) << displayName(kind);
        }
    }
    // With 14 kinds on video and the scoreboard last at 13, text is next to last. On a freeze the
    // same place, 19 of 21, belongs to zoom.
    EXPECT_EQ(canvasMaterialMenuKinds(true)[12], GraphicKind::text);
    EXPECT_EQ(canvasMaterialMenuKinds(false)[0], GraphicKind::playerGlow);
    EXPECT_EQ(canvasMaterialMenuKinds(false)[19], GraphicKind::zoom);

    CanvasMaterialMenu menu(false, nullptr);
    auto* heading = menu.findChild<QLabel*>("canvasMaterialMenu.heading");
    EXPECT_EQ(heading->text(), "ここから説明をつくる");
    test::LanguageScope english(DisplayLanguage::en);
    // The heading was created before the language changed, so the existing label has to return the
    // new text without the menu being rebuilt.
    EXPECT_EQ(heading->text(), "Start an explanation here");
    EXPECT_EQ(menu.findChild<QLabel*>("canvasMaterialMenu.footer")->text(),
              "The right-clicked position becomes the starting point · Esc to close");
    EXPECT_EQ(qobject_cast<QAbstractButton*>(menu.tile(GraphicKind::line))->text().toStdString(),
              displayName(GraphicKind::line));
}

// A Japanese name has no spaces: these are its words as a reader splits them, the only places
// where its tile may break it.
const std::map<QString, QStringList>& japaneseWords() {
    // The keys must equal the display names exactly. A name that is not listed is judged by the
    // rule for Latin names, so a new Japanese name that needs two lines has to be added here.
    static const std::map<QString, QStringList> words{
        {"マンツーマンリング", {"マンツーマン", "リング"}},
        {"ラインアンドスペース", {"ライン", "アンド", "スペース"}},
        {"スコア・タイムコード", {"スコア・", "タイム", "コード"}},
        {"矢印（ムービング）", {"矢印", "（ムービング）"}},
        {"ゴーストリプレイ", {"ゴースト", "リプレイ"}},
        {"レーザーウォール", {"レーザー", "ウォール"}},
        {"カラースポット", {"カラー", "スポット"}},
        {"スポットライト", {"スポット", "ライト"}},
        {"視野・方向の扇形", {"視野・", "方向の", "扇形"}},
    };
    return words;
}

// Whether a name may be broken after `at` characters: between words of the list above for a
// Japanese name, after a blank or a hyphen for a Latin one.
bool wordBoundary(const QString& name, qsizetype at) {
    if (const auto it = japaneseWords().find(name); it != japaneseWords().end()) {
        // Adds up word lengths to get the places where a break is allowed. For スコア・タイムコード the
        // lengths 4, 3 and 3 allow a break after 4 or 7 characters.
        qsizetype end = 0;
        for (const QString& word : it->second)
            if ((end += word.size()) == at) return true;
        return false;
    }
    // The position must lie inside the name, since the characters on both sides of it are read. In
    // "Ring B", 4 passes because a blank follows and 5 because a blank precedes, while 3 would
    // split the word.
    const QChar before = name.at(at - 1);
    return before == u' ' || before == u'-' || name.at(at) == u' ';
}

TEST_F(QuickEditWidgetsTest, TileNamesFitTheTileAndBreakOnlyBetweenWords) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        for (const bool video : {false, true}) {
            CanvasMaterialMenu menu(video, nullptr);
            for (const GraphicKind kind : canvasMaterialMenuKinds(video)) {
                const QString name = QString::fromStdString(displayName(kind));
                const MaterialTileLabel label = menu.tileLabel(kind);
                const std::string shown = label.lines.join(" | ").toStdString();
                // Fatal, because the code below reads the second line whenever there is not
                // exactly one.
                ASSERT_TRUE(label.lines.size() == 1 || label.lines.size() == 2) << shown;
                const QFontMetricsF metrics(label.font);
                // The tile is 96 wide, so a limit of 88 leaves 8 for the two sides together.
                for (const QString& line : label.lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), 88.0) << shown;
                // Smaller text only as far as it stays readable beside the others.
                EXPECT_GE(label.font.pixelSize(), 7) << shown;
                if (label.lines.size() == 1) {
                    // A single line must be the whole name, which rules out a shortened one with
                    // an ellipsis.
                    EXPECT_EQ(label.lines[0], name);
                    continue;
                }
                // The two lines have to be the start and the end of the name. A blank dropped at
                // the break is accepted, because their lengths need not add up.
                ASSERT_TRUE(name.startsWith(label.lines[0]) && name.endsWith(label.lines[1])) << shown;
                EXPECT_TRUE(wordBoundary(name, label.lines[0].size())) << "broken inside a word: " << shown;
            }
        }
    }
    // The name the issue saw cut as "マンツーマンリン｜グ".
    test::LanguageScope japanese(DisplayLanguage::ja);
    CanvasMaterialMenu menu(true, nullptr);
    const MaterialTileLabel rings = menu.tileLabel(GraphicKind::manToMan);
    // The break falls after 6 of the 9 characters, leaving a whole word on the second line.
    EXPECT_EQ(rings.lines, (QStringList{"マンツーマン", "リング"}));
}

TEST_F(QuickEditWidgetsTest, ChoosingATileStartsTheKindAtThePoint) {
    s.choose(0);
    // Copied now, because it must go on naming the first clip after another one has been chosen.
    const Uuid freeze = f.clip(0).id;
    // A line: armed, and the right-clicked point is its first point.
    CanvasMaterialMenu menu(false, [&](GraphicKind k) {
        chooseCanvasMaterial(s, freeze, k, {0.3, 0.4}, false);
    });
    QTest::mouseClick(qobject_cast<QAbstractButton*>(menu.tile(GraphicKind::line)), Qt::LeftButton);
    EXPECT_EQ(s.tool(), GraphicKind::line);
    EXPECT_EQ(s.pendingPoints, (std::vector<Point>{{0.3, 0.4}}));
    // Another clip displayed meanwhile: the choice is dropped.
    s.setTool(std::nullopt);
    // Tool and points are emptied first, so a tool found afterwards could only come from the call
    // under test.
    s.pendingPoints.clear();
    s.choose(1);
    chooseCanvasMaterial(s, freeze, GraphicKind::line, {0.3, 0.4}, false);
    EXPECT_FALSE(s.tool());
    // A player cut-out kind outside the image is refused with the message.
    s.choose(0);
    // Points are fractions of the image, so an x of 1.2 lies beyond the right edge.
    chooseCanvasMaterial(s, freeze, GraphicKind::playerErase, {1.2, 0.4}, false);
    EXPECT_FALSE(s.tool());
    EXPECT_EQ(s.status, "映像内の対象をクリックしてください");
    // The scoreboard is added where the click was.
    chooseCanvasMaterial(s, freeze, GraphicKind::scoreboard, {0.2, 0.1}, false);
    // Unlike the line, the scoreboard is not armed to wait for further points: the graphic is on
    // the clip as soon as the call returns.
    ASSERT_EQ(f.clip(0).graphics.back().kind, GraphicKind::scoreboard);
    EXPECT_EQ(f.clip(0).graphics.back().points.front(), (Point{0.2, 0.1}));
}

} // namespace quick_edit_widgets_test
} // namespace zb
