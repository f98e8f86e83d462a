/*
 * Shows and edits the speed of one video clip, through preset buttons or a typed percentage. Both
 * ways end in setClipSpeed, and afterwards showStore refreshes the widgets from the store; it also
 * runs on store changes, language switches and edits of the field. shownPercent_ holds the speed
 * last written into the field and tells a changed clip speed apart from text the user is still
 * typing. synchronize discards that typing and is used when another clip is set or the controls
 * are shown.
 */
#include "clips/ClipSpeedViews.h"

#include "app/StudioDesign.h"
#include "clips/ClipSpeed.h"
#include "clips/ClipSpeedEditing.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace {

QString percentText(double percent) {
    char buffer[32];
    // %g drops trailing zeros, so 100 gives "100" and 12.5 gives "12.5"; it keeps six significant
    // digits, so a third of normal speed reads "33.3333".
    std::snprintf(buffer, sizeof buffer, "%g", percent);
    return QString::fromLatin1(buffer);
}

// A preset: its percent on the left, its word on the right, on a rounded fill that marks the
// clip's current speed in the selection colour.
class SpeedPresetButton : public QPushButton {
  public:
    SpeedPresetButton(double percent, QWidget* parent) : QPushButton(parent), percent_(percent) {
        setCheckable(true);
        setFlat(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn sharp and
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = on ? Studio::selection() : QColor(255, 255, 255);
        fill.setAlphaF(on ? 0.2 : 0.055);
        p.setPen(on ? QPen(Studio::selection(), 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 5, 5);
        QColor text = on ? Studio::selection() : Studio::primaryText();
        if (!isEnabled()) text = Studio::disabledText();
        p.setPen(text);
        const QRectF inner = QRectF(rect()).adjusted(8, 0, -8, 0);
        p.setFont(Studio::font(11, QFont::Bold, Studio::FontDesign::monospaced));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(ClipSpeed::percentLabel(percent_)));
        p.setFont(Studio::font(9));
        p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(ClipSpeedInput::label(percent_)));
    }

  private:
    double percent_;
};

// Gives null for a freeze as well as for an unknown id; the callers then fall back to 100 % or
// hide the duration. The pointer refers into the project's own list, so fetch it again after an
// edit.
const Segment* videoClip(const EditorStore& store, const Uuid& id) {
    const auto it = std::ranges::find(store.project.segments, id, &Segment::id);
    if (it == store.project.segments.end() || it->kind != Segment::Kind::video) return nullptr;
    return &*it;
}

} // namespace

