#pragma once

// The fit of a title's text: the font size at which a string fills its box (shrinking in 2-point
// steps down to 14, and below that only as far as a face with a tall line needs to show its first
// line) and the outlines of the lines that show. Titles are drawn for every frame
// they are on screen, in the viewer, by the preview worker and by the export's threads; the fit
// only changes with the string, face, box, spacing and alignment, so it is kept between frames
// in one bounded cache shared by all threads, and a held title lays nothing out again.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <Qt>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zb::OpeningTitleRenderer {

struct TextFitRequest {
    QString text;    // at most 1000 characters, not empty
    QString faceKey; // names the font choice: equal keys give equal fonts at every size
    std::function<QFont(double size)> font;
    double startSize = 24;
    double spacingPerPoint = 0; // extra space after each character per point of font size
    // Characters the font's first face lacks are set in its next family run by run, with that
    // family's own line height; for a face the user picked, which may be a symbol face (which Qt
    // never merges with another) or one whose line is many times its size. Given by `faceKey`.
    bool fallbackPerCharacter = false;
    QSizeF box;                 // the (scaled) layout box, positive
    Qt::Alignment alignment = Qt::AlignHCenter;
};

struct TextFit {
    double fontSize = 14;
    double width = 0;  // the widest line
    double height = 0; // all lines
    // The glyphs of the lines that fit a frame of the box's width and the drawn height + 2,
    // with the frame's top left at (0, 0), and their bounds. The one instance is shared by
    // several threads, and a QPainterPath fills caches of its shared data when it is measured or
    // painted (even a copy that was not changed), so threads draw only from `glyphsCopy()`.
    QPainterPath glyphs;
    QRectF glyphBounds;
    // A copy that shares no data with `glyphs`.
    QPainterPath glyphsCopy() const;

    // How the glyphs are painted: filled, filled over a black rim of `rim` × the font size, or
    // stroked hollow at `hollow` × the font size.
    struct Paint {
        QRgb color = 0;
        double rim = 0;
        double hollow = 0;
        bool operator==(const Paint&) const = default;
    };
    // The glyphs painted at a device scale (sx, sy) with the frame's top left at a device
    // position whose fractions (quarters of a pixel) are given: an image whose top left lies at
    // `offset` from the whole pixel of that position. Painted once per paint, scale and fraction
    // and kept with the fit (a few at a time), so a title that stands or moves by whole pixels
    // fills no glyph outline again. Safe to call from several threads at once.
    struct Raster {
        QImage image;
        QPoint offset;
    };
    Raster raster(const Paint& paint, double sx, double sy, int quarterX, int quarterY) const;

  private:
    struct Painted {
        Paint paint;
        double sx, sy;
        int quarterX, quarterY;
        std::shared_ptr<const Raster> raster;
    };
    mutable std::mutex mutex_;
    mutable std::vector<Painted> painted_;
};

// The fit of a request, from the cache or laid out now.
std::shared_ptr<const TextFit> fitText(const TextFitRequest& request);

// The number of fits laid out since the program started (for tests of the cache).
std::size_t textFitLayoutCount();
// The cache's bound.
inline constexpr std::size_t textFitCacheCapacity = 512;

} // namespace zb::OpeningTitleRenderer
