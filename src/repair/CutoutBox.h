#pragma once

// The box of a click's cut-out: where it starts around the click, how it grows at the clicked
// player's head and feet, how it widens once where an arm of his runs out of a side, and the
// points of the material that carry it. Each step cuts the box it makes with the strategy chain
// and keeps only what of him the step is for; the pipeline (CutoutPipeline.cpp) runs them in turn.

#include "model/Graphic.h"
#include "repair/ClickPlayerCutout.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zb::cutout {

// `image` as premultiplied ARGB32.
QImage premultipliedArgb(const QImage& image);

// The pixel of `candidates` (row-major indices of a raster `width` wide) nearest to the seed; on a
// tie the first in row-major order.
std::size_t nearestPixel(const std::vector<std::size_t>& candidates, int width, double seedX, double seedY);

// The first box around a click (canvas units), clipped to `fit`, the picture's place on the canvas.
QRectF firstBox(const QPointF& click, const QRectF& fit);
// Whether `box` is too small to hold a player (or the click is not a number).
bool tooSmallABox(const QRectF& box, const QPointF& click);
// A new player-move material over `box` for the click at `point` (normalised canvas point), keyed
// with `color` and `tolerance`.
Graphic boxMaterial(const QRectF& box, Point point, std::optional<RGB> color, double tolerance);

// `from` grown by the expansion margin at the ends (top, bottom) the player runs past, within `fit`.
QRectF grownBy(const QRectF& from, std::pair<bool, bool> ends, const QRectF& fit);
// Whether `box` is taller than the growth may make a box.
bool tooTall(const QRectF& box);
// Whether the player reaches the top and the bottom row of `cut` about the click's column
// (`seedX`, normalised to the cut).
std::pair<bool, bool> reachedEnds(const QImage& cut, double seedX);
// The first and the last row of `cut` (-1 for none) holding the figure about the click's column
// (`seedX`, normalised): rows with some of its pixels mostly player, as `reachedEnds` counts them.
std::pair<int, int> figureRows(const QImage& cut, double seedX);

// The person holding the click (canvas units) found whole by the detector over the tallest box the
// growth may reach about `box` (canvas units), with more of its room below than above; none where
// that look finds nobody holding the click, or finds him as short or as tall as it looks for.
// `told` is a height he is looked for about first (frame pixels, as Ground::bodyHeight).
std::optional<QRectF> foundOverTallest(const Graphic& g, const QImage& frame, const QRectF& fit,
                                       const QPointF& click, const QRectF& box, double told);
// Whether the figure of `cut` (of `box`, canvas units) about the click's column (`seedX`,
// normalised) ends short of `him` (canvas units) at its top or its bottom by more than his box's
// slack; true where it holds nothing.
bool endsShortOf(const QRectF& him, const QRectF& box, const QImage& cut, double seedX);

// Where `method` comes in the chain, the surest first; the manual cut-out after them all.
std::size_t chainPlace(const ClickPlayerCutout::Strategies& strategies, CutoutMethod method);

// `cut` of the box of `g` with only the figure its click joins kept (the "clicked only" rule).
ClickPlayerCutout::Cut clickedOnly(const Graphic& g, const QImage& frame, ClickPlayerCutout::Cut cut);

// The box `first` grown to the clicked player's head and feet, with its cut-out. `passOver` false
// cuts every box the growth makes; `holdAtOnce` false never grows at once to the box the detector
// finds him whole in. `heldAtOnce`, when given, says whether the box was grown at once to that box.
std::pair<Graphic, ClickPlayerCutout::Cut> grownCut(const Graphic& first, const QImage& frame,
                                                    const QRectF& fit, const QPointF& click,
                                                    const ClickPlayerCutout::Strategies& strategies,
                                                    bool passOver = true, bool holdAtOnce = true,
                                                    bool* heldAtOnce = nullptr);

// The cut-out of the box of `g`, a material whose box was just grown around the cut-out it carries,
// with `g` grown on as the player needs; none where no strategy finds him.
std::optional<ClickPlayerCutout::Cut> recutGrown(Graphic& g, const QImage& frame,
                                                 const ClickPlayerCutout::Strategies& strategies);

// `g` and its cut-out `cut` with the box widened once at the sides the figure runs out of, where the
// same strategy cuts the wider box: only what of the figure carries on past those sides is added.
// Where a thing beside him that the narrower box cut in half was taken off (the "halved beside"
// rule), the box and cut-out as they would be with it are given too: taking it off may leave the
// box grown for nothing.
using WithHalved = std::optional<std::pair<Graphic, ClickPlayerCutout::Cut>>;
WithHalved widenToHisSides(Graphic& g, ClickPlayerCutout::Cut& cut, const QImage& frame, const QRectF& fit,
                           double clickX, const ClickPlayerCutout::Strategies& strategies);

// The cut-out `cut` of the box of `g`, grown from `expanded` (a material just widened by "Expand
// area"), with the old box's cut-out kept as it was inside the old box `oldBox` and only what carries
// on his figure past it added.
QImage grownOnly(const Graphic& expanded, const QRectF& oldBox, const Graphic& g, const QImage& cut,
                 const QImage& frame);

// The cut-out of a box `outer` (of `crop`) with `inner`, the cut-out of a smaller box lying at `at`,
// drawn in there as it was, and outside `at` only what of `outer`'s figure carries on a part of
// `inner`'s across its border, as wide as a limb (`limb` pixels) and not ground running on past where
// the cut ended it (the "ground runs on" rule). `rimmed`: inside `at` too, what `outer` holds more of
// on the inner figure or just around it. None where `inner` does not fit at `at`, and, not `rimmed`,
// where nothing carries on past the border.
std::optional<QImage> carriedPast(const QImage& inner, const QRect& at, const QImage& outer,
                                  const QImage& crop, int limb, bool rimmed);

// `inner` (the cut-out of a narrower box at `at` in `outer`, the cut-out of the box widened at
// `sides`) without what it holds at those sides that `outer` leaves out and whose colours the rest
// of him hardly has: a thing beside him the narrower box cut in half. None where nothing goes.
std::optional<QImage> withoutHalvedAtSides(const QImage& inner, const QImage& crop, const QImage& outer,
                                           const QRect& at, std::pair<bool, bool> sides);

} // namespace zb::cutout
