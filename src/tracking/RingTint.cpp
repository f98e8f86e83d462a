/*
 * Recolours an image pixel by pixel in premultiplied form and remembers the results in one cache
 * for the whole process. A request is turned into a key from the image's identity, the colour and
 * the flags; a hit returns the stored picture, a miss tints and stores it. The cache's mutex is
 * held just for lookup and insertion, not while tinting, so threads can tint at the same time.
 */
#include "tracking/RingTint.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace zb {
namespace {

constexpr std::size_t maxEntries = 64;
// Room for four 1920 × 1080 frames at 8,294,400 bytes each; a fifth pushes the oldest out.
constexpr std::int64_t maxCost = 33'554'432; // bytes of tinted pixels

// Holds the source image, so its pixels (and therefore its cache key) stay alive while the
// entry does: an equal key always means the same frame.
struct Entry {
    std::string key;
    QImage source;
    QImage tinted;
    // Counts the tinted pixels alone, not those of the source that the entry also holds.
    std::int64_t cost = 0;
};

// The least recently used entries leave first once either limit is passed.
class TintCache {
  public:
    std::optional<QImage> find(const std::string& key) {
        std::lock_guard guard(lock_);
        const auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (it == entries_.end()) return std::nullopt;
        // Moves the hit to the front, which marks it as most recently used. Splicing a list leaves
        // the iterator valid, so it can still be read below.
        entries_.splice(entries_.begin(), entries_, it);
        return it->tinted;
    }

    void insert(Entry entry) {
        // Without this test an oversized picture would drive out every entry and then itself.
        if (entry.cost > maxCost) return;
        std::lock_guard guard(lock_);
        // Two threads can miss on the same key and both tint it; the later one replaces the
        // earlier and its cost is taken back, so the total stays exact.
        std::erase_if(entries_, [&](const Entry& e) {
            if (e.key != entry.key) return false;
            cost_ -= e.cost;
            return true;
        });
        cost_ += entry.cost;
        entries_.push_front(std::move(entry));
        while (entries_.size() > maxEntries || cost_ > maxCost) {
            cost_ -= entries_.back().cost;
            entries_.pop_back();
        }
    }

  private:
    std::mutex lock_; // guards entries_ and cost_
    std::list<Entry> entries_;
    std::int64_t cost_ = 0;
};

TintCache& cache() {
    static TintCache instance;
    return instance;
}

// The 17 digits tell any two different doubles apart, so close colours do not share an entry.
std::string keyOf(const QImage& image, const RGB& rgb, bool preserveHighlights, bool recolorDark) {
    std::string key = std::to_string(image.cacheKey()) + ":[";
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        if (i > 0) key += ", ";
        key += QString::number(rgb[i], 'g', 17).toStdString();
    }
    key += "]:";
    key += preserveHighlights ? "true" : "false";
    key += ":";
    key += recolorDark ? "true" : "false";
    return key;
}

// A byte within 0…a; not-a-number and negatives become 0.
int channel(double value, int a) {
    if (!(value > 0)) return 0;
    // Premultiplied colour may not exceed its alpha, so the cap is a rather than 255. Fractions
    // are dropped.
    return static_cast<int>(std::min(value, static_cast<double>(a)));
}

QImage tint(const QImage& source, double r, double g, double b, bool preserveHighlights, bool recolorDark) {
    QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            const double R = qRed(px);
            const double G = qGreen(px);
            const double B = qBlue(px);
            double nr = 0;
            double ng = 0;
            double nb = 0;
            if (recolorDark) {
                // The tint times alpha is the flat colour in premultiplied form; the pixel's own
                // colour plays no part.
                nr = r * a;
                ng = g * a;
                nb = b * a;
            } else if (preserveHighlights) {
                const double M = std::max({R, G, B});
                const double m = std::min({R, G, B});
                // The weight of white is 1 for greys, which keep their value, and falls quickly
                // with saturation. A maximum of 200 and a minimum of 100 give 0.125, so a tint
                // component of 0 yields 25.
                const double w = M > 0 ? std::pow(m / M, 3) : 0;
                nr = (r * (1 - w) + w) * M;
                ng = (g * (1 - w) + w) * M;
                nb = (b * (1 - w) + w) * M;
            } else {
                // The division lifts the luminance so that the ring's light parts reach the full tint.
                const double l = std::min((0.3 * R + 0.59 * G + 0.11 * B) / 0.65, static_cast<double>(a));
                // An opaque grey of 130 is lifted to 200, so a component of 0.5 gives 100. From
                // about 65% of alpha upwards the tint is full.
                nr = r * l;
                ng = g * l;
                nb = b * l;
            }
            line[x] = qRgba(channel(nr, a), channel(ng, a), channel(nb, a), a);
        }
    }
    return out;
}

} // namespace

std::optional<QImage> RingTint::image(const QImage& image, const std::optional<RGB>& rgb,
                                      bool preserveHighlights, bool recolorDark) {
    // The size test must precede the three component reads below.
    if (!rgb || rgb->size() != 3 || image.isNull()) return std::nullopt;
    const std::string key = keyOf(image, *rgb, preserveHighlights, recolorDark);
    if (auto hit = cache().find(key)) return hit;
    QImage tinted = tint(image, (*rgb)[0], (*rgb)[1], (*rgb)[2], preserveHighlights, recolorDark);
    if (tinted.isNull()) return std::nullopt;
    const std::int64_t cost = std::int64_t(tinted.width()) * tinted.height() * 4;
    cache().insert({key, image, tinted, cost});
    return tinted;
}

} // namespace zb
