#pragma once

// The transparency of the selected material: "Transparency N%" over a slider from opaque (left)
// to invisible (right). The material stores its opacity, the slider shows one minus it.
// Main thread only.

#include <QWidget>

class QLabel;
class QSlider;

namespace zb {

class EditorStore;

class TransparencyRow : public QWidget {
    Q_OBJECT

  public:
    // Slider positions per unit of transparency.
    static constexpr int steps = 1000;

    explicit TransparencyRow(EditorStore& store, QWidget* parent = nullptr);

    // The caption for an opacity (1 when absent), in the display language.
    static QString caption(std::optional<double> opacity);

    QSlider* slider() const { return slider_; }
    QLabel* label() const { return label_; }

  private:
    void refresh();

    EditorStore& store_;
    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
};

} // namespace zb
