#pragma once

// Zoom and position of the selected clip: scale, horizontal and vertical position as number
// fields (per cent and reference-canvas pixels) and sliders, the viewer drag switch, a reset and
// a short explanation. Every value comes from the selected clip and every change goes to the
// store at once: a slider drag is one undo step where its panel binds its sliders
// (inspector/ControlGestureBinding.h), a typed value goes to the clip it was typed for. Main
// thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class TypedField;
class WrappingToggle;

class ClipTransformInspector : public QWidget {
    Q_OBJECT

  public:
    explicit ClipTransformInspector(EditorStore& store, QWidget* parent = nullptr);

    // The three fields and sliders in the order scale, x, y.
    QLineEdit* field(int axis) const { return rows_[axis].field; }
    QSlider* slider(int axis) const { return rows_[axis].slider; }
    QCheckBox* dragSwitch() const { return drag_; }
    QPushButton* resetButton() const { return reset_; }

    // Slider positions per unit of the transform's value.
    static constexpr int sliderSteps = 1000;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Row {
        QLabel* label = nullptr;
        QLineEdit* field = nullptr;
        QSlider* slider = nullptr;
        TypedField* typed = nullptr;
    };
    void showStore();
    QString shownText(int axis) const;
    void commitField(int axis, const QString& text);
    void write(int axis, double value);

    EditorStore& store_;
    QLabel* title_ = nullptr;
    Row rows_[3];
    QCheckBox* drag_ = nullptr;
    WrappingToggle* dragToggle_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace zb
