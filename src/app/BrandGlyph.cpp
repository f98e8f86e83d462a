/*
 * Paints the logo as vector shapes on a grid of 100 by 100 units stretched over a target
 * rectangle, and wraps it in a widget. The widget's setters store a value and request a repaint;
 * paintEvent then works out the rectangle and hands it to the drawing code with the progress.
 */
#include "app/BrandGlyph.h"

#include "model/AppLanguage.h"
#include "model/Localization.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zb {

namespace {

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QPolygonF polygon(std::initializer_list<QPointF> points) {
    return QPolygonF(QList<QPointF>(points));
}

} // namespace

void BrandGlyph::draw(QPainter& p, const QRectF& rect, double progress) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.left(), rect.top());
    // The two axes scale separately, so a rectangle that is not square distorts the logo: 200 by
    // 50 gives factors of 2 and 0.5.
    p.scale(rect.width() / 100.0, rect.height() / 100.0);

    QPainterPath tile;
    // The one-unit inset leaves room for the outline, which reaches 0.4 units beyond the edge.
    tile.addRoundedRect(QRectF(1, 1, 98, 98), 23, 23);
    tile.setFillRule(Qt::WindingFill);
    p.fillPath(tile, rgb(0.045, 0.065, 0.068));
    p.strokePath(tile, QPen(rgb(1, 1, 1, 0.13), 0.8));

    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0.97, 0.97, 0.97));
    p.drawPolygon(polygon({{22, 23}, {38, 23}, {34, 77}, {18, 77}}));
    p.drawPolygon(polygon({{64, 23}, {80, 23}, {76, 77}, {60, 77}}));

    const QColor arrow = rgb(0.72, 1.0, 0.23);
    const double shown = std::clamp(progress, 0.0, 1.0);
    if (shown > 0) {
        p.save();
        // The clip uncovers the arrow from the left: at 0.5 it ends at x = 56.5, at 1 it ends at
        // 83, past the tip at 79. The inner save and restore lift it again before the dashes at y
        // = 86.
        p.setClipRect(QRectF(30, 31, 53 * shown, 40));
        p.setBrush(arrow);
        p.drawPolygon(polygon({{34, 43}, {57, 43}, {57, 34}, {79, 50}, {54, 67}, {55, 57}, {33, 57}}));
        p.restore();
    }

    QColor dash = arrow;
    dash.setAlphaF(0.6f);
    for (const QRectF& r : {QRectF(22, 86, 14, 2), QRectF(40, 86, 25, 2), QRectF(69, 86, 8, 2)})
        p.fillRect(r, dash);
    p.restore();
}

BrandMark::BrandMark(double progress, QWidget* parent) : QWidget(parent), progress_(progress) {
    // Keeps the area outside the tile's rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showLanguage(); });
    showLanguage();
}

void BrandMark::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void BrandMark::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

void BrandMark::showLanguage() {
    setAccessibleName(QString::fromStdString(L10n::text("ZEMBROLITE ロゴ")));
}

void BrandMark::paintEvent(QPaintEvent*) {
    // The widget's painter draws into the backing store at the device pixel ratio, so the
    // vectors are rasterised at device resolution.
    QPainter p(this);
    const QRectF full = rect();
    const QSizeF size = full.size() * scale_;
    // Scaling keeps the centre fixed: a width of 100 at 0.8 gives 80, starting at x = 10.
    const QRectF target(full.center() - QPointF(size.width() / 2, size.height() / 2), size);
    BrandGlyph::draw(p, target, progress_);
}

} // namespace zb
