#pragma once

// The editor window the player tools are tried in, and a user's way to a player material there:
// arm the tool in the library, then click the player on the viewer until his material arrives.

#include "app/AppDelegate.h"
#include "app/StudioMaterialRow.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"
#include "support/LiveEditorStore.h"
#include "support/TestMovies.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

namespace zb::test {

// The viewer's geometry as the canvas is laid out when it is asked: arming a tool lays the window
// out anew (its inspector comes in), so a geometry taken before would place clicks and read pixels
// off by what the canvas moved.
class LiveCanvasGeometry {
  public:
    explicit LiveCanvasGeometry(const QWidget* canvas) : canvas_(canvas) {}
    QPointF viewPoint(Point normalized, const ViewerViewport& viewport) const {
        return ViewerCanvasGeometry(QRectF(canvas_->rect())).viewPoint(normalized, viewport);
    }
    Point normalizedPoint(const QPointF& view, const ViewerViewport& viewport, bool clamped) const {
        return ViewerCanvasGeometry(QRectF(canvas_->rect())).normalizedPoint(view, viewport, clamped);
    }

  private:
    const QWidget* canvas_;
};

// The editor window on an empty project named `name`, 1440 × 930, shown; `active()` says
// whether it became the active window.
struct PlayerToolWindow {
    LiveEditorStore live;
    EditorStore& store = *live.store;
    AppDelegate delegate;
    EditorView editor{store};

    explicit PlayerToolWindow(const char* name) {
        store.project = EditorStore::emptyProject(name, std::nullopt);
        store.setShowingProjectStart(false);
        store.showingIntro = false;
        delegate.setStore(&store);
        editor.resize(1440, 930);
        editor.show();
        editor.activateWindow();
    }
    bool active() { return QTest::qWaitForWindowActive(&editor); }
};

// A screenshot of the screen into the folder ZB_SHOT_DIR names, as NAME + `suffix`, once the
// window has settled; nothing when it is not set.
inline void shootScreen(const QString& name, const QString& suffix = ".png") {
    waitUntil([] { return false; }, 150);
    const QByteArray shots = qgetenv("ZB_SHOT_DIR");
    if (shots.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(shots));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(QString::fromLocal8Bit(shots)).filePath(name + suffix));
}

// Counts the left-button releases the program's widgets receive, to know that a click sent
// through the X server has come in (a click is answered on its press, so by the release the
// program has taken it); `onTarget` counts those `target` or a widget on it received.
struct DeliveredClicks : QObject {
    QPointer<QWidget> target;
    int releases = 0, onTarget = 0;
    explicit DeliveredClicks(QWidget* on) : target(on) { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredClicks() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || !receiver->isWidgetType() ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        ++releases;
        auto* widget = static_cast<QWidget*>(receiver);
        if (target && (widget == target.data() || target->isAncestorOf(widget))) ++onTarget;
        return false;
    }
};

// The viewer's canvas under a point of the screen; none when no canvas is there.
inline CanvasView* canvasAt(QPoint onScreen) {
    for (QWidget* window : QApplication::topLevelWidgets())
        for (auto* canvas : window->findChildren<CanvasView*>("viewerCanvas"))
            if (canvas->isVisible() && QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()).contains(onScreen))
                return canvas;
    return nullptr;
}

// Scrolls the tool's row of the library into view and clicks it; fails the test unless the tool
// is then armed.
inline void armPlayerTool(EditorView& editor, XKeyboard& input, const EditorStore& store, GraphicKind kind) {
    StudioMaterialRow* row = nullptr;
    for (auto* r : editor.findChildren<StudioMaterialRow*>())
        if (r->kind() == kind && r->isVisible()) row = r;
    ASSERT_TRUE(row) << int(kind);
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(row);
    waitUntil([] { return false; }, 50);
    // Its release waited for too, so that none is still on its way when the viewer is clicked.
    DeliveredClicks clicks(row);
    input.click(row->mapToGlobal(row->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return store.tool() == kind && clicks.releases > 0; }, 20000)) << int(kind);
    // The window as the armed tool shows it (its hint in place, the viewer sized for it).
    applyPendingLayouts();
}

// Clicks `onScreen` with the armed tool until the clip holds one material more than `before`.
// The click waits for the picture, as a user does: one that comes while the frame is still being
// drawn is answered with "Loading frame…" and leaves the tool armed, and the user clicks again.
// Each click is waited for until the window received it and the detection it started ended, so
// none is still on its way on return; a click that started a detection (a material or a refusal
// came of it) is the last.
inline bool clickPlayer(const EditorStore& store, XKeyboard& input, QPoint onScreen, std::size_t before) {
    DeliveredClicks clicks(canvasAt(onScreen));
    if (!clicks.target) {
        ADD_FAILURE() << "no viewer under the click";
        return false;
    }
    for (int attempt = 0; attempt < 3 && store.segment()->graphics.size() == before; ++attempt) {
        waitUntil([&] { return !store.loading && store.base; }, 20000);
        const int sent = clicks.releases, reached = clicks.onTarget;
        const Uuid request = store.cutoutRequestID;
        input.click(onScreen);
        if (!waitUntil([&] { return clicks.releases > sent; }, 20000)) {
            ADD_FAILURE() << "the click did not reach the window";
            return false;
        }
        // Taken by something over the viewer (a tip shown there) or answered without a
        // detection ("Loading frame…"): the user clicks again.
        if (clicks.onTarget == reached || store.cutoutRequestID == request) continue;
        waitUntil([&] { return !store.detectingPlayer; }, 30000);
        break;
    }
    applyPendingLayouts();
    return store.segment()->graphics.size() == before + 1;
}

// Imports `movie` into the window's empty project as a dropped file, goes to `frame` and freezes
// the clip there with F, as a user does; the viewer's canvas once the freeze shows its picture,
// none (the test failed) when a step does not come.
inline CanvasView* freezeMovieAt(PlayerToolWindow& window, XKeyboard& input, const std::string& movie,
                                 int frame) {
    EditorStore& store = window.store;
    store.importURLs({movie});
    if (!waitUntil(
            [&] {
                return !store.projectBusy() && store.project.segments.size() == 1 && !store.loading &&
                       store.base;
            },
            30000))
        return ADD_FAILURE() << "the movie was not imported", nullptr;
    auto* canvas = window.editor.findChild<CanvasView*>("viewerCanvas");
    if (!canvas) return ADD_FAILURE() << "no viewer", nullptr;
    store.localTime = (frame + 0.5) / store.media()->fps;
    store.refresh();
    if (!waitUntil([&] { return !store.loading && store.frame() == frame; }, 10000))
        return ADD_FAILURE() << "frame " << frame << " was not shown", nullptr;
    input.click(canvas->mapToGlobal(QPoint(8, 8)));
    input.tap(XK_f);
    if (!waitUntil([&] { return store.segment() && store.segment()->kind == Segment::Kind::freeze; }, 3000))
        return ADD_FAILURE() << "no freeze", nullptr;
    if (!waitUntil([&] { return !store.loading && store.base; }, 10000))
        return ADD_FAILURE() << "the freeze shows no picture", nullptr;
    return canvas;
}

} // namespace zb::test
