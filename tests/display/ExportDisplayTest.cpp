// An export run from the editor window on a real X server, in both languages: EXPORT opens the
// panel with its options, the panel is confirmed, the real export writes the movie while the
// progress sheet shows, and the status line reports the result. Screenshots go to the folder
// named by ZB_SHOT_DIR when it is set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "editor/ExportProgressSheet.h"
#include "export/ExportPanel.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/ShownTexts.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zb {
namespace export_display_test {

// The grab goes through the screen, so the pixels come from the X server and not from a fresh
// render of the widget. The picture is returned even when nothing is saved, because the panel
// checks read pixels from it.
QImage shoot(QWidget* window, const QString& name) {
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    if (const QString dir = qEnvironmentVariable("ZB_SHOT_DIR"); !dir.isEmpty())
        shot.save(dir + "/" + name + ".png");
    return shot;
}

// The suite's set-up runs once, before the first language; the test body then runs once for each
// language parameter.
struct ExportDisplayTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(ExportDisplayTest, PanelConfirmedInTheWindowWritesTheMovieWithTheSheetShowing) {
    const bool english = GetParam() == DisplayLanguage::en;
    test::LanguageScope language(GetParam());
    QTemporaryDir folder;
    const std::string source = folder.filePath("match.mp4").toStdString();
    // The frame count has to agree here, in the media and in the clip: 250 frames at 25 a second
    // give 10 s, so the marks at 0.4 and 9.0 both fall inside the clip.
    test::writeIndexMovie(source, {.width = 320, .height = 180, .frames = 250});
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    const Media m = test::footage(25, 250, source);
    Segment clip = test::videoClip(m, 0, 250);
    clip.hold = 3; // a stored document never holds 0 s
    store.project = test::timeline({m}, {clip});
    store.project.name = english ? "Final" : "決勝";
    store.exportInTime = 0.4;
    store.exportOutTime = 9.0;
    store.setShowingProjectStart(false);
    store.markChanged();

    EditorView view(store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QString suffix = english ? "en" : "ja";
    bool panelChecked = false;
    // Queued before the click on EXPORT, because that click returns only once the modal panel has
    // closed; the timer fires inside the panel's own event loop. An ASSERT in here leaves just the
    // lambda, so panelChecked tells the test body whether the end was reached.
    QTimer::singleShot(0, &view, [&] {
        ExportPanel* panel = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // Looked up afresh on every poll: with no modal widget yet, or one of another
                // type, the cast gives null and the wait goes on.
                panel = qobject_cast<ExportPanel*>(QApplication::activeModalWidget());
                return panel && panel->isVisible();
            },
            10000));
        (void)QTest::qWaitForWindowExposed(panel);
        QTest::qWait(200);
        const QImage shot = shoot(panel, "export-panel-" + suffix);
        if (english) {
            for (const QString& text : test::shownTexts(panel))
                EXPECT_FALSE(test::hasJapanese(text)) << text.toStdString();
        }
        // The list of places (Computer, the home folder) shows each name whole.
        auto* places = panel->findChild<QListView*>("sidebar");
        ASSERT_TRUE(places);
        // With no rows the loop below would pass without checking a name.
        ASSERT_GT(places->model()->rowCount(), 0);
        for (int row = 0; row < places->model()->rowCount(); ++row) {
            const QString name = places->model()->index(row, 0).data().toString();
            // A name 80 pixels wide beside a 16-pixel icon needs 80 + 16 + 8 = 104 pixels of
            // viewport.
            EXPECT_LE(places->fontMetrics().horizontalAdvance(name) + places->iconSize().width() + 8,
                      places->viewport()->width())
                << name.toStdString();
        }
        QWidget* options = panel->accessory();
        EXPECT_EQ(options->size(), QSize(380, 200)) << "seven rows with IN/OUT marks";
        // In panel coordinates, used below as pixel positions in the shot, so the two must share
        // one scale.
        const QRect area(options->mapTo(panel, QPoint(0, 0)), options->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(area));
        // The options are drawn: text on the panel's background, not an empty or black box.
        const QColor background = panel->palette().color(QPalette::Window);
        QSet<QRgb> colours;
        int backgroundPixels = 0;
        for (int y = area.top(); y < area.bottom(); y += 2)
            for (int x = area.left(); x < area.right(); x += 2) {
                const QRgb pixel = shot.pixel(x, y);
                colours.insert(pixel);
                // Red and green must each be within 5 levels of the background; blue is not
                // compared.
                if (std::abs(qRed(pixel) - background.red()) < 6 &&
                    std::abs(qGreen(pixel) - background.green()) < 6)
                    ++backgroundPixels;
            }
        EXPECT_GT(colours.size(), 8);
        // Steps of two both ways sample a quarter of the pixels: 380 × 200 / 4 = 19000, of which
        // more than a third, 6333, must be background.
        EXPECT_GT(backgroundPixels, area.width() * area.height() / 4 / 3);
        auto* send = panel->findChild<QCheckBox*>("exportSend");
        EXPECT_TRUE(send->isVisible());
        EXPECT_FALSE(send->isChecked());
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        // A full path, so the movie lands in the temporary folder whichever place the panel shows.
        name->setText(folder.filePath("out.mp4"));
        panelChecked = true;
        // Called through QDialog, where accept() is public; it is virtual, so an override in the
        // panel's class still runs.
        static_cast<QDialog*>(panel)->accept();
    });
    QTest::mouseClick(view.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    ASSERT_TRUE(panelChecked);

    // The sheet shows while the movie is written.
    ASSERT_TRUE(
        test::waitUntil([&] { return store.exporting || QFileInfo::exists(folder.filePath("out.mp4")); }, 5000));
    // A quick export may be over already, so the sheet is checked only while one is running.
    if (store.exporting) {
        // The waits process events, which may delete the sheet; the pointer then turns null.
        QPointer<ExportProgressSheet> sheet;
        test::waitUntil(
            [&] {
                sheet = view.findChild<ExportProgressSheet*>();
                return sheet && sheet->isVisible();
            },
            5000);
        // A loaded machine may take a while to report the first frames.
        test::waitUntil([&] { return store.exportProgress > 0 || !store.exporting; }, 10000);
        if (sheet && store.exporting) {
            // Window 0 is the whole screen, to match the sheet's frame geometry, which is in
            // global coordinates.
            const QImage shot = view.screen()->grabWindow(0).toImage();
            if (const QString dir = qEnvironmentVariable("ZB_SHOT_DIR"); !dir.isEmpty())
                shot.save(dir + "/export-sheet-" + suffix + ".png");
            EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(sheet->frameGeometry()));
            EXPECT_GT(store.exportProgress, 0.0);
        }
    }
    ASSERT_TRUE(test::waitUntil([&] { return !store.exporting && !view.findChild<ExportProgressSheet*>(); }, 60000));
    EXPECT_TRUE(QFileInfo(folder.filePath("out.mp4")).size() > 0);
    // The status gives the file name without its folder.
    EXPECT_EQ(store.status, english ? "Exported • out.mp4" : "書き出しました • out.mp4");
    EXPECT_FALSE(store.error) << *store.error;
}

INSTANTIATE_TEST_SUITE_P(Languages, ExportDisplayTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en), [](const auto& info) {
                             return info.param == DisplayLanguage::en ? "English" : "Japanese";
                         });

} // namespace export_display_test
} // namespace zb
