/*
 * Shows the selected clip's transform as three rows of field and slider, and writes edits back
 * through the store commands. Fields and sliders both end in write(), which changes one axis of a
 * copy, submits the whole transform and re-reads the store. showStore() is the way back: it fills
 * all widgets from the store with the signals of the sliders and the switch blocked, so that
 * showing a value is not taken for an edit. The widgets hold no transform of their own.
 */
#include "clips/ClipTransformInspector.h"

#include "app/StudioDesign.h"
#include "clips/ClipTransformEditing.h"
#include "inspector/TypedField.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Per axis: the field's display factor and the slider's range.
constexpr double factors[3] = {100, 1280, 720};
// These limits equal those of ClipTransform::isValid, so each end of a slider is still an accepted
// value; change both together.
constexpr double lows[3] = {0.1, -4, -4};
constexpr double highs[3] = {8, 4, 4};

// Returns a reference into t, so callers need a local copy that outlives it. Axis 0 is the scale,
// 1 is x, and anything else is y.
double& component(ClipTransform& t, int axis) {
    return axis == 0 ? t.scale : axis == 1 ? t.x : t.y;
}

// Gives a copy, and the identity when no clip is selected or the clip stores no transform, so
// callers need no null check.
ClipTransform current(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->clipTransform ? *clip->clipTransform : ClipTransform{};
}

// Rounds to one decimal in the user's locale and drops a zero decimal: 33.33 becomes 33.3 and 100
// becomes plain 100. The decimal point's own length is used for the cut because it differs by
// locale.
QString number(double value) {
    QString text = QLocale().toString(std::round(value * 10) / 10, 'f', 1);
    const QString point = QLocale().decimalPoint();
    if (text.endsWith(point + "0")) text.chop(point.size() + 1);
    return text;
}

} // namespace

// Must format exactly as showStore() does, since commitField() compares the field's text with this
// one.
QString ClipTransformInspector::shownText(int axis) const {
    ClipTransform t = current(store_);
    return number(component(t, axis) * factors[axis]);
}

ClipTransformInspector::ClipTransformInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("clipTransformInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title_ = new QLabel(this);
    title_->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(title_);
    const char* titles[3] = {"%", "X", "Y"};
    for (int axis = 0; axis < 3; ++axis) {
        Row& row = rows_[axis];
        auto* line = new QHBoxLayout;
        row.label = new QLabel(this);
        row.field = new QLineEdit(this);
        row.field->setObjectName(QStringLiteral("clipTransformField%1").arg(axis));
        row.field->setPlaceholderText(titles[axis]);
        row.field->setMaximumWidth(90);
        line->addWidget(row.label);
        line->addStretch(1);
        line->addWidget(row.field);
        column->addLayout(line);
        row.slider = new QSlider(Qt::Horizontal, this);
        row.slider->setObjectName(QStringLiteral("clipTransformSlider%1").arg(axis));
        // Slider positions are whole numbers, so the scale runs from 100 to 8000 and both shifts
        // from −4000 to 4000. Rounding guards against a product landing just below the intended
        // integer.
        row.slider->setRange(int(std::lround(lows[axis] * sliderSteps)),
                             int(std::lround(highs[axis] * sliderSteps)));
        column->addWidget(row.slider);
        // The axis is captured by value, as the loop variable is gone by the time the callbacks
        // run.
        row.typed = new TypedField(
            row.field, store_, TypedField::Target::clip,
            [this, axis](const QString& text) { commitField(axis, text); }, [this] { showStore(); });
        // Connected only after setRange: raising the scale slider's minimum to 100 moves it off
        // its initial 0 and emits valueChanged, which would write a scale of 0.1 to the clip
        // during construction.
        connect(row.slider, &QSlider::valueChanged, this,
                [this, axis](int v) { write(axis, double(v) / sliderSteps); });
    }
    // Its title wraps: in Japanese it is wider than the narrowest column.
    dragToggle_ = new WrappingToggle(this, "clipTransformDrag");
    drag_ = dragToggle_->box();
    connect(drag_, &QCheckBox::toggled, this, [this](bool on) { setClipTransformEditing(store_, on); });
    column->addWidget(dragToggle_);
    reset_ = new QPushButton(this);
    reset_->setObjectName("clipTransformReset");
    Studio::setButtonStyle(reset_, Studio::ButtonKind::ordinary);
    // The empty braces are the identity transform, which setClipTransform stores as no transform
    // at all.
    connect(reset_, &QPushButton::clicked, this, [this] { setClipTransform(store_, {}); });
    column->addWidget(reset_, 0, Qt::AlignLeft);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setFont(Studio::font(9));
    Studio::setTextRole(note_, Studio::TextRole::secondary);
    column->addWidget(note_);
    column->addStretch(1);

    // Hidden (the inspector shows a material, the clip settings are closed), the values wait for
    // the next show, which re-reads them.
    const auto follow = [this] {
        if (isVisible()) showStore();
    };
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // Labels and button texts are set only in showStore(), so this first call is needed even
    // before the widget is visible.
    showStore();
}

void ClipTransformInspector::showEvent(QShowEvent* event) {
    showStore();
    QWidget::showEvent(event);
}

// The other two axes keep their stored values. A slider at 1500 on axis 0 arrives here as a scale
// of 1.5.
void ClipTransformInspector::write(int axis, double value) {
    ClipTransform t = current(store_);
    component(t, axis) = value;
    setClipTransform(store_, t);
    showStore(); // a refused value springs back
}

// Parses by the same locale that number() writes with, then divides by the display factor: 640
// typed for X becomes 0.5 of the frame width. Text that is not a finite number is dropped without
// a write.
void ClipTransformInspector::commitField(int axis, const QString& text) {
    bool ok = false;
    const double typed = QLocale().toDouble(text.trimmed(), &ok);
    // A field that still shows the clip's value is not an edit.
    if (ok && std::isfinite(typed) && text != shownText(axis)) write(axis, typed / factors[axis]);
}

void ClipTransformInspector::showStore() {
    const bool enabled = canTransformClip(store_);
    setEnabled(enabled);
    title_->setText(toQString(L10n::choose("映像の変形", "Clip transform")));
    // Japanese and English of each axis's label.
    constexpr const char* labels[3][2] = {
        {"倍率 %", "Scale %"}, {"横位置", "Position X"}, {"縦位置", "Position Y"}};
    ClipTransform t = current(store_);
    for (int axis = 0; axis < 3; ++axis) {
        Row& row = rows_[axis];
        row.label->setText(toQString(L10n::choose(labels[axis][0], labels[axis][1])));
        const double value = component(t, axis);
        row.typed->show(number(value * factors[axis]));
        // Without the block, setValue would emit valueChanged and write the value, rounded to a
        // slider step, back to the clip, stopping playback on the way.
        const QSignalBlocker quiet(row.slider);
        row.slider->setValue(int(std::lround(value * sliderSteps)));
    }
    {
        // Blocked for the same reason: setChecked emits toggled, which would run
        // setClipTransformEditing again.
        const QSignalBlocker quiet(drag_);
        drag_->setChecked(store_.clipTransformEditing);
    }
    dragToggle_->setText(toQString(L10n::choose("画面をドラッグして位置調整", "Drag viewer to position")));
    reset_->setText(toQString(L10n::choose("変形をリセット", "Reset transform")));
    note_->setText(toQString(L10n::choose("このクリップだけに適用。保存・書き出しにも反映されます。",
                                          "Applies to this clip, including saved projects and exports.")));
}

} // namespace zb
