/*
 * Couples a caption and a slider to the opacity of the selected material, in both directions.
 * Moving the slider writes the opacity to the store, and the store's change signal leads back to
 * refresh(). Two guards in refresh() keep that loop from disturbing a drag or writing a value
 * back.
 */
#include "inspector/TransparencyRow.h"

#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "inspector/SectionControls.h"
#include "model/AppLanguage.h"
#include "model/Graphic.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {

QString TransparencyRow::caption(std::optional<double> opacity) {
    const std::string number = std::to_string(shownWhole(100 * (1 - opacity.value_or(1))));
    return toQString(L10n::choose("透明度 " + number + "%", "Transparency " + number + "%"));
}

TransparencyRow::TransparencyRow(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("transparencyRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = new QLabel(this);
    label_->setObjectName("transparencyLabel");
    label_->setFont(Studio::font(Studio::TextStyle::caption));
    column->addWidget(label_);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("transparencySlider");
    slider_->setRange(0, steps);
    // A single step is 10 positions, or one percent; a page step is ten percent.
    slider_->setSingleStep(steps / 100);
    slider_->setPageStep(steps / 10);
    column->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // Position 250 of 1000 stores an opacity of 0.75.
        const double opacity = 1 - double(value) / steps;
        store_.editGraphic([opacity](Graphic& g) { g.opacity = opacity; });
    });
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

void TransparencyRow::refresh() {
    const std::optional<Graphic> g = store_.graphic();
    const std::optional<double> opacity = g ? g->opacity : std::nullopt;
    label_->setText(caption(opacity));
    // A held slider shows where the pointer is; the store follows it.
    if (slider_->isSliderDown()) return;
    const double value = g ? 1 - opacity.value_or(1) : 0;
    // Without the blocker, setValue() would fire valueChanged and store the opacity again, rounded
    // to a thousandth.
    const QSignalBlocker blocker(slider_);
    // The finite check comes first because clamp does not remove a NaN; such a value shows as
    // opaque.
    slider_->setValue(std::isfinite(value) ? int(std::lround(std::clamp(value, 0.0, 1.0) * steps)) : 0);
}

} // namespace zb
