#include "app/StudioColorWell.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace zb {

StudioColorWell::StudioColorWell(const char* name, std::function<void(const QColor&)> picked, QWidget* parent,
                                 Studio::TextStyle titleStyle, bool wrapTitle)
    : QWidget(parent), picked_(std::move(picked)) {
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    title_ = new QLabel(this);
    title_->setFont(Studio::font(titleStyle));
    title_->setWordWrap(wrapTitle);
    row->addWidget(title_, 1);
    well_ = new QToolButton(this);
    well_->setObjectName(QString::fromLatin1(name) + QStringLiteral("Well"));
    well_->setIconSize(QSize(36, 16));
    well_->setAutoRaise(false);
    row->addWidget(well_);
    connect(well_, &QToolButton::clicked, this, [this] { openPanel(); });
}

StudioColorWell::~StudioColorWell() {
    // It follows the application's input while its panel is open.
    qApp->removeEventFilter(this);
}

void StudioColorWell::setPanelHooks(PanelHooks hooks) {
    hooks_ = std::move(hooks);
}

bool StudioColorWell::panelOpen() const {
    return panel_ && panel_->isVisible();
}

void StudioColorWell::closePanel() {
    if (panelOpen()) panel_->accept();
}

void StudioColorWell::hideEvent(QHideEvent* event) {
    // A panel left open would write into whatever the next selection shows in this place.
    closePanel();
    QWidget::hideEvent(event);
}

bool StudioColorWell::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application while the panel is open: a press or a key tells whether the
    // user works in the panel or elsewhere.
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (input && widget && panelOpen()) {
        if (widget->window() != panel_) {
            if (hooks_.away) hooks_.away();
        } else if (hooks_.working && !hooks_.working()) {
            closePanel();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StudioColorWell::setTitle(const QString& title) {
    title_->setText(title);
    well_->setAccessibleName(title);
    if (panel_) panel_->setWindowTitle(title);
}

void StudioColorWell::setColor(const QColor& color) {
    if (color == color_ && !well_->icon().isNull()) return;
    color_ = color;
    QPixmap swatch(36, 16);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Studio::border(), 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0.5, 0.5, 35, 15), 3, 3);
    p.end();
    well_->setIcon(QIcon(swatch));
    if (panel_ && panel_->currentColor() != color) {
        const QSignalBlocker blocker(panel_);
        panel_->setCurrentColor(color);
    }
}

QRect colorPanelPlace(QSize panel, const QRect& inspector, const QRect& picture, const QRect& screen) {
    const auto inside = [&](QPoint at) {
        at.setX(
            std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - panel.width())));
        at.setY(
            std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - panel.height())));
        return QRect(at, panel);
    };
    const int overColumn = inspector.right() + 1 - panel.width();
    const QRect candidates[] = {
        inside({inspector.right() + 1, inspector.top()}), // beside the column
        inside({overColumn, picture.bottom() + 1}),       // over the column, below the picture
        inside({overColumn, inspector.top()}),            // over the column, at its top
    };
    const auto covered = [&](const QRect& r) {
        const QRect both = r.intersected(picture);
        return both.isEmpty() ? 0LL : qint64(both.width()) * both.height();
    };
    const QRect* best = &candidates[0];
    for (const QRect& c : candidates)
        if (covered(c) < covered(*best)) best = &c;
    return *best;
}

void StudioColorWell::openPanel() {
    if (!panel_) {
        panel_ = new QColorDialog(this);
        // The program's own panel with OK and Cancel: a native one would hide the presses and keys
        // the owner follows.
        panel_->setOptions(QColorDialog::DontUseNativeDialog);
        panel_->setWindowTitle(title_->text());
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { pick(c); });
        connect(panel_, &QDialog::finished, this, [this](int result) { panelFinished(result); });
    }
    if (!panel_->isVisible()) {
        opening_ = color_;
        pickedSinceOpening_ = false;
        {
            const QSignalBlocker blocker(panel_);
            panel_->setCurrentColor(color_);
        }
        if (hooks_.opened) hooks_.opened();
        qApp->installEventFilter(this);
        placePanel();
        panel_->show();
    }
    panel_->raise();
    panel_->activateWindow();
}

void StudioColorWell::placePanel() {
    placeColorPanel(*panel_, *window());
}

void placeColorPanel(QWidget& panel, const QWidget& top) {
    // The editor's inspector column and viewer, found by the names the editor gives them; a
    // panel opened elsewhere (a sheet, a test) stays where the system puts it.
    const auto* inspector = top.findChild<QWidget*>(QStringLiteral("inspectorColumn"));
    const auto* viewer = top.findChild<QWidget*>(QStringLiteral("viewerCanvas"));
    if (!inspector || !viewer || !inspector->isVisible() || !viewer->isVisible()) return;
    const auto onScreen = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QScreen* screen = top.screen();
    if (!screen) return;
    panel.ensurePolished();
    // The window manager's frame around the panel, as far as the main window shows it.
    const QSize frame = top.frameGeometry().size() - top.geometry().size();
    const QSize size = panel.sizeHint().expandedTo(panel.minimumSizeHint()) + frame;
    panel.move(
        colorPanelPlace(size, onScreen(inspector), onScreen(viewer), screen->availableGeometry()).topLeft());
}

void StudioColorWell::pick(const QColor& color) {
    if (hooks_.working && !hooks_.working()) {
        closePanel();
        return;
    }
    pickedSinceOpening_ = true;
    picked_(color);
}

void StudioColorWell::panelFinished(int result) {
    qApp->removeEventFilter(this);
    if (result == QDialog::Rejected) {
        const bool tookBack = hooks_.cancelled && hooks_.cancelled();
        // Outside the panel's gesture now: putting the colour back is a step of its own.
        if (!tookBack && pickedSinceOpening_) picked_(opening_);
    }
    if (hooks_.closed) hooks_.closed();
}

} // namespace zb
