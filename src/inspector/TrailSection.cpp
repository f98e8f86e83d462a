/*
 * Edits the trail fields of a tracked ring or trail and hides the rows that do not apply. The rows
 * are nested: the switch governs the details, and the details contain the duration rows, which
 * appear only while a duration is stored. An absent trailDuration is itself a setting, meaning the
 * whole path stays. The toggle, the slider and the presets therefore all work on that one optional
 * field, and show() derives their state from it.
 */
#include "inspector/TrailSection.h"

#include "app/StudioColorWell.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zb {

namespace {

// Shown while the material has no trail colour; it is not written to the material.
const RGB kTrailDefaultRGB{0.7, 1.0, 0.2};

} // namespace

bool TrailSection::rule(const EditorStore&, const Graphic& material) {
    // Both kinds also need a ring track, since the trail follows tracked motion.
    return material.ringTrack && (material.kind == GraphicKind::trail || material.kind == GraphicKind::ring);
}

TrailSection::TrailSection(EditorStore& store, QWidget* parent) : SectionRule(store, "trailSection", parent) {
    enabled_ = sectionToggle(store_, this, "trailEnabled", [](Graphic& g, bool on) { g.trailEnabled = on; });
    rows()->addWidget(enabled_);
    details_ = new QWidget(this);
    auto* details = new QVBoxLayout(details_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    color_ = sectionColorRow(store_, details_, "trailColor", &Graphic::trailRGB);
    details->addWidget(color_);
    // Switching this on discards the stored seconds. Switching it off again stores the default of
    // 2, not the earlier value.
    keepAll_ = sectionToggle(store_, details_, "trailKeepAll", [](Graphic& g, bool on) {
        if (on)
            g.trailDuration.reset();
        else
            g.trailDuration = durationDefault;
    });
    details->addWidget(keepAll_);

    durationRows_ = new QWidget(details_);
    auto* duration = new QVBoxLayout(durationRows_);
    duration->setContentsMargins(0, 0, 0, 0);
    duration->setSpacing(6);
    auto* valueRow = new QHBoxLayout;
    durationLabel_ = sectionLabel(durationRows_, "trailDurationLabel", Studio::TextStyle::caption);
    durationLabel_->setWordWrap(false);
    durationValue_ = sectionLabel(durationRows_, "trailDurationValue", Studio::TextStyle::caption);
    durationValue_->setWordWrap(false);
    durationValue_->setFont(Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced));
    valueRow->addWidget(durationLabel_);
    valueRow->addStretch(1);
    valueRow->addWidget(durationValue_);
    duration->addLayout(valueRow);
    // 0.1 … 30 seconds in steps of 0.1.
    duration_ = new SectionSlider(
        store_, "trailDuration", 0.1, 30, 299,
        [](Graphic& g, double v) { g.trailDuration = std::round(v * 10) / 10; }, durationRows_);
    duration->addWidget(duration_);
    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(2);
    for (int i = 0; i < 5; ++i) {
        // Copied per pass so that each button's callback keeps its own number of seconds.
        const double seconds = presets[i];
        presetButtons_[i] = sectionButton(durationRows_, "trailPreset", [this, seconds] {
            store_.editGraphic([seconds](Graphic& g) { g.trailDuration = seconds; });
        });
        // Replaces the name shared by all five with trailPreset0 to trailPreset4, so each button
        // can be found on its own.
        presetButtons_[i]->setObjectName(QStringLiteral("trailPreset%1").arg(i));
        Studio::setButtonStyle(presetButtons_[i], Studio::ButtonKind::plain);
        presetButtons_[i]->setFont(Studio::font(Studio::TextStyle::caption));
        presetRow->addWidget(presetButtons_[i]);
    }
    presetRow->addStretch(1);
    duration->addLayout(presetRow);
    details->addWidget(durationRows_);
    rows()->addWidget(details_);
    // Runs after the last row is built because show() touches every one of them, hidden or not.
    refresh();
}

void TrailSection::show(const Graphic& material) {
    const bool ring = material.kind == GraphicKind::ring;
    enabled_->setVisible(ring);
    enabled_->setText(toQString(L10n::text("動いた軌跡を表示")));
    // Comparing the optional with true makes an absent value count as off.
    showChecked(enabled_, material.trailEnabled == true);
    // A trail material has no switch, so its details are always visible; a ring shows them only
    // once its trail is on.
    details_->setVisible(!ring || material.trailEnabled == true);
    color_->setTitle(toQString(L10n::text("軌跡の色")));
    color_->setColor(shownColor(material.trailRGB.value_or(kTrailDefaultRGB)));
    keepAll_->setText(toQString(L10n::text("軌跡をすべて残す")));
    showChecked(keepAll_, !material.trailDuration);
    durationRows_->setVisible(material.trailDuration.has_value());
    durationLabel_->setText(toQString(L10n::text("残す時間")));
    // While the whole path is kept the rows are hidden, but they are still filled with the
    // default.
    const double seconds = material.trailDuration.value_or(durationDefault);
    // The translated text serves as the printf format, so every translation must keep exactly one
    // floating-point conversion.
    durationValue_->setText(QString::asprintf(L10n::text("%.1f 秒").c_str(), seconds));
    duration_->showValue(seconds);
    // %g drops trailing zeros, so the presets read 0.5 and 1 rather than 0.500000 and 1.000000.
    const std::string presetFormat = L10n::text("%g秒");
    for (int i = 0; i < 5; ++i)
        presetButtons_[i]->setText(QString::asprintf(presetFormat.c_str(), presets[i]));
}

} // namespace zb
