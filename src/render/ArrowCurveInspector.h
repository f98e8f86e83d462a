#pragma once

#include "model/Graphic.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

// The bend controls of the selected arrow: a toggle that bends or straightens it and, while it
// is bent, a caption, a slider over −1…1 and a button reversing the bend. The rows are laid out
// without margins; the column that embeds the view sets their spacing.
//
// The view shows a copy of the selected graphic and reports each of the user's changes with
// `edited`, carrying the graphic with its new bend; the owner commits it (one undo step per
// gesture) and hands the result back with setGraphic. Main thread only.
class ArrowCurveInspector : public QWidget {
    Q_OBJECT

  public:
    // The bend a straight arrow gets when it is bent, and the one an absent bend reads as.
    static constexpr double defaultBend = 0.35;

    explicit ArrowCurveInspector(QWidget* parent = nullptr);

    // Shows `graphic`; the controls update in place (a slider being dragged is left alone).
    void setGraphic(const Graphic& graphic);
    const Graphic& graphic() const { return graphic_; }

    QCheckBox* curveToggle() const { return toggle_; }
    QLabel* bendCaption() const { return caption_; }
    QSlider* bendSlider() const { return slider_; }
    QPushButton* reverseButton() const { return reverse_; }

  signals:
    void edited(const zb::Graphic& graphic);

  private:
    void setBend(double bend);
    void showGraphic();
    void showTexts();

    Graphic graphic_;
    QCheckBox* toggle_ = nullptr;
    QLabel* caption_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* reverse_ = nullptr;
};

} // namespace zb
