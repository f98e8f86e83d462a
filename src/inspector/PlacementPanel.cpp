/*
 * Shows what the user is about to place: its name, detection progress, the options that fit its
 * kind, and how to place it on the video. placedKind reads the kind from the store, refresh turns
 * it into row visibility and then calls showTexts for the wording. Refreshing is skipped while the
 * panel is hidden, and showEvent catches up. Two optional rows come from factories supplied after
 * construction, and each is created at most once.
 */
#include "inspector/PlacementPanel.h"

#include "app/StudioDesign.h"
#include "inspector/SegmentRow.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/PlacementHint.h"
#include "model/QtText.h"
#include "rings/RingStyleInspector.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// The index here is also the button's id in the shape group. showTexts titles the buttons by
// number, so its three titles must keep this order.
constexpr SpaceShape shapeOrder[] = {SpaceShape::polygon, SpaceShape::ellipse, SpaceShape::rectangle};

} // namespace

// While a tracking target is being picked, the tracking kind wins over the active tool. Otherwise
// the tool decides, with the tracking kind as fallback when no tool is set.
GraphicKind PlacementPanel::placedKind(const EditorStore& store) {
    if (store.trackingPicking) return store.trackingKind;
    return store.tool().value_or(store.trackingKind);
}

// Kinds with a gesture of their own are answered in the switch; the others depend on how many
// points they need. The shape matters only for a space.
std::string PlacementPanel::instruction(GraphicKind kind, SpaceShape shape) {
    using K = GraphicKind;
    switch (kind) {
    case K::lineAndSpace:
    case K::playerGlow:
    case K::laserWall:
    case K::playerErase:
        return placementHint(kind);
    case K::playerMove:
        return L10n::text(
            "選手の胸あたりを1回クリック。自動で切り抜いたあと、白い点を移動先へドラッグします。");
    case K::teamFill:
    case K::teamRings:
        return L10n::text("映像上に点を順番に置き、Returnで確定します。");
    case K::space:
        // A polygon is set point by point and confirmed with Return, while an ellipse or rectangle
        // is dragged out in one go.
        if (shape == SpaceShape::polygon) return L10n::text("映像上に点を順番に置き、Returnで確定します。");
        return L10n::choose("映像上をドラッグして形を作ります。", "Drag on the video to create the shape.");
    default:
        break;
    }
    // One required point asks for a click; any other count reads as a start and an end point.
    if (minimumPoints(kind) == 1) return L10n::text("映像上をクリックして配置します。");
    return L10n::text("映像上で始点と終点を指定します。");
}

PlacementPanel::PlacementPanel(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("placementPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    title_ = new QLabel(this);
    title_->setObjectName("placementTitle");
    title_->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(title_);

    // The helper also fills in the label passed as its second argument, which showTexts later
    // writes to.
    detectingPlayers_ = progressRow("placementDetectingPlayers", detectingPlayersText_);
    column->addWidget(detectingPlayers_);
    detectingOutline_ = progressRow("placementDetectingOutline", detectingOutlineText_);
    column->addWidget(detectingOutline_);

    shapeRow_ = new QWidget(this);
    shapeRow_->setObjectName("placementShape");
    auto* shapeColumn = new QVBoxLayout(shapeRow_);
    shapeColumn->setContentsMargins(0, 0, 0, 0);
    shapeColumn->setSpacing(6);
    shapeLabel_ = new QLabel(shapeRow_);
    shapeLabel_->setFont(Studio::font(Studio::TextStyle::caption));
    shapeColumn->addWidget(shapeLabel_);
    shapeSegments_ = new SegmentRow(shapeRow_);
    shapes_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(shapeSegments_);
        button->setObjectName(QStringLiteral("placementShape%1").arg(i));
        button->setCheckable(true);
        Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
        // Each segment as wide as its title where the column has room, the rest shared out:
        // equal thirds cut the longer Japanese "カスタマイズ" short. Below that the segments
        // shrink rather than widen the page.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        shapes_->addButton(button, i);
        shapeSegments_->addSegment(button);
    }
    shapeColumn->addWidget(shapeSegments_);
    // The shape belongs to the store's next space, not to the document: no undo step.
    connect(shapes_, &QButtonGroup::idClicked, this, [this](int id) {
        // Set before markChanged, so that anything reacting to it reads the new shape. idClicked
        // reports user clicks only, so the setChecked call in refresh doesn't come back here.
        store_.spaceShape = shapeOrder[id];
        store_.markChanged();
    });
    column->addWidget(shapeRow_);

    ringStyles_ = new RingStyleInspector(store_, RingStyleInspector::offeredStyles(), this);
    column->addWidget(ringStyles_);

    instruction_ = new QLabel(this);
    instruction_->setObjectName("placementInstruction");
    instruction_->setFont(Studio::font(Studio::TextStyle::caption));
    instruction_->setWordWrap(true);
    Studio::setTextRole(instruction_, Studio::TextRole::secondary);
    column->addWidget(instruction_);

    connect(&store_, &EditorStore::changed, this, &PlacementPanel::refresh);
    // The language affects wording, not visibility, so showTexts suffices. It also runs once below
    // because refresh would return early on a panel that isn't visible yet.
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &PlacementPanel::showTexts);
    showTexts();
}

