/*
 * Drives one secondary output window as a small state machine over an abstract platform, then
 * implements that platform with Qt. show() builds the window or re-aims the existing one. Since
 * leaving full screen ends later, the remaining work waits in pendingPresentation_ or
 * returningToEditor_ until windowDidExitFullScreen() resumes it. The widget reports Escape and its
 * own closing through callbacks that hold the controller weakly. Closing ends in
 * windowWillClose(), which stops observing screens and drops the window, so the next show() starts
 * afresh.
 */
#include "editor/VideoOutput.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "viewer/CanvasView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace zb {

// An available area of 1920x1040 at 0,0 gives 1840x960 at 40,40. The screen's own offset is kept,
// so the frame lands on that screen of a multi-screen desktop.
QRect placementRect(const OutputScreen& screen) {
    return screen.availableGeometry.adjusted(40, 40, -40, -40);
}

// ---------------------------------------------------------------- controller

VideoOutputController::VideoOutputController(std::unique_ptr<OutputPlatform> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {}

VideoOutputController::~VideoOutputController() {
    if (observing_) platform_->observeScreens({});
    // The window's close would call back into a controller being destroyed.
    window_.reset();
}

void VideoOutputController::show(EditorStore& store, std::optional<OutputScreen> screen, bool fullScreen) {
    // Null means that no window is active or that the output window itself is; the editor
    // remembered earlier then stays the one to focus on return.
    if (QWidget* key = platform_->keyEditorWindow()) editorWindow_ = key;
    // Cancels a return still waiting for full screen to end, so the late windowDidExitFullScreen()
    // does not close the window just asked for.
    returningToEditor_ = false;

    if (window_) {
        window_->raiseAndActivate();
        if (window_->isFullScreen()) {
            if (fullScreen && (!screen || window_->screenId() == screen->id)) return;
            // A full-screen window is not moved directly. From full screen on A to full screen on
            // B, the request is parked, A is left, and windowDidExitFullScreen() sets B's frame
            // and enters full screen again. A request with no screen and no full screen just ends
            // up windowed.
            pendingPresentation_ = Presentation{screen, fullScreen};
            window_->toggleFullScreen();
            return;
        }
        // The move comes before the toggle because full screen is entered on the screen the window
        // is on.
        if (screen) window_->setFrame(placementRect(*screen));
        if (fullScreen) window_->toggleFullScreen();
        return;
    }

    std::optional<OutputScreen> target = screen ? screen : platform_->mainScreen();
    const QRect frame = target ? placementRect(*target) : fallbackOutputRect;
    // The desktop shows the program's name after every window title ("Video output — ZEMBROLITE"),
    // so the title leaves it out.
    const QString title = QString::fromStdString(L10n::choose("映像出力", "Video output"));
    window_ = platform_->makeWindow(frame, title, store, *this);
    window_->raiseAndActivate();
    // The platform keeps the handler, so it reaches the controller through a QPointer and does
    // nothing once the controller is gone.
    QPointer<VideoOutputController> self(this);
    platform_->observeScreens([self] {
        if (self) self->screensChanged();
    });
    observing_ = true;
    if (fullScreen) window_->toggleFullScreen();
}

void VideoOutputController::showFullScreenOnKeyScreen(EditorStore& store) {
    show(store, platform_->keyWindowScreen(), true);
}

// Leaves the window alone while its frame overlaps a connected screen, even partly. With a 1920
// wide main screen and a frame at x 1960 on a second one, unplugging the second leaves no overlap
// and the window moves to the main screen. Without a main screen it stays put until the next
// change.
void VideoOutputController::screensChanged() {
    if (!window_) return;
    const auto main = platform_->mainScreen();
    if (!main) return;
    const QRect frame = window_->frame();
    for (const OutputScreen& s : platform_->screens())
        if (frame.intersects(s.geometry)) return;
    window_->setFrame(placementRect(*main));
}

void VideoOutputController::returnToEditor() {
    if (!window_) return;
    // Dropped before the check below, so Escape also overrides a move that show() has parked.
    pendingPresentation_.reset();
    // A repeated Escape while the first is still being carried out stops here, so one return
    // toggles full screen at most once.
    if (returningToEditor_) return;
    returningToEditor_ = true;
    // Closing waits for windowDidExitFullScreen() when the window is full screen; a plain window
    // is closed right away.
    if (window_->isFullScreen())
        window_->toggleFullScreen();
    else
        finishReturningToEditor();
}

void VideoOutputController::finishReturningToEditor() {
    // close() leads back into windowWillClose(), which resets window_ before this call returns, so
    // window_ must not be used below.
    if (window_) window_->close();
    if (editorWindow_) platform_->activate(editorWindow_);
    returningToEditor_ = false;
}

void VideoOutputController::windowDidExitFullScreen() {
    // A return to the editor takes precedence over a parked presentation.
    if (returningToEditor_) {
        finishReturningToEditor();
        return;
    }
    if (!pendingPresentation_ || !window_) return;
    // Copied and cleared before it is applied, so a further call of this method cannot apply the
    // same request twice.
    const Presentation pending = *pendingPresentation_;
    pendingPresentation_.reset();
    if (pending.screen) {
        window_->setFrame(placementRect(*pending.screen));
        if (pending.fullScreen) window_->toggleFullScreen();
    } else if (pending.fullScreen) {
        window_->toggleFullScreen();
    }
}

void VideoOutputController::windowWillClose() {
    pendingPresentation_.reset();
    if (observing_) {
        platform_->observeScreens({});
        observing_ = false;
    }
    window_.reset();
}

// ---------------------------------------------------------------- the real window

std::function<QWidget*(EditorStore&, QWidget*)>& VideoOutputWindow::makeCanvas() {
    // The factory is handed out by reference, so assigning to it changes what windows made later
    // show; a window that exists keeps its canvas.
    static std::function<QWidget*(EditorStore&, QWidget*)> make = [](EditorStore& store, QWidget* parent) {
        return static_cast<QWidget*>(new CanvasView(&store, true, parent));
    };
    return make;
}

VideoOutputWindow::VideoOutputWindow(EditorStore& store, std::function<void()> returnToEditor,
                                     std::function<void()> closed)
    : QWidget(nullptr, Qt::Window), store_(&store), returnToEditor_(std::move(returnToEditor)),
      closed_(std::move(closed)) {
    setObjectName("videoOutputWindow");
    // Closing only hides the widget. Its deletion is scheduled by the QtOutputWindow destructor,
    // which may run while closeEvent() is still on the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumSize(320, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* canvas = makeCanvas()(store, this);
    // Focus stays on the window itself, so Escape and Space arrive in keyPressEvent() below and
    // not in the canvas.
    canvas->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(canvas);
    setFocusPolicy(Qt::StrongFocus);
}

void VideoOutputWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The callback may close the window within this call; the widget outlives it because its
        // deletion is deferred.
        if (returnToEditor_) returnToEditor_();
        event->accept();
        return;
    }
    // Shift is not in the mask, so Shift+Space toggles playback too. With Ctrl, Alt or Meta the
    // key goes on to QWidget.
    if (event->key() == Qt::Key_Space &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (store_) store_->togglePlayback();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoOutputWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && closed_) {
        // The controller lets go of the window here; the widget itself goes later.
        auto closed = closed_;
        // Cleared before the call so that the controller hears of one close only; the local copy
        // keeps the callable alive while it runs.
        closed_ = nullptr;
        closed();
    }
}

