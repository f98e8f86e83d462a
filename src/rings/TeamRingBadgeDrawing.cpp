/*
 * Paints a badge by scaling its two fractional points to the frame and layering the leader, the
 * ring mark, the disc and the label, each over the one before. Lengths are multiples of `k`. The
 * painter's state is saved and restored around the drawing, so the caller's pen, font and
 * transform survive.
 */
#include "rings/TeamRingBadgeDrawing.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zb::TeamRingBadgeDrawing {

namespace {

const QColor orange(255, 149, 0);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

void draw(QPainter& painter, const TeamRingBadge& badge, const std::string& label, bool selected,
          QSizeF contentSize, double k) {
    const QPointF c(badge.center.x * contentSize.width(), badge.center.y * contentSize.height());
    const QPointF h(badge.handle.x * contentSize.width(), badge.handle.y * contentSize.height());
    // Written as a negation so that a NaN `k` is turned away too.
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(h.x()) || !std::isfinite(h.y()) ||
        !(k > 0))
        return;
    const double r = 10 * k;
    const QColor accent = selected ? orange : QColor(Qt::white);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF d = c - h;
    // The floor avoids a division by zero when both points coincide; `u` is then zero.
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF u = d / length;
    // With `k` at 2 the leader starts 8 from the ring centre, clear of the mark's radius of 6, and
    // ends on the disc's edge, 20 from its centre.
    const QLineF leader(h + 4 * k * u, c - r * u);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Qt::black, 0.6), 2.5 * k));
    painter.drawLine(leader);
    painter.setPen(QPen(withAlpha(accent, 0.8), k));
    painter.drawLine(leader);

    painter.setPen(QPen(accent, 1.25 * k));
    painter.drawEllipse(h, 3 * k, 3 * k);

    QPainterPath disc;
    disc.addEllipse(c, r, r);
    painter.fillPath(disc, selected ? orange : withAlpha(Qt::black, 0.8));
    painter.setPen(QPen(accent, selected ? 2 * k : 1.2 * k));
    painter.drawPath(disc);

    // The label is set in view points around the disc centre, so its size does not follow the zoom.
    painter.translate(c);
    painter.scale(k, k);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(selected ? QColor(Qt::black) : QColor(Qt::white));
    const QString text = QString::fromStdString(label);
    // Centres the label by an assumed 6.7 per character, without measuring: two characters start
    // at -6.7.
    painter.drawText(QPointF(-static_cast<double>(text.size()) * 6.7 / 2, 4.7), text);
    painter.restore();
}

} // namespace zb::TeamRingBadgeDrawing
