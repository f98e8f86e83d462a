// Opening titles in the program's window on a real X server, in both languages: Edit ▸ Add Title
// puts a title over the selected clip and the viewer shows it; a double-click on its main line
// opens the inline editor over that line; a title running on past its clip shows over the next
// clip. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppMenus.h"
#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "display/XKeyboard.h"
#include "editor/LibrarySidebar.h"
#include "model/QtText.h"
#include "store/StoreTestSupport.h"
#include "store/TimelineSelection.h"
#include "support/LanguageScope.h"
#include "timeline/TimelineCanvasView.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitleInspector.h"
#include "titles/OpeningTitleLibraryPanel.h"
#include "titles/OpeningTitlePreviewView.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace title_display_test {

// The name carries its own extension. The folder is created when needed, and without ZB_SHOT_DIR
// nothing is written.
void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

// The share of pixels inside `rect` that differ clearly between two pictures.
double changed(const QImage& a, const QImage& b, const QRect& rect) {
    int count = 0, total = 0;
    // Clipping to both pictures lets them differ in size without reading outside either one.
    const QRect r = rect.intersected(a.rect()).intersected(b.rect());
    // Pixels are compared by grey value from 0 to 255, and a difference counts from 41 on: 100
    // against 140 is taken as equal, 100 against 141 as changed. Small blending differences thus
    // stay out of the share.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++total)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40) ++count;
    // A rectangle that lies outside the pictures has no pixels and counts as unchanged, which also
    // avoids dividing by zero.
    return total ? double(count) / total : 0;
}

// Starts the program afresh for each test and gives short access to its store, window and viewer.
// These accessors need open() to have run first, because app is empty until then.
class TitleWindow : public ::testing::TestWithParam<DisplayLanguage> {
  protected:
    // Runs once before the first test of the suite, ahead of the windows the tests open.
    static void SetUpTestSuite() { Studio::install(); }

    // The program's options are taken from the fixture, so it is declared first and outlives the
    // program.
    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }
    // Looked up at each call, and null while the window has no such canvas; tests that draw on it
    // check it right after open().
    CanvasView* viewer() { return window().findChild<CanvasView*>("viewerCanvas"); }

    // Brings the program to the state the tests start from: intro over, demo loaded, window
    // active, viewer visible. A failed ASSERT leaves only this function and the test itself goes
    // on, which is why the tests check what they need afterwards.
    void open() {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = true;
        app = std::make_unique<ZembroliteApp>(std::move(options));
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // A click on the splash ends the intro early. Without a splash the wait below goes on by
        // itself, and the demo is started once the intro is over or 3 seconds have passed.
        if (app->root().splash()) QTest::mouseClick(app->root().splash(), Qt::LeftButton);
        test::waitUntil([&] { return !store().showingIntro; }, 3000);
        store().startDemo();
        // A widget gets keyboard focus only in the active window, and the inline editor test types
        // into a focused field.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        // The demo loads while events run, so the tests would otherwise meet a store still
        // loading. The wait ends as soon as the conditions hold, after 10 seconds at the latest.
        test::waitUntil([&] { return !store().loading && viewer() && viewer()->isVisible(); }, 10000);
    }
    void TearDown() override {
        if (!app) return;
        // The answer is put in place before close(), because the question about unsaved changes
        // comes up during that call.
        fixture.dialogs->confirmAnswers = {true}; // leave the edited demo
        window().close();
    }
    // The Titles tab shown in the library; none when it does not show.
    OpeningTitleLibrary* showTitlesTab() {
        // Null comes back in three cases: no library, no Titles page in it, or a page that is
        // still hidden after 2 seconds. Callers therefore need one check.
        auto* library = window().findChild<LibrarySidebar*>();
        if (!library) return nullptr;
        library->setLibraryTab(2);
        auto* titles = window().findChild<OpeningTitleLibrary*>();
        if (!titles || !test::waitUntil([&] { return titles->isVisible(); }, 2000)) return nullptr;
        return titles;
    }
    // The scroll area the library page of `widget` scrolls in.
    static QScrollArea* scrollAreaOf(QWidget* widget) {
        // Starts at the parent, so a scroll area passed in is not its own answer. The content of a
        // QScrollArea sits in its viewport, and the climb goes through that to the area itself.
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) return scroll;
        return nullptr;
    }
    // Pending events run first so that a change in the store has reached the viewer before it is
    // drawn. The common RGB32 format drops alpha and lets pictures from different moments be
    // compared pixel by pixel.
    QImage grabViewer() {
        QApplication::processEvents();
        viewer()->repaint();
        return viewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A rectangle of the 1280 × 720 canvas in the viewer's coordinates.
    QRect inViewer(const QRectF& canvas) {
        // The canvas position is turned into fractions, so 640, 360 becomes 0.5, 0.5, and both
        // corners then go through the viewer's geometry with its current viewport. A zoomed or
        // moved picture is thus measured in the right place.
        CanvasView* v = viewer();
        const ViewerCanvasGeometry geometry(QRectF(v->rect()));
        const QPointF a =
            geometry.viewPoint({canvas.left() / 1280, canvas.top() / 720}, v->editingViewport());
        const QPointF b =
            geometry.viewPoint({canvas.right() / 1280, canvas.bottom() / 720}, v->editingViewport());
        // Rounds outwards, so that partly covered pixels at the edges belong to the rectangle:
        // 10.2 to 20.7 becomes 10 to 21.
        return QRectF(a, b).toAlignedRect();
    }
};

