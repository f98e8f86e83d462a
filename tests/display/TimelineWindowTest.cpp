// The timeline in the editor window on a real X server, in both languages: a media card of the
// library dragged with the mouse onto a cut of the demo's timeline, then the cut's new
// transition selected by a click on its block. Screenshots go to the folder named by
// ZB_SHOT_DIR when it is set.

#include "app/StudioDesign.h"
#include "clips/ClipTransitions.h"
#include "editor/EditorView.h"
#include "editor/LibrarySidebar.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "timeline/MediaDragCardView.h"
#include "timeline/TimelineCanvasView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace zb {
namespace timeline_window_test {

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void save(const QImage& shot, const QString& name) {
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
    }
}

struct TimelineWindowTest : ::testing::TestWithParam<DisplayLanguage> {};

TEST_P(TimelineWindowTest, AMediaCardDroppedOnACutAndItsTransitionSelected) {
    test::LanguageScope scope(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    store.showingIntro = false; // the root view ends the intro; the editor view is shown alone here
    EditorView view(store);
    view.resize(1440, 930);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle(400);
    ASSERT_GE(store.project.segments.size(), 2u);

    auto* library = view.findChild<LibrarySidebar*>();
    ASSERT_TRUE(library);
    library->setLibraryTab(1);
    settle(100);
    const auto cards = library->findChildren<MediaDragCard*>();
    ASSERT_FALSE(cards.isEmpty());
    MediaDragCard* card = cards.front();
    ASSERT_TRUE(card->isVisible());
    auto* canvas = view.findChild<TimelineCanvas*>("timelineCanvas");
    ASSERT_TRUE(canvas);

    // Drag the card onto the first cut (just left of the second clip's middle).
    const std::size_t before = store.project.segments.size();
    const TimelineLayout layout = canvas->layout();
    const QRectF second = layout.clips()[1].frame;
    const QPoint target = (QPointF(second.left() + 4, second.center().y()) - canvas->origin()).toPoint();
    ASSERT_TRUE(canvas->rect().contains(target));
    // The card keeps the mouse from its press on, so the pointer's moves over the timeline are
    // the card's events.
    const QPoint overCut = card->mapFromGlobal(canvas->mapToGlobal(target));
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    QTest::mouseMove(card, card->rect().center() + QPoint(8, 0));
    QTest::mouseMove(card, overCut);
    settle(50);
    EXPECT_EQ(canvas->insertion, 1u);
    EXPECT_TRUE(card->dragging());
    save(view.grab().toImage(), "timeline-card-drag-" + lang);
    QTest::mouseRelease(card, Qt::LeftButton, {}, overCut);
    settle(100);
    ASSERT_EQ(store.project.segments.size(), before + 1);
    EXPECT_EQ(store.project.segments[1].mediaID, card->media()->id);
    EXPECT_FALSE(canvas->insertion);

    // A transition on that cut, selected by a click on its block.
    setTransition(store, TransitionStyle::dissolve, 1, 0.6);
    settle(100);
    const auto blocks = canvas->transitionRects();
    ASSERT_EQ(blocks.size(), 1u);
    const QPoint block = (blocks[0].rect.center() - canvas->origin()).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, block);
    settle(100);
    EXPECT_TRUE(canvas->hasSelectedTransition());
    const QImage shot = view.grab().toImage();
    save(shot, "timeline-transition-" + lang);
    const QPoint inWindow = canvas->mapTo(&view, block + QPoint(-8, 6)); // off the playhead and the glyph
    const qreal dpr = shot.devicePixelRatio();
    const QColor orange = shot.pixelColor(int(inWindow.x() * dpr), int(inWindow.y() * dpr));
    EXPECT_GT(orange.red(), 200);
    EXPECT_LT(orange.blue(), 100);

    // Escape lets the cut go.
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->selectedTransitionID);
}

