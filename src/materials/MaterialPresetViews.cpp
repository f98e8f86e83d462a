/*
 * Shows the saved looks as a list of clickable rows and passes placing and deleting on to the
 * store's commands. The library view listens to the store and the language, and a change in either
 * runs showStore: it picks the looks to list, has syncRows match the row widgets to them, then
 * hands each row its preset through show. A row keeps the id of its preset and copies of the
 * values it displays, and compares new values with these to touch only what changed. Clicks and
 * menu actions don't alter a row directly; its appearance changes only through show.
 */
#include "materials/MaterialPresetViews.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "materials/MaterialPresetEditing.h"
#include "materials/MaterialPresetListing.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace zb {

namespace {

constexpr QSize presetSwatchSize(28, 25);
constexpr int presetRowPadding = 6;
constexpr int presetRowSpacing = 7;
constexpr double presetRowRadius = 5;

QLabel* presetLabel(const char* name, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    // Lets the mouse through, so the row beneath gets the clicks and the context menu.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Sets only the Active and Inactive groups. The Disabled group keeps its own colour, which is what
// greys the texts when show() disables the labels of an unavailable row.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------- row

MaterialPresetRow::MaterialPresetRow(EditorStore& store, const Uuid& id, QWidget* parent)
    : QAbstractButton(parent), store_(store), id_(id) {
    setObjectName(QStringLiteral("materialPresetRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(presetRowPadding, presetRowPadding, presetRowPadding, presetRowPadding);
    row->setSpacing(presetRowSpacing);
    swatch_ = new MaterialSwatch(kind_, this);
    swatch_->setObjectName(QStringLiteral("presetSwatch"));
    swatch_->setFixedSize(presetSwatchSize);
    swatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(swatch_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    nameLabel_ = presetLabel("presetName", Studio::font(10, QFont::DemiBold), this);
    // With its width ignored, a long name can't force the row wider; it gets whatever the swatch
    // and the shortcut leave over.
    nameLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    kindLabel_ = presetLabel("presetKind", Studio::font(8), this);
    kindLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(nameLabel_);
    texts->addWidget(kindLabel_);
    row->addLayout(texts, 1);
    row->addSpacing(1);
    shortcutLabel_ =
        presetLabel("presetShortcut", Studio::font(9, QFont::DemiBold, Studio::FontDesign::monospaced), this);
    row->addWidget(shortcutLabel_, 0, Qt::AlignVCenter);
    // A hidden label takes no room in the layout, so a look without a shortcut leaves the space to
    // its name.
    shortcutLabel_->hide();
    showColours();

    connect(this, &QAbstractButton::clicked, this, &MaterialPresetRow::place);
}

void MaterialPresetRow::show(const MaterialPreset& preset, bool selected, bool available, bool english) {
    const GraphicKind kind = preset.style.kind;
    const std::optional<NameStyle> nameStyle = preset.style.nameStyle;
    // The name layout counts as text too: the kind line of a name look is the title of its layout,
    // so comparing the kind alone would miss a change from one layout to another.
    const bool texts =
        english_ != english || name_ != preset.name || kind_ != kind || nameStyle_ != nameStyle;
    if (texts) {
        english_ = english;
        name_ = preset.name;
        kind_ = kind;
        nameStyle_ = nameStyle;
        nameLabel_->setText(toQString(name_));
        kindLabel_->setText(toQString(materialKindText(preset.style)));
        swatch_->setKind(kind);
        setToolTip(toQString(L10n::choose(name_ + "を選んで、映像上に配置",
                                          "Select " + name_ + ", then place it on the video")));
        setAccessibleName(toQString(L10n::choose("プリセット ", "Preset ") + name_));
    }
    if (texts || shortcut_ != preset.shortcut) {
        shortcut_ = preset.shortcut;
        shortcutLabel_->setVisible(shortcut_.has_value());
        shortcutLabel_->setText(shortcut_ ? toQString(materialPresetShortcutText(*shortcut_)) : QString());
    }
    // Has to stay before the next block: selected_ still holds the old value here and is updated
    // only there, so swapping the two would leave the description out of date when just the
    // selection changes.
    if (texts || selected != selected_) {
        // Qt has no value on a button for assistive technology; the description carries it.
        setAccessibleDescription(toQString(selected ? L10n::choose("選択中", "Selected")
                                                    : L10n::choose("未選択", "Not selected")));
    }
    if (selected != selected_ || available != available_) {
        selected_ = selected;
        available_ = available;
        swatch_->setHighlighted(selected_);
        // The row itself stays enabled so that its menu opens; only its content greys.
        for (QWidget* part : {static_cast<QWidget*>(swatch_), static_cast<QWidget*>(nameLabel_),
                              static_cast<QWidget*>(kindLabel_), static_cast<QWidget*>(shortcutLabel_)})
            part->setEnabled(available_);
        showColours();
        // The row's fill and outline depend on selected_ and are drawn by paintEvent, so the row
        // itself must be repainted along with its labels.
        QWidget::update();
    }
}

void MaterialPresetRow::showColours() {
    const QColor foreground = selected_ ? Studio::selection() : Studio::primaryText();
    setTextColour(nameLabel_, foreground);
    setTextColour(kindLabel_, Studio::secondaryText());
    setTextColour(shortcutLabel_, selected_ ? Studio::selection() : Studio::secondaryText());
}

// QAbstractButton asks this before it accepts a mouse press, which is how an unavailable row
// ignores clicks although the widget is enabled.
bool MaterialPresetRow::hitButton(const QPoint& pos) const {
    return available_ && QAbstractButton::hitButton(pos);
}

// Looks the preset up afresh by id, because the store's list may have changed since the last
// show(); if the preset has gone, nothing happens.
void MaterialPresetRow::place() {
    const auto it = std::ranges::find(store_.materialPresets, id_, &MaterialPreset::id);
    if (it == store_.materialPresets.end()) return;
    // Arming moves the look to the front of the store's list: work on a copy.
    const MaterialPreset preset = *it;
    activateMaterialPreset(store_, preset);
}

QMenu* MaterialPresetRow::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("materialPresetMenu"));
    // popup() returns at once, so no caller is left to delete the menu. It deletes itself when it
    // closes, or goes with the row, its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* placeAction =
        menu->addAction(toQString(L10n::choose("このプリセットで配置", "Place using this preset")));
    placeAction->setObjectName(QStringLiteral("placePreset"));
    connect(placeAction, &QAction::triggered, this, &MaterialPresetRow::place);
    menu->addSeparator();
    QAction* deleteAction = menu->addAction(toQString(L10n::choose("プリセットを削除", "Delete preset")));
    deleteAction->setObjectName(QStringLiteral("deletePreset"));
    // The command takes the id by value, so it doesn't depend on the id_ of a row that the
    // following refresh may retire.
    connect(deleteAction, &QAction::triggered, this, [this] { removeMaterialPreset(store_, id_); });
    return menu;
}

void MaterialPresetRow::contextMenuEvent(QContextMenuEvent* event) {
    makeContextMenu()->popup(event->globalPos());
    // Accepted so that the event doesn't travel on to the parent widgets.
    event->accept();
}

void MaterialPresetRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 pixel wide and centred on its path, so an inset of half a pixel keeps it
    // inside the widget: in a row 200 wide the path runs from 0.5 to 199.5 and the stroke covers 0
    // to 200.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Studio::continuousRoundedRect(bounds, presetRowRadius);
    if (selected_) {
        QColor fill = Studio::selection();
        fill.setAlphaF(0.18f);
        p.fillPath(shape, fill);
        p.strokePath(shape, QPen(Studio::selection(), 1));
    } else {
        p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.035f));
    }
}

