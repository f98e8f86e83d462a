#pragma once

#include "model/Primitives.h"
#include "rings/MotionAssets.h"
#include "rings/RingStyle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

struct Graphic;

// The ten ring colours offered to the user, in swatch order. The first four have a rotating-ring
// movie of their own; the others exist only as tints.
namespace RingPalette {

struct Choice {
    std::string name; // Japanese colour name, also the choice's identity; English through L10n::text
    RGB rgb;
    std::optional<std::string> assetName; // base name of the colour's own ring movie
    bool operator==(const Choice&) const = default;
};

const std::vector<Choice>& colors();

// The first choice whose movie has this name (a movie's name, or a file name without its
// extension). Names are compared in composed form (NFC), because the file system may hand out
// Japanese names decomposed.
const Choice* choiceForMovie(std::string_view movieName);

// The colour a ring shows before any tint, from its style (absent counts as rotating) and movie.
RGB sourceRGB(const std::optional<RingStyle>& style, const std::optional<MotionAsset>& movie);
// The same for a material's stored style and movie; its tint plays no part.
RGB sourceRGB(const Graphic& graphic);

} // namespace RingPalette

} // namespace zb
