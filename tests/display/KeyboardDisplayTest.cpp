// The keyboard map, the quick-edit bar, the right-click material menu and the Edit menu in the
// editor window on a real X server. Keys and the pointer go through the X server itself (the XTest
// extension), so a held key repeats as it does for a user and menu shortcuts act as they do for
// one. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "canvas/CanvasTools.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "quickedit/CanvasQuickEditBarView.h"
#include "repair/CutoutEditorSheet.h"
#include "repair/StoredPng.h"
#include "store/HoldToPlay.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "timeline/TimelineCanvasView.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

// Key symbol numbers only (no Xlib declarations or macros).
#include <X11/keysym.h>

namespace zb {
namespace keyboard_display_test {

void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

using test::XKeyboard;

// Counts the repeated presses of a key that reach the application.
struct RepeatCounter : QObject {
    int key;
    int repeats = 0;
    explicit RepeatCounter(int k) : key(k) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == key && k->isAutoRepeat()) ++repeats;
        }
        return false;
    }
};

// Counts the real key releases that reach a window of the application: once one is counted and
// the event loop has returned, the key's press and release have both been handled.
struct ReleaseCounter : QObject {
    int releases = 0;
    ReleaseCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && watched->isWindowType() &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++releases;
        return false;
    }
};

struct EditorWithKeyboard : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    AppDelegate delegate;
    std::unique_ptr<EditorView> view;

    void open() {
        store.startDemo();
        store.showingIntro = false;
        delegate.setStore(&store);
        view = std::make_unique<EditorView>(store);
        view->resize(1440, 930);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        test::waitUntil([&] { return !store.loading; }, 10000);
    }
    CanvasView* canvas() const { return view->findChild<CanvasView*>(); }
};

TEST_F(EditorWithKeyboard, HoldingAnArrowPlaysSlowlyUntilReleasedAndATapStepsOneFrame) {
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    open();
    store.choose(0); // a video clip
    store.setRate(0);
    auto* badge = view->findChild<QLabel*>("viewer.rateBadge");
    ASSERT_NE(badge, nullptr);
    view->setFocus();

    // A tap: exactly one frame.
    const std::int64_t before = store.frame();
    keyboard.key(XKeyboard::right, true);
    test::waitUntil([] { return false; }, 40);
    keyboard.key(XKeyboard::right, false);
    test::waitUntil([] { return false; }, HoldToPlay::defaultHoldMilliseconds + 200);
    EXPECT_EQ(store.frame(), before + 1);
    EXPECT_EQ(store.rate(), 0);

    // Held: one frame at once, quarter speed after 0.29 s while the server repeats the key.
    RepeatCounter repeats(Qt::Key_Right);
    keyboard.key(XKeyboard::right, true);
    test::waitUntil([&] { return store.rate() != 0; }, 1000);
    test::waitUntil([] { return false; }, 300);
    // A repeat the server sends as a release and a press stops and resumes playback between them.
    test::waitUntil([&] { return store.rate() != 0 && badge->isVisible(); }, 200);
    EXPECT_DOUBLE_EQ(store.rate(), 0.25);
    EXPECT_GT(repeats.repeats, 2) << "the X server repeated the held key";
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QString::fromUtf8("▶ 0.25×"));
    QImage shot = view->grab().toImage();
    keep(shot, "hold-right-badge.png");
    // The badge is drawn where the label lies.
    const QRect badgeRect(badge->mapTo(view.get(), QPoint(0, 0)), badge->size());
    EXPECT_TRUE(view->rect().contains(badgeRect));

    keyboard.key(XKeyboard::right, false);
    test::waitUntil([&] { return store.rate() == 0; }, 1000);
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(store.rate(), 0);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(delegate.holdToPlay()->held());
}

