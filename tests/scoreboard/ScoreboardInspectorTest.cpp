/*
 * Drives the scoreboard inspector through its own widgets and checks what reaches the selected
 * board, the undo stack and the texts on the panel. The fixture builds a store with a selected
 * board, puts the panel on it and finds fields and buttons by object name. Tests click, type or
 * move the playhead, let pending events run with settle, then compare the widgets with the board's
 * settings. Changes go both ways: panel input becomes store edits, and edits or playhead moves
 * made on the store must show up in the panel.
 */
#include "scoreboard/ScoreboardInspector.h"

#include "app/StudioRGB.h"
#include "model/Localization.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace scoreboard_inspector_test {

// A store showing clip 0 (frames 0…900 of a 30 fps video) with a scoreboard selected at frame
// 400, and the inspector on it.
struct ScoreboardInspectorTest : ::testing::Test {
    // The order of these members matters: they are destroyed from last to first, so the panel goes
    // before the store it was built on.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media match = test::medium(30, 10'000);
    std::unique_ptr<ScoreboardInspector> panel;

    void SetUp() override {
        store->project = test::withHolds(
            test::timeline({match}, {test::videoClip(match, 0, 900), test::videoClip(match, 900, 1800)}));
        store->setShowingProjectStart(false);
        store->normalize();
        // The board has to be added at frame 400, since that becomes the zero point of its clock.
        // The undo stack is cleared before the panel exists, so a step recorded while the panel is
        // being built would show in the counts.
        at(400);
        addScoreboard(*store);
        store->undoStack.clear();
        panel = std::make_unique<ScoreboardInspector>(*store);
        panel->resize(280, 900);
        panel->show();
        settle();
    }
    void TearDown() override {
        panel.reset();
        settings::remove(L10n::languageSettingKey);
    }

