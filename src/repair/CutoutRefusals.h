#pragma once

// The refusal rules of a click's cut-out: a cut that cannot hold the clicked player from head to
// shoes is refused ("Could not cut out the player.") rather than laid as a patch over a part of
// him. Each rule is named, so that it can be switched off to see what it earns, and each reads the
// box, its cut-out and the frame only.

#include "model/Graphic.h"
#include "model/Primitives.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutMethod.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <span>

namespace zb::cutout {

// Whether `cut` (made by `method` with the click at `seed`, normalised to it) holds a part of the
// player cut off straight across his body on the last row it may reach.
bool cutAcross(const QImage& cut, CutoutMethod method, Point seed);

// Whether a cut of `box`, whose figure still runs past an end (about the click's column `seedX`),
// could have grown there within `fit`: the grown box lost him.
bool stillRunsPast(const QImage& cut, CutoutMethod method, const QRectF& box, double seedX,
                   const QRectF& fit);

// Whether the cut-out of the grown box `grown` no longer reaches the end of the first box `first`
// that it grew past: a cut-out ending short of it is another, smaller part of him.
bool lostWhatItGrewFor(const QImage& cut, const QRectF& grown, const QRectF& first, double seedX);

// What is not ground, left out of a cut-out and joining it, that runs on out of the box at its top
// or at its bottom in the click's columns: over how many columns it meets the figure's rim, and
// over how many columns the figure spans.
struct LeftOut {
    int above = 0, below = 0;
    int figure = 0;
};
LeftOut leftOutAtEnds(const QImage& cut, const QImage& source, double seedX);

// How much of what is not ground, left out of `cut` (of `source`, its size) as `leftOutAtEnds` tells
// it, lies in regions meeting the figure's rim, in shares of the figure's own pixels: about none for
// a player cut out whole on open ground, several times him for a patch of a player filling the
// picture, whose other parts stand out all about it.
double leftOutJoiningShare(const QImage& cut, const QImage& source);

// `leftOutJoiningShare` of `cut`, the cut-out of the box of `g` on `frame`, seen over the box and
// `kPartOfMoreSideBoxWidths` of its width past each of its sides: a box narrower than what its figure
// lies on (a ball it holds the side of, a leg running across it) holds little of the rest, which
// lies past its sides, and its side columns are then no ground to tell that rest from.
double leftOutJoiningShareBeside(const Graphic& g, const QImage& cut, const QImage& frame);

// The share of the rim about the figure of `cut` (of `source`, its size), just past his soft
// outline, that is not ground as `leftOutAtEnds` tells it: ground lies about most of a player cut out
// whole (about three quarters or more of each of the footage's people the detector misses), his
// other parts about much of a patch amid more of a player filling the picture.
double rimLeftOutShare(const QImage& cut, const QImage& source);

// Whether what `cut` (of `source`) leaves out runs on out of the box at its bottom below a figure
// that ends above it by more than a little: perhaps his legs under a jacket cut out alone.
bool leftOutBelow(const QImage& cut, const QImage& source, double seedX);

// Whether the box of `g` lies inside the player, `cut` of it only a part of him, where the people
// detector finds nobody holding the click.
bool insideHim(const Graphic& g, const QImage& frame, const ClickPlayerCutout::Cut& cut, double seedX);

// What a refusal rule reads: the material with its box, the box's cut-out, the frame, the picture's
// place on the canvas, the click (canvas units) and the first box cut around it.
struct RefusalCase {
    const Graphic& g;
    const ClickPlayerCutout::Cut& cut;
    const QImage& frame;
    QRectF fit;
    QPointF click;
    QRectF firstBox;
};

struct RefusalRule {
    const char* name;
    bool (*refuses)(const RefusalCase&);
};

// The rules in the order they are asked (the detector's look of "inside him" last: it costs most).
std::span<const RefusalRule> refusalRules();

// The name of the first rule switched on that refuses the case; nullptr where none does.
const char* refusingRule(const RefusalCase& c);

} // namespace zb::cutout
