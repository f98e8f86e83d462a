#include "clips/FreezeStoryViews.h"

#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace freeze_story_strip_test {

// A story of twelve steps is wider than the strip: choosing a step brings its button to the
// middle of the visible row; the last and first steps scroll the row to its ends.
TEST(FreezeStoryStripTest, TheSelectedStepIsScrolledToTheMiddle) {
    settings::setValue(L10n::languageSettingKey, "en");
    test::StoreFixture fixture;
    auto store = fixture.make();
    Media m = test::medium(25, 1000);
    m.path.reset();
    const Uuid story = Uuid::random();
    std::vector<Segment> steps;
    for (int i = 0; i < 12; ++i)
        steps.push_back(test::freezeClip(m, 10, 2, story));
    store->project = test::withHolds(test::timeline({m}, steps));
    store->setShowingProjectStart(false);
    store->normalize();
    store->choose(0);

    FreezeStoryStrip strip(*store);
    strip.resize(600, 86);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QApplication::processEvents();
    ASSERT_EQ(strip.stepButtons().size(), 12u);
    QWidget* viewport = strip.scrollArea()->viewport();
    EXPECT_EQ(strip.scrollArea()->horizontalScrollBar()->value(), 0);

    for (const int chosen : {9, 5}) {
        SCOPED_TRACE(chosen);
        store->choose(chosen);
        QApplication::processEvents();
        QPushButton* button = strip.stepButtons()[std::size_t(chosen)];
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << shown.x();
        EXPECT_LE(std::abs(shown.center().x() - viewport->width() / 2), button->width()) << shown.x();
    }
    // The ends cannot come to the middle: the row stops at its last and first step.
    QScrollBar* bar = strip.scrollArea()->horizontalScrollBar();
    store->choose(11);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    store->choose(0);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    settings::remove(L10n::languageSettingKey);
}

} // namespace freeze_story_strip_test
} // namespace zb
