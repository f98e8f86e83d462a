/*
 * Tests the scoreboard inspector by itself in a column-sized window and then inside the editor.
 * The first test prepares one board in the store, builds a new panel on it for each language,
 * enters a match time that is refused, and checks layout and colours against a single grab. The
 * second adds a board to the demo project and checks that the panel shows and fits the width of
 * the editor's column. Both map widget positions into the enclosing window or column before
 * comparing them.
 */
#include "scoreboard/ScoreboardInspector.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb {
namespace scoreboard_inspector_display_test {

// The limit is included and applies to each channel separately; alpha is not compared. The small
// default suits flat fills.
bool close(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// One matching pixel is enough, and the search stops there. The area is clamped to the image, so
// an empty rectangle, as given for a control that was not found, yields false.
bool areaShows(const QImage& image, const QRect& area, const QColor& color, int tolerance = 30) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (close(image.pixelColor(x, y), color, tolerance)) return true;
    return false;
}

// The inspector in a window on the Studio panel colour, as the editor's inspector column holds
// it, with a two-tier board whose score changes at the playhead and a refused match time.
TEST(ScoreboardInspectorWindow, ScreenshotInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.make();
    const Media match = test::medium(30, 10'000);
    store->project = test::withHolds(test::timeline({match}, {test::videoClip(match, 0, 900)}));
    store->setShowingProjectStart(false);
    store->normalize();
    // The divisor 30.0 keeps the fraction, 13.33 seconds; whole-number division would give 13. The
    // playhead is placed before the board is edited, because the score change is made where it
    // stands.
    store->localTime = 400 / 30.0;
    // The board has to come first: the clock and score calls act on it, and the edit below goes
    // through g.scoreboard, which must hold a value.
    addScoreboard(*store);
    ASSERT_TRUE(setScoreboardClock(*store, "19:13"));
    ASSERT_TRUE(setScoreboardScore(*store, 2, true));
    store->editGraphic([](Graphic& g) {
        g.scoreboard->setStyle(ScoreboardStyle::twoTier);
        g.scoreboard->homeName = "東京";
        g.scoreboard->awayName = "OSAKA";
        g.scoreboard->period = "1st half";
    });

    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        QWidget window;
        // The object name under which the second test finds the editor's own column.
        window.setObjectName("inspectorColumn");
        window.setAutoFillBackground(true);
        window.setBackgroundRole(QPalette::Window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 14, 14, 14);
        auto* panel = new ScoreboardInspector(*store, &window);
        column->addWidget(panel);
        // The same 300 by 1000 that the controls are checked against below.
        window.resize(300, 1000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* clock = panel->findChild<QLineEdit*>("clockField");
        // Setting the text does not submit it; the Return key does. Each pass enters it again
        // because its panel is new, and before the grab so that the hint is in the picture.
        clock->setText("1000:00");
        QTest::keyClick(clock, Qt::Key_Return);
        QCoreApplication::processEvents();

        const QImage shot = window.grab().toImage();
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            shot.save(QString::fromUtf8(dir) + "/scoreboard-inspector-" +
                      (language == DisplayLanguage::en ? "en" : "ja") + ".png");

        // Every control lies inside the column, one below the other.
        const auto rect = [&](const char* name) {
            QWidget* w = panel->findChild<QWidget*>(name);
            // A missing control is recorded and gives an empty rectangle, so the remaining names
            // are still checked. ASSERT_NE could not stand here, since it needs a function
            // returning void.
            EXPECT_NE(w, nullptr) << name;
            return w ? QRect(w->mapTo(&window, QPoint(0, 0)), w->size()) : QRect();
        };
        // Listed from top to bottom with one control for each row compared; two controls side by
        // side would fail the strict comparison below.
        const char* order[] = {"scoreboardStyleClassic",
                               "homeNameField",
                               "awayNameField",
                               "removeScoreChange",
                               "periodField",
                               "clockField",
                               "homeColor",
                               "teamTextColor",
                               "applyScoreboardToSameMedia"};
        // Starts at -1 so that a first control at y 0 passes. Bottoms are the last row inside a
        // control: after one ending at row 39 the next may start at 40, but not at 39.
        int previousBottom = -1;
        for (const char* name : order) {
            const QRect r = rect(name);
            EXPECT_TRUE(QRect(0, 0, 300, 1000).contains(r)) << name;
            EXPECT_GT(r.top(), previousBottom) << name;
            previousBottom = r.bottom();
        }
        EXPECT_EQ(rect("applyScoreboardToSameMedia").width(), panel->width());

        // The wells show the board's colours; the refused time shows its hint in the selection colour.
        const ScoreboardSettings s = store->graphic()->scoreboard.value();
        const QRect home = rect("homeColorWell");
        // The well is a flat fill, so the tolerance is tight. The hint below is text, whose
        // smoothed edges blend with the background, and gets a wider one.
        EXPECT_TRUE(areaShows(shot, home, QColor::fromRgbF(s.homeRGB[0], s.homeRGB[1], s.homeRGB[2]), 8));
        EXPECT_TRUE(areaShows(shot, rect("clockHint"), Studio::selection(), 60));
        // Pixel (3, 3) lies within the layout's margin of 14, where no control covers the window's
        // background.
        EXPECT_TRUE(close(shot.pixelColor(3, 3), window.palette().color(QPalette::Window)));
        // The playhead stands on a score change, so its removal is offered.
        EXPECT_TRUE(panel->findChild<QWidget*>("removeScoreChange")->isVisible());
    }
}

// In the editor window the panel fills the inspector column while the board is selected.
TEST(ScoreboardInspectorWindow, ShownInTheEditorsInspectorColumn) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.make();
    store->startDemo();
    EditorView view(*store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    store->setSelected(0);
    store->normalize();
    addScoreboard(*store);
    // Several rounds, so that events posted while handling earlier ones, such as layout requests,
    // are also done before positions are read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    auto* panel = view.findChild<ScoreboardInspector*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    QWidget* column = view.findChild<QWidget*>("inspectorColumn");
    ASSERT_NE(column, nullptr);
    const QRect inColumn(panel->mapTo(column, QPoint(0, 0)), panel->size());
    EXPECT_GE(inColumn.left(), 0);
    // right() is the last column inside the panel, hence the - 1: in a column 300 wide it may be
    // at most 299.
    EXPECT_LE(inColumn.right(), column->width() - 1);
    // Every row of the panel fits the column's width.
    for (const char* name : {"scoreSet", "clockSet", "homeColorWell", "applyScoreboardToSameMedia"}) {
        QWidget* w = panel->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        // Here the mapped point is one past the control's last column, so it may equal the
        // column's width. Mapping into the column counts the offsets of the widgets in between.
        EXPECT_LE(w->mapTo(column, QPoint(w->width(), 0)).x(), column->width()) << name;
    }
    const QImage shot = view.grab().toImage();
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + "/scoreboard-in-editor.png");
}

} // namespace scoreboard_inspector_display_test
} // namespace zb
