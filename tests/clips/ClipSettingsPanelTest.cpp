/*
 * Operates the clip settings panel as a user would, by typing into its field and clicking its
 * buttons, and compares the store with what the panel shows. Changes travel both ways: a commit or
 * click writes the selected clip and adds undo steps, and a change of the store refreshes the
 * rows, labels and check boxes. The panel reports through a callback that it wants to close, which
 * the tests count. After changing the store directly or through a button, a test has to call
 * settle before it reads the widgets.
 */
#include "clips/ClipSettingsPanel.h"

#include "../store/StoreTestSupport.h"
#include "clips/ClipSpeedViews.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zb {
namespace clip_settings_panel_test {

// Holds three clips: a video clip of frames 0 to 300, a 5 s freeze and a 4 s title card, which is
// a freeze with titleCard set. The panel is declared last and therefore destroyed first, while the
// store it was given by reference and the counter its callback raises still exist.
struct ClipSettingsPanelTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media medium = test::medium(30, 1000);
    int closed = 0;
    std::unique_ptr<ClipSettingsPanel> panel;

    void SetUp() override {
        store->setShowingProjectStart(false);
        Segment title = test::freezeClip(medium, 40, 4);
        title.titleCard = true;
        store->project = test::timeline(
            {medium}, {test::videoClip(medium, 0, 300), test::freezeClip(medium, 10, 5), title});
        panel = std::make_unique<ClipSettingsPanel>(*store, [this] { ++closed; });
        panel->show();
    }
    void select(int index) {
        store->setSelected(index);
        settle();
    }
    // Announces a change and then waits. The predicate is never true, so the wait cannot end early
    // and the panel gets its 10 ms to catch up.
    void settle() {
        store->markChanged();
        test::waitUntil([] { return false; }, 10);
    }
    // Uses EXPECT_NE because the ASSERT macros work only in functions that return void. A missing
    // widget is reported by name and null is returned.
    template <typename T> T* find(const char* name) {
        T* w = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Selecting the whole text first makes the keys replace the old value instead of adding to it;
    // Return commits the entry.
    void type(const QString& text) {
        QLineEdit* field = panel->holdField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(ClipSettingsPanelTest, DisplayTimeIsClampedAndEachCommitIsOneUndoStep) {
    select(1);
    struct Case {
        QString typed;
        double stored;
    };
    // Finite numbers are held between 0.25 and 60 s, so 0.1 becomes 0.25 and 120 becomes 60. Text
    // that reads as a number but is not finite falls back to 3. Since "inf" follows "nan", 3 is
    // stored over 3, and even that commit counts as one undo step.
    const std::vector<Case> cases = {
        {"0.1", 0.25}, {"120", 60}, {"2.5", 2.5}, {"0.25", 0.25},
        {"60", 60},    {"nan", 3},  {"inf", 3},   {"-4", 0.25},
    };
    for (const Case& c : cases) {
        const std::size_t steps = store->undoStack.size();
        type(c.typed);
        EXPECT_DOUBLE_EQ(store->segment()->hold, c.stored) << c.typed.toStdString();
        EXPECT_EQ(store->undoStack.size(), steps + 1) << c.typed.toStdString();
        EXPECT_EQ(closed, 0);
    }
    // Text that is no number stores nothing and shows the clip's time again.
    const std::size_t steps = store->undoStack.size();
    type("abc");
    EXPECT_EQ(store->undoStack.size(), steps);
    // 0.25 is what the last case, "-4", stored.
    EXPECT_EQ(panel->holdField()->text(), "0.25");
}

// The playhead is only pulled back when it would lie past the new end: 4.5 goes to 2 and 1 goes to
// 0.5. Lengthening the clip to 10 s leaves it at 0.5.
TEST_F(ClipSettingsPanelTest, ShorteningAFreezeBringsThePlayheadToItsNewEnd) {
    select(1);
    store->localTime = 4.5;
    type("2");
    EXPECT_DOUBLE_EQ(store->segment()->hold, 2);
    EXPECT_DOUBLE_EQ(store->localTime, 2);
    store->localTime = 1;
    type("0.5");
    EXPECT_DOUBLE_EQ(store->localTime, 0.5);
    type("10");
    EXPECT_DOUBLE_EQ(store->localTime, 0.5);
}

TEST_F(ClipSettingsPanelTest, RowsAndHeadingFollowTheClipKind) {
    test::LanguageScope scope(DisplayLanguage::ja);
    struct Case {
        int selected;
        QString heading;
        bool freezeRows, switches, videoRows;
    };
    // A title card shares the hold and duplicate rows with a freeze but not the mask and
    // calibration switches. Speed and cut belong to video alone.
    const std::vector<Case> cases = {
        {0, "映像クリップの設定", false, false, true},
        {1, "フリーズの設定", true, true, false},
        {2, "タイトルの設定", true, false, false},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(panel->heading()->text(), c.heading);
        EXPECT_TRUE(panel->heading()->isVisible());
        // isVisible is true only when the parent widgets are shown too, which is why SetUp shows
        // the panel.
        EXPECT_EQ(find<QLineEdit>("clipSettings.hold")->isVisible(), c.freezeRows) << c.selected;
        EXPECT_EQ(find<QPushButton>("clipSettings.duplicate")->isVisible(), c.freezeRows) << c.selected;
        EXPECT_EQ(find<QCheckBox>("clipSettings.playerMask")->isVisible(), c.switches) << c.selected;
        EXPECT_EQ(find<QPushButton>("clipSettings.calibrate")->isVisible(), c.switches) << c.selected;
        EXPECT_EQ(panel->speedControls()->isVisible(), c.videoRows) << c.selected;
        EXPECT_EQ(find<QPushButton>("clipSettings.cut")->isVisible(), c.videoRows) << c.selected;
        EXPECT_TRUE(find<QPushButton>("clipSettings.delete")->isVisible());
    }
    // With no clip selected, even the heading and the delete button, present for every clip kind
    // above, are hidden.
    select(-1);
    EXPECT_FALSE(panel->heading()->isVisible());
    EXPECT_FALSE(find<QPushButton>("clipSettings.delete")->isVisible());
    {
        test::LanguageScope english(DisplayLanguage::en);
        // The texts are read after select, because its settle is what lets the panel take up the
        // new language.
        select(2);
        EXPECT_EQ(panel->heading()->text(), "Title settings");
        EXPECT_EQ(find<QPushButton>("clipSettings.delete")->text(), "Delete clip");
    }
}

TEST_F(ClipSettingsPanelTest, MarksReadInAndOutAndTheMarkButtonsLeaveThePanelOpen) {
    select(0);
    EXPECT_EQ(panel->marksLabel()->text(), "IN — / OUT —");
    store->localTime = 4; // frame 120
    // 4 s at 30 fps and normal speed is frame 120. The out mark is compared with the store's own
    // value instead of a fixed number.
    QTest::mouseClick(find<QPushButton>("clipSettings.in"), Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->marksLabel()->text(), "IN 120 / OUT —");
    store->localTime = 6;
    QTest::mouseClick(find<QPushButton>("clipSettings.out"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(store->outFrame);
    EXPECT_EQ(panel->marksLabel()->text(), "IN 120 / OUT " + QString::number(*store->outFrame));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(clipMarksText(std::nullopt, 7), "IN — / OUT 7");
}

TEST_F(ClipSettingsPanelTest, TimelineChangingButtonsCloseThePanelAndMovesDoNot) {
    struct Case {
        const char* button;
        int selected;
        bool closes;
        std::size_t clipsAfter;
    };
    // The clip count tells the edits apart: cut and duplicate make 4 of 3, delete leaves 2, and
    // keepRange trims the clip in place and stays at 3.
    const std::vector<Case> cases = {
        {"clipSettings.cut", 0, true, 4},       {"clipSettings.keepRange", 0, true, 3},
        {"clipSettings.later", 0, false, 3},    {"clipSettings.earlier", 1, false, 3},
        {"clipSettings.duplicate", 1, true, 4}, {"clipSettings.calibrate", 1, true, 3},
        {"clipSettings.delete", 1, true, 2},
    };
    for (const Case& c : cases) {
        // GoogleTest calls SetUp once per test, so it is called again here to give each case a
        // fresh project and panel. The store object and the counter live on, hence the reset of
        // closed.
        SetUp();
        closed = 0;
        select(c.selected);
        store->localTime = 3;
        if (std::string(c.button) == "clipSettings.keepRange") {
            store->inFrame = 30;
            store->outFrame = 150;
        }
        // Taken before the click, since moving the clip changes its index and the id is what finds
        // it again.
        const Uuid clip = store->segment()->id;
        QTest::mouseClick(find<QPushButton>(c.button), Qt::LeftButton);
        settle();
        EXPECT_EQ(closed, c.closes ? 1 : 0) << c.button;
        EXPECT_EQ(store->project.segments.size(), c.clipsAfter) << c.button;
        if (std::string(c.button) == "clipSettings.later") {
            EXPECT_EQ(store->project.segments[1].id, clip);
        }
        if (std::string(c.button) == "clipSettings.earlier") {
            EXPECT_EQ(store->project.segments[0].id, clip);
        }
        if (std::string(c.button) == "clipSettings.calibrate") {
            EXPECT_TRUE(store->calibration());
        }
    }
}

TEST_F(ClipSettingsPanelTest, SwitchesWriteTheClipWithOneStepAndFollowIt) {
    select(1);
    auto* mask = find<QCheckBox>("clipSettings.playerMask");
    auto* perspective = find<QCheckBox>("clipSettings.perspective");
    EXPECT_TRUE(mask->isChecked());
    const std::size_t steps = store->undoStack.size();
    mask->click();
    perspective->click();
    EXPECT_FALSE(store->segment()->playerMask);
    EXPECT_TRUE(store->segment()->perspective);
    EXPECT_EQ(store->undoStack.size(), steps + 2);
    // Takes back the later of the two clicks only: perspective is off again and the mask stays
    // off, which leaves one step more than at the start.
    store->undo();
    settle();
    EXPECT_FALSE(perspective->isChecked());
    EXPECT_EQ(store->undoStack.size(), steps + 1);
}

TEST_F(ClipSettingsPanelTest, AFieldBeingTypedIntoKeepsItsTextWhenTheStoreChanges) {
    select(1);
    QLineEdit* field = panel->holdField();
    panel->activateWindow();
    field->setFocus();
    // A widget has keyboard focus only in an active window, and activation may arrive late, so the
    // test waits for it before typing.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 500));
    field->selectAll();
    QTest::keyClicks(field, "7");
    // No Return was pressed, so the 7 is not committed: the refresh must neither overwrite the
    // field nor change the stored 5 s.
    settle();
    EXPECT_EQ(field->text(), "7");
    EXPECT_DOUBLE_EQ(store->segment()->hold, 5);
}

} // namespace clip_settings_panel_test
} // namespace zb
