#pragma once

// Name callouts: a player's name on the frame, as a tag straight above him or detached with a
// leader line, optionally with a round portrait and a line of shirt number and team.
//
// All geometry is in reference-canvas units (1280×720, origin top left, y down); `s` in the
// comments is the material's `size`.

#include "model/Primitives.h"
#include "render/NameStyle.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace zb {

class Blob;
struct Graphic;
struct Segment;

// Where every element of one callout lies on the canvas; shared by drawing, the viewer's
// hit-testing and handles, and the entrance effects.
struct NameCalloutLayout {
    NameStyle style = NameStyle::tag; // an absent style resolved to tag
    QPointF anchor;                   // the player point
    QPointF center;                   // anchor plus the callout offset
    QRectF body;                      // the whole callout: panel and hit area
    std::optional<QRectF> portrait;   // the portrait circle's square (portrait, card)
    QRectF name;                      // the box of the name line
    std::optional<QRectF> metadata;   // the number-and-team line (not on tags)
    std::vector<QPointF> leader;      // anchor → callout; empty for tags

    bool operator==(const NameCalloutLayout&) const = default;
};

namespace NameCalloutGeometry {

// The callout sits away from the player with a leader line: a detached style, or a tag the user
// dragged off (an explicit offset).
bool isDetached(const Graphic& graphic);
// From anchor to centre, normalised: the stored offset, else a default per style.
Point offset(const Graphic& graphic);
// "#number  ·  team" with blank parts left out; empty when there is nothing to show.
std::string metadata(const Graphic& graphic);
// None without points, or when the material's numbers cannot place a callout (not finite). A
// stored offset is laid out exactly as stored. At its default place the callout is kept inside
// the canvas: a detached one turns to the side of the player with more room (for a tracked
// player, over his whole track), and whatever still reaches out is moved in (the anchor stays).
std::optional<NameCalloutLayout> layout(const Graphic& graphic, const Segment& segment);
// From anchor to centre as the callout is shown, normalised (the stored offset, or the default
// one where the callout did not have to turn or move in).
Point shownOffset(const Graphic& graphic, const Segment& segment);
// The viewer's drag handles, normalised: none without a layout, the anchor alone for an attached
// tag, anchor and centre when detached.
std::vector<Point> screenHandles(const Graphic& graphic, const Segment& segment);

} // namespace NameCalloutGeometry

namespace NameCalloutRenderer {

// The accent of callouts (anchor dot, strips, portrait ring): RGB (1, 0.48, 0.15).
QColor accent();
// Draws the callout on the canvas; nothing without a layout. The caller applies the material's
// opacity and entrance.
void draw(QPainter& painter, const Graphic& graphic, const Segment& segment);

} // namespace NameCalloutRenderer

// Decoded portraits, keyed by their encoded bytes, shared by every thread of the process. Bounded
// by count and bytes; the least recently used entry goes first. A portrait that fails to decode
// is remembered as such, so it is not decoded again every frame.
namespace NamePortraitCache {

inline constexpr std::size_t maxEntries = 12;
inline constexpr std::int64_t maxBytes = 32'000'000;
// Portraits are reduced to this many pixels on their long side when decoded.
inline constexpr int maxPixelSize = 1024;

// The decoded portrait (ARGB32 premultiplied); none for absent or empty data, data that is no
// PNG that decodes, and a picture whose 32-bit pixels exceed maxBytes.
std::optional<QImage> image(const std::optional<Blob>& data);

// What the cache holds, for diagnostics and tests.
std::size_t count();
std::int64_t bytes();
bool contains(const Blob& data);
void removeAll();

} // namespace NamePortraitCache

} // namespace zb
