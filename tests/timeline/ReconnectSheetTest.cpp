/*
 * Checks the sheet that lists missing media against a real store whose fields the tests set
 * directly. The sheet reads the missing media and the reconnecting flag from the store, and
 * closing it clears the flag that shows it. After a direct write the tests call markChanged and
 * run the event loop before looking at the rows and buttons again. A last test asks the whole
 * editor window whether it can relink.
 */
#include "timeline/ReconnectSheet.h"

#include "../store/StoreTestSupport.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zb {
namespace reconnect_sheet_test {

TEST(ReconnectSheetTest, ListsMissingMediaInProjectOrderAndClosesUnlessChecking) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    // Must be in force before the sheet is built, because the button text is compared in English.
    test::LanguageScope english(DisplayLanguage::en);
    Media a = test::footage(30, 100, "/footage/a.mp4"), b = test::footage(30, 100, "/footage/b.mp4"),
          c = test::footage(30, 100, "/footage/c.mp4");
    a.name = "first.mp4";
    c.name = "third.mp4";
    store->project = test::withHolds(test::timeline(
        {a, b, c}, {test::videoClip(a, 0, 10), test::videoClip(b, 0, 10), test::videoClip(c, 0, 10)}));
    // Names c before a, while the rows are expected as a, then c: the order comes from the
    // project's media list. b is not missing and gets no row.
    store->missingMedia = {c.id, a.id};
    store->showingReconnect = true;

    ReconnectSheet sheet(*store);
    sheet.show();
    QList<QLabel*> names = sheet.findChildren<QLabel*>("reconnectName");
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->text(), "first.mp4");
    EXPECT_EQ(names[1]->text(), "third.mp4");
    EXPECT_EQ(sheet.findChildren<QLabel*>("reconnectPath")[0]->text(), "/footage/a.mp4");
    // isVisibleTo asks whether the label is hidden within the sheet, whatever the state of the
    // window on screen.
    EXPECT_FALSE(sheet.findChild<QLabel*>("reconnectAllConnected")->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.findChild<QPushButton*>("reconnectLocate")->text(), QString::fromUtf8("Locate…"));

    // A relinked medium's row goes; with none left the sheet says all is connected.
    store->missingMedia.clear();
    store->markChanged();
    QApplication::processEvents();
    EXPECT_TRUE(sheet.findChildren<QLabel*>("reconnectName").isEmpty());
    EXPECT_TRUE(sheet.findChild<QLabel*>("reconnectAllConnected")->isVisibleTo(&sheet));

    // While a chosen file is examined the buttons are off and Escape keeps the sheet.
    store->reconnecting = true;
    store->markChanged();
    QApplication::processEvents();
    EXPECT_FALSE(sheet.findChild<QPushButton*>("reconnectClose")->isEnabled());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(&sheet, &escape);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(store->showingReconnect);
    // No markChanged follows, so Escape has to go by the store's flag at the moment of the key
    // press and not by the buttons as last refreshed.
    store->reconnecting = false;
    QApplication::sendEvent(&sheet, &escape);
    EXPECT_FALSE(sheet.isVisible());
    // Closing also writes back to the store, so the two agree that the sheet is gone.
    EXPECT_FALSE(store->showingReconnect);
}

TEST(ReconnectSheetTest, TheEditorWindowCanRelinkOnceTheTimelineIsShown) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    EditorView view(*store);
    view.resize(1440, 930);
    view.show();
    // Lets the pending show and layout events run before the window is asked.
    QApplication::processEvents();
    EXPECT_TRUE(view.canReconnect());
}

} // namespace reconnect_sheet_test
} // namespace zb
