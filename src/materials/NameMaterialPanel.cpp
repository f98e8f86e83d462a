/*
 * Shows the name layouts as a column of clickable rows, with a button for the player library
 * below. The constructor builds the widgets once; after that every store change runs update(),
 * which restyles the rows in place from the highlighted style and the presence of a clip. A click
 * changes nothing here directly: choose() hands the style to the material commands, and the
 * highlight is derived afresh from the store at its next change.
 */
#include "materials/NameMaterialPanel.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasSelection.h"
#include "materials/MaterialPresetEditing.h"
#include "materials/SquadLibraryEditing.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// The index into this list also picks the entry in kNameSymbols, rows_, details_, symbols_ and
// symbolSelected_, so reordering or adding a style means keeping all of them in step.
constexpr std::array<NameStyle, 4> kNameLayouts{NameStyle::tag, NameStyle::callout, NameStyle::portrait,
                                                NameStyle::card};

// The pictogram of each layout, in the order of kNameLayouts.
constexpr std::array<std::string_view, 4> kNameSymbols{"text.bubble",
                                                       "point.topleft.down.to.point.bottomright.curvepath",
                                                       "person.crop.circle", "person.text.rectangle"};

// The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it holds
// 38 × 38 pixels, while the symbol is still drawn into a 19 × 19 rectangle.
QPixmap symbolPixmap(std::string_view name, const QColor& ink, double pixelRatio) {
    constexpr int side = 19;
    QPixmap pixmap(QSize(side, side) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Studio::drawSymbol(painter, name, QRectF(0, 0, side, side), ink);
    return pixmap;
}

// Mouse events pass through the label, so a press on the text reaches the row button behind it.
QLabel* rowLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Empty unless the selected material kind is name. The style of the store's current graphic wins;
// the pending style counts only when there is no graphic or it carries no style.
std::optional<NameStyle> highlightedNameStyle(const EditorStore& store) {
    if (selectedMaterialKind(store) != GraphicKind::name) return std::nullopt;
    if (const auto g = store.graphic(); g && g->nameStyle) return *g->nameStyle;
    return store.pendingNameStyle;
}

NameMaterialLibrary::NameMaterialLibrary(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("nameMaterialLibrary");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);

    auto* headerRow = new QHBoxLayout;
    header_ = new QLabel(QStringLiteral("NAME SERIES"), this);
    header_->setFont(Studio::font(9, QFont::DemiBold));
    Studio::setTextRole(header_, Studio::TextRole::secondary);
    headerRow->addWidget(header_);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    // The rule is a plain widget one pixel high, so its line is just the Window colour filled as
    // background; the stretch factor gives it the width the header leaves.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, Studio::border());
    rule->setPalette(palette);
    headerRow->addWidget(rule, 1, Qt::AlignVCenter);
    column->addLayout(headerRow);

    for (std::size_t i = 0; i < kNameLayouts.size(); ++i) {
        const NameStyle style = kNameLayouts[i];
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("nameLayout_") + toQString(rawValue(style)));
        row->setFlat(true);
        row->setAutoDefault(false);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(5, 5, 5, 5);
        rowLayout->setSpacing(8);
        auto* symbolBox = new QLabel(row);
        symbolBox->setObjectName("nameLayoutSymbol");
        symbolBox->setFixedSize(32, 30);
        symbolBox->setAlignment(Qt::AlignCenter);
        symbolBox->setAttribute(Qt::WA_TransparentForMouseEvents);
        symbolBox->setStyleSheet(QStringLiteral("background: rgba(0,0,0,64); border-radius: 5px;"));
        symbols_[i] = symbolBox;
        rowLayout->addWidget(symbolBox);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(rowLabel(QString::fromLatin1(title(style)), Studio::font(10, QFont::Bold), row));
        details_[i] = rowLabel({}, Studio::font(8), row);
        Studio::setTextRole(details_[i], Studio::TextRole::secondary);
        texts->addWidget(details_[i]);
        rowLayout->addLayout(texts);
        rowLayout->addStretch(1);
        // QPushButton takes its size hint from its own text and icon, not from a layout inside it.
        // Without this minimum the row would be sized as an empty button and squeeze its labels.
        row->setMinimumHeight(rowLayout->sizeHint().height());
        // The style is captured by value because the loop variable is gone by the time of a click.
        connect(row, &QPushButton::clicked, this, [this, style] { choose(style); });
        rows_[i] = row;
        column->addWidget(row);
    }

    players_ = new QPushButton(this);
    players_->setObjectName("namePlayersButton");
    players_->setFont(Studio::font(10, QFont::Bold));
    players_->setAutoDefault(false);
    players_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 8px; border: none; border-radius: 5px;"
                       " background: rgba(%1,%2,%3,23); }")
            .arg(Studio::accent().red())
            .arg(Studio::accent().green())
            .arg(Studio::accent().blue()));
    players_->setIcon(
        QIcon(symbolPixmap("person.crop.rectangle.stack", Studio::primaryText(), devicePixelRatioF())));
    connect(players_, &QPushButton::clicked, this, [this] { openSquadLibrary(store_, false); });
    column->addWidget(players_);

    // Connected last, since update() dereferences every row, label and button made above. The
    // direct call fills in the texts and highlight without waiting for the first store change.
    connect(&store_, &EditorStore::changed, this, &NameMaterialLibrary::update);
    update();
}

void NameMaterialLibrary::update() {
    const auto highlighted = highlightedNameStyle(store_);
    const bool clip = store_.segment() != nullptr;
    const QColor selection = Studio::selection();
    for (std::size_t i = 0; i < kNameLayouts.size(); ++i) {
        QPushButton* row = rows_[i];
        // An empty optional equals no style, so without a highlighted name no row is selected.
        const bool selected = highlighted == kNameLayouts[i];
        row->setEnabled(clip);
        row->setProperty("selectedLayout", selected);
        // The fourth argument fills both the border and the label colour, as arg() replaces every
        // occurrence of its placeholder.
        row->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: rgba(%1,%2,%3,46); border: 1px solid %4;"
                                      " border-radius: 5px; } QLabel { color: %4; }")
                           .arg(selection.red())
                           .arg(selection.green())
                           .arg(selection.blue())
                           .arg(selection.name())
                     : QStringLiteral("QPushButton { background: transparent; border: none; }"));
        details_[i]->setText(toQString(detail(kNameLayouts[i])));
        // Pictograms are bitmaps that the label colour rule cannot tint, so they are redrawn when
        // the selection flips. The null check covers the first pass, where an unselected row would
        // otherwise match the stored flag and stay blank.
        if (symbolSelected_[i] != selected || symbols_[i]->pixmap().isNull()) {
            symbolSelected_[i] = selected;
            symbols_[i]->setPixmap(symbolPixmap(kNameSymbols[i], selected ? selection : Studio::primaryText(),
                                                symbols_[i]->devicePixelRatioF()));
        }
    }
    players_->setText(toQString(L10n::choose("選手画像 · QUILLEX", "Players · QUILLEX")));
}

// Does nothing without a clip, whatever the enabled state of the rows. With Alt held the click
// goes through the general material command with the name kind and this style; a plain click uses
// the name command and passes no third value.
void NameMaterialLibrary::choose(NameStyle style) {
    if (!store_.segment()) return;
    if (QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier)) {
        activateMaterial(store_, GraphicKind::name, true, style);
        return;
    }
    activateName(store_, style, std::nullopt);
}

} // namespace zb