TEST_P(TitleWindow, AddTitleShowsItInTheViewerAndADoubleClickEditsItsMainLine) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    ASSERT_NE(viewer(), nullptr);
    store().choose(0);
    // Playback is stopped and the time fixed before the first picture, so that the footage is the
    // same in the pictures compared later.
    store().setRate(0);
    store().localTime = 0.5;
    store().timelineSelection = {TimelineSelectionID::segment(store().project.segments[0].id)};
    store().lastOpeningTitleStyle = OpeningTitleStyle::impact;
    // Taken after the clip and time are set and before the command runs; the title is then the
    // change to be measured.
    const QImage before = grabViewer();

    QAction* add = app->menus().action(MenuCommand::addTitle);
    ASSERT_NE(add, nullptr);
    // On X11 Qt::META is the Super key; Ctrl would be Qt::CTRL.
    EXPECT_EQ(add->shortcut(), QKeySequence(Qt::META | Qt::Key_T));
    EXPECT_EQ(add->text(),
              GetParam() == DisplayLanguage::en ? "Add Title" : QString::fromUtf8("タイトルを追加"));
    ASSERT_TRUE(add->isEnabled());
    // Read before the trigger, to show that adding a title is exactly one undo step.
    const std::size_t steps = store().undoStack.size();
    add->trigger();
    ASSERT_EQ(store().undoStack.size(), steps + 1);
    // A new graphic is appended, so the title is the last one. It is copied, and the copy keeps
    // the first text for the comparisons made while the text is edited.
    const Graphic title = store().project.segments[0].graphics.back();
    ASSERT_EQ(title.kind, GraphicKind::openingTitle);
    ASSERT_EQ(store().selectedGraphic(), title.id);

    // Selected at its start and paused, the title is shown fully in, where its lines lie.
    const auto lines = titleTextRegions(store(), title);
    ASSERT_FALSE(lines.empty());
    const QImage after = grabViewer();
    keep(after, "title-added-" + suffix + ".png");
    // The first text region is the main line; its canvas rectangle is converted to where the
    // viewer draws it.
    const QRect mainLine = inViewer(lines[0].rect);
    // More than one pixel in twenty of the line has to change, which a few stray pixels cannot
    // reach.
    EXPECT_GT(changed(before, after, mainLine), 0.05);

    // A double-click on the main line opens the inline editor over it.
    QTest::mouseDClick(viewer(), Qt::LeftButton, Qt::NoModifier, mainLine.center());
    // May still be null here. The wait below looks the field up again on each try, so an editor
    // created only after the click is found as well.
    auto* field = viewer()->findChild<CanvasTextField*>();
    ASSERT_TRUE(test::waitUntil(
        [&] { return field = viewer()->findChild<CanvasTextField*>(), field && field->isVisible(); }, 2000));
    // Overlapping is enough, as the field need not have the size of the drawn line.
    EXPECT_TRUE(field->geometry().intersects(mainLine));
    EXPECT_EQ(field->text().toStdString(), title.text);
    keep(grabViewer(), "title-editing-" + suffix + ".png");

    // What is typed shows in the drawn title at once (an overlay title runs on over the clips
    // after it, and is drawn as such); the document changes only with Return.
    ASSERT_TRUE(
        test::waitUntil([&] { return field->hasFocus() && field->selectedText() == field->text(); }, 2000));
    const QImage editing = grabViewer();
    // The wait above made sure the whole text is selected, so the first letter replaces it and the
    // field reads GO. Without the selection the letters would join the old text and the check
    // after Return would fail.
    QTest::keyClicks(field, "GO");
    const QImage typed = grabViewer();
    keep(typed, "title-typed-" + suffix + ".png");
    EXPECT_GT(changed(editing, typed, mainLine), 0.05) << "the typed text is not drawn";
    // Still the old text: typing changes the drawn title but not the project.
    EXPECT_EQ(store().project.segments[0].graphics.back().text, title.text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store().project.segments[0].graphics.back().text, "GO");
    // A grab includes child widgets, so the typed picture also contains the open editor. The 2 %
    // leaves room for such traces while a differently drawn title would exceed it.
    EXPECT_LT(changed(typed, grabViewer(), mainLine), 0.02) << "the applied title is drawn as it was typed";
}

