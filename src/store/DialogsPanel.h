#pragma once

#include "store/Dialogs.h"

class QWidget;

namespace zb {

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
