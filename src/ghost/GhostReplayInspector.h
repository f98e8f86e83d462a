#pragma once

// The look of a selected ghost replay: spacing and number of the after-images, their opacity,
// and the outline glow with its colour; on a freeze, a note that the ghosts shown are those
// captured at the freeze frame. Changes only the look; the extracted poses stay. Main thread.

#include "ghost/GhostReplay.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace zb {

class EditorStore;
class StudioColorWell;

class GhostReplayInspector : public QWidget {
    Q_OBJECT

  public:
    explicit GhostReplayInspector(EditorStore& store, QWidget* parent = nullptr);

    // The four spacings offered, seconds of playback.
    static constexpr double spacings[] = {0.25, 0.5, 1, 2};
    // Whether the section is for the store's selection.
    static bool shows(const EditorStore& store);

    void refresh();

  private:
    // Writes the settings with `edit` applied. A slider drag is one undo step through the
    // column's control gesture, which every slider of a section is hooked to.
    void write(const std::function<void(GhostReplaySettings&)>& edit);

    EditorStore& store_;
    QLabel* heading_ = nullptr;
    QLabel* spacingLabel_ = nullptr;
    QComboBox* spacing_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* countValue_ = nullptr;
    QSpinBox* count_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QLabel* opacityValue_ = nullptr;
    QSlider* opacity_ = nullptr;
    QCheckBox* outline_ = nullptr;
    StudioColorWell* outlineColor_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* freezeNote_ = nullptr;
};

} // namespace zb
