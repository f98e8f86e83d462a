#pragma once

// Keeping the players in front of the materials on clips whose ground the user never keyed: the
// pitch colours of a frame are found by the frame itself, keyed out, and the rest is the layer
// drawn over the materials. Stateless; every call works on its own buffers, so the preview
// worker, the export and the transition renderer call these at the same time.

#include "repair/GroundKey.h"
#include "repair/RowRuns.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zb::GroundKey {

// The pitch colours of an image (normally a frame reduced for analysis): 2 to 5 colours, the
// main pitch colour first and then the fullest neighbouring shades; none when pitch covers a
// fifth of the image or less, or no one shade covers more than a twenty-fifth.
std::optional<std::vector<Color>> automaticPitchColors(const QImage& image);

// The size a frame of `frame` pixels is analysed at: at most 960 pixels wide, the aspect kept,
// never below 1 × 1.
QSize automaticAnalysisSize(QSize frame);

// `frame` (Format_ARGB32_Premultiplied) area-averaged into `reduced` (the same format, normally
// of the analysis size), byte for byte as OpenCV's INTER_AREA resize.
void reduceForAnalysis(const QImage& frame, QImage& reduced);

// The frame with its pitch transparent, full size, analysed and keyed at most 960 pixels wide;
// none when the frame shows too little pitch. A frame of twice the analysis size shares its rows
// with a free thread of the pool, as foreground() does.
std::optional<QImage> automaticForeground(const QImage& frame);

// Where a layer is kept: one byte per pixel of its frame, rows `stride` bytes apart, 0 where the
// layer is transparent; or, with `runs` (of the frame's size), the runs of the kept pixels.
struct KeptArea {
    const std::uint8_t* bytes = nullptr;
    std::size_t stride = 0;
    const RowRuns* runs = nullptr;
};

// The same layer kept only in `kept` (transparent elsewhere, all of it without bytes), keyed
// only where that area needs it.
std::optional<QImage> automaticForeground(const QImage& frame, const KeptArea& kept);

// The same layer analysed and keyed on `halved`, the frame averaged over two by two pixels
// (Format_ARGB32_Premultiplied, of half the frame's size), made by a caller that had the frame
// in a form that shrinks for less than the frame's own pixels: half the frame's size is then the
// analysis size, whatever automaticAnalysisSize() says. Without such an image, as above.
std::optional<QImage> automaticForeground(const QImage& frame, const KeptArea& kept, const QImage& halved);

// `frame` cut out through the union of two foreground masks of its size (the larger alpha of
// the two at every pixel); `first` unchanged when the sizes do not agree.
QImage combinedForeground(const QImage& frame, const QImage& first, const QImage& second);

} // namespace zb::GroundKey