// The keys the header and the hint row name are this keyboard's: no glyph of the other platform.
TEST_P(TimelineWindowTest, HeaderAndHintsNameTheKeysOfThisKeyboard) {
    test::LanguageScope scope(GetParam());
    const bool english = GetParam() == DisplayLanguage::en;
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    store.showingIntro = false;
    EditorView view(store);
    view.resize(1440, 930);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle(300);

    const auto text = [&](const char* name) {
        auto* widget = view.findChild<QWidget*>(name);
        EXPECT_TRUE(widget) << name;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        return QString();
    };
    EXPECT_EQ(text("timelineDelete"), english ? "Delete Backspace" : QString::fromUtf8("削除 Backspace"));
    EXPECT_EQ(text("timelineFit"), english ? "Fit Shift+Z" : QString::fromUtf8("全体 Shift+Z"));
    EXPECT_EQ(text("timelineSplit"), english ? "Cut Ctrl+B" : QString::fromUtf8("カット Ctrl+B"));
    EXPECT_EQ(text("timelineSelectAll"), english ? "Select all Ctrl+A" : QString::fromUtf8("全選択 Ctrl+A"));
    const QString snapHelp = view.findChild<QWidget*>("timelineSnap")->toolTip();
    EXPECT_TRUE(snapHelp.contains(english ? "Alt bypasses" : QString::fromUtf8("Altで一時解除")))
        << snapHelp.toStdString();
    QStringList shown{text("timelineDelete"),
                      text("timelineFit"),
                      text("timelineSplit"),
                      text("timelineSelectAll"),
                      text("timelineHintLeft"),
                      text("timelineHintRight"),
                      snapHelp,
                      view.findChild<QWidget*>("timelineMarker")->toolTip()};
    for (const QString& t : shown)
        for (const char* mac : {"⌘", "⌥", "⌃", "⇧", "⌫", "Option", "Command"})
            EXPECT_FALSE(t.contains(QString::fromUtf8(mac))) << t.toStdString();

    // The header as drawn: its buttons are not cut by the window.
    auto* header = view.findChild<QWidget*>("timelineHeader");
    ASSERT_TRUE(header);
    save(header->grab().toImage(), "timeline-header-" + QString(english ? "en" : "ja"));
    save(view.findChild<QWidget*>("timelineHints")->grab().toImage(),
         "timeline-hints-" + QString(english ? "en" : "ja"));
    for (const char* name : {"timelineDelete", "timelineFit"}) {
        auto* button = view.findChild<QAbstractButton*>(name);
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
    }
}

// At the window's smallest size every header control is drawn whole: within the header, clear
// of its neighbours and left of the scroller column below. The marker, which has no text, once
// showed a glyph no installed font has: a sliver of a button at the scroller's edge.
TEST_P(TimelineWindowTest, HeaderControlsClearOfEachOtherAndTheScrollerAtTheSmallestSize) {
    test::LanguageScope scope(GetParam());
    const bool english = GetParam() == DisplayLanguage::en;
    Studio::install(); // as the program does at start: the button looks set their sizes
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    store.showingIntro = false;
    // A selection, so that the selection count takes its place in the row.
    store.timelineSelection = {TimelineSelectionID::segment(store.project.segments.front().id)};
    store.markChanged();
    EditorView view(store);
    view.resize(EditorView::minimumWindowSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle(300);
    ASSERT_EQ(view.size(), EditorView::minimumWindowSize);

    auto* header = view.findChild<QWidget*>("timelineHeader");
    auto* scroller = view.findChild<QWidget*>("timelineVerticalScroller");
    ASSERT_TRUE(header && scroller);
    const auto inView = [&](const QWidget* w) { return QRect(w->mapTo(&view, QPoint(0, 0)), w->size()); };
    const QRect headerRect = inView(header);
    const int scrollerLeft = inView(scroller).left();
    QList<QWidget*> controls;
    for (QWidget* w : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) controls.push_back(w);
    std::sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    ASSERT_GE(controls.size(), 12);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* w = controls[i];
        const QRect r = inView(w);
        const std::string name = w->objectName().isEmpty() ? "mark" : w->objectName().toStdString();
        EXPECT_TRUE(headerRect.contains(r)) << name;
        EXPECT_LT(r.right(), scrollerLeft) << name << " reaches over the scroller column";
        EXPECT_GE(w->width(), w->sizeHint().width()) << name;
        if (i > 0) {
            EXPECT_GT(r.left(), inView(controls[i - 1]).right()) << name << " overlaps its neighbour";
        }
    }

    // The marker is a button one can see and hit: its symbol is drawn in the text colour.
    auto* marker = view.findChild<QAbstractButton*>("timelineMarker");
    ASSERT_TRUE(marker);
    EXPECT_GE(marker->width(), 16);
    EXPECT_GE(marker->height(), 16);
    const QImage shot = header->grab().toImage();
    save(shot, "timeline-header-smallest-" + QString(english ? "en" : "ja"));
    const QRect markerRect(marker->mapTo(header, QPoint(0, 0)) * shot.devicePixelRatio(),
                           marker->size() * shot.devicePixelRatio());
    int inked = 0;
    for (int y = markerRect.top(); y <= markerRect.bottom(); ++y)
        for (int x = markerRect.left(); x <= markerRect.right(); ++x)
            if (qGray(shot.pixel(x, y)) - qGray(Studio::panel().rgb()) > 60) ++inked;
    EXPECT_GE(inked, 20) << "the marker's symbol is drawn";
    // Cut and Delete carry their scissors and bin beside the text.
    for (const char* name : {"timelineSplit", "timelineDelete"}) {
        auto* button = view.findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TimelineWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace timeline_window_test
} // namespace zb
