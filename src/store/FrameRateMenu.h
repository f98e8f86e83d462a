#pragma once

#include <QToolButton>

class QAction;

namespace zb {

class EditorStore;

// The project frame-rate picker of the editor header: shows the rate in force and offers
// automatic (the first video's rate) or one of the fixed presets.
class FrameRateMenu : public QToolButton {
    Q_OBJECT

  public:
    explicit FrameRateMenu(EditorStore& store, QWidget* parent = nullptr);

  private:
    // Mirrors the store: label, tooltip, item texts and whether the menu can be used.
    void update();

    EditorStore& store_;
    QAction* automatic_ = nullptr;
    QAction* note_ = nullptr;
};

} // namespace zb
