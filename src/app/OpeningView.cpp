/*
 * Paints the splash from one progress value, reveal_, which runs from 0 to 1 and sets the mark's
 * size, the opacities, the text offset and the rule's length. The first show event starts the hold
 * timer and, unless motion is reduced, the animation that moves reveal_ and asks for repaints.
 * Timer, Skip button and mouse press all end in callFinish, which runs the finish action or, when
 * there is none yet, leaves a flag for setFinish. Positions are worked out anew from the font
 * metrics at each paint, so a new size or language needs no stored layout.
 */
#include "app/OpeningView.h"

#include "app/BrandGlyph.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

namespace zb {

namespace {

constexpr double markSide = 132;
constexpr double stackSpacing = 24;
constexpr double textSpacing = 10;
constexpr double ruleWidth = 176;
constexpr double rulePadding = 8;
constexpr double glowRadius = 45;

QFont nameFont() {
    QFont f = Studio::font(46, QFont::Black, Studio::FontDesign::rounded);
    f.setItalic(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
    return f;
}

QFont seriesFont() {
    QFont f = Studio::font(10, QFont::DemiBold, Studio::FontDesign::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return f;
}

QFont taglineFont() {
    QFont f = Studio::font(12, QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return f;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

constexpr const char* productName = "ZEMBROLITE";
constexpr const char* seriesLine = "BRONTAVELIX SERIES / 03";

// The heights of the centred stack's rows, top to bottom.
struct StackMetrics {
    double name, series, tagline;
    // Must add up the same heights and gaps that paintEvent steps through, or the stack is no
    // longer centred. The bare 2 is the thickness of the accent rule. The fixed parts come to 132
    // + 24 + 10 + 24 + 8 + 2 + 24 = 224; the three line heights are added to that.
    double total() const {
        return markSide + stackSpacing + name + textSpacing + series + stackSpacing + rulePadding + 2 +
               stackSpacing + tagline;
    }
};

StackMetrics metrics() {
    return {QFontMetricsF(nameFont()).height(), QFontMetricsF(seriesFont()).height(),
            QFontMetricsF(taglineFont()).height()};
}

} // namespace

OpeningView::OpeningView(std::function<void()> finish, bool reduceMotion, QWidget* parent)
    : QWidget(parent), finish_(std::move(finish)), reduceMotion_(reduceMotion) {
    // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
    // rectangle before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    skip_ = new QPushButton(this);
    Studio::setButtonStyle(skip_, Studio::ButtonKind::plain);
    skip_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(skip_, Studio::TextRole::secondary);
    skip_->setCursor(Qt::PointingHandCursor);
    connect(skip_, &QPushButton::clicked, this, [this] { callFinish(); });

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { callFinish(); });

    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showLanguage(); });
    showLanguage();
}

void OpeningView::showLanguage() {
    skip_->setText(QString::fromStdString(L10n::text("スキップ")));
    // The button is anchored by its right edge, so a text of another length needs both a new size
    // and a new position.
    skip_->adjustSize();
    setAccessibleName(QString::fromStdString(L10n::text("ZEMBROLITE 起動中。クリックでスキップ")));
    placeSkip();
    update();
}

void OpeningView::placeSkip() {
    const QSize s = skip_->sizeHint();
    // Keeps 24 free to the right and below. In an 800 × 600 view a 60 × 20 button lands at (716,
    // 556).
    skip_->setGeometry(width() - 24 - s.width(), height() - 24 - s.height(), s.width(), s.height());
}

void OpeningView::resizeEvent(QResizeEvent*) {
    placeSkip();
}

void OpeningView::showEvent(QShowEvent*) {
    // A widget gets a show event each time it is shown again; started_ keeps the reveal and the
    // timer from starting over.
    if (!started_) start();
}

void OpeningView::start() {
    started_ = true;
    // The hold is counted from the start of the reveal, not from its end.
    timer_->start(reduceMotion_ ? reducedHoldMilliseconds : holdMilliseconds);
    if (reduceMotion_) {
        // Jumps to the final picture without creating an animation, so animation_ stays null on
        // this path.
        reveal_ = 1;
        update();
        return;
    }
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(revealMilliseconds);
    // Fast at first, then settling: after half the time the value is already 1 - 0.5³ = 0.875.
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        reveal_ = value.toDouble();
        update();
    });
    animation_->start();
}