TEST_P(TitleWindow, ATitleRunningPastItsClipShowsOverTheNextClip) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    ASSERT_NE(viewer(), nullptr);
    ASSERT_GE(store().project.segments.size(), 2u);
    // These references are used only up to the edit below. The clip is fetched anew afterwards,
    // since adding a title changes the project they point into.
    const Segment& first = store().project.segments[0];
    const Media* media = store().project.mediaFor(first);
    ASSERT_TRUE(media);
    // Clips are measured in frames, so the media's frame rate is needed to get seconds.
    const double length = first.duration(media->fps);
    // A title 1 s before the first clip's end runs 4 s into the next one.
    addOpeningTitle(store(), OpeningTitleStyle::impact,
                    OpeningTitleDropTarget::overlay(first.id, std::max(length - 1, 0.0)));
    const Graphic title = store().project.segments[0].graphics.back();
    ASSERT_EQ(title.openingTitle->spansClips, true);
    // With nothing selected, no selection marks can account for the difference measured below.
    store().setSelectedGraphic(std::nullopt);
    // One second into the second clip is two seconds into the title. With a first clip of 5 s the
    // title starts at 4 and the time sought is 6, hence the 2 given to textRegions.
    store().seekGlobal(store().project.offset(1) + 1);
    ASSERT_EQ(store().selected(), 1);
    const auto lines = OpeningTitleRenderer::textRegions(title, 2);
    ASSERT_FALSE(lines.empty());
    const QImage with = grabViewer();
    keep(with, "title-spanning-" + suffix + ".png");
    // Undo takes the title away again. The time is then sought once more, so that both pictures
    // show the same moment even if undo moved the playhead.
    store().undo();
    store().seekGlobal(store().project.offset(1) + 1);
    const QImage without = grabViewer();
    EXPECT_GT(changed(with, without, inViewer(lines[0].rect)), 0.05);
}

