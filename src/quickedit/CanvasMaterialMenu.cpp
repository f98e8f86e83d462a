/*
 * Builds the grid of material tiles and the popup that hosts it. The constructor makes a tile for
 * each kind from canvasMaterialMenuKinds, asks `offered` once whether it is enabled, and leaves
 * the texts to retranslate, which runs at the end of construction and again when the language
 * changes. A click travels from the tile to choose_; in the popup that is a wrapper which closes
 * the popup and then calls the caller's function. Tiles are found again by an object name made
 * from the kind's raw value, so the constructor, the tile lookup and retranslate depend on the
 * same prefix.
 */
#include "quickedit/CanvasMaterialMenu.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/EnumStrings.h"
#include "model/Localization.h"
#include "model/PlacementHint.h"
#include "model/QtText.h"
#include "quickedit/CanvasMaterialChoice.h"
#include "quickedit/MaterialTileLabel.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace zb {

namespace {

// The name's room under the picture: the card less 4 points on either side.
constexpr double tileLineWidth = 96 - 8;

// One kind: its picture (42 × 28) over its name (at most two lines) on a raised card 96 × 62.
class MaterialTile : public QAbstractButton {
  public:
    // Text and fitted label stay empty until retranslate runs. The font has to be set before that,
    // because the name is fitted against font().
    MaterialTile(GraphicKind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
        setObjectName(QStringLiteral("canvasMaterialMenu.tile.") +
                      QString::fromUtf8(rawValue(kind).data(), qsizetype(rawValue(kind).size())));
        setFixedSize(96, 62);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(Studio::font(10, QFont::DemiBold));
    }
    GraphicKind kind() const { return kind_; }
    void retranslate() {
        setText(toQString(displayName(kind_)));
        setToolTip(toQString(pointerPlacementHint(kind_)));
        // The fitted lines and their font are kept, so painting does not have to fit the name
        // again. This follows setText because it measures text().
        label_ = fitMaterialTileLabel(text(), font(), tileLineWidth);
        update();
    }
    const MaterialTileLabel& label() const { return label_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The opacity set here applies to all that is painted below: card, picture and name.
        if (!isEnabled())
            p.setOpacity(0.4);
        else if (isDown())
            p.setOpacity(0.65);
        p.fillPath(Studio::continuousRoundedRect(QRectF(rect()), 8), Studio::raised());
        const QSize swatch(42, 28);
        const double dpr = devicePixelRatioF();
        // The name under the picture, the group centred in the card.
        const QFontMetricsF metrics(label_.font);
        const double textHeight = metrics.lineSpacing() * double(label_.lines.size());
        // With a line spacing of 12, one line gives (62 - (28 + 4 + 12)) / 2 = 9 and two lines
        // give 3. The lower bound of 0 keeps the picture's top edge inside the card when the text
        // is taller than the room left.
        const double top = std::max(0.0, (height() - (swatch.height() + 4 + textHeight)) / 2);
        p.drawPixmap(QPointF((width() - swatch.width()) / 2.0, top),
                     materialSwatchPixmap(kind_, true, swatch, dpr));
        p.setPen(Studio::primaryText());
        p.setFont(label_.font);
        double y = top + swatch.height() + 4;
        for (const QString& line : label_.lines) {
            p.drawText(QRectF(4, y, tileLineWidth, metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                       line);
            y += metrics.lineSpacing();
        }
    }

  private:
    GraphicKind kind_;
    MaterialTileLabel label_;
};

} // namespace

CanvasMaterialMenu::CanvasMaterialMenu(bool video, std::function<void(GraphicKind)> choose,
                                       std::function<bool(GraphicKind)> offered, QWidget* parent)
    : QFrame(parent), video_(video), choose_(std::move(choose)) {
    setObjectName(QStringLiteral("canvasMaterialMenu"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("canvasMaterialMenu.heading"));
    heading_->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(heading_);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(8);
    const auto& kinds = canvasMaterialMenuKinds(video);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* tile = new MaterialTile(kinds[i], this);
        // An empty `offered` enables the tile. The answer is taken once here, so a menu that stays
        // open does not follow later changes.
        tile->setEnabled(!offered || offered(kinds[i]));
        // The kind is captured by value, since the loop index is gone by the time of the click.
        connect(tile, &QAbstractButton::clicked, this, [this, kind = kinds[i]] {
            if (choose_) choose_(kind);
        });
        // Three tiles to a row: index 7 lands in row 2, column 1. The 14 kinds of a video clip
        // fill four rows and two places of a fifth.
        grid->addWidget(tile, int(i / 3), int(i % 3));
    }
    column->addLayout(grid);
    column->setAlignment(grid, Qt::AlignHCenter);

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("canvasMaterialMenu.footer"));
    footer_->setFont(Studio::font(9));
    Studio::setTextRole(footer_, Studio::TextRole::secondary);
    footer_->setWordWrap(false);
    column->addWidget(footer_);

    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &CanvasMaterialMenu::retranslate);
    // Comes last because retranslate uses heading_ and footer_ directly and looks for tiles that
    // must already exist.
    retranslate();
}

