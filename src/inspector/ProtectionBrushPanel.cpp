/*
 * Builds a fixed column of widgets and keeps it in step with the store in both directions. What
 * the user does is written to the store or handed to a function that takes it; the store's changed
 * signal then runs refresh, which copies the store's values back into the widgets with their
 * signals blocked, so showing a value is not mistaken for an edit. refresh ends in showTexts,
 * which also runs alone when the language changes. Both reach for widgets without a null check, so
 * the constructor connects and calls them last.
 */
#include "inspector/ProtectionBrushPanel.h"

#include "app/StudioDesign.h"
#include "canvas/ProtectionBrush.h"
#include "inspector/SegmentRow.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// The ends of the width slider. They limit the slider, not the store: a stored width of 200 is
// shown with the handle at 160, while the label still reads 200.
constexpr int thinnestBrush = 2;
constexpr int widestBrush = 160;

// Gives 0 both when no clip is selected and when the clip has no strokes yet. The count label and
// the undo button's enabled state both rest on it.
std::size_t strokeCount(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->protectionStrokes ? clip->protectionStrokes->size() : 0;
}

} // namespace

ProtectionBrushPanel::ProtectionBrushPanel(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("protectionBrushPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    title_ = new QLabel(this);
    title_->setObjectName("brushTitle");
    title_->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(title_);

    automatic_ = new QCheckBox(this);
    automatic_->setObjectName("brushAutomaticDetection");
    // toggled also fires when code changes the box, not just on a click, so refresh has to block
    // it before it calls setChecked.
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { setClipPlayerMask(store_, on); });
    column->addWidget(automatic_);

    modeLabel_ = new QLabel(this);
    modeLabel_->setFont(Studio::font(Studio::TextStyle::caption));
    column->addWidget(modeLabel_);
    modeRow_ = new SegmentRow(this);
    modes_ = new QButtonGroup(this);
    // Id 0 restores and id 1 erases. The click handler, refresh and showTexts all rely on this
    // numbering.
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(modeRow_);
        button->setObjectName(i == 0 ? "brushRestore" : "brushErase");
        button->setCheckable(true);
        Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
        // As wide as its title where there is room, the rest shared out; below that the two
        // shrink rather than widen the page ("Erase protection" needs more than half).
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        modes_->addButton(button, i);
        modeRow_->addSegment(button);
    }
    column->addWidget(modeRow_);
    // The brush's mode and width belong to the store, not the document: no undo step.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        // The field is assigned directly, so the store has to be marked changed after it.
        // idClicked comes from a press and not from setChecked, so refresh cannot trigger this.
        store_.brushMode = id == 0 ? ProtectionStroke::Mode::restore : ProtectionStroke::Mode::erase;
        store_.markChanged();
    });

    widthLabel_ = new QLabel(this);
    widthLabel_->setObjectName("brushWidthLabel");
    widthLabel_->setFont(Studio::font(Studio::TextStyle::caption));
    column->addWidget(widthLabel_);
    width_ = new QSlider(Qt::Horizontal, this);
    width_->setObjectName("brushWidth");
    width_->setRange(thinnestBrush, widestBrush);
    // Runs for each position while the handle is dragged, so the width follows the drag instead of
    // waiting for its release.
    connect(width_, &QSlider::valueChanged, this, [this](int value) {
        store_.brushWidth = value;
        store_.markChanged();
    });
    column->addWidget(width_);

    hint_ = new QLabel(this);
    hint_->setFont(Studio::font(Studio::TextStyle::caption));
    hint_->setWordWrap(true);
    Studio::setTextRole(hint_, Studio::TextRole::secondary);
    column->addWidget(hint_);

    count_ = new QLabel(this);
    count_->setObjectName("brushStrokeCount");
    count_->setFont(Studio::font(Studio::TextStyle::caption));
    column->addWidget(count_);

    undo_ = new QPushButton(this);
    undo_->setObjectName("brushUndoStroke");
    Studio::setButtonStyle(undo_, Studio::ButtonKind::ordinary);
    connect(undo_, &QPushButton::clicked, this, [this] { undoLastProtectionStroke(store_); });
    column->addWidget(undo_);

    done_ = new QPushButton(this);
    done_->setObjectName("brushDone");
    Studio::setButtonStyle(done_, Studio::ButtonKind::prominent);
    connect(done_, &QPushButton::clicked, this, [this] { finishProtectionEditing(store_); });
    column->addWidget(done_);

    note_ = new QLabel(this);
    note_->setFont(Studio::font(Studio::TextStyle::caption2));
    note_->setWordWrap(true);
    Studio::setTextRole(note_, Studio::TextRole::secondary);
    column->addWidget(note_);

    // With the panel as receiver, these connections end when it is destroyed.
    connect(&store_, &EditorStore::changed, this, &ProtectionBrushPanel::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ProtectionBrushPanel::showTexts);
    showTexts();
    refresh();
}

