// The keyboard map, the quick-edit bar and the right-click material menu in the editor window on a
// real X server. Keys are typed through the X server itself (the XTest extension), so a held key
// repeats as it does for a user. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppDelegate.h"
#include "app/StudioDesign.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "quickedit/CanvasQuickEditBarView.h"
#include "store/HoldToPlay.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "viewer/CanvasView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace keyboard_display_test {

void waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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
        waitFor([&] { return !store.loading; }, 10000);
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
    waitFor([] { return false; }, 40);
    keyboard.key(XKeyboard::right, false);
    waitFor([] { return false; }, HoldToPlay::defaultHoldMilliseconds + 200);
    EXPECT_EQ(store.frame(), before + 1);
    EXPECT_EQ(store.rate(), 0);

    // Held: one frame at once, quarter speed after 0.29 s while the server repeats the key.
    RepeatCounter repeats(Qt::Key_Right);
    keyboard.key(XKeyboard::right, true);
    waitFor([&] { return store.rate() != 0; }, 1000);
    waitFor([] { return false; }, 300);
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
    waitFor([&] { return store.rate() == 0; }, 1000);
    waitFor([] { return false; }, 100);
    EXPECT_EQ(store.rate(), 0);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(delegate.holdToPlay()->held());
}

class QuickEditScreens : public EditorWithKeyboard, public ::testing::WithParamInterface<DisplayLanguage> {};

TEST_P(QuickEditScreens, BarAndMaterialMenuInTheEditor) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    open();
    store.choose(1); // the demo's first freeze
    waitFor([&] { return !store.loading; }, 5000);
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
    waitFor([] { return false; }, 200);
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
    waitFor([] { return false; }, 200);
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

} // namespace keyboard_display_test
} // namespace zb
