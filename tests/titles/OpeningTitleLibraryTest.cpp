// The Titles tab: its cards and sections, the card actions through the store, the disabled panel,
// both languages, and the miniatures' still frame and clock.

#include "titles/OpeningTitleLibraryPanel.h"

#include "../store/StoreTestSupport.h"
#include "editor/KeyboardMonitor.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"
#include "titles/OpeningTitlePreviewView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace zb {
namespace opening_title_library_test {

using test::medium;
using test::timeline;
using test::videoClip;

// Runs the title library against a real store whose project holds two clips. The tests here press
// cards, toggles and menu entries, then read the outcome from the store, the project's graphics
// and the cards' own state. Changes made straight in the store reach the widgets through the event
// loop, so a test that changes it lets the loop run before it looks at them. The drag tests build
// on this fixture and put a timeline beside the library, sharing the same store.
struct OpeningTitleLibraryTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);

    // The language is fixed first because tests compare English texts. The undo stack is cleared
    // last, so nothing that preparing the project may have pushed there remains when a test
    // starts.
    void SetUp() override {
        settings::setValue(L10n::languageSettingKey, "en");
        store->project = test::withHolds(timeline({m}, {videoClip(m, 0, 90), videoClip(m, 100, 220)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
    }
    // The key is removed rather than set back to a value, so the English choice does not carry
    // over into other tests.
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    // Counts over all segments, so a before-and-after comparison also notices a title that landed
    // on the wrong clip.
    std::size_t titleCount() const {
        std::size_t n = 0;
        for (const Segment& s : store->project.segments)
            for (const Graphic& g : s.graphics)
                n += g.kind == GraphicKind::openingTitle;
        return n;
    }
    // Maps the card's corner into the library's coordinates, since cards may sit in different
    // parents and their own y values would not compare. The library must have a card for the
    // style: the pointer is used unchecked.
    int cardTop(const OpeningTitleLibrary& library, OpeningTitleStyle style) const {
        const OpeningTitleCard* c = library.card(style);
        return c->mapTo(&library, QPoint(0, 0)).y();
    }
};

TEST_F(OpeningTitleLibraryTest, EveryStyleHasOneCardInItsSectionAndBothSectionsStartOpen) {
    OpeningTitleLibrary library(*store);
    library.resize(260, 4000);
    library.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));
    // insert() reports false for a style already seen, so the loop rules out duplicates, and the
    // size check then means exactly 21 distinct styles.
    std::set<OpeningTitleStyle> seen;
    for (const OpeningTitleCard* c : library.allCards())
        EXPECT_TRUE(seen.insert(c->style()).second);
    EXPECT_EQ(seen.size(), 21u);
    EXPECT_TRUE(library.cornerExpanded());
    EXPECT_TRUE(library.openingExpanded());

    // y grows downwards, so "less than" means "above": the bottom caption, the corner toggle with
    // its cards, then the opening toggle with its cards.
    const int caption = cardTop(library, OpeningTitleStyle::bottomCaption);
    const int corner = library.cornerToggle()->mapTo(&library, QPoint(0, 0)).y();
    const int opening = library.openingToggle()->mapTo(&library, QPoint(0, 0)).y();
    EXPECT_LT(caption, corner);
    EXPECT_LT(corner, cardTop(library, OpeningTitleStyle::cornerSlash));
    EXPECT_LT(cardTop(library, OpeningTitleStyle::cornerEditorial), opening);
    EXPECT_LT(opening, cardTop(library, OpeningTitleStyle::impact));
    // Corner miniatures are 8:3 strips, the others 16:9 frames.
    const QSize cornerPreview = library.card(OpeningTitleStyle::cornerGlass)->preview()->size();
    const QSize framePreview = library.card(OpeningTitleStyle::neon)->preview()->size();
    // The height is a whole number while the ratio may not give one, hence the tolerance of one
    // pixel. A width of 240 should give 90 here, and 135 for a 16:9 frame.
    EXPECT_NEAR(cornerPreview.width() * 3.0 / 8, cornerPreview.height(), 1);
    EXPECT_NEAR(framePreview.width() * 9.0 / 16, framePreview.height(), 1);

    // The bottom caption belongs to neither section, so it must be the one card left when both are
    // closed. isVisible() is true only when the ancestors are shown too, which is why the library
    // is shown first.
    library.cornerToggle()->click();
    library.openingToggle()->click();
    EXPECT_FALSE(library.cornerExpanded());
    EXPECT_FALSE(library.openingExpanded());
    for (const OpeningTitleCard* c : library.allCards())
        EXPECT_EQ(c->isVisible(), c->style() == OpeningTitleStyle::bottomCaption) << rawValue(c->style());
}

