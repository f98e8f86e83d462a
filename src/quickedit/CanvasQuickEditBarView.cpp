/*
 * Draws the quick-edit bar and its palette, opacity and size popovers, and turns clicks and slider
 * moves into store writes for one fixed target. Edits go one way round: a control calls a
 * quick-edit setter, the store's changed signal runs refresh, and refresh reads the values back
 * into the buttons and the open popover. At most one popover is open at a time. Each is built anew
 * when presented, filled by refresh and then placed, in that order, because its size depends on
 * the texts.
 */
#include "quickedit/CanvasQuickEditBarView.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "canvas/CanvasSelection.h"
#include "editor/EditorSymbols.h"
#include "inspector/ControlGestureBinding.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "model/QtText.h"
#include "quickedit/CanvasQuickEdit.h"
#include "rings/RingPalette.h"
#include "store/EditorStore.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

QString pick(const char* japanese, const char* english) {
    return toQString(L10n::choose(japanese, english));
}

// Fewer than three components give white instead of reading past the end. Clamping keeps stored
// values outside 0…1 within the range of an ordinary colour.
QColor rgbColor(const RGB& c, double alpha = 1) {
    if (c.size() < 3) return QColor(255, 255, 255);
    return QColor::fromRgbF(float(std::clamp(c[0], 0.0, 1.0)), float(std::clamp(c[1], 0.0, 1.0)),
                            float(std::clamp(c[2], 0.0, 1.0)), float(alpha));
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// The small marks drawn before a button's text.
enum class Mark { none, swatch, halfCircle, eyedropper, checkmark, minus, xmark };

void drawMark(QPainter& p, Mark mark, const QRectF& r, const QColor& ink, const QColor& swatch) {
    // Saved and restored so that the pen and brush set here do not leak into what the caller
    // paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case Mark::none:
        break;
    case Mark::swatch:
        p.setPen(Qt::NoPen);
        p.setBrush(swatch);
        // The inset of 0.5 keeps the outline, 1 wide and drawn on the same ellipse, inside the
        // mark's rectangle.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(white(0.7), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case Mark::halfCircle: {
        const QRectF c = r.adjusted(1, 1, -1, -1);
        p.setPen(QPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c);
        QPainterPath left;
        left.moveTo(c.center());
        // The arc starts at the top (90°) and runs 180° counterclockwise, which fills the left
        // half.
        left.arcTo(c, 90, 180);
        left.closeSubpath();
        p.fillPath(left, ink);
        break;
    }
    case Mark::eyedropper:
        editorSymbol("eyedropper", ink).paint(&p, r.toAlignedRect());
        break;
    case Mark::checkmark: {
        QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath path;
        // The points are fractions of the rectangle, so the tick scales with markSize. At 12 it
        // runs through (1.8, 6.6), (4.8, 9.6) and (10.56, 2.64).
        path.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.55);
        path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.8);
        path.lineTo(r.left() + r.width() * 0.88, r.top() + r.height() * 0.22);
        p.drawPath(path);
        break;
    }
    case Mark::minus:
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + r.width() * 0.18, r.center().y()),
                   QPointF(r.right() - r.width() * 0.18, r.center().y()));
        break;
    case Mark::xmark:
        p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::RoundCap));
        // The ends are inset by 1.5, more than the 0.85 radius of the round caps, so the strokes
        // stay inside the rectangle.
        p.drawLine(r.topLeft() + QPointF(1.5, 1.5), r.bottomRight() - QPointF(1.5, 1.5));
        p.drawLine(QPointF(r.right() - 1.5, r.top() + 1.5), QPointF(r.left() + 1.5, r.bottom() - 1.5));
        break;
    }
    p.restore();
}

