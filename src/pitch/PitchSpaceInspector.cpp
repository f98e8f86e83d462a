/*
 * Builds a fixed column of labels, a picker and buttons once, then refills it from the store
 * whenever the store or the app language changes. The constructor creates the widgets without
 * visible text and wires their signals; showStore supplies the texts, visibility and enabled
 * state, so it has to run once before the rows make sense. User input goes the other way: the
 * picker writes trackingSeconds into the store, and record later reads it from there to work out
 * how far to track. The panel keeps no copy of the selection.
 */
#include "pitch/PitchSpaceInspector.h"

#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "pitch/PitchSpaceEditing.h"
#include "store/EditorStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// The label starts without text; showStore fills it, so a language switch needs no new widget.
QLabel* hint(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// showStore dereferences the graphic and the clip without further checks on the strength of this
// test, so both null checks must stay in it.
bool showsPitchRows(const EditorStore& store) {
    const auto g = store.graphic();
    const Segment* clip = store.segment();
    return g && g->kind == GraphicKind::space && clip && clip->kind == Segment::Kind::video;
}

} // namespace

// Sets neither title nor click handler; the caller supplies both. The parent owns the button.
QPushButton* PitchSpaceInspector::sectionButton(QWidget* parent, const char* name) {
    // The titles are longer than a narrow column is wide in both languages: they wrap rather than
    // being cut short.
    auto* button = new WrappingButton(parent);
    button->setObjectName(name);
    Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
    return button;
}

