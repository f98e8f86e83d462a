// The analysis progress panel over the viewer of the editor window on a real X server: placed at
// the top of the viewer, at most 420 wide, drawn as a dark card with the selection-coloured
// border, its texts following the language; Cancel stops the job. Screenshots are written when
// ZB_SHOT_DIR names a folder.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "editor/TrackingAnalysisOverlay.h"
#include "editor/ViewerArea.h"
#include "model/Localization.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "tracking/TrackingJob.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zb {
namespace tracking_overlay_window_test {

// Starts a job by hand, with no tracker behind it, and checks what the panel makes of the progress
// reported. The test feeds the store through beginTrackingJob and updateTrackingAnalysis, lets
// posted events run with settle, then reads labels by object name and samples pixels from a grab
// of the view. The view has to be exposed before its geometry is read, and the panel is expected
// to stay hidden until a job exists.
void settle() {
    // Handling one event may post another, such as a repaint after a layout, so a single pass
    // could be too few.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void shoot(QWidget& window, const QString& name) {
    const QString dir = qEnvironmentVariable("ZB_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(dir + "/" + name + ".png");
}

TEST(TrackingOverlayWindow, ShowsTheRunningAnalysisOverTheViewerAndCancelsIt) {
    static const bool styled = (Studio::install(), true);
    (void)styled;
    test::StoreFixture fixture;
    auto store = fixture.make();
    auto* view = new EditorView(*store);
    store->startDemo();
    view->resize(1400, 860);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    settle();
    auto* overlay = view->findChild<TrackingAnalysisOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isVisible());

    // Three targets of 2, 4 and 3 seconds. Reporting 0.25 for index 1 means 2 seconds done plus 1
    // of the second target's 4, so 3 of 9 seconds gives 33%.
    const auto job = beginTrackingJob(*store, L10n::text("追跡を解析中"), {2, 4, 3});
    updateTrackingAnalysis(*store, job, 1, 0.25);
    settle();
    ASSERT_TRUE(overlay->isVisible());
    auto* viewer = view->findChild<ViewerArea*>();
    const QRect card = overlay->geometry().translated(overlay->parentWidget()->mapTo(viewer, QPoint()));
    EXPECT_LE(card.width(), 420);
    EXPECT_NEAR(card.top(), 1 + 10, 2);
    EXPECT_NEAR(card.center().x(), viewer->width() / 2, 2);
    EXPECT_EQ(overlay->findChild<QLabel*>("trackingAnalysis.percent")->text(), "33%");
    EXPECT_EQ(overlay->findChild<QLabel*>("trackingAnalysis.detail")->text(),
              QString::fromStdString("2/3 対象 · 映像 1.0 / 4.0 秒を解析"));

    // Dark card, selection-coloured border.
    const QImage ja = view->grab().toImage();
    shoot(*view, "overlay-ja");
    const QPoint origin = overlay->mapTo(view, QPoint());
    const QColor inside = ja.pixelColor(origin + QPoint(6, overlay->height() - 6));
    EXPECT_LT(inside.lightness(), 40);
    const QColor edge = ja.pixelColor(origin + QPoint(overlay->width() / 2, 0));
    const QColor selection = Studio::selection();
    EXPECT_GT(edge.lightness(), inside.lightness());
    // Only which of blue and red is stronger is compared, so the edge may differ in shade from the
    // selection colour.
    EXPECT_EQ(selection.blue() > selection.red(), edge.blue() > edge.red());

    {
        test::LanguageScope english(DisplayLanguage::en);
        settle();
        EXPECT_EQ(overlay->findChild<QToolButton*>("trackingAnalysis.cancel")->text(), "Cancel");
        EXPECT_EQ(overlay->findChild<QLabel*>("trackingAnalysis.detail")->text(),
                  "2/3 targets · Analyzing 1.0 / 4.0 seconds");
        shoot(*view, "overlay-en");
        QTest::mouseClick(overlay->findChild<QToolButton*>("trackingAnalysis.cancel"), Qt::LeftButton);
        EXPECT_EQ(store->status, "Tracking cancelled");
    }
    EXPECT_TRUE(job->stopped());
    EXPECT_FALSE(store->trackingJob);
    settle();
    EXPECT_FALSE(overlay->isVisible());
    // The view has no parent to delete it and was built on the store, so it goes first, while the
    // store still exists.
    delete view;
}

} // namespace tracking_overlay_window_test
} // namespace zb
