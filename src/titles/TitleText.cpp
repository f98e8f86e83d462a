// The text routines of the title styles: the font a text is set in, its fit into its box, where
// it is placed, which lines are reported for editing in place, and how it is drawn (filled,
// hollow, or filled over the bottom caption's black rim).

#include "titles/TitleDrawing.h"
#include "titles/TitleTextFit.h"

#include "model/QtText.h"
#include "render/Fonts.h"

#include <QPainter>
#include <QPen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace zb::OpeningTitleRenderer {
namespace {

// A pasted novel must not cost a layout of all of it.
constexpr int longestText = 1000;

// Counts grapheme clusters rather than UTF-16 units, so the cut never splits a surrogate pair or a
// letter from its combining marks. A text that ends before `count` comes back whole.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (n < count) {
        if (finder.toNextBoundary() == -1) return text;
        ++n;
    }
    const qsizetype end = finder.position();
    return end < 0 ? text : text.left(end);
}

// Whether a font of exactly that PostScript name is installed; asked once per name.
bool fontNameInstalled(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(name); it != known.end()) return it->second;
    }
    // Looked up outside the lock so that a slow font query does not hold up other threads. Two
    // threads may ask for the same name at once; both store their answer under the same key. The
    // size 12 is irrelevant, as only the presence of a result is kept.
    const bool installed = Fonts::postScriptNamed(name, 12).has_value();
    const std::lock_guard lock(mutex);
    // Dropping the whole map bounds its size and costs only repeated lookups.
    if (known.size() > 256) known.clear();
    known[name] = installed;
    return installed;
}

// `key` stands for `font` in the fit cache, which cannot compare functions: two choices that yield
// different fonts need different keys, or one would be given the other's layout.
struct FaceChoice {
    QString key;
    std::function<QFont(double)> font;
    bool ownFallback = false; // see TextFitRequest::fallbackPerCharacter
};

// The first match wins: an installed font from the settings, then the caption face, then the
// serif, then the system face. A name that is not installed falls through to the style's own face.
// The block's weight and monospacing count only in the last case.
FaceChoice faceFor(const OpeningTitleSettings& settings, const TextBlock& b) {
    const std::string& name = settings.fontName;
    if (!name.empty() && fontNameInstalled(name))
        return {QStringLiteral("ps:") + toQString(name),
                [name](double size) {
                    return Fonts::postScriptNamed(name, size).value_or(Fonts::titleSystem(size, QFont::Normal));
                },
                true};
    if (b.captionFace)
        return {QStringLiteral("caption"),
                [](double size) { return Fonts::title(Fonts::TitleFace::captionHeavy, size); }};
    if (b.serif)
        // The mincho stand-in is always installed with the program's fonts, so "Georgia" and
        // the system font after it are never reached; the chain is kept as the styles name it.
        return {QStringLiteral("serif"), [](double size) {
                    return Fonts::named("HiraMinProN-W6", size)
                        .value_or(Fonts::named("Georgia", size).value_or(Fonts::titleSystem(size, QFont::DemiBold)));
                }};
    const QFont::Weight weight = b.weight;
    const bool mono = b.monospaced;
    // Weight and spacing kind are both part of the key, for example "mono:600" for a monospaced
    // demi-bold.
    return {QStringLiteral("%1:%2").arg(mono ? "mono" : "sans").arg(int(weight)),
            [weight, mono](double size) { return Fonts::titleSystem(size, weight, mono); }};
}

// AlignAbsolute keeps left and right literal; without it Qt swaps them for right-to-left text.
Qt::Alignment qtAlignment(TextAlign align) {
    switch (align) {
    case TextAlign::left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlign::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlign::centre:
        break;
    }
    return Qt::AlignHCenter;
}

// A 400 by 100 box at scale 1.5 becomes 600 by 150 around the same centre, so enlarged text grows
// evenly to all sides.
QRectF scaledAboutCentre(const QRectF& r, double s) {
    const QPointF centre = r.center();
    const QSizeF size(r.width() * s, r.height() * s);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

} // namespace

double TitleDrawing::mainScale() const {
    return settings.mainTextScale.value_or(settings.textScale);
}

double TitleDrawing::subtitleScale() const {
    return settings.subtitleTextScale.value_or(settings.textScale);
}

