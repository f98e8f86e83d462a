#pragma once

// The main window's content, driven only by the store's flags: the splash above everything while
// `showingIntro`; under it the start screen while `showingProjectStart`, else the editor. It also
// carries the application's one error alert (shown while the store holds an error; closing it in
// any way clears the error) and the long-operation sheet (shown while `projectBusy`; the user
// cannot close it).

#include <QDialog>
#include <QWidget>

class QLabel;
class QMessageBox;

namespace zb {

class EditorStore;
class OpeningView;
class ProjectStartView;

// The sheet of a long store operation: the product name, an indeterminate progress bar, the
// store's activity text in the display language and a note that large videos take a while.
// Only the store closes it.
class BusySheet : public QDialog {
    Q_OBJECT

  public:
    explicit BusySheet(EditorStore& store, QWidget* parent = nullptr);

    QLabel* activity() const { return activity_; }
    QLabel* note() const { return note_; }
    void showLanguage();

  public slots:
    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    EditorStore& store_;
    QLabel* activity_;
    QLabel* note_;
};

class RootView : public QWidget {
    Q_OBJECT

  public:
    // `adoptedSplash`: a splash already running elsewhere (the launcher's), taken over while the
    // intro shows instead of starting a new one.
    RootView(EditorStore& store, bool reduceMotion, QWidget* parent = nullptr,
             OpeningView* adoptedSplash = nullptr);

    // The smallest the root view, and the start screen or editor in it, may be made.
    void setMinimumFrame(QSize size);

    OpeningView* splash() const { return splash_; }
    // The start screen while it shows.
    ProjectStartView* startView() const { return start_; }
    // The editor root once it has been made.
    QWidget* editorRoot() const { return editor_; }
    QWidget* content() const { return content_; }
    QMessageBox* errorAlert() const { return alert_; }
    BusySheet* busySheet() const { return busy_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void sync();
    void syncScreens();
    void syncSplash();
    void syncAlert();
    void syncBusy();
    void finishSplash();

    EditorStore& store_;
    QWidget* content_;
    OpeningView* splash_ = nullptr;
    ProjectStartView* start_ = nullptr;
    QWidget* editor_ = nullptr;
    QMessageBox* alert_ = nullptr;
    BusySheet* busy_ = nullptr;
};

} // namespace zb
