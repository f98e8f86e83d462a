/*
 * Offers the display languages as checkable actions in a button's menu and passes the picked one
 * to the language object. Each action carries its option's raw value as data, and a pick is parsed
 * back from that value. The menu is built once with empty labels. showLanguage then fills in
 * labels and check marks, pairing actions with allCases by position, so both loops must keep the
 * same order.
 */
#include "model/LanguageMenu.h"

#include "model/AppLanguage.h"
#include "model/QtText.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace zb {

namespace {

// A plain outline globe for desktops whose icon theme has neither globe nor locale icon.
QIcon drawnGlobe(const QColor& color) {
    QIcon icon;
    // One pixmap for each size, so the icon need not scale a single drawing and the pen grows with
    // it: 1, 1.5 and 2 pixels wide.
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, size / 16.0));
        // The 10% inset keeps the stroke, half of which falls outside the ellipse, within the
        // pixmap: at size 16 the circle is 12.8 wide and starts at 1.6.
        const QRectF r = QRectF(0, 0, size, size).adjusted(size * 0.1, size * 0.1, -size * 0.1, -size * 0.1);
        p.drawEllipse(r);
        p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        // A quarter of the way down, a circle's chord starts about 0.067 of the width in from the
        // side (0.5 - sqrt(0.25 - 0.0625)), hence the 0.07 that makes both parallels end on the
        // outline.
        const double band = r.height() * 0.25;
        p.drawLine(QPointF(r.left() + r.width() * 0.07, r.top() + band),
                   QPointF(r.right() - r.width() * 0.07, r.top() + band));
        p.drawLine(QPointF(r.left() + r.width() * 0.07, r.bottom() - band),
                   QPointF(r.right() - r.width() * 0.07, r.bottom() - band));
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The colour only reaches the drawn globe; a theme icon keeps its own.
QIcon globeIcon(const QColor& color) {
    if (QIcon::hasThemeIcon("globe")) return QIcon::fromTheme("globe");
    if (QIcon::hasThemeIcon("preferences-desktop-locale"))
        return QIcon::fromTheme("preferences-desktop-locale");
    return drawnGlobe(color);
}

} // namespace

LanguageMenu::LanguageMenu(QWidget* parent) : LanguageMenu(AppLanguage::shared(), parent) {}

// The language object is held by reference and must outlive the button.
LanguageMenu::LanguageMenu(AppLanguage& language, QWidget* parent)
    : QToolButton(parent), language_(language) {
    setText("日本語 / English");
    setIcon(globeIcon(palette().color(QPalette::ButtonText)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);

    auto* menu = new QMenu(this);
    menu->addSection(toQString(languagePickerTitle));
    options_ = new QActionGroup(this);
    options_->setExclusive(true);
    for (const DisplayLanguage option : allCases<DisplayLanguage>()) {
        QAction* action = menu->addAction(QString());
        action->setCheckable(true);
        action->setData(toQString(rawValue(option)));
        options_->addAction(action);
    }
    setMenu(menu);

    // triggered comes from a user's pick and not from setChecked, so showLanguage can move the
    // check mark without setting the selection again.
    connect(options_, &QActionGroup::triggered, this, [this](QAction* action) {
        const auto option = enumFromRaw<DisplayLanguage>(action->data().toString().toStdString());
        if (option) language_.setSelection(*option);
    });
    connect(&language_, &AppLanguage::selectionChanged, this, [this] { showLanguage(); });
    // The system option's label follows the operating system's language, which may have
    // changed since the menu was last shown.
    connect(menu, &QMenu::aboutToShow, this, [this] { showLanguage(); });
    showLanguage();
}

void LanguageMenu::showLanguage() {
    const auto options = allCases<DisplayLanguage>();
    const auto actions = options_->actions();
    for (int i = 0; i < static_cast<int>(options.size()) && i < actions.size(); ++i) {
        actions[i]->setText(QString::fromStdString(languageOptionLabel(options[i])));
        actions[i]->setChecked(options[i] == language_.selection());
    }
}

} // namespace zb
