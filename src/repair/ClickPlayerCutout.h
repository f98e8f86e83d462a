#pragma once

// Cutting a filmed player out of a small crop around a click. A click on a freeze with a player
// tool becomes a player material carrying the cut-out as a PNG; the tracker uses the same cut-out
// for the body box of a player the detector missed.

#include "model/Graphic.h"
#include "model/Primitives.h"
#include "repair/CutoutMethod.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace zb {

namespace vision {
class PersonSegmenter;
} // namespace vision

namespace ClickPlayerCutout {

// What the people detector last looked for under a click and found: the crop it looked about
// (pixels of the frame), the heights it looked for (crop heights), and the person whose box holds
// the click, nearest first (pixels of the frame; none when it found nobody there). A second look
// with the same crop and heights finds the same, so a box that was looked at before its cut is
// not looked at again, nor one grown at his head or feet around a box where he was found whole;
// and the growth knows where his head and feet are, or how far they reach at least where he was
// found at the most height looked for (he may be taller).
struct ClickedPerson {
    QRect crop;
    double least = 0, most = 0;
    std::optional<QRectF> found;
    // Whether he was found at about the least or the most height looked for: he may be shorter,
    // or taller, than found.
    bool mayBeShorter() const;
    bool mayBeTaller() const;
};

// What a strategy knows besides the crop: the clip's ground colour when the user chose one, the
// key tolerance (a distance of chromaticities), and, when known, the frame the crop was cut from
// with the crop's place in it, so that a player the crop cuts can be seen whole.
struct Ground {
    std::optional<RGB> color;
    double tolerance = 0.085;
    QImage frame;
    QRect crop; // pixels of `frame`
    // How tall the player is known to be (crop pixels; 0 when not known): a tracked player's
    // height, which keeps the detector from taking a neighbour or a pair for him.
    double bodyHeight = 0;
    // Shared by the boxes one click's growth cuts; none for a cut of its own.
    std::shared_ptr<std::optional<ClickedPerson>> clicked;
};

// One way of separating the player from the ground in a crop. `cut` takes the crop and the seed
// (the click, normalised to the crop, origin top left) and gives a premultiplied ARGB32 picture
// of the crop's size, the player in the crop's colours and everything else transparent; it
// throws RenderError with a ready message rather than give something that is not a player. A
// click's growth may cut two boxes at once on two threads: `cut` must give the same for the same
// crop, seed and ground on any thread, also while another call runs.
class Strategy {
  public:
    virtual ~Strategy() = default;
    virtual CutoutMethod method() const = 0;
    virtual QImage cut(const QImage& crop, Point seed, const Ground& ground) const = 0;
};
using Strategies = std::vector<std::shared_ptr<const Strategy>>;

// recognize, personMask, localContrast, in this order.
const Strategies& standardStrategies();

// The first strategy's cut-out that does not throw, with its method; the crop itself and
// `manual` when all of them throw.
struct Cut {
    QImage image;
    CutoutMethod method = CutoutMethod::manual;
};
Cut firstCut(const QImage& crop, Point seed, const Ground& ground, const Strategies& strategies);

// The automatic cut-out of the material's box (points 0 and 1) on `frame`, seeded at its
// `playerSeed` (which it must have) with its ground colour and tolerance.
// `clicked` carries what the detector found under the click from one box of a click to the next.
Cut cutInBox(const Graphic& g, const QImage& frame, const Strategies& strategies = standardStrategies(),
             std::shared_ptr<std::optional<ClickedPerson>> clicked = nullptr);

// The detector's look under the click of the material's box on `frame` (the first part of
// recognize), written into `clicked`, for a player about `bodyHeight` pixels tall where it is not 0
// (as Ground::bodyHeight); throws where nothing stands out under the click.
void lookInBox(const Graphic& g, const QImage& frame, std::shared_ptr<std::optional<ClickedPerson>> clicked,
               double bodyHeight = 0);

// A material just widened by "Expand area" with its automatic cut-out made again over the grown
// box on `frame`, so that the head or the legs the old box cut off are cut out too; the
// material as it is when it carries no click or no strategy finds the player in the grown box
// (the widened old cut-out then stays, as the strokes over it do). Inside the old box the old
// cut-out stays as it was: the grown cut adds only what carries his figure on past the old box.
// `before`: the material's box before it was widened (canvas units).
Graphic recutExpanded(const Graphic& expanded, const QRectF& before, const QImage& frame,
                      const Strategies& strategies = standardStrategies());

// The whole click-to-cut-out: a new player-move material for the click at `point` (normalised
// canvas point) on `frame`, boxed 60 × 100 canvas units around it, the box grown by the
// expansion margin above or below where the player runs past it (up to 2.5 times its height; a box the
// person found under the click surely outgrows as the one before it did is passed over uncut) and
// once at the sides where a limb of his runs on past them (then only that limb is added to the
// narrower box's cut-out), with the
// cut-out as its PNG and the method's label. Throws RenderError "Click a player in the video." when the box
// clipped to the picture is 4 canvas units wide or high or less, and the crop's error when it misses the
// frame. `answered` receives the method that made the cut-out.
Graphic make(const QImage& frame, Point point, std::optional<RGB> color, double tolerance,
             const Strategies& strategies = standardStrategies(), CutoutMethod* answered = nullptr);

// Body box → ground model → graph cut: the people detector (seeing the frame around the crop when
// `ground` has it) or else the region that is not ground joined to the seed bounds the body; the
// crop's ground model marks the probable ground; the body's axis from the head through the click
// to the feet is the player; a graph cut over a colour model of several parts (shirt, shorts or
// trousers, skin, hair, socks and boots) finds the whole figure at a size where his limbs are
// several pixels thick.
QImage recognize(const QImage& crop, Point seed, const Ground& ground);
// The first part of recognize alone: the ground model and the detector's look under the seed,
// which it writes into `ground.clicked`. Throws as recognize does when nothing stands out there;
// with `ground.bodyHeight` told, only the detector looks.
void lookUnderClick(const QImage& crop, Point seed, const Ground& ground);

// The person mask: the region of strong mask values connected to the seed. `segmenter` nullptr
// takes the mask from the crop's ground model (the one recognize uses). Throws when no person is
// found at the seed or the region found cannot be a player.
QImage personMask(const QImage& crop, Point seed, const Ground& ground = {},
                  vision::PersonSegmenter* segmenter = nullptr);

// The same estimated from the colour difference between the player and the ground at the sides
// of the crop, where the crop's ground model also sees a difference. Throws when no player
// stands out.
QImage localContrast(const QImage& crop, Point seed, const Ground& ground = {});

} // namespace ClickPlayerCutout
} // namespace zb
