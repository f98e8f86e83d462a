/*
 * Builds the widgets for the selected clip once, then keeps them in step with the store by
 * showing, hiding and refilling them. The constructor creates rows for freeze clips and for video
 * clips side by side, and showStore picks which of them are visible. User input runs the other
 * way: buttons, check boxes and the typed hold call store commands, and the store's changed signal
 * brings showStore back to read the result. A language switch goes through showLanguage, which
 * sets the fixed texts and ends in showStore for those that depend on the clip.
 */
#include "clips/ClipSettingsPanel.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasCommit.h"
#include "canvas/CanvasSelection.h"
#include "canvas/ProtectionBrush.h"
#include "clips/ClipSettingsEditing.h"
#include "clips/ClipSpeedViews.h"
#include "clips/ClipTransformInspector.h"
#include "inspector/ControlGestureBinding.h"
#include "inspector/TypedField.h"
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
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zb {

namespace {

// The row opens with a stretch and the caller must add the closing one after its widgets; without
// that pair the widgets would sit at the right edge instead of in the middle.
QHBoxLayout* centredRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

// The typed display time: the locale's number format first, then the plain one (which also
// reads "inf" and "nan", stored as the default time).
std::optional<double> typedSeconds(const QString& text) {
    bool ok = false;
    // A locale with a decimal comma reads "2,5" here; text it refuses gets a second try in the C
    // locale, which expects a dot.
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (ok) return value;
    const double plain = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok) return plain;
    // Lower case lets "INF" or "NaN" match too. The result is NaN rather than nothing, because
    // commitHold ignores an empty result while setFreezeHold turns NaN into the 3 s default.
    const QString word = text.trimmed().toLower();
    if (word == "nan" || word == "inf" || word == "-inf" || word == "+inf")
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

} // namespace

QString clipMarksText(std::optional<std::int64_t> in, std::optional<std::int64_t> out) {
    // The optional is tested, not the number, so a mark on frame 0 prints "0" and not the dash.
    const auto mark = [](std::optional<std::int64_t> frame) {
        return frame ? QString::number(*frame) : QStringLiteral("—");
    };
    return QStringLiteral("IN ") + mark(in) + QStringLiteral(" / OUT ") + mark(out);
}

ClipSettingsPanel::ClipSettingsPanel(EditorStore& store, std::function<void()> close, QWidget* parent)
    : QWidget(parent), store_(store), close_(std::move(close)) {
    setObjectName(QStringLiteral("clipSettings"));
    setFixedWidth(280);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    outer->addWidget(body_);
    // The column belongs to body_, so widgets added to it become children of body_ even where they
    // were created with the panel as parent. That lets showStore hide the whole content with one
    // call.
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("clipSettings.heading"));
    heading_->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(heading_);
    transform_ = new ClipTransformInspector(store_, this);
    column->addWidget(transform_);
    column->addWidget(Studio::divider(this));

    freezeRows_ = new QWidget(this);
    freezeRows_->setObjectName(QStringLiteral("clipSettings.freeze"));
    auto* freeze = new QVBoxLayout(freezeRows_);
    freeze->setContentsMargins(0, 0, 0, 0);
    freeze->setSpacing(12);
    QHBoxLayout* holdRow = centredRow(freeze);
    holdTitle_ = new QLabel(freezeRows_);
    hold_ = new QLineEdit(freezeRows_);
    hold_->setObjectName(QStringLiteral("clipSettings.hold"));
    hold_->setMaximumWidth(90);
    holdRow->addWidget(holdTitle_);
    holdRow->addWidget(hold_);
    holdRow->addStretch(1);
    typedHold_ = new TypedField(
        hold_, store_, TypedField::Target::clip, [this](const QString& text) { commitHold(text); },
        [this] { showStore(); });
    duplicate_ = button(
        "clipSettings.duplicate", freezeRows_, [this] { store_.duplicate(); }, true);
    freeze->addWidget(duplicate_);
    freezeSwitches_ = new QWidget(freezeRows_);
    auto* switches = new QVBoxLayout(freezeSwitches_);
    switches->setContentsMargins(0, 0, 0, 0);
    switches->setSpacing(8);
    switches->addWidget(Studio::divider(freezeSwitches_));
    playerMask_ = new QCheckBox(freezeSwitches_);
    playerMask_->setObjectName(QStringLiteral("clipSettings.playerMask"));
    connect(playerMask_, &QCheckBox::toggled, this, [this](bool on) { setClipPlayerMask(store_, on); });
    switches->addWidget(playerMask_);
    experimental_ = new QLabel(freezeSwitches_);
    experimental_->setFont(Studio::font(Studio::TextStyle::caption));
    experimental_->setWordWrap(true);
    Studio::setTextRole(experimental_, Studio::TextRole::secondary);
    switches->addWidget(experimental_);
    perspective_ = new QCheckBox(freezeSwitches_);
    perspective_->setObjectName(QStringLiteral("clipSettings.perspective"));
    connect(perspective_, &QCheckBox::toggled, this, [this](bool on) { setClipPerspective(store_, on); });
    switches->addWidget(perspective_);
    calibrate_ = button(
        "clipSettings.calibrate", freezeSwitches_, [this] { calibrate(store_); }, true);
    switches->addWidget(calibrate_);
    freeze->addWidget(freezeSwitches_);
    column->addWidget(freezeRows_);

    videoRows_ = new QWidget(this);
    videoRows_->setObjectName(QStringLiteral("clipSettings.video"));
    auto* video = new QVBoxLayout(videoRows_);
    video->setContentsMargins(0, 0, 0, 0);
    video->setSpacing(12);
    // No applied callback is passed, so a speed change leaves the panel open. The id is only a
    // start value; showStore sets the clip's own id as soon as a video clip is selected.
    speed_ = new ClipSpeedControls(store_, Uuid{}, nullptr, videoRows_);
    video->addWidget(speed_);
    QHBoxLayout* marksRow = centredRow(video);
    in_ = button(
        "clipSettings.in", videoRows_, [this] { store_.setIn(); }, false);
    out_ = button(
        "clipSettings.out", videoRows_, [this] { store_.setOut(); }, false);
    marksRow->addWidget(in_);
    marksRow->addWidget(out_);
    marksRow->addStretch(1);
    marks_ = new QLabel(videoRows_);
    marks_->setObjectName(QStringLiteral("clipSettings.marks"));
    marks_->setFont(Studio::font(Studio::TextStyle::caption));
    video->addWidget(marks_);
    keepRange_ = button(
        "clipSettings.keepRange", videoRows_, [this] { store_.keepRange(); }, true);
    video->addWidget(keepRange_);
    cut_ = button(
        "clipSettings.cut", videoRows_, [this] { store_.cut(); }, true);
    video->addWidget(cut_);
    column->addWidget(videoRows_);

    column->addWidget(Studio::divider(this));
    QHBoxLayout* moveRow = centredRow(column);
    // Moving passes false for closes, so the panel stays open and the clip can be shifted several
    // places with repeated clicks.
    earlier_ = button(
        "clipSettings.earlier", this, [this] { zb::move(store_, -1); }, false);
    later_ = button(
        "clipSettings.later", this, [this] { zb::move(store_, 1); }, false);
    moveRow->addWidget(earlier_);
    moveRow->addWidget(later_);
    moveRow->addStretch(1);
    delete_ = button(
        "clipSettings.delete", this, [this] { removeSegment(store_); }, true);
    column->addWidget(delete_);

    // A slider drag is one undo step, as in the inspector.
    bindControlGestures(this, store_);
    connect(&store_, &EditorStore::changed, this, &ClipSettingsPanel::showStore);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ClipSettingsPanel::showLanguage);
    // This must stay last: it fills labels, fields and buttons through their pointers and then
    // runs showStore, so the widgets have to exist by now.
    showLanguage();
}

