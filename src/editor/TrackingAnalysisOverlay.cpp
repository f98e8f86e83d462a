/*
 * Lays out the progress panel and refreshes it from the analysis held in the store. A store change
 * runs showState, which turns one fraction into both the percentage text and the bar position, so
 * the two cannot drift apart. A language change runs showLanguage, which renames the fixed texts
 * and then calls showState for the rest. The cancel button passes the click to the callback given
 * at construction, and paintEvent draws the rounded ground beneath the child widgets.
 */
#include "editor/TrackingAnalysisOverlay.h"

#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace zb {

namespace {

// A sighting scope: a ring with four ticks and a centre dot.
QPixmap scopeSymbol(const QColor& ink, qreal ratio) {
    const int side = 14;
    // The pixmap is made in device pixels but drawn in logical ones: at a ratio of 2 it holds 28
    // by 28 pixels, while the painter still works in a square of 14.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it must be cleared before the symbol is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.4));
    const QPointF c(side / 2.0, side / 2.0);
    // Around the centre at 7, a radius of 4.6 puts the ring between 2.4 and 11.6. The ticks run
    // from 0.4 to 3.6 on each side and so cross the ring.
    p.drawEllipse(c, 4.6, 4.6);
    p.drawLine(QPointF(c.x(), 0.4), QPointF(c.x(), 3.6));
    p.drawLine(QPointF(c.x(), side - 3.6), QPointF(c.x(), side - 0.4));
    p.drawLine(QPointF(0.4, c.y()), QPointF(3.6, c.y()));
    p.drawLine(QPointF(side - 3.6, c.y()), QPointF(side - 0.4, c.y()));
    // Removes the outline, so the dot is a plain filled disc of radius 1.3.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c, 1.3, 1.3);
    return pixmap;
}

} // namespace

TrackingAnalysisOverlay::TrackingAnalysisOverlay(EditorStore& store, std::function<void()> cancel,
                                                 QWidget* parent)
    : QWidget(parent), store_(store), cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("trackingAnalysisOverlay"));
    // Lets the viewer show through the corners outside the rounded shape and through the slightly
    // transparent fill.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("trackingAnalysis.icon"));
    icon_->setPixmap(scopeSymbol(Studio::selection(), devicePixelRatioF()));
    operation_ = new QLabel(this);
    operation_->setObjectName(QStringLiteral("trackingAnalysis.operation"));
    operation_->setFont(Studio::font(12, QFont::DemiBold));
    percent_ = new QLabel(this);
    percent_->setObjectName(QStringLiteral("trackingAnalysis.percent"));
    percent_->setFont(Studio::font(12, QFont::Bold, Studio::FontDesign::monospaced));
    Studio::setTextRole(percent_, Studio::TextRole::selection);
    cancelButton_ = new QToolButton(this);
    cancelButton_->setObjectName(QStringLiteral("trackingAnalysis.cancel"));
    cancelButton_->setFont(Studio::font(Studio::TextStyle::caption));
    cancelButton_->setAutoRaise(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(operation_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(percent_, 0, Qt::AlignVCenter);
    row->addWidget(cancelButton_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("trackingAnalysis.progress"));
    // Counts in thousandths, so the bar can move in steps of a tenth of a percent, finer than the
    // whole percentages in the label.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    {
        // Recolours a copy of the bar's own palette, so the other colours stay as they were.
        QPalette p = bar_->palette();
        p.setColor(QPalette::Highlight, Studio::selection());
        bar_->setPalette(p);
    }
    column->addWidget(bar_);

    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("trackingAnalysis.detail"));
    detail_->setFont(Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced));
    Studio::setTextRole(detail_, Studio::TextRole::secondary);
    column->addWidget(detail_);

    connect(cancelButton_, &QToolButton::clicked, this, [this] {
        // An empty std::function throws when called, so the overlay may be built without a
        // callback and the click then does nothing.
        if (cancel_) cancel_();
    });
    connect(&store_, &EditorStore::changed, this, &TrackingAnalysisOverlay::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this,
            &TrackingAnalysisOverlay::showLanguage);
    // Must come after all the labels, the bar and the button exist, because it and showState write
    // to them.
    showLanguage();
}

void TrackingAnalysisOverlay::showLanguage() {
    cancelButton_->setText(toQString(L10n::text("中止")));
    bar_->setAccessibleName(toQString(L10n::text("追跡解析の進み具合")));
    showState();
}

void TrackingAnalysisOverlay::showState() {
    const auto& analysis = store_.trackingAnalysis;
    // Without an analysis the old texts stay as they are. Hiding the panel is left to its owner,
    // and the return also guards the dereferences below.
    if (!analysis) return;
    const double fraction = analysis->fraction();
    operation_->setText(toQString(analysis->operation));
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.0f%%", fraction * 100);
    percent_->setText(QString::fromLatin1(percent));
    // A fraction of 0.4567 reads 46% in the label and sets the bar to 457.
    bar_->setValue(int(std::lround(fraction * 1000)));
    detail_->setText(toQString(analysis->detail()));
}

void TrackingAnalysisOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel centres the edge line of width 1 within the outermost pixels; on
    // the bare rectangle half of its width would be cut off.
    const QPainterPath shape =
        Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.88f));
    QColor edge = Studio::selection();
    edge.setAlphaF(0.45f);
    p.strokePath(shape, QPen(edge, 1));
}

} // namespace zb