// Clicks the viewer at a point of the picture (normalised) as the mouse does.
void clickPicture(CanvasView* view, Point p) {
    const QPointF at = ViewerCanvasGeometry(QRectF(view->rect())).viewPoint(p, view->editingViewport());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

// Typed tool keys on moving video leave the playback alone; a moved player leaves the editor's keys
// working once its refinement sheet is closed, and an erased player is picked again on his box.
TEST_F(EditorWithKeyboard, ToolKeysMovedAndErasedPlayersLeaveTheEditorUsable) {
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    open();
    view->setFocus();
    // The X server hands a typed key over when it gets to it: each key is waited for until the
    // program has handled it, not for a fixed time.
    ReleaseCounter released;
    const auto type = [&](unsigned long symbol) {
        const int before = released.releases;
        keyboard.key(symbol, true);
        keyboard.key(symbol, false);
        ASSERT_TRUE(test::waitUntil([&] { return released.releases > before; })) << symbol;
        QCoreApplication::processEvents();
    };

    store.choose(0); // a video clip
    store.setRate(1);
    QCoreApplication::processEvents(); // the status line settles on the clip shown
    const std::string status = store.status;
    for (const unsigned long key : {XK_1, XK_2, XK_5}) {
        type(key);
        EXPECT_FALSE(store.trackingPicking) << key;
        EXPECT_EQ(store.rate(), 1) << key;
        EXPECT_EQ(store.status, status) << key;
    }
    store.setRate(0);

    // Move player on the first freeze, cut out by a stand-in for the person mask that stores its
    // cut-out as the real one does (the sprite is made from it).
    store.canvasServices.cutout = [](const QImage&, Point p, std::optional<RGB>, double) {
        Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
        g.points = {{p.x - 0.04, p.y - 0.12}, {p.x + 0.04, p.y + 0.12}, p};
        QImage cut(20, 60, QImage::Format_ARGB32_Premultiplied);
        cut.fill(Qt::red);
        g.playerCutoutPNG = StoredPng::encode(cut);
        return g;
    };
    store.choose(1);
    test::waitUntil([&] { return !store.loading && store.base; }, 5000);
    const std::size_t before = store.segment()->graphics.size();
    activate(store, GraphicKind::playerMove);
    clickPicture(canvas(), {0.5, 0.5});
    test::waitUntil([&] { return store.segment()->graphics.size() > before; });
    ASSERT_EQ(store.segment()->graphics.size(), before + 1) << store.status;
    // A moved player opens the refinement sheet; Escape closes it and gives the keys back.
    test::waitUntil([&] { return store.cutoutEditing(); });
    EXPECT_TRUE(store.cutoutEditing());
    // The sheet blocks the window under it, whose keys Qt drops: Escape is typed once the X server
    // has given the sheet the keyboard, which a loaded machine may do well after it opened.
    ASSERT_TRUE(test::waitUntil([] {
        return qobject_cast<CutoutEditorSheet*>(QApplication::activeWindow());
    })) << "the refinement sheet never got the keyboard";
    type(XK_Escape);
    test::waitUntil([&] { return !store.cutoutEditing(); });
    EXPECT_FALSE(store.cutoutEditing());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 20000));
    view->setFocus();
    type(XK_space);
    EXPECT_NE(store.rate(), 0) << "Space plays";
    type(XK_space);
    EXPECT_EQ(store.rate(), 0);
    store.undo();
    EXPECT_EQ(store.segment()->graphics.size(), before);

    // An erased player, no longer selected, is selected again by a click on his box.
    Graphic erase = Graphic::newMaterial(GraphicKind::playerErase);
    erase.points = {{0.86, 0.55}, {0.94, 0.85}, {0.9, 0.7}};
    erase.eraseOriginal = true;
    store.checkpoint();
    store.mutableSegment()->graphics.push_back(erase);
    store.setSelectedGraphic(std::nullopt);
    store.refresh();
    test::waitUntil([&] { return !store.loading; }, 5000);
    clickPicture(canvas(), {0.9, 0.7});
    EXPECT_EQ(store.selectedGraphic(), erase.id);
    keep(view->grab().toImage(), "erase-picked-again.png");
}

class QuickEditScreens : public EditorWithKeyboard, public ::testing::WithParamInterface<DisplayLanguage> {};

