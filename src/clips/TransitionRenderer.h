#pragma once

// The pictures of a running transition, the same for the viewer and the export: one clip's whole
// frame at a timeline time that may lie outside the clip (the outgoing clip runs on past its end,
// the incoming one starts early, both into their medium's handles), and the mix of the two for
// a style and a progress. Clips are read as the export reads them, each through a sequential
// decoder of its own kept with the frame reader; may run on any thread (the reader's transition
// decoders have a lock of their own).

#include "clips/ClipTransition.h"

#include <QImage>
#include <QSizeF>

#include <cstddef>
#include <optional>

namespace zb {

class FrameReader;
struct Project;
struct ExportTransitionInputs;

namespace TransitionRenderer {

// A transparent bitmap of the size, at least 1 × 1 pixel; a null image when it cannot be made.
QImage context(QSizeF size);

// Clip `index` at timeline time `time`, drawn at `size` with its transform, materials and the
// titles spanning that time. Video clips decode on their own sequential stream and hold the
// medium's first or last frame beyond its ends. None for an index outside the
// clips; throws the reader's errors and RenderError when the bitmap cannot be made.
std::optional<QImage> frame(const Project& project, std::ptrdiff_t index, double time, QSizeF size,
                            FrameReader& reader);

// The outgoing picture `a` and the incoming `b` (either may be missing) mixed for the style at
// progress p, clamped to 0…1 (NaN counts as 0). None only when the bitmap cannot be made.
std::optional<QImage> composite(const QImage* a, const QImage* b, TransitionStyle style, double progress,
                                QSizeF size);

// The whole transition picture at timeline time `time`, or none when no transition runs then
// or the bitmap cannot be made. The viewer comes through here.
std::optional<QImage> render(const Project& project, double time, QSizeF size, FrameReader& reader);

// The transition picture drawn from inputs already read, as `composite` mixes the two clips'
// frames: the outgoing clip is drawn straight into the picture and the incoming one mixed onto
// it where the style allows. None only when the bitmap cannot be made. Safe to call from several
// threads at once.
std::optional<QImage> compose(const ExportTransitionInputs& inputs, QSizeF size);

// The same, each clip's players layer made first with `players` (addForegrounds) on the thread
// that draws that clip, so the two clips' layers are made at once; a clip the frame does not show
// gets none. The viewer and the export compose here; throws what addForegrounds throws.
std::optional<QImage> compose(ExportTransitionInputs& inputs, QSizeF size, FrameReader& players);

} // namespace TransitionRenderer
} // namespace zb
