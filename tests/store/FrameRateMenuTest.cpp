/*
 * Checks the control that shows the project's frame rate and sets it from a menu, against a real
 * store. The tests trigger menu actions or change the store and the language, call settle(), and
 * only then read the widget's texts and enabled state.
 */
#include "store/FrameRateMenu.h"

#include "StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace zb {
namespace frame_rate_menu_test {

struct FrameRateMenuTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override {
        store->setShowingProjectStart(false);
        // Put in directly and not imported, so the automatic rate is still unresolved and the menu
        // awaits a video although a 25 fps medium is there. Choosing automatic later resolves it
        // to 25.
        store->project.media.push_back(
            Media{.id = Uuid::random(), .name = "a.mp4", .path = "/a.mp4", .fps = 25, .frameCount = 10});
    }
    // The language setting lives outside the fixture and would carry over into tests that expect
    // Japanese texts.
    void TearDown() override { settings::remove(L10n::languageSettingKey); }
    static void settle() {
        // The condition never holds, so this waits out its whole limit and lets pending updates
        // reach the menu.
        test::waitUntil([] { return false; }, 20);
    }
};

TEST_F(FrameRateMenuTest, ShowsTheRateInForceAndSetsTheChosenOne) {
    FrameRateMenu menu(*store);
    EXPECT_EQ(menu.text(), "AUTO · 映像待ち");
    EXPECT_EQ(menu.toolTip(), "プロジェクトのフレームレート。既存プロジェクトは30fpsを維持します。");
    const auto actions = menu.menu()->actions();
    ASSERT_EQ(actions.size(), 7); // automatic, four presets, a separator and the note
    EXPECT_EQ(actions[0]->text(), "自動（最初の映像）");
    EXPECT_EQ(actions[1]->text(), "29.97 fps");
    EXPECT_EQ(actions[2]->text(), "30 fps");
    EXPECT_EQ(actions[3]->text(), "59.94 fps");
    EXPECT_EQ(actions[4]->text(), "60 fps");
    EXPECT_EQ(actions[6]->text(), "元映像の速度は変更しません");
    EXPECT_FALSE(actions[6]->isEnabled());

    actions[3]->trigger();
    settle();
    // The rate is kept as an exact fraction: 60000 / 1001 is about 59.94. The false turns
    // automatic off.
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{false, FrameRate{60000, 1001}}));
    EXPECT_EQ(menu.text(), "59.94 fps");
    EXPECT_EQ(store->undoStack.size(), 1u);

    actions[0]->trigger();
    settle();
    EXPECT_EQ(menu.text(), "AUTO · 25 fps");
}

TEST_F(FrameRateMenuTest, FollowsTheLanguageAndIsDisabledWhileBusy) {
    FrameRateMenu menu(*store);
    settings::setValue(L10n::languageSettingKey, "en");
    store->setProjectBusy(true);
    settle();
    EXPECT_FALSE(menu.isEnabled());
    EXPECT_EQ(menu.text(), "AUTO · Awaiting video");
    EXPECT_EQ(menu.menu()->actions()[0]->text(), "Automatic (first video)");
    store->setProjectBusy(false);
    // A plain field, so markChanged() has to announce the new value before the menu can follow it.
    store->exporting = true;
    store->markChanged();
    settle();
    EXPECT_FALSE(menu.isEnabled());
    store->exporting = false;
    store->markChanged();
    settle();
    EXPECT_TRUE(menu.isEnabled());
}

} // namespace frame_rate_menu_test
} // namespace zb