TEST_P(TitleWindow, ATitleBandDraggedAcrossACutMovesToTheClipBefore) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    ASSERT_GE(store().project.segments.size(), 2u);
    // Ids are kept instead of indexes, because the drag moves the title into another clip's list.
    const Uuid second = store().project.segments[1].id;
    // The title starts one second into the second clip, so its band begins to the right of the cut
    // it is dragged across.
    addOpeningTitle(store(), OpeningTitleStyle::impact, OpeningTitleDropTarget::overlay(second, 1.0));
    const Uuid titleID = store().project.segments[1].graphics.back().id;
    auto* canvas = window().findChild<TimelineCanvas*>();
    ASSERT_NE(canvas, nullptr);
    // Lets the canvas take in the new title before its layout is read.
    QApplication::processEvents();
    const TimelineLayout layout = canvas->layout();
    std::optional<QRectF> band;
    // Bands are matched by the graphic's id, so other graphics on the timeline do not matter. If
    // none matches, the assertion below stops the test.
    for (const auto& b : layout.bands())
        if (b.graphic->id == titleID) band = b.frame;
    ASSERT_TRUE(band);
    // The band's start goes 20 points before the cut, clear of the cut's snap reach.
    const double cut = layout.clips().at(1).frame.left();
    // Layout frames are in timeline coordinates; subtracting the canvas origin gives the position
    // in the widget.
    const QPointF from = band->center() - canvas->origin();
    // The band is held at its centre, so it moves by the same distance as the pointer. With the
    // band starting at 340 and the cut at 300 the pointer goes 60 to the left, and the band starts
    // at 280.
    const QPointF to = from - QPointF(band->left() - cut + 20, 0);
    // Builds the mouse events by hand to keep fractional positions. The left button is held during
    // press and moves, and no button is held any more at the release.
    auto send = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    const std::size_t steps = store().undoStack.size();
    send(QEvent::MouseButtonPress, from);
    // The halfway move comes first so that the drag is already under way when the pointer arrives
    // at its goal.
    send(QEvent::MouseMove, (from + to) / 2);
    send(QEvent::MouseMove, to);
    QApplication::processEvents();
    keep(canvas->grab().toImage(), "title-band-drag-" + suffix + ".png");
    send(QEvent::MouseButtonRelease, to);
    QApplication::processEvents();
    // The press, both moves and the release together make one undo step.
    ASSERT_EQ(store().undoStack.size(), steps + 1);
    const auto& firstGraphics = store().project.segments[0].graphics;
    // The same id is found in the first clip: the title was moved, not replaced by a new one.
    const auto moved = std::ranges::find(firstGraphics, titleID, &Graphic::id);
    ASSERT_NE(moved, firstGraphics.end());
    EXPECT_EQ(moved->openingTitle->spansClips, true);
    keep(canvas->grab().toImage(), "title-band-moved-" + suffix + ".png");
}

TEST_P(TitleWindow, TheTitlesTabShowsTheCardsWithTheCurrentOneOutlined) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    auto* library = window().findChild<LibrarySidebar*>();
    ASSERT_NE(library, nullptr);
    // The tab is set here directly because the library itself is needed later, as the widget to be
    // grabbed.
    library->setLibraryTab(2);
    store().lastOpeningTitleStyle = OpeningTitleStyle::bottomCaption;
    // The style was assigned to a plain field, so the views have to be told before the card can
    // become the current one.
    store().markChanged();
    auto* titles = window().findChild<OpeningTitleLibrary*>();
    ASSERT_NE(titles, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return titles->isVisible(); }, 2000));
    OpeningTitleCard* caption = titles->card(OpeningTitleStyle::bottomCaption);
    // Both conditions are awaited together: the card is on screen and has followed the store's
    // last used style.
    ASSERT_TRUE(test::waitUntil([&] { return caption->isVisible() && caption->current(); }, 2000));
    EXPECT_EQ(caption->accessibleName(), toQString(displayName(OpeningTitleStyle::bottomCaption)));

    QApplication::processEvents();
    const QImage shot = library->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(shot, "title-library-" + suffix + ".png");
    // The card lies inside the window, its miniature is drawn (not the card's flat fill) and its
    // outline takes the selection colour.
    const QRect card(caption->mapTo(library, QPoint(0, 0)), caption->size());
    // Also guards the pixel reads below, which need points inside the picture.
    ASSERT_TRUE(library->rect().contains(card));
    const QRect miniature(caption->preview()->mapTo(library, QPoint(0, 0)), caption->preview()->size());
    // The miniature has to be more than half as high as it is wide. At a width of 160 a 16:9
    // picture is 90 high and passes, while one squeezed to 80 or less fails.
    EXPECT_GT(miniature.height(), miniature.width() / 2);
    // The middle of the top row, where the card's outline runs.
    const QColor edge = shot.pixelColor(card.center().x(), card.top());
    const QColor selection = Studio::selection();
    // Only the hue is compared, so an outline that is blended darker or lighter still matches.
    EXPECT_LT(std::abs(edge.hue() - selection.hue()) % 360, 30) << edge.name().toStdString();
    const QColor inside = shot.pixelColor(miniature.center());
    EXPECT_NE(inside, Studio::raised());
}

