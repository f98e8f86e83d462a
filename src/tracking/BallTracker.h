#pragma once

// Follows the ball with the system's own image analysis: a small appearance model (a 9 × 9
// grid of luminances, the colour of its core and its contrast against the ring around it),
// found around the click and then, frame by frame, searched in a window around the predicted
// position. A colour test on the pixel comes before the expensive comparison; a second strong
// candidate far from the best makes the frame ambiguous and ends the track.

#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

class BallTracker {
  public:
    // The frame's pixels, rows from the top. Reads outside the image clamp to the nearest edge
    // pixel.
    struct Pixels {
        explicit Pixels(const QImage& image);
        int width = 0;
        int height = 0;
        // Channel c (0 red, 1 green, 2 blue) of pixel (x, y), 0…255, clamped to the image.
        int channel(int x, int y, int c) const;
        double luminance(int x, int y) const;

      private:
        QImage image_; // 32-bit RGB
    };

    struct Appearance {
        std::array<double, 81> values{};
        double mean = 0;
        double energy = 0;
        std::array<double, 3> core{}; // red, green, blue 0…1
        double contrast = 0;
    };

    // A tracker on the ball nearest the click (pixels of `image`), or none when nothing around
    // the click stands out like a ball.
    static std::optional<BallTracker> make(const QImage& image, QPointF seed);

    // The ball's new centre in the next frame, or none when it is not found (state as
    // documented: a miss zeroes the confidence only).
    std::optional<QPointF> advance(const QImage& image);

    static Appearance appearance(const Pixels& pixels, int x, int y, int radius);

    QPointF center;
    int radius = 0;
    double confidence = 0;
    QPointF velocity;
    int age = 0;
    Appearance original;
    Appearance recent;
    int width = 0;
    int height = 0;
};

} // namespace zb
