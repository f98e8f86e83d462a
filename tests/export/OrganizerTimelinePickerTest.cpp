/*
 * Drives the strip of clip timelines through a real store and real widgets: one card per requested
 * item, with name, duration, thumbnail and selection. Tests put a project into the store, announce
 * the change and let the event loop run before they look at the cards. Clicks go the other way,
 * from a card to the store's active timeline. The last test checks that the editor window shows
 * the strip and the return button once such a project is open.
 */
#include "export/OrganizerTimelinePickerView.h"

#include "editor/EditorView.h"
#include "export/HandoffTestSupport.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace organizer_timeline_picker_test {

// A project linked to one timeline per name; each clip lasts `seconds[i]` (0: no media at all).
Project linkedProject(const std::vector<std::string>& names, const std::vector<int>& frames,
                      const std::string& moviePath = {}) {
    Project p = Project::makeNew();
    // The item list is optional and starts as an empty vector here, because the loop pushes into
    // it.
    OrganizerHandoff handoff{2, Uuid::random(), "Request", "", std::vector<OrganizerHandoff::Item>{}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const OrganizerHandoff::Item item{Uuid::random(), "", "", names[i], std::nullopt};
        handoff.items->push_back(item);
        // The item stays in the request but gets no medium or clip, so its timeline is empty and
        // its card shows 0.0 s.
        if (frames[i] == 0) continue;
        Media m;
        m.id = Uuid::random();
        m.name = names[i];
        m.fps = 25;
        // Counted in frames at 25 per second: 50 gives a card of 2.0 s, 100 one of 4.0 s.
        m.frameCount = frames[i];
        m.handoffItemID = item.id;
        if (!moviePath.empty()) m.path = moviePath;
        p.media.push_back(m);
        Segment s = EditorStore::newClip(m);
        p.segments.push_back(s);
    }
    p.organizerHandoff = handoff;
    // Comes last, when the request and all clips are in place to be divided.
    p.separateOrganizerTimelines();
    return p;
}

class OrganizerTimelinePickerTest : public ::testing::Test {
  protected:
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    // The project is assigned directly, so markChanged() has to announce it, and settle() lets the
    // widgets catch up.
    void open(Project p) {
        store->project = std::move(p);
        store->setShowingProjectStart(false);
        store->normalize();
        store->markChanged();
        settle();
    }
    static void settle() { QCoreApplication::processEvents(); }
    static std::vector<bool> selection(const OrganizerTimelinePicker& picker) {
        std::vector<bool> selected;
        for (const auto* card : picker.cards())
            selected.push_back(card->cardSelected());
        return selected;
    }
};

TEST_F(OrganizerTimelinePickerTest, CardsFollowTheRequestAndTheActiveTimeline) {
    open(linkedProject({"Goal", "Save", "Foul"}, {50, 100, 0}));
    OrganizerTimelinePicker picker(*store);
    picker.resize(900, 90);
    picker.show();
    EXPECT_EQ(picker.header()->text(), "PLIMSOVARKET • クリップ別タイムライン（切替時に自動保存）");
    ASSERT_EQ(picker.cards().size(), 3u);
    EXPECT_EQ(picker.cards()[0]->nameLabel()->text(), "Goal");
    EXPECT_EQ(picker.cards()[0]->durationLabel()->text(), "2.0 s");
    EXPECT_EQ(picker.cards()[1]->durationLabel()->text(), "4.0 s");
    EXPECT_EQ(picker.cards()[2]->durationLabel()->text(), "0.0 s"); // no media: film symbol
    EXPECT_FALSE(picker.cards()[2]->hasThumbnail());
    EXPECT_EQ(selection(picker), (std::vector<bool>{true, false, false}));

    const auto* second = picker.cards()[1];
    QTest::mouseClick(picker.cards()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(store->project.organizerTimelineID, store->project.organizerHandoff->items->at(1).id);
    EXPECT_EQ(picker.cards()[1], second) << "cards are updated, not made again";
    EXPECT_EQ(selection(picker), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(picker.cards()[0]->durationLabel()->text(), "2.0 s"); // now read from the stored list

    // While an export runs the cards cannot be clicked.
    store->exporting = true;
    // `exporting` is a plain field; the picker learns of it only through this call.
    store->markChanged();
    settle();
    EXPECT_FALSE(picker.isEnabled());
    // Qt delivers no mouse clicks to a disabled widget, and a card is disabled along with its
    // picker.
    QTest::mouseClick(picker.cards()[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(selection(picker), (std::vector<bool>{false, true, false}));
    // Not announced here; the open() further down does that, and the picker is then enabled again.
    store->exporting = false;

    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(picker.header()->text(), "PLIMSOVARKET • Clip timelines (saved on switch)");
    }

    // Another project without a request: the header and an empty strip.
    open(Project::makeNew());
    EXPECT_TRUE(picker.cards().empty());
    EXPECT_TRUE(picker.isEnabled());
}

TEST_F(OrganizerTimelinePickerTest, LongNamesStayOnOneLineWithTheWholeNameInTheTooltip) {
    const std::string name = "Second-half counter attack down the left wing after a long throw-in";
    open(linkedProject({name, "B"}, {25, 25}));
    // Made after the project is open and never shown, so the cards have to exist straight after
    // construction.
    OrganizerTimelinePicker picker(*store);
    const auto* card = picker.cards()[0];
    EXPECT_EQ(card->toolTip().toStdString(), name);
    EXPECT_NE(card->nameLabel()->text().toStdString(), name);
    // Measured in the label's own font, since a character count would not tell whether the
    // shortened text fits.
    EXPECT_LE(card->nameLabel()->fontMetrics().horizontalAdvance(card->nameLabel()->text()),
              OrganizerClipCard::textWidth);
}

TEST_F(OrganizerTimelinePickerTest, ThumbnailIsTheFirstFrameOfTheFirstMedium) {
    // Declared before the picker, so the movie is deleted only after the picker is gone.
    QTemporaryDir folder;
    const std::string movie = (folder.path() + "/clip.mp4").toStdString();
    test::writeIndexMovie(movie, test::shortMovie(5));
    open(linkedProject({"A", "B"}, {5, 5}, movie));
    OrganizerTimelinePicker picker(*store);
    // Thumbnails need not be there at once, so both cards are polled; the two items share one
    // movie file.
    EXPECT_TRUE(test::waitUntil(
        [&] { return picker.cards()[0]->hasThumbnail() && picker.cards()[1]->hasThumbnail(); }));
}

TEST_F(OrganizerTimelinePickerTest, TheEditorWindowShowsThePickerAndEnablesTheReturn) {
    // Built before the linked project is opened, so the slot and the button have to react to the
    // change.
    EditorView view(*store);
    auto* slot = view.findChild<QWidget*>("organizerPickerSlot");
    auto* returnButton = view.findChild<QPushButton*>("returnToOrganizerButton");
    ASSERT_TRUE(slot && returnButton);
    ASSERT_NE(slot->findChild<OrganizerTimelinePicker*>(), nullptr);
    open(linkedProject({"A", "B"}, {25, 25}));
    // The window is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the widget itself was hidden.
    EXPECT_FALSE(slot->isHidden());
    EXPECT_FALSE(returnButton->isHidden());
    EXPECT_TRUE(returnButton->isEnabled());
}

} // namespace organizer_timeline_picker_test
} // namespace zb
