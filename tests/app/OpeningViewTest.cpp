#include "app/OpeningView.h"

#include "app/StudioDesign.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace opening_view_test {

TEST(OpeningView, ReducedMotionShowsTheEndAtOnceAndFinishesSoon) {
    int finished = 0;
    OpeningView view([&] { ++finished; }, true);
    view.resize(1120, 760);
    EXPECT_EQ(view.reveal(), 0); // nothing before it is shown
    // The hold starts when the view shows: timed from before that, however long the checks
    // below take on a busy machine.
    QElapsedTimer clock;
    clock.start();
    view.show();
    EXPECT_EQ(view.reveal(), 1);
    EXPECT_NEAR(view.markRect().width(), 132, 0.01);
    EXPECT_TRUE(test::waitUntil([&] { return finished > 0; }, 3000));
    EXPECT_GE(clock.elapsed(), OpeningView::reducedHoldMilliseconds - 30);
    EXPECT_EQ(finished, 1);

    // The final state, drawn: the glyph's arrow, the accent rule under the texts.
    const QImage image = view.grab().toImage();
    const QRectF mark = view.markRect();
    const QColor arrow = image.pixelColor(int(mark.left() + mark.width() * 0.70), int(mark.center().y()));
    EXPECT_GT(arrow.green(), 230);
    EXPECT_LT(arrow.blue(), 90);
    const QColor backdrop = image.pixelColor(10, 10);
    EXPECT_NEAR(backdrop.redF(), 0.025, 0.01);
    EXPECT_NEAR(backdrop.blueF(), 0.037, 0.01);
}

TEST(OpeningView, RevealPlaysThenHoldsUntilItsEnd) {
    int finished = 0;
    OpeningView view([&] { ++finished; }, false);
    view.resize(1120, 760);
    view.show();
    EXPECT_LT(view.reveal(), 1);
    EXPECT_LT(view.markRect().width(), 132);
    // Waited for rather than slept: a busy machine delays the animation's last step.
    EXPECT_TRUE(test::waitUntil([&] { return view.reveal() == 1; }, OpeningView::revealMilliseconds + 3000));
    EXPECT_EQ(finished, 0); // held a full second after the reveal
    EXPECT_TRUE(test::waitUntil([&] { return finished > 0; }, 4000));
    EXPECT_EQ(finished, 1);
}

TEST(OpeningView, SkipOrClickFinishesAtOnceAndTheTimerNoLater) {
    int finished = 0;
    {
        auto* view = new OpeningView([&] { ++finished; }, true);
        view->resize(1120, 760);
        view->show();
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(view->skipButton()->text(), "Skip");
        // The button sits in the bottom-right corner, 24 points in.
        const QRect skip = view->skipButton()->geometry();
        EXPECT_EQ(view->width() - skip.right() - 1, 24);
        EXPECT_EQ(view->height() - skip.bottom() - 1, 24);
        QTest::mouseClick(view->skipButton(), Qt::LeftButton);
        EXPECT_EQ(finished, 1);
        delete view; // the owner removes the splash
    }
    QTest::qWait(OpeningView::reducedHoldMilliseconds + 150);
    EXPECT_EQ(finished, 1);

    OpeningView clicked([&] { ++finished; }, false);
    clicked.resize(800, 600);
    clicked.show();
    QTest::mouseClick(&clicked, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(finished, 2);
}

} // namespace opening_view_test
} // namespace zb