// ---------------------------------------------------------------- section

MaterialPresetLibraryView::MaterialPresetLibraryView(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("materialPresetLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 6);
    column->setSpacing(5);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    header_ = new QLabel(QStringLiteral("MY PRESETS"), this);
    header_->setObjectName(QStringLiteral("presetsHeader"));
    header_->setFont(Studio::font(9, QFont::DemiBold, Studio::FontDesign::monospaced));
    Studio::setTextRole(header_, Studio::TextRole::selection);
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("presetsMark"));
    // Taken from the header font's ascent, so the icon follows the size of the text beside it.
    const int markSize = QFontMetrics(header_->font()).ascent();
    mark->setPixmap(editorSymbol("bookmark.fill", Studio::selection()).pixmap(markSize, markSize));
    headerRow->addWidget(mark);
    column->addLayout(headerRow);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("presetsNotice"));
    notice_->setFont(Studio::font(9));
    notice_->setWordWrap(true);
    Studio::setTextRole(notice_, Studio::TextRole::secondary);
    column->addWidget(notice_);

    rowBox_ = new QWidget(this);
    rowBox_->setObjectName(QStringLiteral("presetRows"));
    rowLayout_ = new QVBoxLayout(rowBox_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(5);
    column->addWidget(rowBox_);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("presetsHint"));
    hint_->setFont(Studio::font(9));
    hint_->setWordWrap(true);
    hint_->setContentsMargins(0, 3, 0, 0);
    Studio::setTextRole(hint_, Studio::TextRole::secondary);
    column->addWidget(hint_);

    connect(&store_, &EditorStore::changed, this, &MaterialPresetLibraryView::showStore);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this,
            &MaterialPresetLibraryView::showStore);
    // No signal announces the state that already exists, so the first fill is called directly.
    showStore();
}