// A borderless button of the bar: an optional mark, then its text.
class BarButton : public QAbstractButton {
  public:
    BarButton(const char* name, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QString::fromLatin1(name));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(Studio::font(11, QFont::Medium));
    }

    // These fields are plain data: changing one does not repaint or lay out the button. refresh
    // sets ink and swatch before it calls update for that reason.
    Mark mark = Mark::none;
    double markSize = 12;
    double spacing = 6;
    QColor ink = white(0.9);
    QColor swatch;
    // When not zero, this replaces the measured width, and the mark is centred in the button;
    // meant for a button with a mark and no text.
    int fixedWidth = 0;

    // Hides QWidget::update(), which is why the base version is named explicitly below. The new
    // text can change the width, so updateGeometry makes the row ask for the size hint again.
    void update(Mark m, const QString& label) {
        mark = m;
        setText(label);
        updateGeometry();
        QWidget::update();
    }

    QSize sizeHint() const override {
        if (fixedWidth) return {fixedWidth, 22};
        const double textWidth = text().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(text());
        const double markWidth = mark == Mark::none ? 0 : markSize;
        // The gap counts only between a mark and a text. A mark of 12, a gap of 6 and a text of
        // 30.4 give ceil(48.4) + 2 = 51.
        const double gap = (markWidth > 0 && textWidth > 0) ? spacing : 0;
        return {int(std::ceil(markWidth + gap + textWidth)) + 2, 22};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (isDown()) p.setOpacity(0.65);
        const QSize hint = sizeHint();
        // A fixed width of 18 with a mark of 9 starts at 4.5. Otherwise mark and text are centred
        // as a group, and the 1 is the left half of the 2 spare points in sizeHint.
        double x = fixedWidth ? (width() - markSize) / 2 : (width() - hint.width()) / 2.0 + 1;
        if (mark != Mark::none) {
            drawMark(p, mark, QRectF(x, (height() - markSize) / 2, markSize, markSize), ink, swatch);
            x += markSize + spacing;
        }
        if (!text().isEmpty()) {
            p.setPen(ink);
            p.setFont(font());
            p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }
};

// A colour of the palette: a 24 pt disc with a ring 3 pt outside it.
class QuickSwatch : public QAbstractButton {
  public:
    QuickSwatch(const RingPalette::Choice& choice, QWidget* parent)
        : QAbstractButton(parent), choice_(choice) {
        // refresh recognises swatches by this name prefix before casting to QuickSwatch, so no
        // other kind of button in the palette may carry it.
        setObjectName(QStringLiteral("quickEdit.swatch.") + toQString(choice.name));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // The disc of 24 plus 3 on either side for the ring.
        setFixedSize(30, 30);
    }
    const RingPalette::Choice& choice() const { return choice_; }
    bool current = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) p.setOpacity(0.65);
        const QRectF disc(3, 3, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(rgbColor(choice_.rgb));
        p.drawEllipse(disc);
        p.setBrush(Qt::NoBrush);
        if (current) {
            p.setPen(QPen(Studio::selection(), 2));
            // A pen 2 wide on an ellipse 2 outside the disc covers the band from 1 to 3 points,
            // ending at the widget's edge. The thin ring below covers 2 to 3, so selecting a
            // colour does not move the outer edge.
            p.drawEllipse(disc.adjusted(-2, -2, 2, 2));
        } else {
            p.setPen(QPen(white(0.35), 1));
            p.drawEllipse(disc.adjusted(-2.5, -2.5, 2.5, 2.5));
        }
    }

  private:
    RingPalette::Choice choice_;
};

// The material name at the left: one line, cut at the end, at most 90 pt.
class TitleLabel : public QLabel {
  public:
    explicit TitleLabel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("quickEdit.title"));
        setFont(Studio::font(10, QFont::DemiBold));
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, white(0.72));
        setPalette(pal);
        setMaximumWidth(90);
        // Lets the row squeeze the name down to 16 when space is short; elide then shortens the
        // text to fit.
        setMinimumWidth(16);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setFullText(const QString& text) {
        // The whole name is kept apart from the label's text, which may be cut. Cutting an already
        // cut text again would lose letters for good when the label widens.
        full_ = text;
        setToolTip(text);
        elide();
        updateGeometry();
    }
    QSize sizeHint() const override {
        // Measured on the whole name rather than the text shown, or a label once cut would keep
        // asking for its small width.
        const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_))) + 1;
        return {std::min(90, w), 22};
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Setting the text during a resize does not start a loop of layouts, since the size hint
        // depends on full_ and not on the text shown.
        elide();
    }

  private:
    void elide() { setText(QFontMetrics(font()).elidedText(full_, Qt::ElideRight, std::max(1, width()))); }
    QString full_;
};