TEST_P(QuickEditScreens, BarAndMaterialMenuInTheEditor) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    store.choose(1); // the demo's first freeze
    test::waitUntil([&] { return !store.loading; }, 5000);
    const Segment* freeze = store.segment();
    ASSERT_TRUE(freeze && freeze->kind == Segment::Kind::freeze);
    ASSERT_FALSE(freeze->graphics.empty());
    store.setSelectedGraphic(freeze->graphics.front().id);
    CanvasView* viewer = canvas();
    ASSERT_NE(viewer, nullptr);
    const QPointF anchor(viewer->width() * 0.42, viewer->height() * 0.5);
    viewer->showQuickEdit(anchor);
    auto* bar = qobject_cast<CanvasQuickEditBar*>(viewer->quickEditHost());
    ASSERT_NE(bar, nullptr);
    bar->setPalettePresented(true);
    test::waitUntil([] { return false; }, 200);
    ASSERT_NE(bar->palettePopover(), nullptr);

    const QImage shot = view->grab().toImage();
    keep(shot, "quick-edit-bar-" + lang + ".png");
    const double dpr = shot.devicePixelRatio();
    const auto pixel = [&](QWidget* w, QPoint p) {
        const QPoint at = w->mapTo(view.get(), p);
        return shot.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
    };
    // The bar 30 pt below the anchor, its dark body behind the close button's left.
    EXPECT_EQ(bar->geometry().top(), int(anchor.y()) + 30);
    const QColor body = pixel(bar, QPoint(bar->width() - 30, 12));
    EXPECT_LT(body.red(), 40);
    EXPECT_LT(body.green(), 40);
    // The palette above its button, with the orange swatch drawn at its centre.
    QWidget* palette = bar->palettePopover();
    EXPECT_LT(palette->geometry().bottom(), bar->geometry().top() + 12);
    auto* orange = palette->findChild<QAbstractButton*>(QString::fromUtf8("quickEdit.swatch.オレンジ"));
    ASSERT_NE(orange, nullptr);
    const QColor swatch = pixel(orange, QPoint(15, 15));
    EXPECT_GT(swatch.red(), 230);
    EXPECT_NEAR(swatch.green(), 140, 12);

    // The right-click menu in its own popup window.
    bar->setPalettePresented(false);
    QTest::mouseClick(viewer, Qt::RightButton, Qt::NoModifier,
                      QPoint(viewer->width() / 2, viewer->height() / 2));
    auto* menu = viewer->findChild<CanvasMaterialMenu*>("canvasMaterialMenu");
    ASSERT_NE(menu, nullptr);
    QWidget* popup = menu->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    test::waitUntil([] { return false; }, 200);
    const QImage menuShot =
        popup->screen()->grabWindow(0, popup->x(), popup->y(), popup->width(), popup->height()).toImage();
    keep(menuShot, "material-menu-" + lang + ".png");
    EXPECT_EQ(menu->findChildren<QAbstractButton*>().size(), 21);
    // A tile's card is the raised colour where neither picture nor name is drawn.
    QWidget* tile = menu->tile(GraphicKind::line);
    ASSERT_NE(tile, nullptr);
    const QPoint corner = tile->mapTo(popup, QPoint(6, 6)) * menuShot.devicePixelRatio();
    const QColor card = menuShot.pixelColor(corner);
    EXPECT_NEAR(card.red(), Studio::raised().red(), 6);
    EXPECT_NEAR(card.green(), Studio::raised().green(), 6);
    // Choosing the line tile arms it with the clicked point as its first point.
    QTest::mouseClick(static_cast<QAbstractButton*>(tile), Qt::LeftButton);
    EXPECT_EQ(store.tool(), GraphicKind::line);
    EXPECT_EQ(store.pendingPoints.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Languages, QuickEditScreens,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

// The program's own window with its menu bar, on the demo project.
struct ProgramWithKeyboard : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;
    XKeyboard input;

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }
    void open() {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = true;
        app = std::make_unique<ZembroliteApp>(std::move(options));
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        if (app->root().splash()) QTest::mouseClick(app->root().splash(), Qt::LeftButton);
        test::waitUntil([&] { return !store().showingIntro; }, 3000);
        store().startDemo();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        test::waitUntil([] { return false; }, 200);
    }
    void TearDown() override {
        if (!app) return;
        fixture.dialogs->confirmAnswers = {true}; // leave the edited demo
        window().close();
    }
    TimelineCanvas* timeline() { return window().findChild<TimelineCanvas*>(); }
    CanvasView* viewer() { return window().findChild<CanvasView*>("viewerCanvas"); }
    // A point of the timeline's content on the screen.
    QPoint onScreen(TimelineCanvas* canvas, QPointF content) {
        return canvas->mapToGlobal((content - canvas->origin()).toPoint());
    }
};

