#include "inspector/InspectorColumn.h"

#include "app/StudioDesign.h"
#include "inspector/ControlGestureBinding.h"
#include "inspector/GroundKeyControls.h"
#include "inspector/InspectorEmptyState.h"
#include "inspector/PlacementPanel.h"
#include "inspector/ProtectionBrushPanel.h"
#include "inspector/RingColors.h"
#include "inspector/RowRefresh.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Graphic.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

constexpr int inset = 14;
constexpr int spacing = 14;

// Sections are as wide as the column, whatever width they would like: the user sets the
// column's width, and a section wider than it would be cut off at the right.
void fitToColumn(QWidget* widget) {
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
}

} // namespace

InspectorColumn::InspectorColumn(EditorStore& store, InspectorRows rows, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("inspector");
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(inset, inset, inset, inset);
    stack_->setSpacing(spacing);
    buildHeader(stack_);
    buildKeyingGroup(stack_);

    materialPanel_ = new QWidget(this);
    materialPanel_->setObjectName("materialPanel");
    materialRows_ = new QVBoxLayout(materialPanel_);
    materialRows_->setContentsMargins(0, 0, 0, 0);
    materialRows_->setSpacing(spacing);
    materialPanel_->hide();
    fitToColumn(materialPanel_);
    stack_->addWidget(materialPanel_);
    panels_[int(Panel::material)] = materialPanel_;
    // Every section is made now, once: a selection change then only shows and hides rows, and
    // a section is there for the keyboard map and tests before it first shows.
    for (const InspectorRow& row : rows.rows()) {
        QWidget* holder = row_refresh::makeRowHolder(materialPanel_);
        holder->setObjectName(row.name);
        fitToColumn(holder);
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        QWidget* section = row.make(store_);
        section->setParent(holder);
        bindControlGestures(section, store_);
        box->addWidget(section);
        holder->hide();
        holder->setUpdatesEnabled(false);
        materialRows_->addWidget(holder);
        slots_.push_back({row, holder, section, row_refresh::refreshesIn(holder)});
    }
    stack_->addStretch(1);

    const auto groundKey = [](EditorStore& s) -> QWidget* { return new GroundKeyControls(s); };
    makePanel_[int(Panel::protectionBrush)] = [groundKey](EditorStore& s) {
        auto* panel = new ProtectionBrushPanel(s);
        panel->setGroundKeyFactory(groundKey);
        return panel;
    };
    makePanel_[int(Panel::placement)] = [groundKey](EditorStore& s) {
        auto* panel = new PlacementPanel(s);
        panel->setGroundKeyFactory(groundKey);
        panel->setRingColorsFactory([](EditorStore& st) { return new RingColors(st); });
        return panel;
    };
    makeKeying_ = groundKey;
    makePanel_[int(Panel::empty)] = [](EditorStore& s) { return new InspectorEmptyState(s); };

    connect(&store_, &EditorStore::changed, this, &InspectorColumn::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &InspectorColumn::showTexts);
    showTexts();
    refresh();
}

void InspectorColumn::buildHeader(QVBoxLayout* stack) {
    auto* header = new QWidget(this);
    header->setObjectName("inspectorHeader");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("INSPECTOR"), header);
    QFont font = Studio::font(10, QFont::DemiBold, Studio::FontDesign::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title->setFont(font);
    Studio::setTextRole(title, Studio::TextRole::secondary);
    row->addWidget(title);
    row->addStretch(1);
    headerSubtitle_ = new QLabel(header);
    headerSubtitle_->setObjectName("inspectorHeaderSubtitle");
    headerSubtitle_->setFont(Studio::font(9));
    Studio::setTextRole(headerSubtitle_, Studio::TextRole::secondary);
    row->addWidget(headerSubtitle_);
    fitToColumn(header);
    stack->addWidget(header);
}