// An unchecked cast: pass only buttons that the constructor created as BarButton.
BarButton* asBar(QAbstractButton* b) {
    return static_cast<BarButton*>(b);
}

QWidget* verticalRule(QWidget* parent) {
    auto* rule = new QWidget(parent);
    rule->setObjectName(QStringLiteral("quickEdit.separator"));
    rule->setFixedSize(1, 17);
    // A plain QWidget paints its Window colour only with this switched on; without it the rule
    // would be invisible.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, white(0.16));
    rule->setPalette(pal);
    return rule;
}

// The popovers' look: a dark rounded panel with a hairline.
class Popover : public QFrame {
  public:
    explicit Popover(QWidget* parent) : QFrame(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-point inset puts the hairline, 1 wide, wholly inside the widget.
        const QPainterPath shape =
            Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10);
        p.fillPath(shape, QColor::fromRgbF(0.11f, 0.125f, 0.125f, 0.98f));
        p.setPen(QPen(white(0.22), 1));
        p.drawPath(shape);
    }
};

} // namespace

CanvasQuickEditBar::CanvasQuickEditBar(EditorStore& store, const CanvasQuickEditTarget& target,
                                       std::function<void()> dismiss, QWidget* parent)
    : QFrame(parent), store_(&store), target_(target), dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("canvasQuickEditBar"));
    // paintEvent leaves a band around the body for the shadow, and the canvas has to show through
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    // The 6 above and below matches the band paintEvent keeps for the shadow. At the sides the
    // same band is followed by 10 points inside the body.
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);

    title_ = new TitleLabel(this);
    row->addWidget(title_);
    row->addWidget(verticalRule(this));

    auto* color = new BarButton("quickEdit.color", this);
    color->markSize = 17;
    color_ = color;
    // The click toggles: an open palette is closed, otherwise one is built.
    connect(color_, &QAbstractButton::clicked, this, [this] { setPalettePresented(!palette_); });
    row->addWidget(color_);

    auto* opacity = new BarButton("quickEdit.opacity", this);
    opacityButton_ = opacity;
    connect(opacityButton_, &QAbstractButton::clicked, this, [this] { setOpacityPresented(!opacity_); });
    row->addWidget(opacityButton_);

    // The optional buttons are created once and stay in the row; refresh shows or hides them to
    // suit the material.
    protect_ = new BarButton("quickEdit.protect", this);
    connect(protect_, &QAbstractButton::clicked, this, [this] {
        if (store_) beginPitchKeying(*store_);
    });
    row->addWidget(protect_);

    textSize_ = new BarButton("quickEdit.textSize", this);
    connect(textSize_, &QAbstractButton::clicked, this, [this] { setSizePresented(!size_); });
    row->addWidget(textSize_);

    auto* line = new BarButton("quickEdit.line", this);
    line->spacing = 4;
    line_ = line;
    connect(line_, &QAbstractButton::clicked, this, [this] {
        if (!store_) return;
        // The value is read again at the click, so the toggle goes by the store and not by the
        // mark on the button. No value means no line to switch, and nothing is written.
        if (const auto on = quickEditLine(*store_, target_)) setQuickEditLine(*store_, !*on, target_);
    });
    row->addWidget(line_);

    row->addStretch(1);
    auto* close = new BarButton("quickEdit.close", this);
    close->markSize = 9;
    close->fixedWidth = 18;
    close->setFixedSize(18, 22);
    close_ = close;
    connect(close_, &QAbstractButton::clicked, this, [this] {
        // The popovers are normally children of the bar's parent, so dismissing the bar alone
        // would not take them along.
        closePopovers();
        if (dismiss_) dismiss_();
    });
    row->addWidget(close_);

    connect(&store, &EditorStore::changed, this, &CanvasQuickEditBar::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &CanvasQuickEditBar::refresh);
    // The first refresh needs all the buttons above, as it reaches each of them without a null
    // check.
    refresh();
}