// Scrolled to its end, the Titles tab shows its last card at the bottom: the page ends with it,
// with no empty stretch to scroll through below.
TEST_P(TitleWindow, TheTitlesTabEndsWithItsLastCard) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    OpeningTitleLibrary* titles = showTitlesTab();
    ASSERT_NE(titles, nullptr);
    QScrollArea* scroll = scrollAreaOf(titles);
    ASSERT_NE(scroll, nullptr);
    // The end is defined by the list of styles, so a style added later moves this check to its own
    // card.
    OpeningTitleCard* last = titles->card(OpeningTitleLibrary::openingStyles().back());
    ASSERT_NE(last, nullptr);
    // The condition is never met, so this simply runs events for 300 ms and lets the page finish
    // its layout.
    test::waitUntil([] { return false; }, 300);
    // Scrolling and the events after it can change the page's height and with it the maximum, so
    // the end is read and approached anew in each pass.
    for (int pass = 0; pass < 3; ++pass) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::waitUntil([] { return false; }, 100);
    }
    keep(scroll->grab().toImage(), "title-library-end-" + suffix + ".png");
    const QWidget* viewport = scroll->viewport();
    // In the viewport's coordinates the visible part runs from 0 to its height, whatever the
    // scroll position.
    const QRect card(last->mapTo(viewport, QPoint(0, 0)), last->size());
    // The two checks hold the card's bottom between height - 24 and height. In a viewport 600 high
    // that is 576 to 600: beyond it the card is cut, short of it there is empty space.
    EXPECT_LE(card.bottom(), viewport->height()) << "the last card is cut at the bottom";
    EXPECT_GE(card.bottom(), viewport->height() - 24)
        << "an empty stretch of " << viewport->height() - card.bottom() << " below the last card";
}

TEST_P(TitleWindow, ACardDraggedOntoTheMiddleOfAClipOverlaysItsTitleThere) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    OpeningTitleLibrary* titles = showTitlesTab();
    auto* canvas = window().findChild<TimelineCanvas*>();
    ASSERT_TRUE(titles && canvas);
    OpeningTitleCard* neon = titles->card(OpeningTitleStyle::neon);
    // A user presses a card where the tab shows it, inside the window.
    if (QScrollArea* scroll = scrollAreaOf(neon)) scroll->ensureWidgetVisible(neon);
    // The position on screen is needed below, so scrolling has to be carried out first.
    QApplication::processEvents();
    const Uuid first = store().project.segments[0].id;
    const std::size_t before = store().project.segments[0].graphics.size();
    const QRectF clip = canvas->layout().clips().at(0).frame;
    // The middle of the clip is as far as possible from both of its cuts, where a drop could mean
    // a new clip.
    const QPointF target = QPointF(clip.center().x(), clip.center().y()) - canvas->origin();
    // The timeline scrolls, so the drop point has to be in its visible part to be reachable.
    ASSERT_TRUE(canvas->rect().contains(target.toPoint()));

    const QPointF press(20, 20);
    const QPointF global = canvas->mapToGlobal(target);
    // Press, moves and release go to the card even over the timeline, as the pressed widget keeps
    // the mouse. The local position then lies outside the card, and the global one tells where the
    // pointer is.
    auto send = [&](QEvent::Type type, QPointF local, QPointF at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, at, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(neon, &e);
    };
    send(QEvent::MouseButtonPress, press, neon->mapToGlobal(press));
    // A short move within the card comes first to begin the drag; the long one then carries it to
    // the timeline. The check on dragging() confirms that it began.
    send(QEvent::MouseMove, press + QPointF(10, 0), neon->mapToGlobal(press + QPointF(10, 0)));
    send(QEvent::MouseMove, neon->mapFromGlobal(global), global);
    ASSERT_TRUE(neon->dragging());
    QApplication::processEvents();
    keep(canvas->grab().toImage(), "title-card-drag-" + suffix + ".png");
    send(QEvent::MouseButtonRelease, neon->mapFromGlobal(global), global);
    QApplication::processEvents();
    const auto& graphics = store().project.segments[0].graphics;
    // The first clip is still the same one, so the drop did not put a new clip before it.
    ASSERT_EQ(store().project.segments[0].id, first);
    ASSERT_EQ(graphics.size(), before + 1);
    EXPECT_EQ(graphics.back().openingTitle->style, OpeningTitleStyle::neon);
    // Dropping a card also makes its style the last used one.
    EXPECT_EQ(store().lastOpeningTitleStyle, OpeningTitleStyle::neon);
}

