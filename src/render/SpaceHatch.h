#pragma once

// The hatch of a space: lines x + y = k for k = 0, 22, … 1980 across the canvas, one canvas unit
// wide, laid over the space's fill and kept to it. Qt's raster engine takes seconds to antialias
// such long thin diagonals (stroked or filled, clipped or not) once the painter is scaled, so
// their coverage is computed here: a line's coverage of a pixel depends only on where the pixel
// lies across the stripes.

#include <QRgb>

#include <optional>

class QColor;
class QImage;
class QTransform;

namespace zb {

class SpaceHatch {
  public:
    // The hatch in `color` at `opacity` on pixels mapped from canvas units by `toImage`; none
    // when the mapping is not a plain scale and offset, which this does not handle.
    static std::optional<SpaceHatch> make(const QTransform& toImage, const QColor& color, double opacity);

    // Lays the stripes over the fill on row `y` of an image, columns `from` … `to`, where `row`
    // is the row's pixel 0 (premultiplied, holding nothing but the fill in the hatch's colour).
    // A stripe pixel counts as much as the fill covers the pixel (the pixel's alpha over the
    // colour's), which clips the hatch to the space with the fill's antialiased edge. Only the
    // pixels near a stripe are visited.
    void layRow(QRgb* row, int y, int from, int to) const;

  private:
    SpaceHatch() = default;

    bool shows_ = false;
    double sx_ = 1, sy_ = 1, dx_ = 0, dy_ = 0, ph_ = 1;
    double nearest_ = 0, farthest_ = 0; // span of positions across a stripe that it covers
    const QRgb* table_ = nullptr;       // the stripe's colour by position across it
    // The stripe laid over the fill where the fill covers the whole pixel (the pixel `inside_`),
    // by position across it: most of the stripe's pixels.
    const QRgb* overInside_ = nullptr;
    QRgb inside_ = 0;
    unsigned fillAlpha_ = 0, most_ = 0;
};

// The hatch over the fill of a whole image (a layer holding the space's fill only). False when
// the mapping is not a plain scale and offset or the image not premultiplied 32-bit.
bool hatchOverFill(QImage& image, const QTransform& toImage, const QColor& color, double opacity);

} // namespace zb
