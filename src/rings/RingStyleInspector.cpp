/*
 * Draws the ring style previews, puts each in a button cell and lays the cells out in a grid that
 * follows the store. A press only calls selectRingStyle(); the mark moves when the store signals a
 * change and refresh() reads the style back through selectedStyle(). Cells measure their own
 * names, with nameRoom() for the grid's choice of columns and with shownNameFont() for painting,
 * so both have to go by the same text and side padding. shows() needs no widget: it answers from
 * the store alone whether the picker applies.
 */
#include "rings/RingStyleInspector.h"

#include "app/StudioDesign.h"
#include "inspector/FittingGrid.h"
#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "render/Fonts.h"
#include "rings/RingStyleEditing.h"
#include "store/EditorStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// sizeHint() and paintEvent() both add up these four measures, so a change here keeps the reserved
// height and the drawn layout in step.
constexpr int kSwatchHeight = 28;
constexpr int kPadX = 3;
constexpr int kPadY = 7;
constexpr int kStackSpacing = 4;
// A name shrinks down to this share of its size before the tiles stand one to a row.
constexpr double kSmallestName = 0.8;

QFont nameFont(bool selected) {
    return Studio::font(9, selected ? QFont::Bold : QFont::Medium);
}

// A stroke on a layer of its own, blurred: the glow under the fire and colour previews.
void glow(QPainter& p, const QPainterPath& path, const QColor& color, double width, double blur) {
    // The bounds are taken after the painter's transform and widened by the stroke width plus
    // three times the blur, so the soft edge has room to fade out inside the layer.
    const QRectF box =
        p.transform()
            .mapRect(path.boundingRect())
            .adjusted(-width - 3 * blur, -width - 3 * blur, width + 3 * blur, width + 3 * blur);
    // The layer is made in device pixels, so the glow stays sharp on a high-density screen: a box
    // 50 wide at a ratio of 2 gets a layer about 100 pixels wide.
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1;
    const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect();
    if (pixels.isEmpty()) return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        l.translate(-pixels.topLeft());
        l.scale(scale, scale);
        // Qt applies the left factor first: the path goes through the painter's own transform,
        // then the pixel scale, then the shift that brings the box's corner to the layer's origin.
        l.setTransform(p.transform() * l.transform());
        l.strokePath(path, QPen(color, width));
    }
    // A box blur run three times comes close to a Gaussian of the same radius.
    const int radius = std::max(1, int(std::lround(blur * scale)));
    for (int pass = 0; pass < 3; ++pass) {
        for (const bool horizontal : {true, false}) {
            // QImage shares its pixels until one copy is written to, so the first scanLine() call
            // detaches the layer and `source` keeps the values from before this pass. Reading from
            // the layer itself would blend in pixels already blurred.
            const QImage source = layer;
            const int w = layer.width(), h = layer.height();
            for (int y = 0; y < h; ++y) {
                auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    int sum[4] = {0, 0, 0, 0}, n = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                        // Neighbours outside the layer are skipped and not counted, so the border
                        // is not darkened. The pixel itself is always inside, which keeps `n` at 1
                        // or more for the division below.
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                        const QRgb v = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
                        sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v), sum[3] += qAlpha(v);
                        ++n;
                    }
                    // The averages are taken over premultiplied channels, so transparent pixels
                    // add no colour of their own to the edge.
                    out[x] = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
                }
            }
        }
    }
    p.save();
    // The layer already contains the painter's transform, so it is placed without it; otherwise
    // the transform would count twice. The opacity is kept, so the glow fades along with a
    // disabled or pressed cell.
    p.resetTransform();
    p.drawImage(QRectF(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale), layer);
    p.restore();
}

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

} // namespace