TEST_P(TitleWindow, TheInspectorShowsTheSelectedTitlesPage) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    store().choose(0);
    store().setRate(0);
    store().localTime = 0.5;
    store().timelineSelection = {TimelineSelectionID::segment(store().project.segments[0].id)};
    // The true asks for a title over the clip; with false, as in the test of the black title clip
    // below, it gets a clip of its own.
    addOpeningTitle(store(), OpeningTitleStyle::neon, true);
    // The new title is selected by adding it, and the inspector page depends on that selection.
    ASSERT_TRUE(store().graphic().has_value());
    auto* page = window().findChild<OpeningTitleInspector*>("openingTitleInspector");
    auto* column = window().findChild<QWidget*>("inspectorColumn");
    ASSERT_TRUE(page && column);
    // The page is found even while hidden, so its presence says nothing yet; it has to become
    // visible.
    ASSERT_TRUE(test::waitUntil([&] { return page->isVisible(); }, 2000));
    QApplication::processEvents();
    auto* style = page->findChild<QComboBox*>("titleStylePicker");
    auto* play = page->findChild<QPushButton*>("titlePlayButton");
    ASSERT_TRUE(style && play);
    EXPECT_EQ(style->currentText(), toQString(displayName(OpeningTitleStyle::neon)));
    EXPECT_EQ(play->text(), GetParam() == DisplayLanguage::en ? QStringLiteral("Play animation ▶")
                                                              : QStringLiteral("アニメーションを再生 ▶"));

    const QImage shot = column->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(shot, "title-inspector-" + suffix + ".png");
    // The picker and the play button fit the column's width (the column scrolls vertically), and
    // the picker is drawn (not the panel's flat fill) where it sits.
    for (QWidget* w : {static_cast<QWidget*>(style), static_cast<QWidget*>(play)}) {
        const QRect r(w->mapTo(column, QPoint(0, 0)), w->size());
        EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
        EXPECT_LE(r.right(), column->width()) << w->objectName().toStdString();
        EXPECT_GT(r.width(), 40);
    }
    const QRect picker(style->mapTo(column, QPoint(0, 0)), style->size());
    // A point 4 pixels in from the lower right corner serves as the sample of the panel's own
    // fill.
    const QColor panel = shot.pixelColor(column->width() - 4, column->height() - 4);
    int differing = 0;
    // Samples the picker's middle row at every fourth pixel, leaving out 4 pixels at each side. A
    // picker 200 wide gives 48 samples, and at least four have to differ from the panel.
    for (int x = picker.left() + 4; x < picker.right() - 4; x += 4)
        differing += shot.pixelColor(x, picker.center().y()) != panel;
    EXPECT_GT(differing, 3);
}