QPushButton* ClipSettingsPanel::button(const char* name, QWidget* parent, std::function<void()> command,
                                       bool closes) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    Studio::setButtonStyle(b, Studio::ButtonKind::ordinary);
    // The command runs before the panel closes, and closing does not depend on its outcome: a
    // command that changed nothing still closes it. An empty close_ is allowed.
    connect(b, &QPushButton::clicked, this, [this, command = std::move(command), closes] {
        command();
        if (closes && close_) close_();
    });
    return b;
}

// Text that cannot be read stores nothing, "0.1" is stored as 0.25 and "90" as 60.
void ClipSettingsPanel::commitHold(const QString& text) {
    // The field then shows what was stored, also when the typed text was refused or clamped.
    if (const std::optional<double> seconds = typedSeconds(text)) setFreezeHold(store_, *seconds);
}

void ClipSettingsPanel::showLanguage() {
    holdTitle_->setText(toQString(L10n::text("表示秒数")));
    hold_->setPlaceholderText(toQString(L10n::text("秒")));
    duplicate_->setText(toQString(L10n::text("複製して次の説明へ  ⌘D")));
    playerMask_->setText(toQString(L10n::text("人物を素材の前に表示")));
    experimental_->setText(toQString(L10n::text("人物認識は実験機能です")));
    perspective_->setText(toQString(L10n::text("ピッチの遠近補正")));
    calibrate_->setText(toQString(L10n::text("ピッチの四隅を指定")));
    in_->setText(toQString(L10n::text("開始 I")));
    out_->setText(toQString(L10n::text("終了 O")));
    keepRange_->setText(toQString(L10n::text("指定範囲を残す")));
    cut_->setText(toQString(L10n::text("現在位置でカット")));
    earlier_->setText(toQString(L10n::text("前へ移動")));
    later_->setText(toQString(L10n::text("後ろへ移動")));
    delete_->setText(toQString(L10n::text("クリップを削除")));
    showStore();
}

void ClipSettingsPanel::showStore() {
    const Segment* clip = store_.segment();
    const bool freeze = clip && clip->kind == Segment::Kind::freeze;
    const bool titleCard = clip && clip->titleCard.value_or(false);
    body_->setVisible(clip != nullptr);
    // A title card is tested before freeze, so it gets its own heading even when its kind is
    // freeze; in that case the hold and duplicate rows stay and only the switches below are
    // hidden.
    heading_->setText(toQString(titleCard ? L10n::choose("タイトルの設定", "Title settings")
                                : freeze  ? L10n::text("フリーズの設定")
                                          : L10n::text("映像クリップの設定")));
    freezeRows_->setVisible(freeze);
    freezeSwitches_->setVisible(freeze && !titleCard);
    videoRows_->setVisible(clip && !freeze);
    typedHold_->show(QLocale().toString(clip ? clip->hold : freezeHoldDefault));
    {
        // Without the blockers, refilling a box after the selection moves would fire toggled,
        // which would write to the newly selected clip and take a checkpoint nobody asked for.
        const QSignalBlocker maskBlocker(playerMask_);
        const QSignalBlocker perspectiveBlocker(perspective_);
        playerMask_->setChecked(clip && clip->playerMask);
        perspective_->setChecked(clip && clip->perspective);
    }
    marks_->setText(clipMarksText(store_.inFrame, store_.outFrame));
    // speedClip_ remembers the last video clip handed over. Going from one video clip to a freeze
    // and back passes no new id, as a freeze does not replace the remembered one.
    if (clip && !freeze && speedClip_ != clip->id) {
        speedClip_ = clip->id;
        speed_->setSegmentID(clip->id);
    }
}

} // namespace zb
