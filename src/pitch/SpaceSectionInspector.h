#pragma once

// The inspector rows of a selected space: the pitch rows, the glow that travels around its
// outline, the line and fill colours with their transparencies, striped or solid fill, and the
// shape (rectangle or circle) or, for a freeform space, its point count. Every change is one
// `editGraphic` of the one field. Main thread only.

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class StudioColorWell;
class WrappingToggle;

class SpaceSectionInspector : public QWidget {
    Q_OBJECT

  public:
    explicit SpaceSectionInspector(EditorStore& store, QWidget* parent = nullptr);

    // Slider positions per unit of a transparency.
    static constexpr int transparencySteps = 1000;
    // Whether the section is for the store's selection.
    static bool shows(const EditorStore& store);

  private:
    void showStore();

    EditorStore& store_;
    // The glow block.
    WrappingToggle* glow_ = nullptr;
    QWidget* glowDetails_ = nullptr;
    QLabel* glowSpeedLabel_ = nullptr;
    QLabel* glowSpeedValue_ = nullptr;
    QSlider* glowSpeed_ = nullptr;
    QLabel* fast_ = nullptr;
    QLabel* slow_ = nullptr;
    StudioColorWell* glowColor_ = nullptr;
    QPushButton* matchOutline_ = nullptr;
    QLabel* glowHint_ = nullptr;
    // Colours, fill and shape.
    StudioColorWell* lineColor_ = nullptr;
    QLabel* lineTransparencyText_ = nullptr;
    QSlider* lineTransparency_ = nullptr;
    StudioColorWell* fillColor_ = nullptr;
    QLabel* fillTransparencyText_ = nullptr;
    QSlider* fillTransparency_ = nullptr;
    QLabel* fillLabel_ = nullptr;
    QButtonGroup* fill_ = nullptr;
    QWidget* shapeRow_ = nullptr;
    QLabel* shapeLabel_ = nullptr;
    QButtonGroup* shape_ = nullptr;
    QLabel* pointCount_ = nullptr;
    QLabel* dragHint_ = nullptr;
};

} // namespace zb
