/*
 * Keeps the bend controls and one stored graphic in step. The toggle, the slider and the button
 * all end in setBend, which writes the bend into the copy, refreshes the controls and then emits
 * edited. In the other direction setGraphic replaces the copy, and showGraphic writes its bend
 * into the controls with their signals blocked, so that showing a value is not taken for an edit.
 */
#include "render/ArrowCurveInspector.h"

#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/ArrowCurve.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// The slider works in thousandths of a bend: fine enough to feel continuous.
constexpr int sliderScale = 1000;

} // namespace

ArrowCurveInspector::ArrowCurveInspector(QWidget* parent) : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    toggle_ = new QCheckBox(this);
    toggle_->setObjectName("arrowCurveToggle");
    rows->addWidget(toggle_);

    caption_ = new QLabel(this);
    caption_->setObjectName("arrowBendCaption");
    rows->addWidget(caption_);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("arrowBendSlider");
    slider_->setRange(-sliderScale, sliderScale);
    slider_->setSingleStep(1);
    slider_->setPageStep(sliderScale / 10);
    rows->addWidget(slider_);

    reverse_ = new QPushButton(this);
    reverse_->setObjectName("arrowBendReverse");
    rows->addWidget(reverse_);

    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) { setBend(on ? defaultBend : 0); });
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { setBend(static_cast<double>(value) / sliderScale); });
    // showGraphic leaves the slider and the rows' visibility alone during a drag, so the release
    // catches up: a drag that ended at zero hides the rows only now.
    connect(slider_, &QSlider::sliderReleased, this, [this] { showGraphic(); });
    connect(reverse_, &QPushButton::clicked, this,
            [this] { setBend(-graphic_.arrowBend.value_or(defaultBend)); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showTexts(); });

    showTexts();
    showGraphic();
}

void ArrowCurveInspector::setGraphic(const Graphic& graphic) {
    graphic_ = graphic;
    showGraphic();
}

void ArrowCurveInspector::setBend(double bend) {
    // An absent bend equals no number, so setting 0 on a graphic without one is still stored and
    // reported.
    if (graphic_.arrowBend == bend) return;
    graphic_.arrowBend = bend;
    // The copy and the controls are up to date before the signal goes out, so a handler may call
    // setGraphic from inside it.
    showGraphic();
    emit edited(graphic_);
}

void ArrowCurveInspector::showGraphic() {
    const bool curved = ArrowCurve::isCurved(graphic_);
    {
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(curved);
    }
    // A drag in progress owns the slider: a knob passing through zero (straight) must not vanish
    // under the pointer, and echoing the committed value back would make it jump.
    if (slider_->isSliderDown()) return;
    caption_->setVisible(curved);
    slider_->setVisible(curved);
    reverse_->setVisible(curved);
    {
        const double bend = graphic_.arrowBend.value_or(defaultBend);
        // Without the blocker a bend of 0.3504 would be shown as 350 and come back through
        // valueChanged as an edit to 0.35.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(std::isfinite(bend)
                              ? static_cast<int>(std::lround(std::clamp(bend, -1.0, 1.0) * sliderScale))
                              : 0);
    }
}

void ArrowCurveInspector::showTexts() {
    toggle_->setText(toQString(L10n::choose("曲線にする", "Curved arrow")));
    caption_->setText(toQString(L10n::choose("曲がり具合（左右）", "Bend (left / right)")));
    reverse_->setText(toQString(L10n::choose("曲がる向きを反転", "Reverse bend")));
}

} // namespace zb