// Returns the row and hands its label out through the reference to the caller's pointer. The label
// stays empty until showTexts runs.
QWidget* PlacementPanel::progressRow(const char* name, QLabel*& label) {
    auto* row = new QWidget(this);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(row);
    bar->setRange(0, 0); // indeterminate
    bar->setMaximumWidth(40);
    bar->setTextVisible(false);
    line->addWidget(bar);
    label = new QLabel(row);
    label->setFont(Studio::font(Studio::TextStyle::caption));
    line->addWidget(label, 1);
    return row;
}

// Takes effect once: a second call, or an empty function, is ignored. Index 1 puts the row
// directly below the title, and the layout makes the panel its parent.
void PlacementPanel::setGroundKeyFactory(const std::function<QWidget*(EditorStore&)>& make) {
    if (groundKey_ || !make) return;
    groundKey_ = make(store_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, groundKey_);
    refresh();
}

void PlacementPanel::setRingColorsFactory(const std::function<QWidget*(EditorStore&)>& make) {
    if (ringColors_ || !make) return;
    ringColors_ = make(store_);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The position is looked up because the ground key row may already have shifted the others by
    // one. Either way the colours land just above the instruction.
    column->insertWidget(column->indexOf(instruction_), ringColors_);
    refresh();
}

void PlacementPanel::showEvent(QShowEvent* event) {
    // Qt marks a widget visible before it delivers the show event, so the visibility test in
    // refresh passes here.
    refresh();
    QWidget::showEvent(event);
}

void PlacementPanel::refresh() {
    if (!isVisible()) return;
    using K = GraphicKind;
    const GraphicKind kind = placedKind(store_);
    const bool detecting = store_.detectingPlayer;
    if (groundKey_) groundKey_->setVisible(kind == K::playerMove);
    // Both progress rows hang on the same detecting flag; the kind picks the wording, players for
    // moving or erasing and outline for a glow.
    detectingPlayers_->setVisible(detecting && (kind == K::playerMove || kind == K::playerErase));
    detectingOutline_->setVisible(detecting && kind == K::playerGlow);
    shapeRow_->setVisible(kind == K::space);
    // The stored shape's position is the button id: an ellipse is at 1, so button 1 is checked. A
    // shape not in the list would give 3, for which the group returns null, and the checked button
    // would stay as it is.
    if (QAbstractButton* shape =
            shapes_->button(int(std::ranges::find(shapeOrder, store_.spaceShape) - shapeOrder));
        shape && !shape->isChecked()) {
        // Silences the group while the check follows the store; its exclusive handling still
        // unchecks the previous button.
        const QSignalBlocker blocker(shapes_);
        shape->setChecked(true);
    }
    // The chosen segment is lit as a prominent button.
    for (QAbstractButton* b : shapes_->buttons())
        Studio::setButtonStyle(b,
                               b->isChecked() ? Studio::ButtonKind::prominent : Studio::ButtonKind::ordinary);
    ringStyles_->setVisible(supportsRingStyle(kind));
    // The colours apply to fewer cases than the styles above: only these two kinds show them.
    if (ringColors_) ringColors_->setVisible(kind == K::ring || kind == K::teamRing);
    showTexts();
}

void PlacementPanel::showTexts() {
    const GraphicKind kind = placedKind(store_);
    title_->setText(toQString(displayName(kind)));
    detectingPlayersText_->setText(toQString(L10n::text("選手を認識中")));
    detectingOutlineText_->setText(toQString(L10n::text("輪郭を認識中")));
    shapeLabel_->setText(toQString(L10n::text("形状")));
    shapes_->button(0)->setText(toQString(L10n::choose("カスタマイズ", "Custom")));
    shapes_->button(1)->setText(toQString(L10n::text("丸")));
    shapes_->button(2)->setText(toQString(L10n::text("四角")));
    // Comes after the three titles are set, so the segments are arranged with the wording of the
    // current language.
    shapeSegments_->arrange();
    instruction_->setText(toQString(instruction(kind, store_.spaceShape)));
}

// Lists the rows from top to bottom by object name. isHidden reports a row's own state, so the
// result doesn't require the panel itself to be on screen.
QStringList PlacementPanel::shownNames() const {
    QStringList names;
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget* w = layout()->itemAt(i)->widget(); w && !w->isHidden()) names << w->objectName();
    return names;
}

} // namespace zb