void drawRingStyleSwatch(QPainter& p, const QSizeF& size, RingStyle style, bool highlighted) {
    const double w = size.width(), h = size.height();
    const double b = w > 68 ? 68 : w;
    const double x0 = (w - b) / 2;
    // In a canvas of 100 by 28 the band is 68 wide and starts at x 16, so the ellipse runs from x
    // 26.88 to 73.12 and is 9.8 high.
    const QRectF box(x0 + 0.16 * b, 0.46 * h, 0.68 * b, 0.35 * h);
    QPainterPath ellipse;
    ellipse.addEllipse(box);
    QColor base = highlighted ? Studio::selection() : rgb(1, 1, 1, 0.82);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](const QPainterPath& path, const QColor& color, double width) {
        QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.strokePath(path, pen);
    };
    switch (style) {
    case RingStyle::rotating: {
        QPen pen(base, 2.1, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // The lengths come to 7 on and 4 off. Each round cap adds 1.05 to its end of a dash, which
        // leaves about 1.9 of every gap open.
        pen.setDashPattern({7 / 2.1, 4 / 2.1}); // Qt measures dashes in pen widths
        p.strokePath(ellipse, pen);
        // Close to the ellipse's middle height of 0.635 h, so the two heads sit on its left and
        // right ends, pointing outwards.
        const double m = 0.63 * h;
        const double a = x0 + 0.14 * b, c = x0 + 0.86 * b;
        QPainterPath heads;
        heads.moveTo(a + 5, m - 3);
        heads.lineTo(a - 3, m);
        heads.lineTo(a + 5, m + 3);
        heads.closeSubpath();
        heads.moveTo(c - 5, m - 3);
        heads.lineTo(c + 3, m);
        heads.lineTo(c - 5, m + 3);
        heads.closeSubpath();
        p.fillPath(heads, base);
        break;
    }
    case RingStyle::fire: {
        const QColor flame = rgb(1, 0.38, 0.08);
        glow(p, ellipse, rgb(1, 0.38, 0.08, 0.9), 4, 2.2);
        stroke(ellipse, flame, 2.6);
        // Each pair holds the flame's place across the band and its height as a share of the
        // canvas height.
        const double flames[5][2] = {{0.24, 0.23}, {0.37, 0.38}, {0.5, 0.5}, {0.65, 0.3}, {0.77, 0.4}};
        for (const auto& f : flames) {
            const double x = x0 + f[0] * b;
            // Flames stand lower the further they are from the middle, following the curve of the
            // ring: at a height of 28 the middle one has its foot at 15.4, the leftmost at about
            // 17.6.
            const double foot = (std::abs(f[0] - 0.5) * 0.3 + 0.55) * h;
            const double height = f[1] * h;
            QPainterPath shape;
            shape.moveTo(x - 3.4, foot);
            shape.quadTo(x - 4, foot - 0.65 * height, x + 2, foot - height);
            shape.quadTo(x + 0.3, foot - 0.3 * height, x + 3.4, foot);
            shape.closeSubpath();
            QLinearGradient gradient(QPointF(x, foot), QPointF(x, foot - height));
            gradient.setColorAt(0, rgb(1, 0.75, 0.18));
            gradient.setColorAt(1, flame);
            p.fillPath(shape, gradient);
        }
        break;
    }
    case RingStyle::color: {
        const QColor ring = rgb(1, 0.18, 0.24);
        glow(p, ellipse, rgb(1, 0.18, 0.24, 0.7), 5, 1.7);
        stroke(ellipse, ring, 4);
        QPainterPath highlight;
        // One unit flatter than the ring, so the thin white line stays within the 4 wide red
        // stroke.
        highlight.addEllipse(box.adjusted(0, 0.5, 0, -0.5));
        stroke(highlight, rgb(1, 1, 1, 0.8), 0.7);
        break;
    }
    case RingStyle::plain:
        stroke(ellipse, base, 1.7);
        break;
    case RingStyle::broadcast:
        // The blue stroke covers the middle 5 of these 9 units, leaving a white edge of 2 on
        // either side.
        stroke(ellipse, Qt::white, 9);
        stroke(ellipse, rgb(0.03, 0.08, 0.5), 5);
        break;
    }
    p.restore();
}