TEST_F(OpeningTitleLibraryTest, OverlayAtPlayheadRecordsTheStyleAndAnimatesOnlyItsCard) {
    // The library is never shown in this test, so the current mark and the running miniature have
    // to follow from the store alone.
    OpeningTitleLibrary library(*store);
    store->setSelected(1);
    store->localTime = 1.0;
    library.overlayAction(OpeningTitleStyle::neon);
    EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::neon);
    ASSERT_EQ(store->project.segments[1].graphics.size(), 1u);
    EXPECT_EQ(store->project.segments[1].graphics[0].openingTitle->style, OpeningTitleStyle::neon);
    // Gives the event loop a turn, so the cards can take up the style the action has just
    // recorded.
    QTest::qWait(1);
    for (const OpeningTitleCard* c : library.allCards()) {
        const bool neon = c->style() == OpeningTitleStyle::neon;
        EXPECT_EQ(c->current(), neon);
        EXPECT_EQ(c->preview()->animating(), neon);
    }

    // Without a selected clip the action records the style and adds nothing.
    store->setSelected(-1);
    // Taken after the neon title was added, so it already includes that one; an equal count later
    // means the second action added nothing.
    const std::size_t before = titleCount();
    library.overlayAction(OpeningTitleStyle::cinema);
    EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::cinema);
    EXPECT_EQ(titleCount(), before);
}

TEST_F(OpeningTitleLibraryTest, ClickingACardRecordsItsStyleAndTheMenuAddsABlackTitleClip) {
    OpeningTitleLibrary library(*store);
    library.resize(260, 4000);
    library.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));
    store->setSelected(1);
    OpeningTitleCard* glitch = library.card(OpeningTitleStyle::glitch);
    QTest::mouseClick(glitch, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::glitch);

    // Made without a parent, so the test owns the menu and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(glitch->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Overlay at playhead");
    EXPECT_EQ(menu->actions()[1]->text(), "Add black title clip");
    // trigger() runs the action directly; the menu never has to open, which would need a popup
    // loop.
    menu->actions()[1]->trigger();
    // The project starts with two clips, so three segments mean one was inserted rather than a
    // title laid over a clip. at(0) below throws if the new segment has no graphic, failing the
    // test instead of reading past the end.
    ASSERT_EQ(store->project.segments.size(), 3u);
    EXPECT_EQ(store->project.segments[1].graphics.at(0).openingTitle->style, OpeningTitleStyle::glitch);
}

TEST_F(OpeningTitleLibraryTest, WhileTitlesCannotBeAddedNothingTakesInput) {
    // Set before the library is built, so its first state must already be disabled, with no change
    // notice needed.
    store->processingAsset = true;
    OpeningTitleLibrary library(*store);
    library.resize(260, 4000);
    library.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));
    EXPECT_FALSE(library.isEnabled());
    // Qt disables the children of a disabled widget, so the click must not reach the toggle and
    // the section stays open.
    QTest::mouseClick(library.cornerToggle(), Qt::LeftButton);
    EXPECT_TRUE(library.cornerExpanded());
    OpeningTitleCard* neon = library.card(OpeningTitleStyle::neon);
    QTest::mouseClick(neon, Qt::LeftButton, Qt::MetaModifier, QPoint(20, 20));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Nothing in this test picks a style, so impact is the store's starting value; neon here would
    // mean the click got through.
    EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::impact);

    store->processingAsset = false;
    // The flag is changed straight in the store, so the change is announced and the event loop run
    // before the library is expected to be enabled again.
    store->markChanged();
    QTest::qWait(1);
    EXPECT_TRUE(library.isEnabled());
}

TEST_F(OpeningTitleLibraryTest, TextsFollowTheDisplayLanguage) {
    struct Case {
        const char* language;
        QString heading, corner, hintStart;
    };
    const Case cases[] = {
        {"en", "Drag onto the timeline", "Upper-right titles · 10 styles", "Drag onto video"},
        {"ja", "タイムラインへドラッグ", "右上タイトル · 10種類", "動画やフリーズ"},
    };
    for (const Case& c : cases) {
        settings::setValue(L10n::languageSettingKey, c.language);
        // Built anew for each language, after the setting is written: the test covers the texts a
        // new library takes, not a switch while one is open.
        OpeningTitleLibrary library(*store);
        // Takes the first label found among the children, so a label created ahead of the heading
        // would break this line.
        EXPECT_EQ(library.findChildren<QLabel*>().at(0)->text(), c.heading) << c.language;
        EXPECT_EQ(library.cornerToggle()->text(), c.corner) << c.language;
        const OpeningTitleCard* card = library.card(OpeningTitleStyle::neon);
        EXPECT_TRUE(card->accessibleDescription().startsWith(c.hintStart)) << c.language;
        std::unique_ptr<QMenu> menu(const_cast<OpeningTitleCard*>(card)->makeMenu(nullptr));
        // One side is a std::string so that the characters are compared; two const char pointers
        // would compare addresses.
        EXPECT_EQ(menu->actions()[1]->text(),
                  c.language == std::string("en") ? "Add black title clip" : "黒背景で追加");
    }
}

