#pragma once

// A material's drawing kept as pixels from frame to frame. A material that looks the same on
// many frames running (a title once its entrance is over) is drawn once into a premultiplied
// layer in the target's device pixels and from then on only laid on each frame.
//
// The layer is drawn with the target's own transform, opacity and render hints, shifted by whole
// device pixels, so it holds every shape where and as strongly as the target would get it; laid
// source-over at full opacity it gives the target what drawing there gives, except for the
// rounding of blending shapes with each other before the frame rather than onto it (one level
// at most, and only where shapes overlap translucently).
//
// Layers are found by a key the caller makes of everything that changes the pixels: the
// material's values and its time where they matter, and the target's state (keptLayerState()).
// Threads compose frames side by side: the kept layers are shared under one lock, and a layer
// once made is never written again.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;

namespace zb {

struct KeptLayer {
    QImage image; // premultiplied, device pixels
    QPoint at;    // the device pixel of the image's top left
    QRegion laid; // the parts of the image that hold pixels, in the image's pixels
    std::int64_t cost() const { return image.sizeInBytes(); }
};

// What of the target's state a kept layer depends on, besides the material's own values.
struct KeptLayerState {
    QTransform device;          // user units to device pixels
    QRect rect;                 // the layer's device pixels: the bounds mapped, within device and clip
    std::optional<QRectF> clip; // the target's clip, a rectangle, in device pixels
    double opacity = 1;
    int hints = 0;
    double ratio = 1; // the device's pixel ratio
    bool operator==(const KeptLayerState&) const = default;
};

// The state for a layer holding what is drawn within `bounds` (user units) on `target`, grown by
// `margin` device pixels for what spreads a set number of pixels whatever the transform (glows,
// shadows). None where a kept layer cannot stand in for drawing: a target that is not an image
// in a premultiplied or opaque 32-bit format, that does not lay source-over, or whose clip is
// more than a rectangle or cuts into the bounds on the device; bounds that are empty or not
// finite. An empty rect means nothing drawn there can show.
std::optional<KeptLayerState> keptLayerState(const QPainter& target, const QRectF& bounds, int margin = 0);

// Draws `draw` onto a new layer for a target in `state`. The painter handed to `draw` has the
// target's transform (shifted to the layer), clip, opacity, render hints, pen, brush and font:
// drawing code may take other paths under a clip (text is filled as outlines there, say).
std::shared_ptr<const KeptLayer> drawKeptLayer(const QPainter& target, const KeptLayerState& state,
                                               const std::function<void(QPainter&)>& draw);

// Lays the layer on the target's device, source-over, within the target's clip.
void layKeptLayer(QPainter& target, const KeptLayer& layer);

// Layers under keys, least recently used first out, within a budget of bytes and a count.
template <class Key> class KeptLayers {
  public:
    KeptLayers(std::int64_t budget, std::size_t count) : budget_(budget), count_(count) {}

    std::shared_ptr<const KeptLayer> find(const Key& key) {
        const std::lock_guard guard(lock_);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (found == entries_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, found);
        return found->second;
    }

    // Keeps the layer unless one under the same key came first (from another thread), and
    // gives the one kept. A layer above the whole budget is handed back without being kept.
    std::shared_ptr<const KeptLayer> keep(const Key& key, std::shared_ptr<const KeptLayer> layer) {
        const std::lock_guard guard(lock_);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (found != entries_.end()) return found->second;
        if (layer->cost() > budget_) return layer;
        entries_.emplace_front(key, layer);
        cost_ += layer->cost();
        while (cost_ > budget_ || entries_.size() > count_) {
            cost_ -= entries_.back().second->cost();
            entries_.pop_back();
        }
        return layer;
    }

    std::int64_t cost() const {
        const std::lock_guard guard(lock_);
        return cost_;
    }
    std::size_t size() const {
        const std::lock_guard guard(lock_);
        return entries_.size();
    }
    void clear() {
        const std::lock_guard guard(lock_);
        entries_.clear();
        cost_ = 0;
    }

  private:
    const std::int64_t budget_;
    const std::size_t count_;
    mutable std::mutex lock_;                                             // guards everything below
    std::list<std::pair<Key, std::shared_ptr<const KeptLayer>>> entries_; // most recent first
    std::int64_t cost_ = 0;
};

} // namespace zb