// Neither popovers nor picker are sure to be deleted with the bar: popovers belong to its parent
// widget if there is one, and the picker belongs to the window. Closing the picker also deletes it
// through WA_DeleteOnClose.
CanvasQuickEditBar::~CanvasQuickEditBar() {
    closePopovers();
    if (picker_) picker_->close();
}

QString CanvasQuickEditBar::title() const {
    if (!store_) return {};
    const auto g = store_->graphic();
    // Checked before the member, since an opening title is named after the part being edited.
    if (g && g->kind == GraphicKind::openingTitle)
        return target_.subtitle ? pick("サブ文字", "Subtitle") : pick("メイン文字", "Main text");
    if (!target_.member) return g ? toQString(displayName(g->kind)) : QString();
    // A man-to-man pair names its rings A and B; other team rings count from 1.
    const std::int64_t m = *target_.member;
    const QString label = g && g->kind == GraphicKind::manToMan && (m == 0 || m == 1)
                              ? QString(QChar(m == 0 ? 'A' : 'B'))
                              : QString::number(m + 1);
    return pick("リング ", "Ring ") + label;
}

void CanvasQuickEditBar::refresh() {
    if (!store_) return;
    EditorStore& s = *store_;
    static_cast<TitleLabel*>(title_)->setFullText(title());
    setAccessibleName(pick("素材のクイック編集", "Material quick edit"));

    const auto colour = quickEditColor(s, target_);
    auto* color = asBar(color_);
    // Colour and opacity share one place in the bar: the colour button shows when the material has
    // a quick colour, and the opacity button below shows when it has none.
    color->setVisible(colour.has_value());
    if (colour) color->swatch = rgbColor(*colour);
    color->update(Mark::swatch, pick("色", "Color"));
    color->setToolTip(pick("選んだ素材の色を変更", "Change the selected material's color"));
    color->setAccessibleName(pick("クイック編集：色", "Quick edit: color"));

    auto* opacity = asBar(opacityButton_);
    opacity->setVisible(!colour.has_value());
    opacity->update(Mark::halfCircle, pick("透明度", "Opacity"));
    opacity->setAccessibleName(pick("クイック編集：透明度", "Quick edit: opacity"));

    auto* protect = asBar(protect_);
    protect->setVisible(canQuickPitchKey(s));
    protect->update(Mark::eyedropper, pick("選手保護", "Protect"));
    protect->setToolTip(
        pick("芝をクリックして選手へのかぶりを減らす", "Click grass to keep materials off players"));

    const auto scale = quickEditTextScale(s, target_);
    auto* size = asBar(textSize_);
    size->setVisible(scale.has_value());
    // A scale of 1.25 reads "125%". Without a scale the old text may stay, as the button is
    // hidden.
    if (scale) size->update(Mark::none, QString::asprintf("%.0f%%", *scale * 100));
    size->setAccessibleName(pick("クイック編集：文字サイズ", "Quick edit: text size"));

    const auto lineOn = quickEditLine(s, target_);
    auto* line = asBar(line_);
    line->setVisible(lineOn.has_value());
    // Set before the update call below, which does the repainting.
    line->ink = lineOn.value_or(false) ? Studio::selection() : white(0.7);
    line->update(lineOn.value_or(false) ? Mark::checkmark : Mark::minus, pick("ライン", "Line"));
    line->setToolTip(pick("リングをつなぐラインを切り替え", "Toggle the connecting line"));
    line->setAccessibleName(pick("クイック編集：ライン", "Quick edit: line"));
    line->setAccessibleDescription(lineOn.value_or(false) ? QStringLiteral("ON") : QStringLiteral("OFF"));

    auto* close = asBar(close_);
    close->ink = white(0.9);
    close->update(Mark::xmark, QString());
    close->setToolTip(pick("編集バーを閉じる", "Close quick edit"));
    close->setAccessibleName(pick("編集バーを閉じる", "Close quick edit"));

    // Open popovers follow the store too.
    if (palette_) {
        for (auto* button : palette_->findChildren<QAbstractButton*>()) {
            // The custom colour button is found by the same search but is not a QuickSwatch, so it
            // must be skipped before the cast.
            if (!button->objectName().startsWith(QStringLiteral("quickEdit.swatch."))) continue;
            auto* swatch = static_cast<QuickSwatch*>(button);
            bool current = false;
            if (colour && colour->size() >= 3) {
                // The swatch counts as selected when all three components lie within 0.002: for
                // 0.7 a stored 0.701 matches and 0.703 does not. The negated comparison makes a
                // NaN count as different.
                current = true;
                for (std::size_t i = 0; i < 3; ++i)
                    if (!(std::abs((*colour)[i] - swatch->choice().rgb[i]) < 0.002)) current = false;
            }
            swatch->current = current;
            swatch->setToolTip(toQString(L10n::text(swatch->choice().name)));
            swatch->setAccessibleName(pick("クイックカラー：", "Quick color: ") +
                                      toQString(L10n::text(swatch->choice().name)));
            swatch->setAccessibleDescription(current ? pick("選択中", "Selected")
                                                     : pick("未選択", "Not selected"));
            swatch->update();
        }
        if (auto* header = palette_->findChild<QLabel*>(QStringLiteral("quickEdit.palette.header")))
            header->setText(title() + pick("の色", " color"));
        if (auto* custom = palette_->findChild<QAbstractButton*>(QStringLiteral("quickEdit.customColor")))
            custom->setText(pick("カスタム色", "Custom color"));
    }
    if (opacity_) {
        if (auto* slider = opacity_->findChild<QSlider*>()) {
            const auto g = s.graphic();
            // The slider shows transparency, the reverse of the stored opacity: 0.55 becomes 0.45
            // and the position 450. A graphic without a stored opacity counts as opaque, position
            // 0.
            const double transparency = g ? 1 - g->opacity.value_or(1) : 0;
            // Without the blocker, setValue would send the rounded position back as an edit: an
            // opacity of 0.3333 gives position 667 and would be rewritten as 0.333.
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(transparency * 1000)));
            slider->setAccessibleName(pick("素材の透明度", "Material transparency"));
        }
        // Finding the label by type works because this popover has a single QLabel. A second one
        // would need names, as in the palette.
        if (auto* label = opacity_->findChild<QLabel*>()) label->setText(pick("透明度", "Transparency"));
    }
    if (size_) {
        if (auto* slider = size_->findChild<QSlider*>()) {
            // The slider limits its position to 250…3000, so a stored scale of 4.0 is shown at the
            // end of the track. Blocking the signal keeps that limit from being written to the
            // store.
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(scale.value_or(1.0) * 1000)));
        }
        if (auto* label = size_->findChild<QLabel*>()) label->setText(pick("文字サイズ", "Text size"));
    }
    update();
}

void CanvasQuickEditBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Six points are left free on all sides for the shadow drawn below.
    const QRectF body = QRectF(rect()).adjusted(6, 6, -6, -6);
    // A soft shadow 3 pt below, spread over about 6 pt.
    for (int i = 6; i >= 1; --i) {
        // The largest halo comes first, 3 points wider on each side and 3 lower, so it reaches 6
        // below the body and just fills the free band. The layers shrink by half a point a step,
        // and where all six overlap their alphas add up to about 0.3.
        const QPainterPath halo = Studio::continuousRoundedRect(
            body.adjusted(-i / 2.0, 3 - i / 2.0, i / 2.0, 3 + i / 2.0), 10 + i / 2.0);
        p.fillPath(halo, QColor::fromRgbF(0, 0, 0, float(0.35 / 6)));
    }
    const QPainterPath shape = Studio::continuousRoundedRect(body, 10);
    p.fillPath(shape, QColor::fromRgbF(0.06f, 0.075f, 0.075f, 0.97f));
    p.setPen(QPen(white(0.22), 1));
    p.drawPath(Studio::continuousRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 10));
}

void CanvasQuickEditBar::hideEvent(QHideEvent* event) {
    // Popovers are usually siblings of the bar and would stay on the canvas after it is hidden.
    closePopovers();
    QFrame::hideEvent(event);
}

