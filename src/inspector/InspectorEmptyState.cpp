/*
 * Builds the panel the inspector falls back on: a fixed invitation with two hints, and above it a
 * block with the clip's transform controls. The invitation is made at once, the clip block only
 * when a refresh first finds a segment in the store while the panel is visible. Store changes and
 * show events both lead to refresh(), which makes the block if needed and then only shows or hides
 * it. Texts follow a separate path, through the language signal.
 */
#include "inspector/InspectorEmptyState.h"

#include "app/StudioDesign.h"
#include "clips/ClipTransformInspector.h"
#include "editor/EditorSymbols.h"
#include "inspector/ControlGestureBinding.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zb {

namespace {

// A label with a small pictogram before it, as the hints under the invitation.
QLabel* hintRow(QWidget* parent, QVBoxLayout* column, const char* name, std::string_view symbol) {
    // The row layout starts without a parent and passes to the column in addLayout, while both
    // labels belong to the parent widget. Only the text label is returned, because the pictogram
    // doesn't change with the language.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(parent);
    icon->setPixmap(editorSymbol(symbol, Studio::secondaryText()).pixmap(12, 12));
    row->addWidget(icon);
    auto* text = new QLabel(parent);
    text->setObjectName(name);
    text->setFont(Studio::font(10));
    Studio::setTextRole(text, Studio::TextRole::secondary);
    row->addWidget(text);
    row->addStretch(1);
    column->addLayout(row);
    return text;
}

} // namespace

InspectorEmptyState::InspectorEmptyState(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("emptyState");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    invitation_ = new QWidget(this);
    invitation_->setObjectName("emptyStateInvitation");
    auto* stack = new QVBoxLayout(invitation_);
    stack->setContentsMargins(0, 26, 0, 0);
    stack->setSpacing(16);
    symbol_ = new QLabel(invitation_);
    QColor ink = Studio::accent();
    ink.setAlphaF(0.7);
    symbol_->setPixmap(editorSymbol("slider.horizontal.3", ink).pixmap(28, 28));
    stack->addWidget(symbol_);
    title_ = new QLabel(invitation_);
    title_->setObjectName("emptyStateTitle");
    title_->setFont(Studio::font(16, QFont::Bold));
    stack->addWidget(title_);
    explanation_ = new QLabel(invitation_);
    explanation_->setObjectName("emptyStateExplanation");
    explanation_->setFont(Studio::font(11));
    explanation_->setWordWrap(true);
    Studio::setTextRole(explanation_, Studio::TextRole::secondary);
    stack->addWidget(explanation_);
    stack->addWidget(Studio::divider(invitation_));
    dragHint_ = hintRow(invitation_, stack, "emptyStateDragHint", "hand.draw");
    editHint_ = hintRow(invitation_, stack, "emptyStateEditHint", "text.cursor");
    column->addWidget(invitation_);

    connect(&store_, &EditorStore::changed, this, &InspectorEmptyState::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &InspectorEmptyState::showTexts);
    showTexts();
    refresh();
}

// The refresh in the constructor returns early because the panel isn't visible yet, so a block
// needed at first show is made here. Qt marks a widget visible before it sends this event, which
// lets the guard in refresh() pass.
void InspectorEmptyState::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void InspectorEmptyState::refresh() {
    // A hidden panel puts off making the block. Once the block exists, refreshing goes on even
    // while hidden, so that its visibility still follows the selected clip.
    if (!isVisible() && !clipBlock_) return;
    const bool clip = store_.segment() != nullptr;
    if (clip && !clipBlock_) {
        clipBlock_ = new QWidget(this);
        clipBlock_->setObjectName("emptyStateClip");
        auto* block = new QVBoxLayout(clipBlock_);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(14);
        block->addWidget(new ClipTransformInspector(store_, clipBlock_));
        block->addWidget(Studio::divider(clipBlock_));
        // Index 0 puts the block above the invitation, which is already in the layout. The cast
        // holds because the constructor installed a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, clipBlock_);
        // Made after the column bound the panel's controls: a drag of its sliders is one step too.
        bindControlGestures(clipBlock_, store_);
    }
    if (clipBlock_) clipBlock_->setVisible(clip);
}

void InspectorEmptyState::showTexts() {
    title_->setText(toQString(L10n::text("選んで、仕上げる。")));
    // The line break of the text stays; the label keeps the line spacing of the design.
    explanation_->setText(toQString(L10n::text("映像上の素材を選ぶと、\nここに編集項目が表示されます。")));
    dragHint_->setText(toQString(L10n::text("ドラッグで位置を調整")));
    editHint_->setText(toQString(L10n::text("文字はダブルクリックで編集")));
}

QStringList InspectorEmptyState::shownNames() const {
    QStringList names;
    // isHidden() asks about the block's own flag, where isVisible() would also be false whenever a
    // parent is hidden. The name reported is that of the controls, not the block's object name.
    if (clipBlock_ && !clipBlock_->isHidden()) names << "clipTransformInspector";
    names << invitation_->objectName();
    return names;
}

} // namespace zb
