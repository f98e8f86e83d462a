#pragma once

// Full-size layers (keyed frames, protection layers) are made for every frame of playback and
// export. A fresh 8 MB image costs a page fault on every page at its first write, about as much
// as keying it; these images reuse the pixels of layers that nobody holds any more.

#include "repair/RowRuns.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace zb::GroundKey {

// A Format_ARGB32_Premultiplied image of `size` with undefined pixels: the caller writes every
// one. Its buffer goes back to a small process-wide pool when the last copy of the image is
// gone, on whichever thread that happens.
QImage recycledFrame(QSize size);

// A layer transparent but for a few runs of pixels (the players layer of a frame), made on a
// buffer of a pool of its own that remembers where the last layer on it left pixels other than
// 0: its maker clears only those, not the whole frame. Its holders get the layer read-only, so
// that the buffer holds nothing but what its maker wrote (a write detaches a copy).
class SparseLayer {
  public:
    explicit SparseLayer(QSize size);
    ~SparseLayer();
    SparseLayer(const SparseLayer&) = delete;
    SparseLayer& operator=(const SparseLayer&) = delete;

    // Row y of the buffer, `size`.width() pixels.
    QRgb* row(int y) const;
    // Where the buffer's pixels may be other than 0; none when they may be anything.
    const RowRuns* stale() const;
    // The layer, whose pixels other than 0 all lie in `written`: the layer made next on the
    // same buffer clears those.
    QImage finish(const RowRuns& written);

    // A buffer and where its last layer was kept, as the pool holds it.
    struct Buffer;

  private:
    QSize size_;
    std::unique_ptr<Buffer> buffer_;
};

} // namespace zb::GroundKey