QWidget* CanvasQuickEditBar::makePopover(const char* name, int width) {
    // A child widget is clipped to its parent, so a popover inside the bar would be cut off at the
    // bar's edge. The bar's parent gives it room; the bar itself serves only when it has no
    // parent.
    QWidget* host = parentWidget() ? parentWidget() : this;
    auto* popover = new Popover(host);
    popover->setObjectName(QString::fromLatin1(name));
    // A width of 0 leaves the size to the contents.
    if (width > 0) popover->setFixedWidth(width);
    return popover;
}

void CanvasQuickEditBar::placePopover(QWidget* popover, QWidget* button) {
    QWidget* host = popover->parentWidget();
    // The popover must already hold its final texts, since the position is worked out from this
    // size.
    popover->adjustSize();
    const QSize size = popover->size();
    // mapTo needs the host to be an ancestor of the button. It is, because makePopover chose the
    // bar's parent or the bar itself.
    const QPoint buttonTop = button->mapTo(host, QPoint(button->width() / 2, 0));
    const QPoint buttonBottom = button->mapTo(host, QPoint(button->width() / 2, button->height()));
    // Above its button, as a popover pointing down at it; below when there is no room above.
    int y = buttonTop.y() - 8 - size.height();
    // With the button's top at 40 and a popover 120 high, y would be 40 - 8 - 120 = -88, so it
    // goes 8 below the button instead.
    if (y < 4) y = buttonBottom.y() + 8;
    int x = buttonTop.x() - size.width() / 2;
    x = std::clamp(x, 4, std::max(4, host->width() - size.width() - 4));
    // Keeps 4 points from the host's edges. The inner max holds the bounds in order when the
    // popover is larger than the host, and then the top left corner stays visible. In a low host
    // the popover may cover its button.
    y = std::clamp(y, 4, std::max(4, host->height() - size.height() - 4));
    popover->move(x, y);
    popover->show();
    // Brings the popover above its siblings, the bar among them.
    popover->raise();
}

void CanvasQuickEditBar::buildPalette() {
    palette_ = makePopover("quickEdit.palette", 0);
    auto* column = new QVBoxLayout(palette_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QLabel(palette_);
    header->setObjectName(QStringLiteral("quickEdit.palette.header"));
    QFont bold = Studio::font(Studio::TextStyle::caption);
    bold.setBold(true);
    header->setFont(bold);
    column->addWidget(header);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(9);
    grid->setVerticalSpacing(10);
    const auto& colours = RingPalette::colors();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* swatch = new QuickSwatch(colours[i], palette_);
        // The colour is copied into the handler, so it depends on neither the loop nor the palette
        // list.
        connect(swatch, &QAbstractButton::clicked, this, [this, rgb = colours[i].rgb] {
            if (store_) setQuickEditColor(*store_, rgb, target_);
            // Runs inside the click of a swatch that belongs to the palette, which is why closing
            // defers the deletion.
            setPalettePresented(false);
        });
        // Five colours to a row: index 7 goes to row 1, column 2.
        grid->addWidget(swatch, int(i / 5), int(i % 5), Qt::AlignCenter);
    }
    column->addLayout(grid);
    auto* custom = new BarButton("quickEdit.customColor", palette_);
    custom->setFont(Studio::font(Studio::TextStyle::caption));
    custom->mark = Mark::none;
    connect(custom, &QAbstractButton::clicked, this, [this] {
        if (!store_) return;
        if (!picker_) {
            // Owned by the window and not by the palette, so it stays open when the palette
            // closes. A second click while it exists reuses it.
            picker_ = new QColorDialog(window());
            picker_->setAttribute(Qt::WA_DeleteOnClose);
            picker_->setOption(QColorDialog::ShowAlphaChannel, false);
            // There is nothing to confirm: each colour change in the dialog is written at once by
            // the handler below.
            picker_->setOption(QColorDialog::NoButtons, true);
            // Colours are kept as sRGB components, exactly as picked: reading a colour back and
            // writing it again must not move it.
            connect(picker_, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
                if (!store_) return;
                if (const auto rgb = studioRGB(picked)) setQuickEditColor(*store_, *rgb, target_);
            });
        }
        const auto colour = quickEditColor(*store_, target_);
        {
            // Showing the present colour must not count as a pick. Otherwise opening the dialog
            // could write a rounded colour, or the white used when there is none.
            const QSignalBlocker block(picker_.data());
            picker_->setCurrentColor(rgbColor(colour.value_or(RGB{1, 1, 1})));
        }
        picker_->setWindowTitle(pick("カスタム色", "Custom color"));
        // A dialog already on screen keeps the place the user gave it.
        if (!picker_->isVisible()) placeColorPanel(*picker_, *window());
        picker_->show();
        picker_->raise();
    });
    column->addWidget(custom, 0, Qt::AlignLeft);
}

