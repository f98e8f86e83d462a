#pragma once

#include "store/Dialogs.h"

#include <QFileDialog>

#include <optional>

class QWidget;

namespace zb {

// True when a file panel takes the folder `item` as one chosen item instead of entering it: a
// project package, where packages may be chosen (`packagesAsItems`). Any other folder is
// entered, as usual.
bool choosesFolderAsItem(const std::filesystem::path& item, bool packagesAsItems);

// Widens the panel's list of places (Computer, the home folder …) so that each name shows whole:
// the list starts narrower than its names, which were cut short with an ellipsis.
void showPlacesWhole(QFileDialog& panel);

// The desktop's file panel, set up from the store's options. Project packages are folders; where
// a project may be chosen they are taken whole, by the panel's button as by a double click,
// instead of being browsed.
class FilePanel : public QFileDialog {
    Q_OBJECT
  public:
    FilePanel(QWidget* parent, const Dialogs::OpenOptions& options);
    FilePanel(QWidget* parent, const Dialogs::SaveOptions& options);

    // The confirmed items in order; empty before the panel is accepted.
    std::vector<std::filesystem::path> chosen() const;
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void takePackagesWhole();
    void addMessage(const std::string& message);

    bool packagesAsItems_ = false;
    std::optional<QString> package_;
};

// The store's questions asked with the desktop's own file panels and message boxes.
class DialogsPanel : public Dialogs {
  public:
    // `window` parents the panels (may be null).
    explicit DialogsPanel(QWidget* window = nullptr) : window_(window) {}

    std::vector<std::filesystem::path> openFiles(const OpenOptions& options) override;
    std::optional<std::filesystem::path> saveFile(const SaveOptions& options) override;
    bool confirmSecond(const Confirmation& confirmation) override;
    void reveal(const std::filesystem::path& file) override;

  private:
    QWidget* window_;
};

} // namespace zb