PitchSpaceInspector::PitchSpaceInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("pitchSpaceInspector");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The rows sit in an inner widget so that showStore can hide them all with one call while this
    // widget itself stays as it is.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    heading_ = new QLabel(body_);
    QFont bold = Studio::font(Studio::TextStyle::caption);
    bold.setBold(true);
    heading_->setFont(bold);
    column->addWidget(heading_);
    bandHint_ = hint(body_, "pitchBandHint");
    column->addWidget(bandHint_);
    groundHint_ = hint(body_, "pitchGroundHint");
    column->addWidget(groundHint_);

    auto* row = new QHBoxLayout;
    durationLabel_ = new QLabel(body_);
    durationLabel_->setFont(Studio::font(Studio::TextStyle::caption));
    duration_ = new QComboBox(body_);
    duration_->setObjectName("pitchDuration");
    // Each item carries its seconds as data and an empty text, because the unit in the label
    // depends on the language and is written by showStore.
    for (const double seconds : durations)
        duration_->addItem(QString(), seconds);
    // Connected after the items are in: the first item added to an empty box makes index 0
    // current, which would otherwise store 3 seconds and mark the store changed just by building
    // the panel.
    connect(duration_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no item is current; its missing data would read as 0 seconds.
        if (index < 0) return;
        store_.trackingSeconds = duration_->itemData(index).toDouble();
        store_.markChanged();
    });
    row->addWidget(durationLabel_);
    row->addWidget(duration_, 1);
    column->addLayout(row);

    record_ = sectionButton(body_, "recordPitchFromSpace");
    connect(record_, &QPushButton::clicked, this, [this] { record(store_); });
    column->addWidget(record_, 0, Qt::AlignLeft);

    anchor_ = sectionButton(body_, "anchorToRecordedPitch");
    connect(anchor_, &QPushButton::clicked, this, [this] {
        // The service is a callable that may be unset, and calling an empty one would throw.
        if (store_.canvasServices.applyRecordedPitch) store_.canvasServices.applyRecordedPitch(store_);
    });
    column->addWidget(anchor_, 0, Qt::AlignLeft);

    state_ = new QLabel(body_);
    state_->setObjectName("pitchTrackState");
    state_->setWordWrap(true);
    state_->setFont(Studio::font(Studio::TextStyle::caption2));
    column->addWidget(state_);
    repair_ = sectionButton(body_, "correctLastPitchPosition");
    connect(repair_, &QPushButton::clicked, this, [this] { repairPitchSpace(store_); });
    column->addWidget(repair_, 0, Qt::AlignLeft);

    moveHint_ = hint(body_, "pitchMoveHint");
    column->addWidget(moveHint_);
    column->addWidget(Studio::divider(body_));

    // One callable serves both signals, so an edit and a language switch take the same path into
    // showStore.
    const auto follow = setRowRefresh(this, [this] { showStore(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    showStore();
}

void PitchSpaceInspector::record(EditorStore& store) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    const auto g = store.graphic();
    // The medium is checked here as well because the frame count needs its rate, and
    // showsPitchRows does not test for it.
    if (!clip || !medium || !g) return;
    // The clip's last usable frame caps the range. With the playhead at 100, a length of 150
    // frames and endFrame 200, the end is min(250, 199) = 199.
    const std::int64_t end =
        std::min(store.frame() + pitchTrackingFrames(store.trackingSeconds, medium->fps, clip->speed),
                 clip->endFrame - 1);
    trackPitchSpace(store, g->id, std::nullopt, std::nullopt, end, true);
}

void PitchSpaceInspector::showStore() {
    const bool shown = showsPitchRows(store_);
    body_->setVisible(shown);
    // Leaves before g and clip are used, as either may be null here.
    if (!shown) return;
    const auto g = store_.graphic();
    const Segment* clip = store_.segment();
    const bool english = L10n::english();

    heading_->setText(toQString(L10n::choose("ピッチを記録・素材を固定", "Record pitch · anchor graphics")));
    bandHint_->setText(toQString(L10n::choose(
        "タイムラインのスペース帯の左右端をドラッグして表示時間を変更できます。延長部分は追加解析します。",
        "Drag either edge of the space band to change its duration. Extended sections are analysed.")));
    groundHint_->setText(
        toQString(L10n::choose("芝や白線の動きを解析し、カメラが動いても同じ場所に表示します。",
                               "Tracks ground detail to keep the space in place as the camera moves.")));
    durationLabel_->setText(toQString(L10n::choose("解析する長さ", "Duration")));
    duration_->setAccessibleName(toQString(L10n::choose("ピッチ解析の長さ", "Pitch tracking duration")));
    {
        // Without the blocker, setCurrentIndex would run the picker's handler, which writes
        // trackingSeconds and marks the store changed in the middle of a refresh. The braces end
        // the block right after the selection.
        const QSignalBlocker quiet(duration_);
        int selected = -1;
        for (int i = 0; i < duration_->count(); ++i) {
            const double seconds = duration_->itemData(i).toDouble();
            duration_->setItemText(i, QString::number(std::lround(seconds)) + (english ? "s" : "秒"));
            // Exact comparison of doubles works because the handler stores the item's own value. A
            // length that is not in the list leaves selected at -1, and the box shows no choice.
            if (seconds == store_.trackingSeconds) selected = i;
        }
        duration_->setCurrentIndex(selected);
    }
    record_->setText(toQString(L10n::choose("このスペースでピッチを記録", "Record pitch from this space")));
    // Disabled while a tracking job exists, so a second recording can't be started from this
    // button.
    record_->setEnabled(!store_.trackingJob);
    anchor_->setText(
        toQString(L10n::choose("記録したピッチにこのスペースを固定", "Anchor this space to recorded pitch")));
    anchor_->setVisible(clip->pitchRecording.has_value());

    const bool tracked = g->pitchTrack.has_value();
    // The track is read only if there is one, so lost also implies tracked and the repair button
    // never shows without a track.
    const bool lost = tracked && g->pitchTrack->lost;
    state_->setVisible(tracked);
    if (lost) {
        state_->setText(
            toQString(L10n::choose("途中で停止・位置の確認が必要です", "Stopped early · check position")));
        state_->setStyleSheet("color: orange;");
    } else {
        state_->setText(toQString(L10n::choose("ピッチ固定を設定済み", "Pitch anchoring is set")));
        // The label is reused between refreshes, so the orange from an earlier lost track has to
        // be cleared before the secondary role is set again.
        state_->setStyleSheet(QString());
        Studio::setTextRole(state_, Studio::TextRole::secondary);
    }
    repair_->setVisible(lost);
    repair_->setText(toQString(L10n::choose("最後の位置を修正", "Correct the last position")));
    moveHint_->setText(toQString(L10n::choose("点を動かすと、その位置から先を再解析。急なカットや芝の模様が少"
                                              "ない映像では、短い区間に分けて調整してください。",
                                              "Move a point to analyse forward again. Use shorter intervals "
                                              "around camera cuts or areas with little "
                                              "ground detail.")));
}

} // namespace zb
