/*
 * Builds a row of buttons and a label whose clicks become calls on the editor store. The click
 * handlers change nothing in the row themselves: the store's changed signal runs showState, which
 * reads the clip, the marks and the summary afresh. A language change runs showLanguage, which
 * sets the translated texts and ends in showState, so the summary is read again too.
 */
#include "editor/ClipRangeRow.h"

#include "app/StudioDesign.h"
#include "editor/ClipFacts.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace zb {

namespace {

QToolButton* rangeButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(Studio::font(10));
    // Without focus a click leaves the keyboard with the widget that had it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ClipRangeRow::ClipRangeRow(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("clipRangeRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    in_ = rangeButton("range.in", this);
    in_->setText(QStringLiteral("IN  I"));
    out_ = rangeButton("range.out", this);
    out_->setText(QStringLiteral("OUT  O"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("range.summary"));
    // The interface face has tabular digits, so the summary does not jitter as marks move.
    summary_->setFont(Studio::font(10));
    clear_ = rangeButton("range.clear", this);
    trim_ = rangeButton("range.trim", this);
    // A press opens the menu at once, so the button needs no clicked handler; the work hangs on
    // the two actions.
    trim_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(trim_);
    menu->setObjectName(QStringLiteral("range.trimMenu"));
    keep_ = menu->addAction(QString());
    keep_->setObjectName(QStringLiteral("range.keep"));
    delete_ = menu->addAction(QString());
    delete_->setObjectName(QStringLiteral("range.delete"));
    trim_->setMenu(menu);

    layout->addWidget(in_);
    layout->addWidget(out_);
    layout->addWidget(summary_);
    layout->addWidget(clear_);
    layout->addWidget(trim_);
    // The stretch takes the spare width, so the row stays packed to the left while the clear or
    // trim button is hidden.
    layout->addStretch(1);

    connect(in_, &QToolButton::clicked, this, [this] { store_.setIn(); });
    connect(out_, &QToolButton::clicked, this, [this] { store_.setOut(); });
    connect(clear_, &QToolButton::clicked, this, [this] { store_.clearExportRange(); });
    connect(keep_, &QAction::triggered, this, [this] { store_.keepRange(); });
    connect(delete_, &QAction::triggered, this, [this] { store_.deleteSelectedRange(); });

    connect(&store_, &EditorStore::changed, this, &ClipRangeRow::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ClipRangeRow::showLanguage);
    // Runs last because it writes to the buttons, label and actions made above, which have no
    // translated text or state until then.
    showLanguage();
}

void ClipRangeRow::showLanguage() {
    clear_->setText(toQString(L10n::choose("範囲を解除", "Clear range")));
    clear_->setToolTip(toQString(L10n::choose("範囲を解除してプロジェクト全体を書き出す",
                                              "Clear IN / OUT and export the entire project")));
    trim_->setText(toQString(L10n::choose("クリップ内の編集", "Trim this clip")));
    keep_->setText(toQString(L10n::text("範囲を残す")));
    delete_->setText(toQString(L10n::text("範囲を削除")));
    showState();
}

// Without a clip the whole row is hidden, yet the rest is still brought up to date.
void ClipRangeRow::showState() {
    const ClipFacts clip = ClipFacts::of(store_.segment());
    setVisible(clip.hasClip);
    const bool marks = store_.hasExportRangeMarks();
    summary_->setText(toQString(store_.exportRangeSummary()));
    Studio::setTextRole(summary_, marks ? Studio::TextRole::accent : Studio::TextRole::secondary);
    clear_->setVisible(marks);
    trim_->setVisible(clip.video);
    // Both menu entries hang on the marks alone, whereas the menu button hangs on the clip being
    // video, so the button can show with both entries greyed out.
    const bool trimmable = canTrimRange(store_.inFrame, store_.outFrame);
    keep_->setEnabled(trimmable);
    delete_->setEnabled(trimmable);
}

} // namespace zb
