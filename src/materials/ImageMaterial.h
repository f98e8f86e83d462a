#pragma once

// A still image (logo, diagram, photo) carried inside the document as PNG bytes, and the
// transform keys that move it — and timeline text — over time.

#include "model/Blob.h"
#include "model/Primitives.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zb {

// How the picture is composited over what lies below it. The raw strings are Japanese words of
// the file format, whatever the display language.
enum class ImageComposite { normal, multiply, screen, overlay, plus };

template <> struct EnumStrings<ImageComposite> {
    static constexpr std::array<std::pair<ImageComposite, std::string_view>, 5> table{{
        {ImageComposite::normal, "通常"},
        {ImageComposite::multiply, "乗算"},
        {ImageComposite::screen, "スクリーン"},
        {ImageComposite::overlay, "オーバーレイ"},
        {ImageComposite::plus, "加算"},
    }};
};

// One key of an overlay's motion. `time` runs on the carrying graphic's own clock (0 where the
// title-like graphic starts); `position` is the image centre, normalised, allowed off frame.
struct ImageTransformKey {
    double time = 0;
    Point position;
    double scale = 1;
    std::optional<double> rotation; // degrees clockwise; absent takes the graphic's rotation

    // The limits of a single key: time ≥ 0, |x|, |y| ≤ 3, scale 0.2 … 4, |rotation| ≤ 360.
    bool valid() const;
    bool operator==(const ImageTransformKey&) const = default;
};
void toJson(Json& out, const ImageTransformKey& v);
void fromJson(const Json& in, ImageTransformKey& v);

// At most 10,000 keys, each valid, at strictly increasing times. Shared by image materials and
// timeline text, whose motions obey the same limits.
bool validTransformKeys(const std::vector<ImageTransformKey>& keys);

struct ImageMaterial {
    Blob png;               // a complete PNG file, already scaled and oriented
    std::int64_t width = 0; // pixel size of that PNG as produced on import
    std::int64_t height = 0;
    double cropLeft = 0; // fractions of the picture cut away at each edge
    double cropRight = 0;
    double cropTop = 0;
    double cropBottom = 0;
    ImageComposite blend = ImageComposite::normal;
    bool autoKeyframe = false; // moves made at the playhead record keys
    std::vector<ImageTransformKey> keys;

    bool valid() const;
    bool operator==(const ImageMaterial&) const = default;

    // The one still picture of an image file, upright, its longer side at most 4,096 pixels
    // (never enlarged), as one PNG with zero crops, normal blend and no keys. Throws
    // `ModelError` for an unreadable file, several frames or pages, a stored side above 32,768
    // or more than 100 million pixels (read from the header, before any pixel is decoded), or a
    // PNG above 32,000,000 bytes.
    static ImageMaterial load(const std::filesystem::path& file);
};
void toJson(Json& out, const ImageMaterial& v);
void fromJson(const Json& in, ImageMaterial& v);

} // namespace zb
