#pragma once

// The top row of the editor window: the product mark and name, the project's name with its
// unsaved-changes dot, the project menu, the frame-rate menu and the file actions (IMPORT, save,
// the return to the organizer application, EXPORT). It keeps no state: every value it shows is
// re-read from the store on `changed()`.

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace zb {

class EditorStore;

class HeaderBar : public QWidget {
    Q_OBJECT

  public:
    explicit HeaderBar(EditorStore& store, QWidget* parent = nullptr);

    // The export panel and the return to the organizer belong to their own features; until one
    // installs its command the button stays disabled.
    void setExportCommand(std::function<void()> command);
    void setReturnToOrganizerCommand(std::function<void()> command);
    // Whether a relink sheet exists to open; the relink item is disabled without one.
    void setRelinkAvailable(bool available);
    // A short window: the bar keeps less room above and below its controls.
    void setCompact(bool compact);

    // Mirrors the store and the display language.
    void update();

  private:
    EditorStore& store_;
    std::function<void()> exportCommand_;
    std::function<void()> returnCommand_;
    bool relinkAvailable_ = false;
    QWidget* dirtyDot_ = nullptr;
    QLabel* projectName_ = nullptr;
    QWidget* projectLine_ = nullptr;
    QToolButton* projectMenuButton_ = nullptr;
    QMenu* projectMenu_ = nullptr;
    QAction* storageLine_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* relinkAction_ = nullptr;
    QAction* shareAction_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* returnButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
};

} // namespace zb