void CanvasQuickEditBar::buildOpacity() {
    opacity_ = makePopover("quickEdit.opacityPopover", 190);
    auto* column = new QVBoxLayout(opacity_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* label = new QLabel(opacity_);
    QFont bold = Studio::font(Studio::TextStyle::caption);
    bold.setBold(true);
    label->setFont(bold);
    column->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, opacity_);
    slider->setObjectName(QStringLiteral("quickEdit.transparency"));
    slider->setRange(0, 1000);
    slider->setFocusPolicy(Qt::NoFocus);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        // Position 250 writes an opacity of 0.75. The far end gives 1 - 1.0, a positive zero,
        // which the setter accepts.
        if (store_) setQuickEditOpacity(*store_, 1 - value / 1000.0, target_);
    });
    column->addWidget(slider);
    if (store_) bindControlGestures(opacity_, *store_);
}

void CanvasQuickEditBar::buildSize() {
    size_ = makePopover("quickEdit.sizePopover", 210);
    auto* column = new QVBoxLayout(size_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* label = new QLabel(size_);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, size_);
    slider->setObjectName(QStringLiteral("quickEdit.textScale"));
    // In thousandths, the same limits as the setter's 0.25…3.0, so no position is refused. The
    // range is set before the signal is connected: raising the slider from 0 to 250 emits
    // valueChanged, which would otherwise write a scale of 0.25 on opening.
    slider->setRange(250, 3000);
    slider->setFocusPolicy(Qt::NoFocus);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        if (store_) setQuickEditTextScale(*store_, value / 1000.0, target_);
    });
    column->addWidget(slider);
    if (store_) bindControlGestures(size_, *store_);
}

void CanvasQuickEditBar::setPalettePresented(bool presented) {
    // Asking for the state already present does nothing, so past this line an unwanted palette is
    // known to exist and a wanted one is known not to.
    if (presented == bool(palette_)) return;
    if (!presented) {
        // Deleted later, not at once, because the call can come from a click on a swatch inside
        // it. Clearing palette_ right away stops refresh from filling a palette on its way out.
        palette_->deleteLater();
        palette_->hide();
        palette_ = nullptr;
        return;
    }
    closePopovers();
    buildPalette();
    // Between building and placing: the header and button texts are set here, and placePopover
    // measures them.
    refresh();
    placePopover(palette_, color_);
}

void CanvasQuickEditBar::setOpacityPresented(bool presented) {
    if (presented == bool(opacity_)) return;
    if (!presented) {
        opacity_->hide();
        opacity_->deleteLater();
        opacity_ = nullptr;
        return;
    }
    closePopovers();
    buildOpacity();
    // Moves the new slider from 0 to the stored value before it is shown, with its signal blocked.
    refresh();
    placePopover(opacity_, opacityButton_);
}

void CanvasQuickEditBar::setSizePresented(bool presented) {
    if (presented == bool(size_)) return;
    if (!presented) {
        size_->hide();
        size_->deleteLater();
        size_ = nullptr;
        return;
    }
    closePopovers();
    buildSize();
    // Sets the label and the slider position, so it has to come before the popover is measured and
    // shown.
    refresh();
    placePopover(size_, textSize_);
}

void CanvasQuickEditBar::closePopovers() {
    // Works on the members themselves in order to clear them. Empty ones are skipped, so it can be
    // called again, as happens when the close button is followed by a hide event and the
    // destructor.
    for (QPointer<QWidget>* p : {&palette_, &opacity_, &size_}) {
        if (*p) {
            (*p)->hide();
            (*p)->deleteLater();
        }
        *p = nullptr;
    }
}

} // namespace zb
