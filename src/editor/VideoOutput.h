#pragma once

// The separate video output window: the composed frame of the playhead on a black window, on a
// second screen for an audience or full screen. The editor window owns one
// VideoOutputController, which creates the window on demand, moves it between screens, enters
// and leaves full screen, keeps it on a connected screen when screens change and gives the
// focus back to the editor window on Escape.
//
// Screens and windows are reached through OutputPlatform, so the controller's state machine runs
// against a fake in tests; qtOutputPlatform() is the real one over QScreen and QWidget. Leaving
// full screen is asynchronous on a real desktop: the platform calls windowDidExitFullScreen()
// once the window has left it. Main thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;
class VideoOutputController;

// A connected screen. `id` identifies it while it stays connected.
struct OutputScreen {
    QString id;
    QRect geometry;
    QRect availableGeometry;
    QString name;

    bool operator==(const OutputScreen& other) const { return id == other.id; }
};

// Where the output window goes on a screen: its available area inset by 40 on every side.
QRect placementRect(const OutputScreen& screen);
// Where it goes when there is no screen at all.
inline constexpr QRect fallbackOutputRect{140, 140, 920, 620};

// The output window as the controller drives it.
class OutputWindow {
  public:
    virtual ~OutputWindow() = default;
    virtual bool isFullScreen() const = 0;
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;
    // The screen the window is on, when known.
    virtual std::optional<QString> screenId() const = 0;
    // Enters full screen on the window's screen, or leaves it; leaving ends with a call of
    // the controller's windowDidExitFullScreen().
    virtual void toggleFullScreen() = 0;
    virtual void raiseAndActivate() = 0;
    // Closes the window; the platform then calls the controller's windowWillClose().
    virtual void close() = 0;
};

class OutputPlatform {
  public:
    virtual ~OutputPlatform() = default;
    // In the system's order.
    virtual std::vector<OutputScreen> screens() const = 0;
    virtual std::optional<OutputScreen> mainScreen() const = 0;
    // The application's key window unless that is the output window; null when none.
    virtual QWidget* keyEditorWindow() const = 0;
    // The screen of the application's key window, else the main screen, else none.
    virtual std::optional<OutputScreen> keyWindowScreen() const = 0;
    virtual void activate(QWidget* window) = 0;
    virtual std::unique_ptr<OutputWindow> makeWindow(const QRect& frame, const QString& title,
                                                     EditorStore& store,
                                                     VideoOutputController& controller) = 0;
    // Calls `handler` on the main thread after each change of the screen arrangement; an empty
    // handler stops observing.
    virtual void observeScreens(std::function<void()> handler) = 0;
};

std::unique_ptr<OutputPlatform> qtOutputPlatform();

class VideoOutputController : public QObject {
    Q_OBJECT

  public:
    explicit VideoOutputController(std::unique_ptr<OutputPlatform> platform = qtOutputPlatform(),
                                   QObject* parent = nullptr);
    ~VideoOutputController() override;

    // Shows the output window for `store`, on `screen` when given, in full screen when asked.
    void show(EditorStore& store, std::optional<OutputScreen> screen, bool fullScreen);
    // Full screen on the screen of the key window (the main screen without one).
    void showFullScreenOnKeyScreen(EditorStore& store);
    // Escape in the output window: leave full screen if needed, close, focus the editor.
    void returnToEditor();
    void windowDidExitFullScreen();
    void windowWillClose();

    OutputPlatform& platform() { return *platform_; }
    OutputWindow* window() const { return window_.get(); }
    bool returningToEditor() const { return returningToEditor_; }
    struct Presentation {
        std::optional<OutputScreen> screen;
        bool fullScreen = false;
    };
    const std::optional<Presentation>& pendingPresentation() const { return pendingPresentation_; }

  private:
    void screensChanged();
    void finishReturningToEditor();

    std::unique_ptr<OutputPlatform> platform_;
    std::unique_ptr<OutputWindow> window_;
    bool observing_ = false;
    QPointer<QWidget> editorWindow_;
    bool returningToEditor_ = false;
    std::optional<Presentation> pendingPresentation_;
};

// The real output window: black, showing the viewer in display-only mode. Escape returns to the
// editor; Space (without Ctrl, Alt or Meta) plays or pauses.
class VideoOutputWindow : public QWidget {
    Q_OBJECT

  public:
    VideoOutputWindow(EditorStore& store, std::function<void()> returnToEditor, std::function<void()> closed);

    // Makes the display-only viewer shown inside; the viewer's feature installs its canvas.
    // Until then the window shows the store's published preview image.
    static std::function<QWidget*(EditorStore&, QWidget* parent)>& makeCanvas();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPointer<EditorStore> store_;
    std::function<void()> returnToEditor_;
    std::function<void()> closed_;
};

} // namespace zb