// The first factory that is not empty wins and later calls do nothing, so the controls cannot
// appear twice. Index 1 puts them right under the title, and the layout makes the panel their
// parent. The cast holds because the constructor installed a QVBoxLayout.
void ProtectionBrushPanel::setGroundKeyFactory(const std::function<QWidget*(EditorStore&)>& make) {
    if (groundKey_ || !make) return;
    groundKey_ = make(store_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, groundKey_);
}

void ProtectionBrushPanel::refresh() {
    const Segment* clip = store_.segment();
    {
        // Without the blocker, selecting another clip would flip the box and write that state back
        // as if the user had pressed it. With no clip the box is unchecked.
        const QSignalBlocker blocker(automatic_);
        automatic_->setChecked(clip && clip->playerMask);
    }
    {
        const QSignalBlocker blocker(modes_);
        // The group is exclusive by default, so checking one button unchecks the other. This has
        // to come before the style loop, which reads isChecked.
        modes_->button(store_.brushMode == ProtectionStroke::Mode::restore ? 0 : 1)->setChecked(true);
    }
    // The chosen mode is lit as a prominent button.
    for (QAbstractButton* b : modes_->buttons())
        Studio::setButtonStyle(b,
                               b->isChecked() ? Studio::ButtonKind::prominent : Studio::ButtonKind::ordinary);
    // A handle being dragged is left alone, so the refresh caused by its own change cannot pull it
    // away. The signal is blocked because the slider holds whole numbers: a stored width of 12.7
    // is shown as 12 and would otherwise be written back as 12.
    if (!width_->isSliderDown()) {
        const QSignalBlocker blocker(width_);
        width_->setValue(int(std::trunc(store_.brushWidth)));
    }
    undo_->setEnabled(strokeCount(store_) > 0);
    showTexts();
}

void ProtectionBrushPanel::showTexts() {
    title_->setText(toQString(L10n::text("選手の保護")));
    automatic_->setText(toQString(L10n::text("自動認識")));
    modeLabel_->setText(toQString(L10n::text("補正")));
    modes_->button(0)->setText(toQString(L10n::text("保護を足す")));
    modes_->button(1)->setText(toQString(L10n::text("保護を消す")));
    // Comes after the titles are set, since a new language changes the room the two segments need.
    modeRow_->arrange();
    const double width = store_.brushWidth;
    // Cut to a whole number as the slider's is, so 37.9 reads 37. A width that is not finite reads
    // 0, because converting it to an integer would be undefined.
    const std::string w =
        std::to_string(std::isfinite(width) ? static_cast<long long>(std::trunc(width)) : 0);
    widthLabel_->setText(toQString(L10n::choose("ブラシの太さ " + w, "Brush size " + w)));
    hint_->setText(
        toQString(L10n::text("選手の体に沿ってドラッグ。足りない所を足し、余分な芝の保護は消します。")));
    const std::string n = std::to_string(strokeCount(store_));
    // Both sentences are built whole because the number stands in the middle of one and at the
    // start of the other.
    count_->setText(toQString(L10n::choose("補正 " + n + " 回", n + " corrections")));
    undo_->setText(toQString(L10n::text("最後のブラシを戻す")));
    done_->setText(toQString(L10n::text("完了")));
    note_->setText(
        toQString(L10n::text("このフリーズに保存され、複製と書き出しにも反映されます。Escで編集を終了。")));
}

QStringList ProtectionBrushPanel::shownNames() const {
    return {objectName()};
}

} // namespace zb