// Ctrl+Z typed while the mouse button still holds a timeline trim undoes the trim and ends it:
// moving on, Escape and the release change nothing, and the next Ctrl+Z takes back the marker set
// before, alone.
TEST_F(ProgramWithKeyboard, CtrlZDuringATimelineTrimUndoesTheTrimAlone) {
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    open();
    store().choose(0);
    TimelineCanvas* canvas = timeline();
    ASSERT_NE(canvas, nullptr);
    canvas->setFocus();
    input.key(XK_m, true);
    input.key(XK_m, false);
    ASSERT_TRUE(test::waitUntil([&] { return store().project.markers.size() == 1; }, 2000));
    const Project marked = store().project;
    const std::size_t steps = store().undoStack.size();

    const QRectF clip = canvas->layout().clips()[0].frame;
    const QPoint edge = onScreen(canvas, {clip.right() - 2, clip.center().y()});
    const std::int64_t endFrame = marked.segments[0].endFrame;
    input.moveTo(edge);
    input.button(true);
    for (int dx = 4; dx <= 24; dx += 4)
        input.moveTo(edge - QPoint(dx, 0));
    ASSERT_TRUE(test::waitUntil([&] { return store().project.segments[0].endFrame < endFrame; }, 2000));
    EXPECT_EQ(store().undoStack.size(), steps + 1);

    input.ctrl(XK_z);
    ASSERT_TRUE(test::waitUntil([&] { return store().project == marked; }, 2000));
    for (int dx = 28; dx <= 48; dx += 4)
        input.moveTo(edge - QPoint(dx, 0));
    input.key(XK_Escape, true);
    input.key(XK_Escape, false);
    input.button(false);
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(store().project, marked);
    EXPECT_EQ(store().undoStack.size(), steps);

    input.ctrl(XK_z);
    ASSERT_TRUE(test::waitUntil([&] { return store().project.markers.empty(); }, 2000));
    EXPECT_EQ(store().project.segments[0].endFrame, endFrame);
}

class EditMenuScreens : public ProgramWithKeyboard, public ::testing::WithParamInterface<DisplayLanguage> {};

// Timeline items copied with Ctrl+C on the timeline are pasted by Ctrl+V in the viewer; the Edit
// menu, opened over the viewer of a video clip, offers Paste and greys out Copy, as the keys do.
TEST_P(EditMenuScreens, CtrlVInTheViewerAndTheEditMenusCopyAndPaste) {
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    test::LanguageScope language(GetParam());
    const bool english = GetParam() == DisplayLanguage::en;
    open();
    store().choose(0);
    TimelineCanvas* canvas = timeline();
    CanvasView* view = viewer();
    ASSERT_TRUE(canvas && view);
    const QRectF clip = canvas->layout().clips()[0].frame;
    input.click(onScreen(canvas, clip.center()));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == canvas; }, 2000));
    input.ctrl(XK_c);
    const std::size_t clips = store().project.segments.size();
    const std::size_t steps = store().undoStack.size();

    input.click(view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == view; }, 2000));
    input.ctrl(XK_v);
    // One step; the copy goes in at the playhead, which the click on the clip put inside it.
    ASSERT_TRUE(test::waitUntil([&] { return store().undoStack.size() == steps + 1; }, 2000));
    EXPECT_GT(store().project.segments.size(), clips);
    ASSERT_EQ(store().segment()->kind, Segment::Kind::video);

    // The Edit menu, opened with the pointer.
    AppMenus& menus = app->menus();
    QAction* copy = menus.action(MenuCommand::copy);
    QAction* paste = menus.action(MenuCommand::paste);
    auto* edit = qobject_cast<QMenu*>(copy->parent());
    ASSERT_NE(edit, nullptr);
    QMenuBar* bar = window().menuBar();
    input.click(bar->mapToGlobal(bar->actionGeometry(edit->menuAction()).center()));
    ASSERT_TRUE(test::waitUntil([&] { return edit->isVisible(); }, 2000));
    test::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(copy->text(), english ? "Copy" : QString::fromUtf8("コピー"));
    EXPECT_EQ(paste->text(), english ? "Paste" : QString::fromUtf8("貼り付け"));
    const QImage shot =
        edit->screen()->grabWindow(0, edit->x(), edit->y(), edit->width(), edit->height()).toImage();
    keep(shot, QString("edit-menu-%1.png").arg(english ? "en" : "ja"));
    // Both items lie in the menu; Paste's text is drawn brighter than the greyed Copy.
    const auto brightest = [&](QAction* a) {
        const QRect r = edit->actionGeometry(a);
        EXPECT_TRUE(edit->rect().contains(r));
        int best = 0;
        const double dpr = shot.devicePixelRatio();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, qGray(shot.pixel(int(x * dpr), int(y * dpr))));
        return best;
    };
    EXPECT_GT(brightest(paste), brightest(copy) + 40);

    input.click(edit->mapToGlobal(edit->actionGeometry(paste).center()));
    ASSERT_TRUE(test::waitUntil([&] { return store().undoStack.size() == steps + 2; }, 2000));
    EXPECT_FALSE(edit->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, EditMenuScreens,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace keyboard_display_test
} // namespace zb
