/*
 * Draws one title style as a small sample, either looping or held at a fixed moment. The timer
 * only asks for repaints; the time shown comes from the elapsed clock, so late ticks skip frames
 * instead of slowing the title. The height follows the width by the style's shape, and paintEvent
 * either draws afresh or lays the kept still.
 */
#include "titles/OpeningTitlePreviewView.h"

#include "titles/OpeningTitleRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zb {

OpeningTitlePreview::OpeningTitlePreview(OpeningTitleStyle style, bool animate, QWidget* parent)
    : QWidget(parent), style_(style), animate_(animate) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 41 + 1 = 42 ms, about 23.8 repaints a second; 41 alone would be slightly over 24.
    clock_.setInterval(1000 / 24 + 1);
    connect(&clock_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    restart();
}

void OpeningTitlePreview::setStyle(OpeningTitleStyle style) {
    if (style == style_) return;
    style_ = style;
    // paintEvent checks the still only for size and pixel ratio, so a new style has to drop it
    // here.
    still_ = {};
    updateGeometry();
    restart();
}

void OpeningTitlePreview::setAnimate(bool animate) {
    // Cards call this on each store change; without the return a running title would jump back to
    // its start.
    if (animate == animate_) return;
    animate_ = animate;
    restart();
}

void OpeningTitlePreview::restart() {
    start_.start();
    if (animate_)
        clock_.start();
    else
        clock_.stop();
    update();
}

double OpeningTitlePreview::titleTime() const {
    if (!animate_) return stillSeconds;
    // 7.2 seconds gives 2.2. The result stays below the sample's duration of 5, at which the title
    // would no longer be drawn.
    return std::fmod(start_.elapsed() / 1000.0, loopSeconds);
}

int OpeningTitlePreview::heightForWidth(int width) const {
    return isCornerTitle(style_) ? width * 3 / 8 : width * 9 / 16;
}

void OpeningTitlePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The card's width sets the height here, and as the least height too: otherwise the layouts
    // around take the height at the hint's width as the least, and a narrow column of cards
    // becomes a page far taller than its cards.
    const int h = heightForWidth(width());
    // Setting the height brings another resize at the same width; the test then finds nothing to
    // change and ends it.
    if (height() != h || minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
}

QSize OpeningTitlePreview::sizeHint() const {
    return {240, heightForWidth(240)};
}

Graphic OpeningTitlePreview::sampleGraphic(OpeningTitleStyle style) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = GraphicKind::openingTitle;
    g.points = {OpeningTitleRenderer::defaultAnchor(style)};
    g.text = isCornerTitle(style) ? sampleText(style) : "MATCH DAY";
    g.size = 1;
    g.colorRGB = RGB{1, 1, 1};
    g.entranceDefaultsVersion = 1;
    OpeningTitleSettings settings;
    settings.style = style;
    settings.subtitle = std::string(defaultSubtitle(style));
    settings.accentRGB = defaultAccent(style);
    settings.duration = loopSeconds;
    settings.startFrame = 0;
    settings.animationEnabled = true;
    settings.textScale = 1;
    g.openingTitle = settings;
    return g;
}

void OpeningTitlePreview::drawFrame(QPainter& p, OpeningTitleStyle style, QSizeF size, double time) {
    const double w = size.width(), h = size.height();
    p.save();
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(0.025f, 0.025f, 0.025f));
    if (isCornerTitle(style)) {
        const double s = std::min(h / 180.0, w / 480.0);
        p.translate(w / 2, h / 2);
        p.scale(s, s);
        // The corner anchor, 0.8 × 1280 and 0.09 × 720, goes to the middle of the widget; at 240 ×
        // 90 the scale is 0.5.
        p.translate(-1024, -64.8);
    } else {
        p.scale(w / 1280.0, h / 720.0);
    }
    OpeningTitleRenderer::draw(p, sampleGraphic(style), time, 1.0);
    p.restore();
}

void OpeningTitlePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 7, 7);
    p.setClipPath(clip);
    if (animate_) {
        drawFrame(p, style_, size(), titleTime());
        return;
    }
    // A paused card draws the same frame every time, so it is drawn once per size and ratio.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (still_.isNull() || still_.size() != pixels || still_.devicePixelRatio() != ratio) {
        still_ = QPixmap(pixels);
        still_.setDevicePixelRatio(ratio);
        still_.fill(Qt::transparent);
        QPainter q(&still_);
        q.setRenderHint(QPainter::Antialiasing);
        // At 1.5 seconds the entrance, 0.85 long, is over and the exit, from 4.5, has not begun.
        drawFrame(q, style_, size(), stillSeconds);
    }
    p.drawPixmap(0, 0, still_);
}

} // namespace zb