ClipSpeedControls::ClipSpeedControls(EditorStore& store, const Uuid& segmentID, std::function<void()> applied,
                                     QWidget* parent)
    : QWidget(parent), store_(store), segmentID_(segmentID), applied_(std::move(applied)) {
    setObjectName("clipSpeedControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(Studio::font(12, QFont::DemiBold));
    current_ = new QLabel(this);
    current_->setObjectName("clipSpeedCurrent");
    current_->setFont(Studio::font(11, QFont::DemiBold, Studio::FontDesign::monospaced));
    Studio::setTextRole(current_, Studio::TextRole::selection);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(current_);
    column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (std::size_t i = 0; i < ClipSpeed::presetPercents.size(); ++i) {
        const double percent = ClipSpeed::presetPercents[i];
        auto* button = new SpeedPresetButton(percent, this);
        button->setObjectName(QStringLiteral("clipSpeedPreset%1").arg(int(percent)));
        button->setMinimumSize(10, 29);
        button->setMaximumHeight(29);
        connect(button, &QPushButton::clicked, this, [this, percent] { press(percent); });
        // Two columns, filled row by row: the fourth preset, 100 %, has i = 3 and lands in row 1,
        // column 1.
        grid->addWidget(button, int(i / 2), int(i % 2));
        presets_.push_back(button);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    field_ = new QLineEdit(this);
    field_->setObjectName("clipSpeedField");
    field_->setFont(Studio::font(12, QFont::Normal, Studio::FontDesign::monospaced));
    // Set before textChanged is connected, because showStore, which that signal calls, uses
    // widgets that are created further down.
    field_->setText("100");
    percentSign_ = new QLabel("%", this);
    percentSign_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(percentSign_, Studio::TextRole::secondary);
    apply_ = new QPushButton(this);
    apply_->setObjectName("clipSpeedApply");
    Studio::setButtonStyle(apply_, Studio::ButtonKind::ordinary);
    entry->addWidget(field_, 1);
    entry->addWidget(percentSign_);
    entry->addWidget(apply_);
    column->addLayout(entry);
    connect(field_, &QLineEdit::textChanged, this, [this] { showStore(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { applyTyped(); });
    connect(apply_, &QPushButton::clicked, this, [this] { applyTyped(); });

    hint_ = new QLabel(this);
    hint_->setObjectName("clipSpeedHint");
    hint_->setFont(Studio::font(9));
    column->addWidget(hint_);
    note_ = new QLabel(this);
    note_->setFont(Studio::font(9));
    note_->setWordWrap(true);
    Studio::setTextRole(note_, Studio::TextRole::secondary);
    column->addWidget(note_);

    durationRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(durationRow_);
    row->setContentsMargins(0, 0, 0, 0);
    durationTitle_ = new QLabel(durationRow_);
    duration_ = new QLabel(durationRow_);
    duration_->setObjectName("clipSpeedDuration");
    for (QLabel* l : {durationTitle_, duration_}) {
        l->setFont(Studio::font(10));
        Studio::setTextRole(l, Studio::TextRole::secondary);
    }
    duration_->setFont(Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced));
    row->addWidget(durationTitle_);
    row->addStretch(1);
    row->addWidget(duration_);
    column->addWidget(durationRow_);

    connect(&store_, &EditorStore::changed, this, [this] { showStore(); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showStore(); });
    synchronize();
}

void ClipSpeedControls::setSegmentID(const Uuid& id) {
    // An unchanged id returns early, so half-typed text survives; a new one replaces the field's
    // text.
    if (id == segmentID_) return;
    segmentID_ = id;
    synchronize();
}

double ClipSpeedControls::currentPercent() const {
    const Segment* clip = videoClip(store_, segmentID_);
    return clip ? clip->speed * 100 : 100;
}

std::optional<double> ClipSpeedControls::typedPercent() const {
    return ClipSpeedInput::percent(field_->text().toStdString());
}

void ClipSpeedControls::synchronize() {
    // Remembered before setText, because that call can run showStore through textChanged;
    // showStore then finds the values equal and does not write the field a second time.
    shownPercent_ = currentPercent();
    field_->setText(percentText(*shownPercent_));
    // Still needed after setText, which emits nothing when the text stays the same.
    showStore();
}

void ClipSpeedControls::showEvent(QShowEvent* event) {
    synchronize();
    QWidget::showEvent(event);
}

void ClipSpeedControls::press(double percent) {
    if (setClipSpeed(store_, percent, segmentID_) && applied_) applied_();
    // A click on a checkable button flips its checked state by itself. Pressing the current
    // speed's preset changes nothing in the store, so this refresh is what marks it again.
    showStore();
}

void ClipSpeedControls::applyTyped() {
    const auto typed = typedPercent();
    // Unreadable or out-of-range text ends here, so Return does nothing; hint_ already asks for a
    // valid number.
    if (!typed) return;
    if (setClipSpeed(store_, *typed, segmentID_) && applied_) applied_();
    showStore();
}

void ClipSpeedControls::showStore() {
    const double current = currentPercent();
    // The field is rewritten only if the clip's speed moved. With the clip at 100 and "15" typed
    // on the way to "150", current still equals shownPercent_, so other store changes leave the
    // text alone.
    if (!shownPercent_ || *shownPercent_ != current) {
        shownPercent_ = current;
        // Keeps setText from calling back into showStore through textChanged.
        const QSignalBlocker quiet(field_);
        field_->setText(percentText(current));
    }
    const bool enabled = canSetClipSpeed(store_, segmentID_);
    const auto typed = typedPercent();
    // Speed is stored as a factor, so the way back to percent is not exact: 55 % comes back as
    // 55.00000000000001. The tolerance keeps Apply disabled while "55" is in the field.
    const bool hasChange = typed && std::abs(*typed - current) > 0.000001;

    title_->setText(toQString(L10n::choose("再生速度", "Playback speed")));
    current_->setText(toQString(ClipSpeed::percentLabel(current)));
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const double percent = ClipSpeed::presetPercents[i];
        QPushButton* button = presets_[i];
        // paintEvent draws from percent_ and not from this text, so a change to the visible
        // wording has to be made there too.
        button->setText(toQString(ClipSpeed::percentLabel(percent)) + "   " +
                        toQString(ClipSpeedInput::label(percent)));
        button->setChecked(std::abs(percent - current) <= 0.000001);
        button->setEnabled(enabled);
        button->setAccessibleName(
            toQString(L10n::choose("再生速度 ", "Playback speed ") + ClipSpeed::percentLabel(percent)));
    }
    field_->setEnabled(enabled);
    field_->setPlaceholderText(toQString(L10n::choose("速度を入力", "Enter speed")));
    field_->setAccessibleName(
        toQString(L10n::choose("カスタム再生速度 パーセント", "Custom playback speed percent")));
    apply_->setText(toQString(L10n::choose("適用", "Apply")));
    apply_->setEnabled(enabled && hasChange);
    if (!typed) {
        hint_->setText(
            toQString(L10n::choose("10〜800%の数値を入力してください", "Enter a number from 10 to 800%")));
        Studio::setTextRole(hint_, Studio::TextRole::selection);
    } else {
        hint_->setText(
            toQString(L10n::choose("10〜800% · 100%で通常再生", "10–800% · 100% is normal speed")));
        Studio::setTextRole(hint_, Studio::TextRole::secondary);
    }
    note_->setText(toQString(L10n::choose("100%以外の区間は無音で書き出します",
                                          "Sections at speeds other than 100% export silently")));
    const Segment* clip = videoClip(store_, segmentID_);
    const Media* media = clip ? store_.project.mediaFor(*clip) : nullptr;
    durationRow_->setVisible(clip && typed);
    if (clip && typed) {
        // Without a medium fps is 0, the division below yields no finite number and the duration
        // shows as a dash.
        const double fps = media ? media->fps : 0;
        durationTitle_->setText(toQString(L10n::choose("変更後の長さ", "Resulting duration")));
        // Uses the typed value, not the current speed: 300 frames at 30 fps with "200" typed give
        // 300 / 30 / 2 = 5 s, shown as "00:05.0".
        duration_->setText(toQString(
            ClipSpeedInput::duration(double(clip->endFrame - clip->startFrame) / fps / (*typed / 100))));
    }
}

} // namespace zb
