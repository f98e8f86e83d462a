// The inspector's layer section: where the selected material stands from the front and the
// four moves. Enabled from the same rules the store applies, so a button is never live for a
// move that would do nothing.

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "inspector/RowRefresh.h"
#include "inspector/WrappingButton.h"
#include "materials/MaterialLayerEditing.h"
#include "materials/MaterialLayerViews.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

// Builds the four buttons once in the order of allMaterialLayerActions. Their texts, enabled
// states and the position label come from refresh(), called at the end because no signal has fired
// yet.
MaterialLayerInspector::MaterialLayerInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("materialLayerInspector"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("materialLayerInspector.title"));
    title_->setFont(Studio::font(10, QFont::DemiBold));
    line->addWidget(title_);
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("materialLayerInspector.position"));
    position_->setFont(Studio::font(9, QFont::Normal, Studio::FontDesign::monospaced));
    Studio::setTextRole(position_, Studio::TextRole::secondary);
    // Breaks onto a second line at the right rather than being cut where the column is narrow.
    position_->setWordWrap(true);
    position_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(position_, 1);
    stack->addLayout(line);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(5);
    // Both tables run parallel to allMaterialLayerActions and are read by its index, so a change
    // to that order has to be made here as well.
    static constexpr const char* icons[] = {"arrow.up.to.line", "arrow.up", "arrow.down",
                                            "arrow.down.to.line"};
    static constexpr const char* names[] = {"frontmost", "forward", "backward", "backmost"};
    for (std::size_t i = 0; i < allMaterialLayerActions.size(); ++i) {
        const MaterialLayerAction action = allMaterialLayerActions[i];
        // Two to a row where the column has the room: English titles take two lines there.
        auto* button = new WrappingToolButton(this);
        button->setObjectName(QStringLiteral("materialLayerInspector.") + QLatin1String(names[i]));
        button->setIcon(editorSymbol(icons[i], Studio::primaryText()));
        button->setIconSize(QSize(12, 12));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        button->setSizePolicy(policy);
        // An explicit minimum width replaces the size hint's in the layout, so a narrow column can
        // squeeze the button. arrangeButtons() still reads minimumSizeHint() to learn the width
        // the text wants.
        button->setMinimumWidth(10);
        Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
        button->setFont(Studio::font(10));
        // The action is captured by value, as the loop variable is gone by the time of the click.
        connect(button, &QToolButton::clicked, this, [this, action] { moveMaterialLayer(store_, action); });
        grid->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
        buttons_.push_back(button);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
    grid_ = grid;

    // One callable serves three signals: a store change can alter the selection or order, a
    // playhead move the materials of the frame, and a language change the texts.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&store_, &EditorStore::playheadMoved, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

QToolButton* MaterialLayerInspector::button(MaterialLayerAction action) const {
    // Relies on the enumerators, allMaterialLayerActions and buttons_ sharing one order: backward
    // has the value 2 and is the third button built.
    return buttons_[static_cast<std::size_t>(action)];
}

QString MaterialLayerInspector::position() const {
    return position_->text();
}

void MaterialLayerInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

// arrangeButtons() does nothing while the section is hidden, so any change of width or text made
// meanwhile is caught up with here.
void MaterialLayerInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrangeButtons();
}

void MaterialLayerInspector::arrangeButtons() {
    // Two to a row until shown at the width the section has.
    if (!isVisible()) return;
    int widest = 0;
    for (const QToolButton* b : buttons_)
        widest = std::max(widest, b->minimumSizeHint().width());
    // The widest button decides for all four. With a widest of 90 and a spacing of 5, two columns
    // need 185: a width of 185 gives two, 184 gives one. The layouts have no margins, so the full
    // width counts.
    const int columns = 2 * widest + grid_->horizontalSpacing() <= width() ? 2 : 1;
    // Leaves the grid alone unless the count flips. columns_ starts at 2, which matches the grid
    // the constructor builds.
    if (columns == columns_) return;
    columns_ = columns;
    // This takes the buttons out of the grid only; they remain children of the section and keep
    // their connections.
    for (QToolButton* b : buttons_)
        grid_->removeWidget(b);
    // Button 2 goes to row 1, column 0 with two columns, and to row 2, column 0 with one.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        grid_->addWidget(buttons_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // The second column still exists when empty; without its stretch the first one gets the whole
    // width.
    grid_->setColumnStretch(1, columns == 2 ? 1 : 0);
}

void MaterialLayerInspector::refresh() {
    title_->setText(toQString(L10n::text("表示順")));
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const MaterialLayerAction action = allMaterialLayerActions[i];
        buttons_[i]->setText(toQString(title(action)));
        buttons_[i]->setEnabled(canMoveMaterialLayer(store_, action));
    }
    // Comes after the texts are set, because the widest button depends on the language.
    arrangeButtons();
    QString shown;
    // The label stays empty when nothing is selected or the selected material is not in the list
    // for this frame.
    if (const auto& selected = store_.selectedGraphic()) {
        const std::vector<Graphic> list = materialLayersFrontToBack(store_);
        const auto it = std::ranges::find(list, *selected, &Graphic::id);
        if (it != list.end()) {
            // Counted from 1 at the front: the first of five materials reads "1 / 5".
            const std::string row = std::to_string(it - list.begin() + 1);
            const std::string count = std::to_string(list.size());
            shown =
                toQString(L10n::choose("前から " + row + " / " + count, row + " / " + count + " from front"));
        }
    }
    position_->setText(shown);
}

} // namespace zb