// Scales the box and the starting size together, lets `fitText` shrink the text into that box,
// centres the result vertically, reports its region if wanted, and then draws it clipped to the
// box. Empty text and unusable sizes or scales return before anything is reported or drawn.
void drawTextBlock(const TitleDrawing& d, const TextBlock& b) {
    if (b.string.isEmpty() || !(b.rect.width() > 0) || !(b.rect.height() > 0)) return;
    const double s = b.scale;
    if (!std::isfinite(s) || !(s > 0)) return;
    const QRectF box = scaledAboutCentre(b.rect, s);
    if (!(box.width() > 0) || !(box.height() > 0) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return;
    const QString string = firstCharacters(b.string, longestText);
    const FaceChoice face = faceFor(d.settings, b);
    TextFitRequest request;
    request.text = string;
    request.faceKey = face.key;
    request.font = face.font;
    request.fallbackPerCharacter = face.ownFallback;
    request.startSize = b.base * s;
    // Spacing is passed per point so that it shrinks with the text: 6 at base 24 is 0.25, which
    // gives 4 if the text is fitted at size 16.
    request.spacingPerPoint = b.base > 0 ? b.spacing / b.base : 0;
    request.box = box.size();
    request.alignment = qtAlignment(b.align);
    const std::shared_ptr<const TextFit> fit = fitText(request);

    // In a box 100 high, a fit 39.2 high gives h = 42 and starts 29 below the box's top. Text
    // taller than the box starts at the top.
    const double h = std::min(std::ceil(fit->height) + 2, box.height());
    const double w = std::min(std::ceil(fit->width), box.width());
    const double y = box.top() + std::max((box.height() - h) / 2, 0.0);
    const double x = b.align == TextAlign::right  ? box.right() - w
                     : b.align == TextAlign::left ? box.left()
                                                  : box.center().x() - w / 2;

    // Compares the uncut string, so a title longer than the drawing limit is still recognised as
    // the title.
    const bool report = d.textRegion && *d.textRegion &&
                        (b.reportAlways || b.string == d.title || b.string == d.subtitle);
    if (report) {
        // Maps through the current transform first, then the correction, which leads from a layer
        // back to the coordinates of the painter it was made over. The font is reported at its
        // fitted size, not the starting one.
        const QRectF region = (d.c.worldTransform() * d.regionCorrection).mapRect(QRectF(x, y, w, h));
        (*d.textRegion)(region, b.subtitle, face.font(fit->fontSize), b.color);
    }

    // The frame's top lies 2 above the block: a frame of the block's height + 2
    // whose bottom is the block's bottom.
    const QPointF frame(box.left(), y - 2);
    QPainter& c = d.c;
    c.save();
    // Intersecting keeps any clip the caller has set. It is set before the transform is reset
    // below, because Qt holds a clip in the coordinates it was given in.
    c.setClipRect(box, Qt::IntersectClip);
    TextFit::Paint paint;
    paint.color = b.color.rgba();
    if (b.outline)
        paint.hollow = 0.026;
    else if (b.captionFace)
        paint.rim = 0.08;
    const QTransform device = c.worldTransform();
    // Only unmirrored scaling and translation can use the kept raster; rotation, shear and flips
    // draw the glyph paths directly.
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        // Painted once at this scale and kept with the fit; placed to a quarter of a pixel.
        const QPointF at = device.map(frame);
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        // A device x of 10.37 gives whole 10 and quarter 1, so it is drawn at 10.25. A fraction of
        // 0.9 rounds to 4, a full pixel further, which is why the range includes 4.
        const int qx = std::clamp(int(std::lround((at.x() - whole.x()) * 4)), 0, 4);
        const int qy = std::clamp(int(std::lround((at.y() - whole.y()) * 4)), 0, 4);
        const TextFit::Raster raster = fit->raster(paint, device.m11(), device.m22(), qx, qy);
        if (!raster.image.isNull()) {
            // The raster is already in device pixels, so the transform must not apply again;
            // restore() brings it back.
            c.setWorldTransform(QTransform());
            c.drawImage(whole + QPointF(raster.offset), raster.image);
        }
    } else {
        // The fit is shared through the cache, so painting works on a copy of its path.
        const QPainterPath glyphs = fit->glyphsCopy().translated(frame);
        c.setRenderHint(QPainter::Antialiasing, true);
        const double size = fit->fontSize;
        if (b.outline) {
            c.strokePath(glyphs, QPen(b.color, paint.hollow * size, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        } else {
            // The rim goes under the fill, which hides its inner half: at size 50 the stroke is 4
            // wide and 2 of it shows.
            if (b.captionFace)
                c.strokePath(glyphs, QPen(Qt::black, paint.rim * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            c.fillPath(glyphs, b.color);
        }
    }
    c.restore();
}

// Builds a block for either field. For the subtitle field, the colour from the settings overrides
// the caller's, and the subtitle scale replaces the main one. The region is reported only if the
// string equals the title or subtitle exactly.
void text(const TitleDrawing& d, const QString& string, const QRectF& rect, double base, QFont::Weight weight,
          const QColor& color, TextAlign align, double spacing, TextOptions options) {
    TextBlock b;
    b.string = string;
    b.rect = rect;
    b.base = base;
    b.weight = weight;
    b.color = options.subtitleField && d.settings.subtitleRGB ? OpeningTitleRenderer::color(*d.settings.subtitleRGB)
                                                              : color;
    b.align = align;
    b.spacing = spacing;
    b.scale = options.subtitleField ? d.subtitleScale() : d.mainScale();
    b.outline = options.outline;
    b.monospaced = options.monospaced;
    b.serif = options.serif;
    b.captionFace = d.style == OpeningTitleStyle::bottomCaption;
    b.subtitle = options.subtitleField;
    drawTextBlock(d, b);
}

// Sets a subtitle at a fixed base of 24, demi-bold. It is reported even when the string differs
// from the stored subtitle, and it does not ask for the caption face, so it gets no black rim in
// the bottom caption style.
void subtext(const TitleDrawing& d, const QString& string, const QRectF& rect, const QColor& color,
             TextAlign align, double spacing, bool monospaced) {
    TextBlock b;
    b.string = string;
    b.rect = rect;
    b.base = 24;
    b.weight = QFont::DemiBold;
    b.color = d.settings.subtitleRGB ? OpeningTitleRenderer::color(*d.settings.subtitleRGB) : color;
    b.align = align;
    b.spacing = spacing;
    b.scale = d.subtitleScale();
    b.monospaced = monospaced;
    b.subtitle = true;
    b.reportAlways = true;
    drawTextBlock(d, b);
}

} // namespace zb::OpeningTitleRenderer