QWidget* CanvasMaterialMenu::tile(GraphicKind kind) const {
    return findChild<QWidget*>(QStringLiteral("canvasMaterialMenu.tile.") +
                               QString::fromUtf8(rawValue(kind).data(), qsizetype(rawValue(kind).size())));
}

MaterialTileLabel CanvasMaterialMenu::tileLabel(GraphicKind kind) const {
    // MaterialTile has no Q_OBJECT, so qobject_cast can check no further than QAbstractButton. The
    // static_cast relies on the tile object name being given to MaterialTile objects alone. A null
    // from the lookup passes through both casts.
    const auto* shown = static_cast<const MaterialTile*>(qobject_cast<const QAbstractButton*>(tile(kind)));
    return shown ? shown->label() : MaterialTileLabel{};
}

void CanvasMaterialMenu::retranslate() {
    heading_->setText(toQString(L10n::text("ここから説明をつくる")));
    footer_->setText(toQString(L10n::text("右クリックした位置が始点になります · Escで閉じる")));
    // The search covers all buttons below the menu; the name prefix is what makes the cast to
    // MaterialTile valid.
    for (auto* button : findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(QStringLiteral("canvasMaterialMenu.tile.")))
            static_cast<MaterialTile*>(button)->retranslate();
    // Translated texts differ in width, so the menu is resized first and then the popup window
    // around it.
    adjustSize();
    if (parentWidget() && parentWidget()->isWindow()) parentWidget()->adjustSize();
}

void CanvasMaterialMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Studio::panel());
}

// The popup deletes itself after closing, so a caller that keeps the returned pointer has to
// expect it to become invalid.
QWidget* popUpCanvasMaterialMenu(QWidget* owner, const QPoint& global, bool video,
                                 std::function<void(GraphicKind)> choose,
                                 std::function<bool(GraphicKind)> offered) {
    auto* popup = new QFrame(owner, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("canvasMaterialPopover"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new CanvasMaterialMenu(
        video,
        [popup, choose = std::move(choose)](GraphicKind kind) {
            // Closing merely schedules the deletion, so this function and its captured `choose`
            // are still alive for the call below. The popup is already hidden when the choice is
            // carried out.
            popup->close();
            if (choose) choose(kind);
        },
        std::move(offered), popup);
    layout->addWidget(menu);
    // The size must be settled before the clamping below reads width() and height().
    popup->adjustSize();
    QPoint at = global;
    if (QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1919 and a popup 340 wide, a click at 1800 moves the corner to
        // 1579. The inner max keeps the upper bound from falling below the lower one, which
        // std::clamp requires, when the popup is wider than the screen. A point on no screen is
        // used as it is.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popup->height())));
    }
    popup->move(at);
    popup->show();
    return popup;
}

} // namespace zb
