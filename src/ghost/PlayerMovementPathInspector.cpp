/*
 * Builds the route panel once and then keeps it in step with the selected player movement. Clicks
 * go to the route commands, which change the store; the store's change signal leads back to
 * refresh, which reads the graphic again and rewrites texts, checks and point rows. A language
 * switch takes the same way. No click handler updates a widget directly, so what is displayed
 * comes from the stored graphic.
 */
#include "ghost/PlayerMovementPathInspector.h"

#include "app/StudioDesign.h"
#include "ghost/PlayerMovementPathEditing.h"
#include "ghost/PlayerMovementRoute.h"
#include "inspector/RowRefresh.h"
#include "inspector/SegmentRow.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// The position here is also the button id: the click handler looks the style up by id, and refresh
// names and checks button i by entry i. A new style needs a new entry and a higher count in both
// loops.
constexpr PlayerMovePathStyle styleOrder[] = {PlayerMovePathStyle::straight, PlayerMovePathStyle::curve,
                                              PlayerMovePathStyle::polyline};

} // namespace

PlayerMovementPathInspector::PlayerMovementPathInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("playerMovementPathInspector");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The content sits in an inner widget, so refresh can hide or disable it without changing the
    // panel's own visibility.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    heading_ = new QLabel(body_);
    heading_->setObjectName("movementPathHeading");
    QFont headingFont = Studio::font(Studio::TextStyle::caption);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    Studio::setTextRole(heading_, Studio::TextRole::primary);
    column->addWidget(heading_);

    // Side by side where their titles fit, else one under the other.
    auto* picker = new SegmentRow(body_);
    styles_ = new QButtonGroup(body_);
    styles_->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(picker);
        b->setObjectName(QStringLiteral("movementPathStyle%1").arg(i));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        styles_->addButton(b, i);
        picker->addSegment(b);
    }
    // idClicked comes from a click and not from setChecked, so refresh can move the check mark
    // without starting a command.
    connect(styles_, &QButtonGroup::idClicked, this,
            [this](int id) { setPlayerMovementPathStyle(store_, styleOrder[id]); });
    column->addWidget(picker);

    shaped_ = new QWidget(body_);
    auto* shapedColumn = new QVBoxLayout(shaped_);
    shapedColumn->setContentsMargins(0, 0, 0, 0);
    shapedColumn->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(shaped_);
    add_->setObjectName("movementPathAddPoint");
    // Without this, Enter in a dialog could press the button and add a point.
    add_->setAutoDefault(false);
    add_->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(add_, &QPushButton::clicked, this, [this] { addPlayerMovementWaypoint(store_); });
    buttons->addWidget(add_);
    buttons->addSpacing(4);
    buttons->addStretch(1);
    rightAngle_ = new QPushButton(shaped_);
    rightAngle_->setObjectName("movementPathRightAngle");
    rightAngle_->setAutoDefault(false);
    connect(rightAngle_, &QPushButton::clicked, this, [this] { makePlayerMovementRightAngle(store_); });
    buttons->addWidget(rightAngle_);
    shapedColumn->addLayout(buttons);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    shapedColumn->addLayout(rows_);
    hint_ = new QLabel(shaped_);
    hint_->setObjectName("movementPathHint");
    hint_->setWordWrap(true);
    hint_->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(hint_, Studio::TextRole::secondary);
    shapedColumn->addWidget(hint_);
    column->addWidget(shaped_);

    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // The labels and buttons above got no text, so the first refresh has to fill them.
    refresh();
}

// Only the graphic's kind counts here; the clip and any running job are checked by the commands
// themselves.
bool PlayerMovementPathInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && g->kind == GraphicKind::playerMove;
}

void PlayerMovementPathInspector::refresh() {
    const auto g = store_.graphic();
    body_->setVisible(shows(store_));
    if (!g || g->kind != GraphicKind::playerMove) return;
    body_->setEnabled(!store_.exporting && !store_.projectBusy());

    heading_->setText(toQString(L10n::choose("移動ルート", "Movement path")));
    const PlayerMovePathStyle style = g->movePathStyle.value_or(PlayerMovePathStyle::straight);
    {
        // The group stays silent while the checks are set. In an exclusive group, unchecking the
        // checked button has no effect; the old choice clears when the new style's button is
        // checked.
        const QSignalBlocker block(styles_);
        for (int i = 0; i < 3; ++i) {
            styles_->button(i)->setText(toQString(label(styleOrder[i])));
            styles_->button(i)->setChecked(styleOrder[i] == style);
        }
    }

    const bool shaped = style != PlayerMovePathStyle::straight;
    shaped_->setVisible(shaped);
    // Point rows may stay outdated while hidden, since the next refresh with a curve or corners
    // route rebuilds them.
    if (!shaped) return;
    const std::vector<Point> waypoints = PlayerMovementPath::waypoints(*g);
    add_->setText(toQString(L10n::choose("通過点を追加", "Add point")));
    // With 11 points a twelfth can still be added; with 12 the button is disabled.
    add_->setEnabled(waypoints.size() <= 11);
    rightAngle_->setText(toQString(L10n::choose("直角にする", "Right angle")));
    hint_->setText(toQString(L10n::choose(
        "青い破線が移動ルートです。番号の点をドラッグすると、曲がり方や通過する位置を変更できます。",
        "The blue dashed line shows the route. Drag numbered points to shape the curve or corners.")));

    // One row per point: rebuilt, since their number follows the route.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // The old row is hidden and detached at once because its deletion comes later.
            // Otherwise it could still be seen, or found by name, beside the new row with the same
            // number.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater(); // its button may be the one whose click led here
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the row
        // widget, so the two are disposed of separately.
        delete item;
    }
    // Labels and object names count from 1, the command from 0: the button of "Point 3" removes
    // index 2.
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        auto* row = new QWidget(shaped_);
        row->setObjectName(QStringLiteral("movementPathPoint%1").arg(i + 1));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(toQString(L10n::choose("通過点 ", "Point ") + n), row);
        name->setFont(Studio::font(Studio::TextStyle::caption));
        Studio::setTextRole(name, Studio::TextRole::primary);
        line->addWidget(name);
        line->addStretch(1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("movementPathRemove%1").arg(i + 1));
        remove->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
        remove->setText(QStringLiteral("⊖"));
        remove->setAutoRaise(true);
        remove->setAccessibleName(toQString(L10n::choose("通過点 " + n + " を削除", "Delete point " + n)));
        // The index is captured by value and holds only for this set of rows. After point 2 of 3
        // is removed, the former point 3 gets a new row with index 1.
        connect(remove, &QToolButton::clicked, this, [this, i] { removePlayerMovementWaypoint(store_, i); });
        line->addWidget(remove);
        rows_->addWidget(row);
    }
}

} // namespace zb