void InspectorColumn::buildKeyingGroup(QVBoxLayout* stack) {
    keyingGroup_ = new QWidget(this);
    keyingGroup_->setObjectName("pitchKeyingGroup");
    auto* column = new QVBoxLayout(keyingGroup_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    keyingToggle_ = new WrappingToolButton(keyingGroup_);
    keyingToggle_->setObjectName("pitchKeyingToggle");
    keyingToggle_->setCheckable(true);
    keyingToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    keyingToggle_->setArrowType(Qt::RightArrow);
    keyingToggle_->setAutoRaise(true);
    column->addWidget(keyingToggle_);
    connect(keyingToggle_, &QToolButton::toggled, this, [this](bool open) {
        keyingToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (open && !keyingContent_ && makeKeying_) {
            keyingContent_ = makeKeying_(store_);
            fitToColumn(keyingContent_);
            bindControlGestures(keyingContent_, store_);
            keyingGroup_->layout()->addWidget(keyingContent_);
        }
        if (keyingContent_) keyingContent_->setVisible(open);
    });
    keyingGroup_->hide();
    fitToColumn(keyingGroup_);
    fitToColumn(keyingToggle_);
    stack->addWidget(keyingGroup_);
}

void InspectorColumn::setPanelFactory(Panel panel, std::function<QWidget*(EditorStore&)> make) {
    makePanel_[int(panel)] = std::move(make);
    refresh();
}

void InspectorColumn::setKeyingFactory(std::function<QWidget*(EditorStore&)> make) {
    makeKeying_ = std::move(make);
}

InspectorColumn::Panel InspectorColumn::panelFor(const EditorStore& store) {
    if (store.protectionEditing) return Panel::protectionBrush;
    if (store.selectedGraphicLocation() || store.graphic()) return Panel::material;
    if (store.trackingPicking || store.tool()) return Panel::placement;
    return Panel::empty;
}

QWidget* InspectorColumn::panelWidget(Panel panel) {
    QWidget*& widget = panels_[int(panel)];
    if (!widget && makePanel_[int(panel)]) {
        widget = makePanel_[int(panel)](store_);
        widget->setParent(this);
        fitToColumn(widget);
        bindControlGestures(widget, store_);
        // Panels stand in the order of their priority, above the closing stretch.
        int at = 2;
        for (int p = 0; p < int(panel); ++p)
            if (panels_[p]) ++at;
        stack_->insertWidget(at, widget);
    }
    return widget;
}

void InspectorColumn::refresh() {
    // One pass with updates suspended. Qt lays out every visible ancestor of a widget it shows, so
    // with the column's layouts on, each row shown would lay out the whole column; off, the layout
    // request posted by the first change lays it out once, after the pass.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    stack_->setEnabled(false);
    materialRows_->setEnabled(false);
    const Segment* clip = store_.segment();
    const bool keying = clip && clip->kind == Segment::Kind::video;
    if (!keying && keyingToggle_->isChecked()) keyingToggle_->setChecked(false); // collapsed when shown anew
    keyingGroup_->setVisible(keying);

    panel_ = panelFor(store_);
    QWidget* shown = panelWidget(panel_);
    for (QWidget* widget : panels_)
        if (widget && widget != shown) widget->hide();
    if (panel_ == Panel::material) showRows();
    if (shown) shown->show();
    materialRows_->setEnabled(true);
    stack_->setEnabled(true);
    setUpdatesEnabled(updates);
}

void InspectorColumn::showRows() {
    const std::optional<Graphic> material = store_.graphic();
    if (!material) return;
    // Sections skip the store's changes while their row is hidden, and all of them while another
    // panel shows: they catch up as their rows come back.
    const bool panelBack = materialPanel_->isHidden();
    for (Slot& slot : slots_) {
        const bool shows = slot.row.shows(*material, store_);
        if (shows && (panelBack || slot.holder->isHidden()))
            for (const std::function<void()>& refresh : slot.refreshes)
                refresh();
        if (slot.holder->isHidden() == shows) {
            // A hidden row keeps its updates off, so suspending the column's updates walks only
            // the rows that show; switched on here, a row's updates follow the column's again.
            slot.holder->setUpdatesEnabled(shows);
            slot.holder->setVisible(shows);
        }
    }
}

void InspectorColumn::showTexts() {
    headerSubtitle_->setText(toQString(L10n::text("素材の編集")));
    keyingToggle_->setText(
        toQString(L10n::choose("選手を塗り潰さない：ピッチキーイング", "Protect players: pitch keying")));
}

QStringList InspectorColumn::shownNames() const {
    QStringList names;
    const auto add = [&](const QWidget* w) {
        if (w && !w->isHidden()) names << w->objectName();
    };
    for (int i = 0; i < stack_->count(); ++i) {
        QWidget* w = stack_->itemAt(i)->widget();
        if (!w || w->isHidden()) continue;
        if (w == materialPanel_) {
            for (int r = 0; r < materialRows_->count(); ++r)
                add(materialRows_->itemAt(r)->widget());
        } else if (auto* empty = qobject_cast<InspectorEmptyState*>(w)) {
            names << empty->shownNames();
        } else if (auto* placement = qobject_cast<PlacementPanel*>(w)) {
            names << placement->shownNames();
        } else {
            add(w);
        }
    }
    return names;
}

} // namespace zb