void MaterialPresetLibraryView::showStore() {
    // Tests the store's whole list, not the listed part: with looks saved but none of them listed
    // for the clip, the section stays in view to show the notice.
    const bool any = !store_.materialPresets.empty();
    if (isHidden() == any) setVisible(any);

    const std::vector<const MaterialPreset*> listed = listedMaterialPresets(store_);
    // Must come before the loop at the end, which pairs order_[i] with listed[i]. The pointers in
    // `listed` stay good until then, since nothing in between changes the store's list.
    syncRows(listed);

    const bool english = L10n::english();
    if (english_ != english) {
        english_ = english;
        hint_->setText(toQString(L10n::choose(L10n::withPlatformKeys("⌥") + "＋素材で前回の設定",
                                              L10n::withPlatformKeys("⌥ + material: last preset"))));
    }
    const Segment* clip = store_.segment();
    const bool showNotice = any && listed.empty();
    if (notice_->isHidden() == showNotice) notice_->setVisible(showNotice);
    if (showNotice) {
        // On a freeze frame ghostReplay is the only kind left out of the list, so an empty list
        // there means that the saved looks are for video clips.
        const QString notice = toQString(clip && clip->kind == Segment::Kind::freeze
                                             ? L10n::choose("動画で使えるプリセットがあります。",
                                                            "More presets are available on video clips.")
                                             : L10n::choose("フリーズで使えるプリセットがあります。",
                                                            "More presets are available on freeze frames."));
        if (notice_->text() != notice) notice_->setText(notice);
    }

    // Without a selected clip the rows are still listed but greyed, as there is nothing to place a
    // look on.
    const bool available = clip && !materialPresetPanelsBusy(store_);
    const auto& armed = store_.pendingMaterialPresetID;
    for (std::size_t i = 0; i < listed.size(); ++i)
        order_[i]->show(*listed[i], armed == listed[i]->id, available, english);
}

// Makes the rows match `listed` in content and order but reuses those whose preset is still
// listed, so such a row keeps its open menu and its cached values through a refresh. byID_ finds
// the row of a preset and order_ mirrors the layout; on return both cover just the listed presets.
void MaterialPresetLibraryView::syncRows(const std::vector<const MaterialPreset*>& listed) {
    const bool same =
        listed.size() == order_.size() &&
        std::ranges::equal(listed, order_, [](const MaterialPreset* p, const MaterialPresetRow* r) {
            return p->id == r->presetID();
        });
    // Store changes that leave the listed ids and their order alone end here; a new name, shortcut
    // or selection is left to show().
    if (same) return;

    std::unordered_set<Uuid> kept;
    kept.reserve(listed.size());
    for (const MaterialPreset* preset : listed)
        kept.insert(preset->id);
    for (auto it = byID_.begin(); it != byID_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // A row may go from inside its own menu's action: let the event finish first.
        rowLayout_->removeWidget(it->second);
        // deleteLater() takes effect only once control is back in the event loop. Without hide()
        // the row, already out of the layout, would stay on screen until then.
        it->second->hide();
        it->second->deleteLater();
        it = byID_.erase(it);
    }

    // Rebuilt from scratch, as it may still point to rows given up above.
    order_.clear();
    for (const MaterialPreset* preset : listed) {
        // One lookup serves both cases: a known id yields its row, and a new id gets a null entry
        // that the next line fills.
        auto [it, added] = byID_.try_emplace(preset->id, nullptr);
        if (added) it->second = new MaterialPresetRow(store_, preset->id, rowBox_);
        order_.push_back(it->second);
    }
    // Moves only the rows that are out of place: arming a look moves one row to the top.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        // After step i, places 0 to i are right. With rows A, B, C and the wanted order C, A, B,
        // step 0 finds A, takes C out and inserts it first; steps 1 and 2 then find A and B in
        // place. Past the end itemAt gives null, so a new row is inserted there, and removing a
        // widget that the layout doesn't hold does nothing.
        const QLayoutItem* item = rowLayout_->itemAt(int(i));
        if (item && item->widget() == order_[i]) continue;
        rowLayout_->removeWidget(order_[i]);
        rowLayout_->insertWidget(int(i), order_[i]);
        // A child widget created after its parent was shown stays hidden until it is shown
        // explicitly, which applies to rows newly made above.
        order_[i]->setVisible(true);
    }
}

} // namespace zb