// The library beside a timeline in one window, as in the editor: the cards drive that timeline.
struct TitleCardDragTest : OpeningTitleLibraryTest {
    // Owns the library and the panel as Qt children, so the raw pointers below need no delete. As
    // a member of the derived fixture it is destroyed before the store in the base, which both
    // children refer to.
    QWidget window;
    OpeningTitleLibrary* library = nullptr;
    TimelinePanel* panel = nullptr;
    // Counts the calls of the callback given to the library; a drag is expected to make exactly
    // one, however many moves follow.
    int begun = 0;

    void SetUp() override {
        // The override replaces the base SetUp, so the project and language are prepared only
        // through this explicit call.
        OpeningTitleLibraryTest::SetUp();
        store->showingIntro = false;
        window.resize(1000, 900);
        library = new OpeningTitleLibrary(
            *store, [this] { ++begun; }, &window);
        library->setGeometry(0, 0, 260, 4000);
        // The opening section right below the bottom caption, so its first cards lie in the window.
        library->cornerToggle()->click();
        panel = new TimelinePanel(*store, &window);
        // The panel covers x from 300 to 999 and y from 0 to 319, the library x from 0 to 259. The
        // fixed points in the tests rely on this: (200, 300) is over the library and (600, 500) is
        // below the timeline.
        panel->setGeometry(300, 0, 700, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);
    }
    TimelineCanvas& canvas() const { return panel->canvas(); }
    // The pointer over a point of the window, sent to the card that holds the mouse.
    void send(OpeningTitleCard* card, QEvent::Type type, QPoint inWindow, Qt::KeyboardModifiers mods = {}) {
        // Goes through global coordinates so that the event carries a consistent local position
        // even when the point lies far outside the card, as it does for a widget that has grabbed
        // the mouse.
        const QPointF global = window.mapToGlobal(QPointF(inWindow));
        // In Qt, buttons() holds what is still down after the event, so a release of the only
        // button reports none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, card->mapFromGlobal(global), global, Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(card, &e);
    }
    QPoint cardPoint(OpeningTitleCard* card) const { return card->mapTo(&window, QPoint(30, 30)); }
    // The middle of the second clip on the timeline, in the window.
    QPoint clipMiddle() const {
        // The clip's frame is in the canvas's layout coordinates; subtracting origin() turns it
        // into a widget position, which mapTo then carries into the window.
        const QRectF clip = canvas().layout().clips().at(1).frame;
        return canvas().mapTo(&window, (clip.center() - canvas().origin()).toPoint());
    }
    // Pressed and moved past the threshold to `to`.
    void dragTo(OpeningTitleCard* card, QPoint to) {
        const QPoint from = cardPoint(card);
        send(card, QEvent::MouseButtonPress, from);
        // Six points exceed the four a drag needs, so the drag has begun before the pointer jumps
        // to its goal.
        send(card, QEvent::MouseMove, from + QPoint(6, 0));
        send(card, QEvent::MouseMove, to);
    }
};

