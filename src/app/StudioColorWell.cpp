#include "app/StudioColorWell.h"

#include "viewer/FittedContent.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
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

QRect colorPanelPlace(QSize panel, const QRect& inspector, const QRect& picture, const QRect& timeline,
                      const QRect& screen) {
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
        // over the column, above the timeline
        inside({overColumn, timeline.isEmpty() ? inspector.top() : timeline.top() - panel.height()}),
    };
    const auto covered = [&](const QRect& r) {
        qint64 area = 0;
        for (const QRect& kept : {picture, timeline}) {
            const QRect both = r.intersected(kept);
            if (!both.isEmpty()) area += qint64(both.width()) * both.height();
        }
        return area;
    };
    const QRect* best = &candidates[0];
    for (const QRect& c : candidates)
        if (covered(c) < covered(*best)) best = &c;
    return *best;
}

namespace {

// A colour dialog down to its colour field and the fields of its numbers: its left column (the
// basic and custom colour swatches beside the field) hidden. False when it has no such column.
bool hideSwatchColumn(QColorDialog& dialog) {
    const QLayout* main = dialog.layout();
    const QLayout* top = main && main->count() > 0 ? main->itemAt(0)->layout() : nullptr;
    QLayout* column = top && top->count() > 1 ? top->itemAt(0)->layout() : nullptr;
    if (!column) return false;
    bool hid = false;
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* w = column->itemAt(i)->widget(); w && !w->isHidden()) {
            w->hide();
            hid = true;
        }
    if (hid) dialog.adjustSize();
    return hid;
}

} // namespace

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
    // The editor's inspector column, viewer and timeline, found by the names the editor gives
    // them; a panel opened elsewhere (a sheet, a test) stays where the system puts it.
    const auto* inspector = top.findChild<QWidget*>(QStringLiteral("inspectorColumn"));
    const auto* viewer = top.findChild<QWidget*>(QStringLiteral("viewerCanvas"));
    if (!inspector || !viewer || !inspector->isVisible() || !viewer->isVisible()) return;
    const auto onScreen = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QScreen* screen = top.screen();
    if (!screen) return;
    // The picture itself, not the viewer's margins around it, and the timeline's clips.
    const QRect picture =
        fittedContentRect(QRectF(viewer->rect())).toAlignedRect().translated(viewer->mapToGlobal(QPoint(0, 0)));
    QRect timeline;
    if (const auto* clips = top.findChild<QWidget*>(QStringLiteral("timelineRow")); clips && clips->isVisible())
        timeline = onScreen(clips);
    // The window manager's frame around the panel, as far as the main window shows it.
    const QSize frame = top.frameGeometry().size() - top.geometry().size();
    const auto place = [&] {
        panel.ensurePolished();
        const QSize size = panel.sizeHint().expandedTo(panel.minimumSizeHint()) + frame;
        return colorPanelPlace(size, onScreen(inspector), picture, timeline, screen->availableGeometry());
    };
    QRect placed = place();
    // On a screen too small for the whole dialog anywhere off the picture and the timeline, the
    // dialog keeps its colour field only.
    if (auto* dialog = qobject_cast<QColorDialog*>(&panel);
        dialog && (placed.intersects(picture) || placed.intersects(timeline)) && hideSwatchColumn(*dialog))
        placed = place();
    panel.move(placed.topLeft());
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