// ------------------------------------------------------------------ a cell

RingStyleCell::RingStyleCell(RingStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
    setObjectName(QString::fromStdString("ringStyle_" + std::string(rawValue(style))));
    // Tab reaches the cell, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
}

void RingStyleCell::retranslate() {
    const QString name = QString::fromStdString(displayName(style_));
    setText(name);
    setToolTip(name);
    setAccessibleName(QString::fromStdString(L10n::choose("リングの種類：", "Ring style: ")) + name);
    // The description depends on the selection as well as the language, which is why
    // setSelectedStyle() comes through here too.
    setAccessibleDescription(QString::fromStdString(selected_ ? L10n::choose("選択中", "Selected")
                                                              : L10n::choose("未選択", "Not selected")));
    update();
}

void RingStyleCell::setSelectedStyle(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    retranslate();
}

QSize RingStyleCell::sizeHint() const {
    // Measured in bold, the weight of a selected cell, so selecting a cell does not change its
    // size hint.
    const QFontMetrics metrics(nameFont(true));
    return {std::max(60, metrics.horizontalAdvance(text()) + 2 * kPadX),
            kPadY + kSwatchHeight + kStackSpacing + metrics.height() + kPadY};
}

QSize RingStyleCell::minimumSizeHint() const {
    // Lets a layout make the cell narrower than its name; shownNameFont() and shownName() then
    // shrink and cut the text.
    return {10, sizeHint().height()};
}

int RingStyleCell::nameRoom() const {
    // Also in bold, so a name that fits its tile unselected still has room once selected. A
    // smallest width of 80.2 gives 81 + 6 = 87.
    const QFont smallest = Fonts::scaled(nameFont(true), kSmallestName);
    return int(std::ceil(QFontMetricsF(smallest).horizontalAdvance(text()))) + 2 * kPadX;
}

void RingStyleCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it covers the tile, the preview and the name alike.
    if (!isEnabled()) p.setOpacity(0.45);
    if (isDown()) p.setOpacity(p.opacity() * 0.65);
    // Moved in by half a unit so that the outline, 1 wide, lies wholly inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Studio::continuousRoundedRect(frame, 7);
    QColor fill = selected_ ? Studio::selection() : QColor(255, 255, 255);
    fill.setAlphaF(selected_ ? 0.15f : 0.035f);
    p.fillPath(shape, fill);
    QColor outline = selected_ ? Studio::selection() : QColor(255, 255, 255);
    if (!selected_) outline.setAlphaF(0.1f);
    p.strokePath(shape, QPen(outline, 1));

    p.save();
    p.translate(kPadX, kPadY);
    drawRingStyleSwatch(p, QSizeF(width() - 2 * kPadX, kSwatchHeight), style_, selected_);
    p.restore();

    const QRectF textBox(kPadX, kPadY + kSwatchHeight + kStackSpacing, width() - 2 * kPadX,
                         height() - kPadY * 2 - kSwatchHeight - kStackSpacing);
    p.setFont(shownNameFont());
    p.setPen(selected_ ? Studio::selection() : Studio::primaryText());
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shownName());
}