namespace {

// The id is the QScreen's address written as a number. It is good for comparing screens while they
// are connected and must not be saved, since a reconnected screen may get another. A blank model
// name falls back to the screen's system name.
OutputScreen describe(QScreen* screen) {
    QString name = screen->model().trimmed();
    if (name.isEmpty()) name = screen->name();
    return {QString::number(reinterpret_cast<quintptr>(screen)), screen->geometry(),
            screen->availableGeometry(), name};
}

// Wraps the widget for the controller. Both are held by QPointer, so once the widget is gone the
// calls do nothing or answer with an empty value.
class QtOutputWindow : public OutputWindow {
  public:
    QtOutputWindow(const QRect& frame, const QString& title, EditorStore& store,
                   VideoOutputController& controller)
        : controller_(&controller) {
        QPointer<VideoOutputController> c(&controller);
        widget_ = new VideoOutputWindow(
            store,
            [c] {
                if (c) c->returnToEditor();
            },
            [c] {
                if (c) c->windowWillClose();
            });
        widget_->setWindowTitle(title);
        widget_->setGeometry(frame);
        widget_->show();
    }
    ~QtOutputWindow() override {
        if (widget_) {
            widget_->hide();
            widget_->deleteLater();
        }
    }

    bool isFullScreen() const override { return widget_ && widget_->isFullScreen(); }
    QRect frame() const override { return widget_ ? widget_->geometry() : QRect(); }
    void setFrame(const QRect& frame) override {
        if (!widget_) return;
        // The native window is assigned to the screen under the frame's centre before the geometry
        // is set. If the centre lies on no screen, only the geometry changes.
        if (QWindow* handle = widget_->windowHandle())
            if (QScreen* screen = QGuiApplication::screenAt(frame.center())) handle->setScreen(screen);
        widget_->setGeometry(frame);
    }
    std::optional<QString> screenId() const override {
        if (!widget_ || !widget_->screen()) return std::nullopt;
        // Goes through describe() so that the id has the form show() compares with
        // OutputScreen::id.
        return describe(widget_->screen()).id;
    }
    void toggleFullScreen() override {
        if (!widget_) return;
        if (widget_->isFullScreen()) {
            widget_->showNormal();
            // Qt leaves full screen at once as far as the widget is concerned; the desktop's
            // transition ends later, so the controller hears of it from the event loop.
            QPointer<VideoOutputController> c(controller_);
            // The timer has no context object; the QPointer is what stops the call if the
            // controller goes first.
            QTimer::singleShot(0, [c] {
                if (c) c->windowDidExitFullScreen();
            });
        } else {
            widget_->showFullScreen();
        }
    }
    void raiseAndActivate() override {
        if (!widget_) return;
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }
    void close() override {
        // The closed callback can destroy this object before close() returns, so nothing that uses
        // members may follow.
        if (widget_) widget_->close();
    }