TEST_F(TitleCardDragTest, ADragStartsAfterFourPointsAndRecordsItsStyleOnce) {
    OpeningTitleCard* split = library->card(OpeningTitleStyle::split);
    const QPoint from = cardPoint(split);
    ASSERT_TRUE(window.rect().contains(from));
    const std::size_t before = titleCount();
    struct Case {
        double travel;
        bool drags;
    };
    // The limit is inclusive: 3.9 points is still a press, 4.0 is a drag. Style and counter are
    // reset for each row, so the second cannot pass on what the first left behind.
    for (const Case c : {Case{3.9, false}, Case{4.0, true}}) {
        store->lastOpeningTitleStyle = OpeningTitleStyle::impact;
        begun = 0;
        QTest::mousePress(split, Qt::LeftButton, {}, split->mapFrom(&window, from));
        const QPointF to = split->mapFrom(&window, QPointF(from)) + QPointF(c.travel, 0);
        // The same move is sent twice: the second must neither start the drag again nor raise the
        // counter to 2.
        for (int i = 0; i < 2; ++i) {
            // Built by hand because QTest's mouse functions take whole-pixel positions, and 3.9
            // would be lost.
            QMouseEvent move(QEvent::MouseMove, to, split->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(split, &move);
        }
        EXPECT_EQ(split->dragging(), c.drags) << c.travel;
        EXPECT_EQ(begun, c.drags ? 1 : 0) << c.travel;
        // The style is current from the press on, whether or not the drag ever lands.
        EXPECT_EQ(store->lastOpeningTitleStyle, OpeningTitleStyle::split);
        QTest::mouseRelease(split, Qt::LeftButton, {}, to.toPoint());
        EXPECT_FALSE(split->dragging());
    }
    // Released over the library, off the timeline: the drop adds nothing.
    EXPECT_EQ(titleCount(), before);
}

TEST_F(TitleCardDragTest, AReleaseAddsOnlyOverTheVisibleTimeline) {
    OpeningTitleCard* impact = library->card(OpeningTitleStyle::impact);
    struct Case {
        const char* where;
        // A function rather than a stored point, because the clip's place is read from the canvas
        // layout, which exists only once the fixture is set up and may shift when a title is
        // added.
        std::function<QPoint()> point;
        bool adds;
    };
    const Case cases[] = {
        {"middle of a clip", [&] { return clipMiddle(); }, true},
        {"the library", [&] { return QPoint(200, 300); }, false},
        {"below the timeline", [&] { return QPoint(600, 500); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::size_t before = titleCount();
        dragTo(impact, c.point());
        ASSERT_TRUE(impact->dragging());
        // Over a drop place the timeline shows it; elsewhere the picture follows the pointer.
        EXPECT_EQ(impact->floatingPreview() == nullptr, c.adds);
        send(impact, QEvent::MouseButtonRelease, c.point());
        // Lets work the release has posted run before the titles are counted, so a late addition
        // is not missed.
        QApplication::processEvents();
        EXPECT_EQ(titleCount(), before + (c.adds ? 1 : 0));
        EXPECT_FALSE(impact->dragging());
        EXPECT_EQ(impact->floatingPreview(), nullptr);
        // The drop mark and the cancellation handler must be gone after every release, also one
        // that added nothing, or they would leak into the next drag.
        EXPECT_FALSE(canvas().titleDropTarget.has_value());
        EXPECT_FALSE(canvas().localTitleDragCancellation);
    }
    // Added where the timeline showed it: over the second clip, in the card's style.
    const auto& graphics = store->project.segments.at(1).graphics;
    ASSERT_FALSE(graphics.empty());
    EXPECT_EQ(graphics.back().openingTitle->style, OpeningTitleStyle::impact);
}

TEST_F(TitleCardDragTest, TheDragEndsOnAnotherProjectASecondCardEscapeAndLeavingTheWindow) {
    OpeningTitleCard* impact = library->card(OpeningTitleStyle::impact);
    OpeningTitleCard* caption = library->card(OpeningTitleStyle::bottomCaption);
    struct Case {
        const char* what;
        std::function<void()> interrupt;
    };
    // Connects the timeline's title drag to the keyboard commands, so the test can see it reported
    // as pending during a drag and no longer pending after the last row.
    KeyboardCommands commands;
    installTimelineTitleDragKeys(commands);
    const Case cases[] = {
        {"another project opened",
         [&] {
             // The new epoch is followed by a move over a clip, where a drop would be accepted: a
             // card that missed the change would still be dragging there.
             store->importEpoch = Uuid::random();
             send(impact, QEvent::MouseMove, clipMiddle());
         }},
        {"a second card pressed", [&] { send(caption, QEvent::MouseButtonPress, cardPoint(caption)); }},
        {"Escape on the timeline",
         [&] {
             EXPECT_TRUE(commands.timelineTitleDragPending());
             // The key goes to the canvas because starting a drag moves the focus there, as
             // checked before each interruption.
             QTest::keyClick(&canvas(), Qt::Key_Escape);
         }},
        {"the pointer leaving the window", [&] { send(impact, QEvent::MouseMove, QPoint(1200, 100)); }},
        {"the card disabled", [&] { impact->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the rows independent of their order: after the row that disables the card, no
        // further drag could start.
        impact->setEnabled(true);
        const std::size_t before = titleCount();
        // This point is over the library, not a drop place, so the floating picture exists and its
        // removal can be checked.
        dragTo(impact, QPoint(200, 300));
        ASSERT_TRUE(impact->dragging());
        ASSERT_NE(impact->floatingPreview(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), &canvas());
        c.interrupt();
        EXPECT_FALSE(impact->dragging());
        EXPECT_EQ(impact->floatingPreview(), nullptr);
        // The user may still hold the button after the drag has ended. The remaining move and
        // release, though over a clip, must not revive it or add a title.
        send(impact, QEvent::MouseMove, clipMiddle());
        send(impact, QEvent::MouseButtonRelease, clipMiddle());
        EXPECT_EQ(titleCount(), before);
        // Ends the press that the second-card row left open, so the caption card starts the next
        // row unpressed.
        send(caption, QEvent::MouseButtonRelease, cardPoint(caption));
    }
    EXPECT_FALSE(commands.timelineTitleDragPending());
}

TEST_F(TitleCardDragTest, TheFloatingPreviewStaysInsideTheWindowNearItsEdges) {
    OpeningTitleCard* split = library->card(OpeningTitleStyle::split);
    // The rows expect the picture 16 to the right of the pointer and 18 below it, held inside the
    // 1000 by 900 window. At pointer (995, 400) its left edge would be at 1011, so it moves back
    // to 1000 minus the width, while its top stays at 418. All points lie below the timeline, so
    // the picture is shown.
    const QSize size = OpeningTitleCard::floatingSize;
    struct Case {
        QPoint pointer, expected;
    };
    const Case cases[] = {
        {{100, 400}, QPoint(100, 400) + OpeningTitleCard::floatingOffset},
        {{995, 400}, {1000 - size.width(), 418}},
        {{100, 895}, {116, 900 - size.height()}},
        {{995, 895}, {1000 - size.width(), 900 - size.height()}},
    };
    for (const Case& c : cases) {
        dragTo(split, c.pointer);
        ASSERT_NE(split->floatingPreview(), nullptr);
        const QWidget* preview = split->floatingPreview();
        EXPECT_EQ(preview->geometry(), QRect(c.expected, size)) << c.pointer.x() << "," << c.pointer.y();
        // With this attribute mouse events pass to the widgets beneath, so the picture cannot
        // catch the pointer it follows.
        EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        send(split, QEvent::MouseButtonRelease, c.pointer);
    }
}

TEST(OpeningTitlePreviewTest, APausedMiniatureShowsTheStillFrameAndTheClockLoops) {
    OpeningTitlePreview preview(OpeningTitleStyle::impact);
    preview.resize(320, 180);
    EXPECT_DOUBLE_EQ(preview.titleTime(), 1.5);
    QImage expected(320, 180, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared; a QImage should not be
        // read while a painter is still active on it.
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        OpeningTitlePreview::drawFrame(p, OpeningTitleStyle::impact, QSizeF(320, 180), 1.5);
    }
    // grab() renders the widget without it being shown. Both images are brought to one format so
    // their components compare directly.
    const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The middle of the frame, away from the rounded corners the widget clips. The held title
    // is laid from its kept layer on the image and drawn on the widget: they round translucent
    // overlaps differently, by a level or two.
    int largest = 0;
    for (int y = 40; y < 140; ++y)
        for (int x = 40; x < 280; ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(largest, 2);

    preview.setAnimate(true);
    // Starting the animation sets the clock back to the beginning. The bound is 0.2 rather than
    // zero because real time passes between the two calls.
    EXPECT_LT(preview.titleTime(), 0.2);
    preview.setAnimate(false);
    EXPECT_DOUBLE_EQ(preview.titleTime(), 1.5);
}

TEST(OpeningTitlePreviewTest, SampleTextsFollowTheStyleFamilyAndTheLanguage) {
    for (const auto& [language, corner] : {std::pair{DisplayLanguage::ja, "ハイプレス攻略"},
                                           std::pair{DisplayLanguage::en, "BEAT THE PRESS"}}) {
        // The language holds for one pass of the loop only. The corner sample must change with it,
        // while the bottom caption's reads the same in both languages.
        test::LanguageScope scope(language);
        EXPECT_EQ(OpeningTitlePreview::sampleGraphic(OpeningTitleStyle::cornerScan).text, corner);
        EXPECT_EQ(OpeningTitlePreview::sampleGraphic(OpeningTitleStyle::bottomCaption).text, "MATCH DAY");
    }
    const Graphic g = OpeningTitlePreview::sampleGraphic(OpeningTitleStyle::bottomCaption);
    // The anchor is a fraction of the frame: on 1280 by 720 it lies at (640, 655.2), centred near
    // the bottom edge.
    EXPECT_EQ(g.points.at(0), (Point{0.5, 0.91}));
    EXPECT_EQ(g.openingTitle->duration, 5.0);
}

} // namespace opening_title_library_test
} // namespace zb
