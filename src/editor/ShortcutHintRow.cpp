/*
 * Shows either four key hints or an icon with one placement hint, all as labels in a single
 * layout. The constructor makes every label once; from then on showState switches between the two
 * sets by visibility, depending on whether the store has a tool. Store changes and language
 * changes run the same method, since it fetches the texts anew each time.
 */
#include "editor/ShortcutHintRow.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/PlacementHint.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zb {

ShortcutHintRow::ShortcutHintRow(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("shortcutHintRow"));
    setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QFont font = Studio::font(9);
    // The labels fix how many hints are shown: showState walks keyHints_ and takes the hint of the
    // same index, so shortcutHints must supply at least four entries.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("hint.key%1").arg(i));
        label->setFont(font);
        Studio::setTextRole(label, Studio::TextRole::secondary);
        layout->addWidget(label);
        keyHints_.push_back(label);
    }
    toolIcon_ = new QLabel(this);
    toolIcon_->setObjectName(QStringLiteral("hint.toolIcon"));
    // Rendered once at the pixel ratio known during construction; showState changes its
    // visibility, not its picture.
    toolIcon_->setPixmap(
        editorSymbol("cursorarrow.click", Studio::accent()).pixmap(QSize(12, 12), devicePixelRatioF()));
    toolHint_ = new QLabel(this);
    toolHint_->setObjectName(QStringLiteral("hint.tool"));
    toolHint_->setFont(font);
    Studio::setTextRole(toolHint_, Studio::TextRole::secondary);
    layout->addWidget(toolIcon_);
    layout->addWidget(toolHint_);
    layout->addStretch(1);

    connect(&store_, &EditorStore::changed, this, &ShortcutHintRow::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ShortcutHintRow::showState);
    showState();
}

void ShortcutHintRow::showState() {
    const auto tool = store_.tool();
    const auto hints = shortcutHints();
    for (std::size_t i = 0; i < keyHints_.size(); ++i) {
        keyHints_[i]->setVisible(!tool);
        keyHints_[i]->setText(QString::fromStdString(hints[i]));
    }
    toolIcon_->setVisible(bool(tool));
    toolHint_->setVisible(bool(tool));
    // The hint is asked for by dereferencing the tool, so this must stay behind the check; without
    // a tool the hidden label keeps its last text.
    if (tool) toolHint_->setText(QString::fromStdString(pointerPlacementHint(*tool)));
}

} // namespace zb