void OpeningView::callFinish() {
    // After a click or Skip the timer must not fire the finish action once more.
    timer_->stop();
    if (finish_)
        finish_();
    else
        finishPending_ = true;
}

void OpeningView::setFinish(std::function<void()> finish) {
    finish_ = std::move(finish);
    // An empty action leaves the flag set, so a later real one still runs. The flag is cleared
    // before the call, so replacing the action again does not run it again.
    if (finishPending_ && finish_) {
        finishPending_ = false;
        finish_();
    }
}

void OpeningView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    callFinish();
}

QRectF OpeningView::markRect() const {
    const double top = (height() - metrics().total()) / 2;
    // Grows from 132 × 0.86 = 113.52 to 132. The centre is taken from the full-size slot, so the
    // mark swells in place and the rows below stay still.
    const double side = markSide * (0.86 + 0.14 * reveal_);
    const QPointF centre(width() / 2.0, top + markSide / 2);
    return {centre - QPointF(side / 2, side / 2), QSizeF(side, side)};
}

void OpeningView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0.025f, 0.035f, 0.037f));

    const StackMetrics m = metrics();
    const double cx = width() / 2.0;
    double y = (height() - m.total()) / 2;

    // The accent glow behind the mark: a soft shadow of the tile reaching 45 points out.
    const QRectF mark = markRect();
    if (reveal_ > 0) {
        // Fully revealed, the reach is 66 + 45 = 111 and the middle stop sits at 66 / 111, about
        // 0.59, which is the tile's edge. The alpha falls from 0.16 at the centre to 0.10 there
        // and to 0 at the rim, so the filled square shows no corners.
        const double reach = mark.width() / 2 + glowRadius;
        QRadialGradient glow(mark.center(), reach);
        glow.setColorAt(0, withAlpha(Studio::accent(), 0.16 * reveal_));
        glow.setColorAt(mark.width() / 2 / reach, withAlpha(Studio::accent(), 0.10 * reveal_));
        glow.setColorAt(1, withAlpha(Studio::accent(), 0));
        p.fillRect(QRectF(mark.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)), glow);
    }
    BrandGlyph::draw(p, mark, reveal_);
    // Steps by the full mark size, not the current one, to match the total that centred the stack.
    y += markSide + stackSpacing;

    // Name and series line fade up from 8 points lower.
    const double textOffset = 8 * (1 - reveal_);
    p.setOpacity(reveal_);
    p.setFont(nameFont());
    p.setPen(Studio::primaryText());
    p.drawText(QRectF(0, y + textOffset, width(), m.name), Qt::AlignHCenter | Qt::AlignVCenter, productName);
    y += m.name + textSpacing;
    p.setFont(seriesFont());
    p.setPen(Studio::secondaryText());
    p.drawText(QRectF(0, y + textOffset, width(), m.series), Qt::AlignHCenter | Qt::AlignVCenter, seriesLine);
    y += m.series + stackSpacing;
    // The rule appears by growing, not by fading, so it is drawn at full opacity.
    p.setOpacity(1);

    y += rulePadding;
    // Grows from the middle to both sides: at a reveal of 0.5 it is 88 wide, 44 on either side of
    // the centre.
    const double rule = ruleWidth * reveal_;
    p.fillRect(QRectF(cx - rule / 2, y, rule, 2), Studio::accent());
    y += 2 + stackSpacing;

    p.setOpacity(reveal_);
    p.setFont(taglineFont());
    p.setPen(Studio::secondaryText());
    p.drawText(QRectF(0, y, width(), m.tagline), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromStdString(L10n::text("止める。描く。伝える。")));
}

} // namespace zb