// Rolling the wheel down the inspector scrolls the column: the style and font pickers and the
// size slider the pointer passes over keep their values (each notch would otherwise be an edit of
// the title) until the user clicks into one of them.
TEST_P(TitleWindow, TheWheelScrollsTheInspectorInsteadOfChangingTheControlsUnderThePointer) {
    test::LanguageScope language(GetParam());
    open();
    // Turns the wheel at a screen position instead of sending an event to a chosen widget, so the
    // control under the pointer gets it as it would from a user.
    test::XKeyboard pointer;
    ASSERT_TRUE(pointer.ready());
    store().choose(0);
    store().setRate(0);
    store().localTime = 0.5;
    store().timelineSelection = {TimelineSelectionID::segment(store().project.segments[0].id)};
    addOpeningTitle(store(), OpeningTitleStyle::impact, true);
    auto* page = window().findChild<OpeningTitleInspector*>("openingTitleInspector");
    auto* column = window().findChild<QScrollArea*>("inspectorColumn");
    ASSERT_TRUE(page && column);
    ASSERT_TRUE(test::waitUntil([&] { return page->isVisible(); }, 2000));
    auto* style = page->findChild<QComboBox*>("titleStylePicker");
    auto* font = page->findChild<QComboBox*>("titleFontPicker");
    auto* size = page->findChild<QSlider*>("titleMainScale");
    ASSERT_TRUE(style && font && size);
    // A full copy of the clips, so that any changed value in a title shows up, even one that
    // leaves no undo step.
    const DocumentList<Segment> before = store().project.segments;
    const std::size_t steps = store().undoStack.size();
    QScrollBar* bar = column->verticalScrollBar();
    // The page is laid out into the column once it shows.
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 0; }, 2000));
    for (QWidget* control :
         {static_cast<QWidget*>(style), static_cast<QWidget*>(font), static_cast<QWidget*>(size)}) {
        const std::string name = control->objectName().toStdString();
        // The control in the middle of the column, so the column can scroll one way or the other.
        const int middle = control->mapTo(column->widget(), QPoint(0, control->height() / 2)).y();
        // Puts the control's middle at half the viewport: with a middle at 700 and a viewport 400
        // high the value is 500. Near the ends the bar limits the value, so the real one is read
        // back below.
        bar->setValue(middle - column->viewport()->height() / 2);
        QApplication::processEvents();
        const int scrolled = bar->value();
        // Positive notches go towards the end. At the very end the column can move only upwards,
        // so the wheel is turned the other way there.
        const int notches = scrolled < bar->maximum() ? 2 : -2;
        pointer.wheel(control->mapToGlobal(control->rect().center()), notches);
        test::waitUntil([&] { return bar->value() != scrolled; }, 1000);
        EXPECT_NE(bar->value(), scrolled) << name << ": the column scrolls";
        // In Qt a combo box accepts focus from the wheel by default, and a focused picker takes
        // the wheel itself. One notch in passing must not lead to that.
        EXPECT_FALSE(control->hasFocus()) << name;
        EXPECT_EQ(store().undoStack.size(), steps) << name;
        EXPECT_TRUE(store().project.segments == before) << name << ": the title is unchanged";
    }
    // A picker the user has clicked into takes the wheel as before.
    bar->setValue(font->mapTo(column->widget(), QPoint()).y() - 40);
    QApplication::processEvents();
    // Gives the focus a click would give, without opening the picker's list.
    font->setFocus(Qt::MouseFocusReason);
    // The notch has to lead to another entry. With five fonts, index 0 goes forward and index 4,
    // the last, goes back, since a step past the end would change nothing.
    pointer.wheel(font->mapToGlobal(font->rect().center()),
                  font->currentIndex() + 1 < font->count() ? 1 : -1);
    // One notch changes the font once and makes one undo step, counted from before the loop
    // because the loop added none.
    EXPECT_TRUE(test::waitUntil([&] { return store().undoStack.size() == steps + 1; }, 1000));
}

// A card released just after a cut puts a black title clip into the cut; released a little
// further into the clip it lies over that clip.
TEST_P(TitleWindow, ACardDroppedNearACutAddsABlackTitleClipOrAnOverlay) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    auto* library = window().findChild<LibrarySidebar*>();
    ASSERT_NE(library, nullptr);
    library->setLibraryTab(2);
    auto* titles = window().findChild<OpeningTitleLibrary*>();
    auto* canvas = window().findChild<TimelineCanvas*>();
    ASSERT_TRUE(titles && canvas);
    ASSERT_TRUE(test::waitUntil([&] { return titles->isVisible(); }, 2000));
    OpeningTitleCard* card = titles->card(OpeningTitleStyle::bottomCaption);
    struct Case {
        const char* name;
        double intoClip; // points after the cut
        bool blackClip;
    };
    // The first case stays 2 points from the cut, close enough to drop into it; the second, at 40
    // points, lies on the clip itself.
    const Case cases[] = {{"at-cut", 2, true}, {"after-cut", 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the canvas follow the undo of the previous case before its layout is read again.
        QApplication::processEvents();
        ASSERT_GE(store().project.segments.size(), 2u);
        const Uuid second = store().project.segments[1].id;
        const std::size_t clips = store().project.segments.size();
        const std::size_t overlays = store().project.segments[1].graphics.size();
        const QRectF clip = canvas->layout().clips().at(1).frame;
        // In a clip wider than 120 points the drop at 40 lies in its first third, well away from
        // the cut at its other end.
        ASSERT_GT(clip.width(), 120);
        const QPointF target = QPointF(clip.left() + c.intoClip, clip.center().y()) - canvas->origin();
        ASSERT_TRUE(canvas->rect().contains(target.toPoint()));
        const QPointF global = canvas->mapToGlobal(target);
        const QPointF press(20, 20);
        // Takes the global position alone and derives the card's local one from it, so the two
        // cannot disagree.
        auto send = [&](QEvent::Type type, QPointF at) {
            const Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, card->mapFromGlobal(at), at, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(card, &e);
        };
        send(QEvent::MouseButtonPress, card->mapToGlobal(press));
        send(QEvent::MouseMove, card->mapToGlobal(press + QPointF(10, 0)));
        send(QEvent::MouseMove, global);
        ASSERT_TRUE(card->dragging());
        QApplication::processEvents();
        keep(canvas->grab().toImage(),
             "title-card-near-cut-" + QString::fromLatin1(c.name) + "-" + suffix + ".png");
        send(QEvent::MouseButtonRelease, global);
        QApplication::processEvents();
        if (c.blackClip) {
            ASSERT_EQ(store().project.segments.size(), clips + 1);
            // The new clip takes index 1, and the clip that was there moves on to index 2.
            const Segment& added = store().project.segments[1];
            EXPECT_EQ(added.titleCard, true);
            ASSERT_EQ(added.graphics.size(), 1u);
            EXPECT_EQ(added.graphics[0].openingTitle->style, OpeningTitleStyle::bottomCaption);
            EXPECT_EQ(store().project.segments[2].id, second);
            // Restores the timeline, so that index 1 is the original clip again when the next case
            // measures its drop.
            store().undo();
        } else {
            // No clip is added here; the title joins the graphics of the clip it was dropped on.
            ASSERT_EQ(store().project.segments.size(), clips);
            ASSERT_EQ(store().project.segments[1].graphics.size(), overlays + 1);
            EXPECT_EQ(store().project.segments[1].graphics.back().openingTitle->style,
                      OpeningTitleStyle::bottomCaption);
        }
    }
}