    // Runs the pending events, so that queued work is finished before a test reads the widgets.
    void settle() { QCoreApplication::processEvents(); }
    // Clip 0 starts at source frame 0, so frame / 30 is also its local time. markChanged has the
    // panel take up the time that was assigned directly.
    void at(std::int64_t frame) {
        store->localTime = frame / 30.0;
        store->markChanged();
        settle();
    }
    // The home and away editors contain children with the same names, such as scoreField. Pass the
    // editor as within for those, or the search may return the wrong side's widget.
    template <typename T> T* child(const char* name, QWidget* within = nullptr) {
        T* found = (within ? within : panel.get())->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QWidget* editor(bool home) { return child<QWidget>(home ? "homeScoreEditor" : "awayScoreEditor"); }
    QLineEdit* scoreField(bool home) { return child<QLineEdit>("scoreField", editor(home)); }
    QLabel* scoreError(bool home) { return child<QLabel>("scoreError", editor(home)); }
    // Reads the selected graphic and returns a copy, so a board must be selected and the result
    // does not follow later edits.
    ScoreboardSettings settings() const { return store->graphic()->scoreboard.value(); }
    std::size_t steps() const { return store->undoStack.size(); }
    // The event is sent straight to the widget, so the test does not depend on the window system
    // making the window active. sendEvent delivers before it returns and takes no ownership, which
    // is why a local event will do.
    void focusIn(QWidget* w) {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(w, &in);
    }
    // Key clicks are used because they emit textEdited as a user's typing does; setText does not.
    // Selecting first makes the new text replace the old.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(ScoreboardInspectorTest, ScoreButtonsStopAtTheLimits) {
    auto* minus = child<QToolButton>("scoreMinus", editor(true));
    auto* plus = child<QToolButton>("scorePlus", editor(true));
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_TRUE(plus->isEnabled());
    ASSERT_TRUE(setScoreboardScore(*store, 98, true));
    settle();
    EXPECT_EQ(scoreField(true)->text(), "98");
    plus->click();
    settle();
    EXPECT_EQ(currentScoreboardScore(*store).home, 99);
    EXPECT_EQ(scoreField(true)->text(), "99");
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_TRUE(minus->isEnabled());
    // One step for the score set directly and one for the click on plus.
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(settings().scores(399).home, 0); // earlier frames keep their score
}

TEST_F(ScoreboardInspectorTest, TypedScoresAreCheckedAndDiscardedOnAMove) {
    QLineEdit* field = scoreField(false);
    type(field, "120");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // isHidden reports the label's own hidden state, without regard to whether its parents are on
    // screen.
    EXPECT_FALSE(scoreError(false)->isHidden());
    EXPECT_EQ(scoreError(false)->text(), "0〜99で入力してください");
    EXPECT_EQ(steps(), 0u);
    // Moving the playhead drops both the error and the refused 120, and the field shows the score
    // in force at the new frame.
    at(450);
    EXPECT_TRUE(scoreError(false)->isHidden());
    EXPECT_EQ(field->text(), "0");

    // Typed but not submitted: a move of the playhead throws the text away.
    type(field, "7");
    at(460);
    EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(steps(), 0u);

    // The score already in force counts as done and takes no step.
    type(field, "0");
    child<QPushButton>("scoreSet", editor(false))->click();
    settle();
    EXPECT_TRUE(scoreError(false)->isHidden());
    EXPECT_EQ(steps(), 0u);

    field->setText(QStringLiteral("３")); // as an input method commits it
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(currentScoreboardScore(*store).away, 3);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ScoreboardInspectorTest, FocusingAScoreStopsPlayback) {
    // Playback has to be running first, or a rate of 0 after the focus event would prove nothing.
    store->setRate(1);
    focusIn(scoreField(true));
    EXPECT_EQ(store->rate(), 0);
    // The match-time field stops nothing.
    store->setRate(1);
    focusIn(child<QLineEdit>("clockField"));
    EXPECT_EQ(store->rate(), 1);
    store->setRate(0);
}

TEST_F(ScoreboardInspectorTest, MatchTimeEntryAndItsError) {
    auto* field = child<QLineEdit>("clockField");
    auto* hint = child<QLabel>("clockHint");
    EXPECT_EQ(field->text(), "00:00");
    type(field, "19:13");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(settings().startSeconds, 1153);
    EXPECT_EQ(field->text(), "19:13");
    // 30 frames after frame 400, where the time was set, is one second: 19:14.
    at(430);
    EXPECT_EQ(field->text(), "19:14"); // follows the playhead

    type(field, "1000:00");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(hint->text(), "00:00〜999:59の「分:秒」で入力してください。");
    at(490);
    EXPECT_EQ(field->text(), "1000:00"); // kept while the error shows
    // Pausing refreshes the field and ends the error. The time shown is 19:13 plus (490 - 400) /
    // 30 = 3 seconds, which also proves that the refused 1000:00 never reached the board.
    child<QCheckBox>("clockRunning")->click();
    settle();
    EXPECT_FALSE(settings().running);
    EXPECT_EQ(field->text(), "19:16");
    EXPECT_EQ(hint->text(), "分:秒で入力。今のフレームを基準に設定します。");
}

// The names follow the typing live and keep the label rule; an editing session (until Return or
// the focus leaves) is one undo step.
TEST_F(ScoreboardInspectorTest, NamesKeepTheLabelRuleOneStepPerEditingSession) {
    auto* name = child<QLineEdit>("homeNameField");
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(settings().homeName, "");
    // With the Backspace before it this is still one session, so 17 key presses make one step. The
    // name is now 16 characters long, the limit, and the Q that follows is refused without a step.
    QTest::keyClicks(name, "ABCDEFGHIJKLMNOP");
    settle();
    EXPECT_EQ(settings().homeName, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(steps(), 1u);
    QTest::keyClicks(name, "Q");
    settle();
    EXPECT_EQ(name->text(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(steps(), 1u);
    QTest::keyClick(name, Qt::Key_Return);
    QTest::keyClick(name, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(settings().homeName, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(steps(), 2u) << "after Return a new session";

    // The period is a session of its own: typing, clearing and typing again add one step, the
    // third in all. Cleared, it becomes absent, whereas an emptied team name stays as an empty
    // string.
    auto* period = child<QLineEdit>("periodField");
    QTest::keyClicks(period, "1st");
    settle();
    EXPECT_EQ(settings().period, "1st");
    period->selectAll();
    QTest::keyClick(period, Qt::Key_Delete);
    settle();
    EXPECT_EQ(settings().period, std::nullopt);
    QTest::keyClicks(period, "H2");
    EXPECT_EQ(settings().period, "H2");
    EXPECT_EQ(steps(), 3u);
}

TEST_F(ScoreboardInspectorTest, RemoveButtonShowsOnlyAtAChange) {
    auto* remove = child<QPushButton>("removeScoreChange");
    EXPECT_TRUE(remove->isHidden());
    ASSERT_TRUE(setScoreboardScore(*store, 2, true));
    settle();
    EXPECT_FALSE(remove->isHidden());
    // One frame later the score is still 2, but the change itself lies on frame 400, and the
    // button belongs to that frame alone.
    at(401);
    EXPECT_TRUE(remove->isHidden());
    at(400);
    remove->click();
    settle();
    EXPECT_EQ(settings().scoreChanges, std::nullopt);
    EXPECT_TRUE(remove->isHidden());
}

TEST_F(ScoreboardInspectorTest, DesignColoursAndTheAutomaticClockText) {
    child<QPushButton>("scoreboardStyleTwoTier")->click();
    settle();
    EXPECT_EQ(settings().style, ScoreboardStyle::twoTier);
    // Choosing a design also brings in that design's home colour, within the same step.
    EXPECT_EQ(settings().homeRGB, homeRGB(ScoreboardStyle::twoTier));
    EXPECT_EQ(steps(), 1u);

    auto* restore = child<QPushButton>("restoreClockTextColor");
    // There is nothing to restore while no clock text colour is stored. Restoring removes the
    // stored colour instead of writing white, so the text can go on following the clock panel.
    EXPECT_FALSE(restore->isEnabled());
    panel->pickColor(ScoreboardInspector::ColorKey::clockText, QColor::fromRgbF(1, 1, 0));
    settle();
    EXPECT_EQ(settings().clockTextRGB, (RGB{1, 1, 0}));
    EXPECT_TRUE(restore->isEnabled());
    restore->click();
    settle();
    EXPECT_EQ(settings().clockTextRGB, std::nullopt);
    EXPECT_EQ(settings().effectiveClockTextRGB(), (RGB{1, 1, 1})); // follows the dark clock panel
    EXPECT_EQ(steps(), 3u);
}

// A wide-gamut pick gives components outside 0…1; stored as they came they would make the board
// invalid: it would vanish from every frame and every save would be refused.
TEST_F(ScoreboardInspectorTest, PickedColoursAreClampedOrIgnored) {
    const struct {
        const char* what;
        QColor color;
        std::optional<RGB> stored;
    } cases[] = {
        {"in range", QColor::fromRgbF(0.25f, 0.5f, 1), RGB{0.25, 0.5, 1}},
        {"wide gamut", QColor::fromRgbF(1.25f, -0.2f, 0.5f), RGB{1, 0, 0.5}},
        {"not finite", QColor::fromRgbF(std::numeric_limits<float>::infinity(), 0, 0), std::nullopt},
        {"invalid", QColor(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = studioRGB(c.color);
        // Fatal, because the loop below would otherwise read an optional that may be empty.
        ASSERT_EQ(got.has_value(), c.stored.has_value()) << c.what;
        if (!got) continue;
        ASSERT_EQ(got->size(), 3u);
        // QColor keeps ordinary components as 16-bit integers, so 0.25 comes back as 16384 /
        // 65535, about 0.250004. The tolerance allows for that rounding.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR((*got)[i], (*c.stored)[i], 1e-4) << c.what;
    }

    // Sends the same out-of-range colour down each of these keys: 1.25 is cut to 1 and -0.2 to 0.
    // The validate calls then cover the colours not compared one by one.
    for (auto key : {ScoreboardInspector::ColorKey::home, ScoreboardInspector::ColorKey::away,
                     ScoreboardInspector::ColorKey::clock, ScoreboardInspector::ColorKey::clockText,
                     ScoreboardInspector::ColorKey::text})
        panel->pickColor(key, QColor::fromRgbF(1.25f, -0.2f, 0.5f));
    EXPECT_EQ(settings().homeRGB, (RGB{1, 0, 0.5}));
    EXPECT_EQ(settings().clockTextRGB, (RGB{1, 0, 0.5}));
    EXPECT_NO_THROW(settings().validate());
    EXPECT_NO_THROW(store->project.validate());
    const std::size_t before = steps();
    // A component that is not finite cannot be clamped to a meaningful colour, so the pick is
    // dropped and no step is taken.
    panel->pickColor(ScoreboardInspector::ColorKey::away,
                     QColor::fromRgbF(0, std::numeric_limits<float>::infinity(), 0));
    EXPECT_EQ(steps(), before);
}

TEST_F(ScoreboardInspectorTest, AShortColourListShowsWhite) {
    // Two components instead of three are written directly into the project, past the commands, to
    // show that the panel copes with such a list.
    store->project.segments[0].graphics.back().scoreboard->awayRGB = {0.1, 0.2};
    store->markChanged();
    settle();
    QWidget* well = child<QWidget>("awayColor");
    const QImage swatch = child<QToolButton>("awayColorWell", well)->icon().pixmap(36, 16).toImage();
    // Samples the middle of the 36 by 16 swatch, away from its edges.
    EXPECT_EQ(swatch.pixelColor(18, 8), QColor(Qt::white));
}

TEST_F(ScoreboardInspectorTest, ApplyActsAtOnceAndThePanelFollowsTheEditingGate) {
    // The fixture has one other clip of this video, hence the count of 1 in the message.
    child<QPushButton>("applyScoreboardToSameMedia")->click();
    settle();
    EXPECT_EQ(store->status, "同じ映像の1クリップに反映しました • ⌘Zで戻せます");
    // The flag is a plain assignment, so markChanged is needed before the panel looks at it again.
    store->exporting = true;
    store->markChanged();
    settle();
    EXPECT_FALSE(panel->isEnabled());
    store->exporting = false;
    store->markChanged();
    settle();
    EXPECT_TRUE(panel->isEnabled());
}

TEST_F(ScoreboardInspectorTest, TextsFollowTheLanguage) {
    EXPECT_EQ(child<QPushButton>("scoreboardStyleTwoTier")->text(), "ダブルライン");
    // The language changes while the panel is open, so its existing widgets have to take the new
    // texts; no second panel is built.
    test::LanguageScope english(DisplayLanguage::en);
    settle();
    EXPECT_EQ(child<QPushButton>("scoreboardStyleTwoTier")->text(), "Two-tier");
    EXPECT_EQ(child<QLabel>("applyScoreboardLabel")->text(), "Apply to all clips from this video");
    EXPECT_EQ(child<QToolButton>("scoreMinus", editor(true))->accessibleName(), "Decrease Home score");
    EXPECT_EQ(child<QToolButton>("scoreMinus", editor(false))->accessibleName(), "Decrease Away score");
}

} // namespace scoreboard_inspector_test
} // namespace zb