QFont RingStyleCell::shownNameFont() const {
    // Shrinks to fit, down to the smallest size, a whole pixel at a time: a fractional size
    // rounded to the nearest pixel could come out wider than the room.
    QFont font = nameFont(selected_);
    const double room = width() - 2 * kPadX;
    const int smallest = Fonts::scaled(font, kSmallestName).pixelSize();
    // With a font of 12 pixels and a smallest size of 10, the sizes 12 and 11 are measured and 10
    // is taken as it is, even if still too wide. The loop needs a font sized in pixels, since
    // pixelSize() is -1 for one sized in points.
    while (font.pixelSize() > smallest && QFontMetricsF(font).horizontalAdvance(text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QString RingStyleCell::shownName() const {
    return QFontMetricsF(shownNameFont()).elidedText(text(), Qt::ElideRight, width() - 2 * kPadX);
}

// ------------------------------------------------------------------ the picker

std::vector<RingStyle> RingStyleInspector::offeredStyles() {
    // Broadcast is not offered, though the swatch can draw it. While it is the style in force,
    // none of these cells is marked.
    return {RingStyle::rotating, RingStyle::fire, RingStyle::color, RingStyle::plain};
}

RingStyle RingStyleInspector::selectedStyle(const EditorStore& store) {
    // A selected material of another kind does not end the search: the preset and then the next
    // ring's style still answer for it. A preset without a style counts as rotating and does not
    // fall through.
    if (const auto g = store.graphic(); g && (g->kind == GraphicKind::ring || isTeamRingMaterial(g->kind)))
        return g->ringStyle.value_or(RingStyle::rotating);
    if (store.pendingMaterialPreset)
        return store.pendingMaterialPreset->style.ringStyle.value_or(RingStyle::rotating);
    return store.currentRingStyle;
}

bool RingStyleInspector::shows(const EditorStore& store) {
    // A selected material decides alone, even when its answer is no. After it, picking a tracking
    // target on a video clip goes by the tracking kind, and the current tool counts only when
    // neither applies.
    if (const auto g = store.graphic()) return supportsRingStyle(g->kind);
    const Segment* clip = store.segment();
    if (store.trackingPicking && clip && clip->kind == Segment::Kind::video)
        return supportsRingStyle(store.trackingKind);
    return store.tool() && supportsRingStyle(*store.tool());
}

RingStyleInspector::RingStyleInspector(EditorStore& store, std::vector<RingStyle> styles, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("ringStyleInspector");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);

    title_ = new QLabel(this);
    title_->setObjectName("ringStyleTitle");
    QFont titleFont = Studio::font(Studio::TextStyle::caption);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    stack->addWidget(title_);

    // Two to a row while each name fits its tile, else one to a row.
    grid_ = new FittingGrid(2, 6, 6, [](const QWidget& cell) {
        return static_cast<const RingStyleCell&>(cell).nameRoom();
    }, this);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        auto* cell = new RingStyleCell(styles[i], this);
        // The style is captured by value because `styles` is gone once the constructor returns.
        connect(cell, &QAbstractButton::clicked, this,
                [this, style = styles[i]] { selectRingStyle(store_, style); });
        grid_->addCell(cell);
        cells_.push_back(cell);
    }
    stack->addWidget(grid_);

    progress_ = new QWidget(this);
    progress_->setObjectName("ringStyleProgress");
    auto* row = new QHBoxLayout(progress_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* spinner = new QProgressBar(progress_);
    // An empty range turns the bar into a busy indicator, as the length of the preparation is not
    // known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 6);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    progressText_ = new QLabel(progress_);
    progressText_->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(progressText_, Studio::TextRole::secondary);
    row->addWidget(progressText_, 1, Qt::AlignVCenter);
    stack->addWidget(progress_);

    auto* divider = Studio::divider(this);
    divider->setObjectName("ringStyleDivider");
    stack->addWidget(divider);
    stack->addStretch(1);

    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // Fills in the texts, the mark and the enabled states, which would otherwise stay unset until
    // the first signal.
    refresh();
}

void RingStyleInspector::refresh() {
    title_->setText(QString::fromStdString(L10n::choose("リングの種類", "Ring style")));
    progressText_->setText(QString::fromStdString(L10n::choose("リングを準備中…", "Preparing ring…")));
    const RingStyle selected = selectedStyle(store_);
    for (RingStyleCell* cell : cells_) {
        cell->setSelectedStyle(cell->style() == selected);
        // A disabled button sends no click, so no restyling starts from here while an asset is
        // processed.
        cell->setEnabled(!store_.processingAsset());
        cell->retranslate();
    }
    // Has to follow the loop: nameRoom() measures the names that retranslate() has just set, and a
    // change of language can change how many fit in a row.
    grid_->rearrange();
    progress_->setVisible(store_.processingAsset());
}

} // namespace zb