// A black title clip dragged onto the middle of footage leaves the timeline, and its title lies
// over that footage from where it was dropped.
TEST_P(TitleWindow, ABlackTitleClipDroppedOntoFootageBecomesAnOverlay) {
    test::LanguageScope language(GetParam());
    const QString suffix = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    store().choose(0);
    // With false the title gets a black clip of its own, placed at the front of the timeline.
    addOpeningTitle(store(), OpeningTitleStyle::cinema, false);
    ASSERT_EQ(store().project.segments[0].titleCard, true);
    const Uuid card = store().project.segments[0].id;
    const Uuid titleID = store().project.segments[0].graphics.at(0).id;
    // Counted with the black clip included, so one less is expected after the drop.
    const std::size_t clips = store().project.segments.size();
    auto* canvas = window().findChild<TimelineCanvas*>();
    ASSERT_NE(canvas, nullptr);
    QApplication::processEvents();
    const TimelineLayout layout = canvas->layout();
    const QPointF from = layout.clips().at(0).frame.center() - canvas->origin();
    // The last clip is video footage.
    const QPointF to = layout.clips().back().frame.center() - canvas->origin();
    ASSERT_TRUE(canvas->rect().contains(to.toPoint()));
    ASSERT_EQ(store().project.segments.back().kind, Segment::Kind::video);
    // Kept by id, because the footage moves down one index when the black clip leaves the
    // timeline.
    const Uuid footage = store().project.segments.back().id;
    auto send = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, (from + to) / 2);
    send(QEvent::MouseMove, to);
    QApplication::processEvents();
    keep(canvas->grab().toImage(), "title-card-over-footage-" + suffix + ".png");
    send(QEvent::MouseButtonRelease, to);
    QApplication::processEvents();
    ASSERT_EQ(store().project.segments.size(), clips - 1);
    // The black clip itself has to be gone; a count one lower would also fit the loss of another
    // clip.
    EXPECT_EQ(std::ranges::find(store().project.segments, card, &Segment::id),
              store().project.segments.end());
    const auto target = std::ranges::find(store().project.segments, footage, &Segment::id);
    ASSERT_NE(target, store().project.segments.end());
    // The title keeps its id on its way from the black clip to the footage.
    const auto moved = std::ranges::find(target->graphics, titleID, &Graphic::id);
    ASSERT_NE(moved, target->graphics.end());
    // A title placed at the head of the footage would start on the clip's own first frame; dropped
    // at the middle, it has to start later.
    EXPECT_GT(moved->openingTitle->startFrame, target->startFrame);
    keep(canvas->grab().toImage(), "title-card-dropped-" + suffix + ".png");
}

// Each test above runs twice, first in Japanese and then in English; the parameter also names the
// screenshots, so the two runs do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Languages, TitleWindow, ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace title_display_test
} // namespace zb
