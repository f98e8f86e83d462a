#pragma once

#include "model/Primitives.h"
#include "model/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

namespace zb {

// A short movie played in a loop over the video (ring movies, motion materials), as inspected
// once when it was chosen. Every inspection makes a new id, so two inspections of one file are
// different assets.
struct MotionAsset {
    Uuid id;          // also names the movie's copy in a package's "Graphics" folder
    std::string name; // file name without extension
    std::string path; // absolute path while a project is open
    double fps = 0;
    std::int64_t frameCount = 0; // frames of one loop
    // The visible area of the keyed frames: x, y, width, height as fractions of the frame,
    // origin top left.
    std::vector<double> crop;
    bool removeGreen = true; // frames are green-keyed before they are drawn

    // The limits a document holds its movies to: 0 < fps ≤ 240, at least one frame, and four
    // finite crop values within 0…1 whose width and height are above 0.
    bool valid() const;

    bool operator==(const MotionAsset&) const = default;
};
void toJson(Json& out, const MotionAsset& v);
void fromJson(const Json& in, MotionAsset& v);

// One keyed movie frame: the image ready to draw (premultiplied ARGB, the frame's pixel size) and,
// in its pixels with the origin at the top left, the box around everything that shows (alpha
// above 18) grown by 4 pixels and kept inside the frame; empty when nothing shows.
struct KeyedFrame {
    QImage image;
    QRect bounds;
};

namespace MotionAssets {

// A frame of a motion asset's movie made ready to draw. With `removeGreen` the green screen
// becomes transparent: a pixel whose green stands at most 0.035 above the stronger of red and
// blue keeps its alpha, one 0.275 or more above is gone, with a smoothstep between; the green of
// what stays is held to 0.09 above red and blue, which takes the green spill off edges. Throws
// RenderError ("素材の背景除去に失敗しました") when the frame cannot be keyed.
KeyedFrame key(const QImage& frame, bool removeGreen);

} // namespace MotionAssets

} // namespace zb