  private:
    QPointer<VideoOutputController> controller_;
    QPointer<VideoOutputWindow> widget_;
};

// Holds one handler and one set of signal connections, which is rebuilt as a whole whenever the
// screens change.
class QtOutputPlatform : public OutputPlatform {
  public:
    std::vector<OutputScreen> screens() const override {
        std::vector<OutputScreen> out;
        for (QScreen* s : QGuiApplication::screens())
            out.push_back(describe(s));
        return out;
    }
    std::optional<OutputScreen> mainScreen() const override {
        if (QScreen* s = QGuiApplication::primaryScreen()) return describe(s);
        return std::nullopt;
    }
    QWidget* keyEditorWindow() const override {
        QWidget* key = QApplication::activeWindow();
        // Keeps the output window from being remembered as the editor. With no active window the
        // cast fails and null is returned.
        if (qobject_cast<VideoOutputWindow*>(key)) return nullptr;
        return key;
    }
    std::optional<OutputScreen> keyWindowScreen() const override {
        // Unlike keyEditorWindow(), this counts the output window too, so its own screen is chosen
        // while it is active.
        if (QWidget* key = QApplication::activeWindow(); key && key->screen()) return describe(key->screen());
        return mainScreen();
    }
    void activate(QWidget* window) override {
        window->raise();
        window->activateWindow();
    }
    std::unique_ptr<OutputWindow> makeWindow(const QRect& frame, const QString& title, EditorStore& store,
                                             VideoOutputController& controller) override {
        return std::make_unique<QtOutputWindow>(frame, title, store, controller);
    }
    void observeScreens(std::function<void()> handler) override {
        // An empty handler takes the same path: connectScreens() then drops the old connections
        // and makes no new ones.
        handler_ = std::move(handler);
        connectScreens();
    }

  private:
    void connectScreens() {
        // The old set goes first, or each rebuild would add a second connection per signal and the
        // handler would run several times for one change.
        for (const auto& c : connections_)
            QObject::disconnect(c);
        connections_.clear();
        if (!handler_) return;
        // Handled from the event loop, after the screen list has settled; screens that came in
        // are observed from then on.
        auto changed = [this] {
            QTimer::singleShot(0, &context_, [this] {
                connectScreens();
                // The handler may have been cleared between the signal and this queued run.
                if (handler_) handler_();
            });
        };
        connections_.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_, changed));
        connections_.push_back(
            QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_, changed));
        for (QScreen* s : QGuiApplication::screens()) {
            connections_.push_back(QObject::connect(s, &QScreen::geometryChanged, &context_, changed));
            connections_.push_back(
                QObject::connect(s, &QScreen::availableGeometryChanged, &context_, changed));
        }
    }

    QObject context_; // ends the queued checks with the platform
    std::function<void()> handler_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace

std::unique_ptr<OutputPlatform> qtOutputPlatform() {
    return std::make_unique<QtOutputPlatform>();
}

} // namespace zb
