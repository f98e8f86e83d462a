// The click cut-out's stages and the two entries that run them: a click (`make`) and a box the user
// grew with "Expand area" (`recutExpanded`). Each stage is one decision about the box or its
// cut-out; what it reads and changes is in the candidate it is handed, and a refusal is its answer,
// not a throw: `make` alone turns it into the error the user sees.

#include "repair/CutoutPipeline.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/CutoutBox.h"
#include "repair/CutoutRefusals.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutSwitches.h"
#include "repair/CutoutTuning.h"
#include "repair/CutoutWholeCheck.h"
#include "repair/StoredPng.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zb::cutout {
namespace {

using ClickPlayerCutout::Cut;

// The click's column normalised to the box of `g`.
double clickColumn(const CutContext& context, const Graphic& g) {
    const QRectF box = PlayerMovement::sourceRect(g);
    return (context.click.x() - box.left()) / box.width();
}

// The material over the first box around the click; a box too small to hold a player is refused.
Outcome boxFirst(const CutContext& context, Candidate c) {
    if (tooSmallABox(context.firstBox, context.click))
        return Refusal{"映像の中の選手をクリックしてください。"};
    c.g = boxMaterial(context.firstBox, context.point, context.color, context.tolerance);
    return c;
}

// The box grown at his head and feet where the player runs past it, with its cut-out.
Outcome growBox(const CutContext& context, Candidate c) {
    auto [g, cut] = grownCut(c.g, context.frame, context.fit, context.click, context.strategies,
                             switchedOn("pass over"), switchedOn("hold at once"), &c.heldAtOnce);
    c.g = std::move(g);
    c.cut = std::move(cut);
    return c;
}

// Without growth: the first box's cut-out alone.
Outcome cutFirstBoxOnly(const CutContext& context, Candidate c) {
    c.cut = ClickPlayerCutout::cutInBox(c.g, context.frame, context.strategies);
    return c;
}

// The box widened once at a side an arm of his runs out of.
Outcome widenBox(const CutContext& context, Candidate c) {
    c.withHalved =
        widenToHisSides(c.g, c.cut, context.frame, context.fit, context.click.x(), context.strategies);
    return c;
}

// A cut-out a refusal rule refuses is refused, unless the box grown for a halved thing beside him,
// with it kept, passes them all: that keeps the thing rather than lose what the box grew for.
Outcome checkRefusals(const CutContext& context, Candidate c) {
    const auto refused = [&](const Graphic& g, const Cut& cut) {
        return refusingRule({g, cut, context.frame, context.fit, context.click, context.firstBox}) != nullptr;
    };
    if (refused(c.g, c.cut)) {
        if (!c.withHalved || refused(c.withHalved->first, c.withHalved->second))
            return Refusal{"選手を切り抜けませんでした。"};
        c.g = c.withHalved->first;
        c.cut = c.withHalved->second;
    }
    return c;
}

// A cut-out that cannot be the whole player (a thin strip, a figure the box's sides cut through, or
// one running on past an end of a box that may grow no further: a piece of a player filling much
// of the picture) is refused: a patch over a piece of him is a failure shown as a success.
Outcome checkHoldsWhole(const CutContext& context, Candidate c) {
    if (!CutoutWholeCheck::holdsWhole(c.g, c.cut.image, c.cut.method, context.fit,
                                      tuning::kMostGrowthBoxHeights * tuning::kFirstBoxHeightUnits))
        return Refusal{"選手を切り抜けませんでした。"};
    return c;
}

// The box (frame pixels) of the person the detector sees holding the click in the candidate's box.
std::optional<QRectF> personInBox(const CutContext& context, const Candidate& c) {
    auto looked = std::make_shared<std::optional<ClickPlayerCutout::ClickedPerson>>();
    try {
        ClickPlayerCutout::lookInBox(c.g, context.frame, looked);
    } catch (const std::exception&) {
        // Nothing stands out from the ground under the click: nobody is seen there.
    }
    if (!*looked) return std::nullopt;
    return (*looked)->found;
}

// Whether the detector sees a person holding the click in the candidate's box.
bool personSeenInBox(const CutContext& context, const Candidate& c) {
    return personInBox(context, c).has_value();
}

// A figure less tall for its width than a standing player is refused unless the detector sees a
// person in its box: a player in full stride or half hidden is one, a patch of the shorts, shirt
// or sock of a player filling the picture, or the ball, is none.
Outcome checkPersonSeen(const CutContext& context, Candidate c) {
    if (c.cut.method == CutoutMethod::manual || !CutoutWholeCheck::compact(c.g, c.cut.image)) return c;
    if (!personSeenInBox(context, c)) return Refusal{"選手を切り抜けませんでした。"};
    return c;
}

// A figure taller for its width than a compact one yet less than a walker in the footage, no person
// seen in its box, whose rim what stands out from the ground and is left out joins over at least
// `kPartOfMoreShare` of its size, over its box and past the box's sides, is a part of more (a shin
// and shoe, a sock, a knee or the ball beside a player filling the picture) and is refused. The
// compact figure was judged already; this judges the figure as it is kept, after the recut below
// has taken his legs where it did.
Outcome checkPartOfMore(const CutContext& context, Candidate c) {
    if (c.cut.method == CutoutMethod::manual || CutoutWholeCheck::compact(c.g, c.cut.image) ||
        !CutoutWholeCheck::lessTallThan(c.g, c.cut.image, tuning::kUnseenPieceRatio) ||
        leftOutJoiningShareBeside(c.g, c.cut.image, context.frame) < tuning::kPartOfMoreShare)
        return c;
    if (!personSeenInBox(context, c)) return Refusal{"選手を切り抜けませんでした。"};
    return c;
}

// The figure's bounds in the candidate's cut-out, in frame pixels; empty when nothing is opaque.
QRectF figureBounds(const CutContext& context, const Candidate& c) {
    const QRect figure = CutoutWholeCheck::figureBounds(c.cut.image);
    const QRect pixels = PlayerMovement::sourcePixels(c.g, context.frame);
    if (figure.isEmpty() || pixels.isEmpty()) return {};
    const double sx = double(pixels.width()) / c.cut.image.width(),
                 sy = double(pixels.height()) / c.cut.image.height();
    return {pixels.left() + figure.left() * sx, pixels.top() + figure.top() * sy, figure.width() * sx,
            figure.height() * sy};
}

// A figure whose rim is at least `kAmidMoreRimShare` bordered by what stands out from the ground,
// where the detector sees no person in its box or one whose box its bounds take less than
// `kAmidMoreOfPersonShare` of, sits inside something bigger (a shirt stripe between the others, a
// sock below the knee and the rest of the leg, a patch of the ball, of a player filling the
// picture) and is refused, however tall for its width: a player cut out whole has ground about
// most of him, and the person the detector sees in his box is about his size.
Outcome checkAmidMore(const CutContext& context, Candidate c) {
    if (c.cut.method == CutoutMethod::manual ||
        rimLeftOutShare(c.cut.image, PlayerMovement::sourceCrop(0, c.g, context.frame)) <
            tuning::kAmidMoreRimShare)
        return c;
    const QRectF figure = figureBounds(context, c);
    if (figure.isEmpty()) return c;
    const std::optional<QRectF> person = personInBox(context, c);
    if (person && figure.width() * figure.height() >=
                      tuning::kAmidMoreOfPersonShare * person->width() * person->height())
        return c;
    return Refusal{"選手を切り抜けませんでした。"};
}

// The material carrying the candidate's cut-out and its method. A picture stored before (the recut
// below stores the cut-out first and may keep it) is not encoded again: a QImage's cache key stays
// the same only while its pixels do.
void storeCut(Candidate& c) {
    if (c.stored.image.isNull() || c.stored.image.cacheKey() != c.cut.image.cacheKey()) {
        if (c.encoding && c.encoding->image.cacheKey() == c.cut.image.cacheKey())
            c.stored = {c.cut.image, c.encoding->png.result()};
        else
            c.stored = {c.cut.image, StoredPng::encode(c.cut.image)};
        c.encoding.reset();
    }
    c.g.playerCutoutPNG = c.stored.png;
    c.g.cutoutMethod = cutoutMethodLabel(c.cut.method);
}

// A figure ending above the box's bottom while what may be his legs runs on out of it below
// (trousers the colour of his jacket's back, the jacket cut out alone) is cut again over the box one
// "Expand area" makes; that cut is kept where the same strategy gives it, it holds him further down,
// and nothing of him runs on below it.
Outcome recutBelow(const CutContext& context, Candidate c) {
    const QImage& frame = context.frame;
    const QRectF cutBox = PlayerMovement::sourceRect(c.g);
    const double seedX = clickColumn(context, c.g);
    if (!leftOutBelow(c.cut.image, PlayerMovement::sourceCrop(0, c.g, frame), seedX)) return c;
    // The recut keeps what the cut-out held of him: it is stored first.
    storeCut(c);
    Graphic wider = CutoutRepair::expanded(c.g, context.fit);
    const auto again = recutGrown(wider, frame, context.strategies);
    const double widerX = clickColumn(context, wider);
    const QRectF widerBox = PlayerMovement::sourceRect(wider);
    if (again && again->method == c.cut.method &&
        !leftOutBelow(again->image, PlayerMovement::sourceCrop(0, wider, frame), widerX)) {
        const auto [was, wasBottom] = figureRows(c.cut.image, seedX);
        const auto [now, nowBottom] = figureRows(again->image, widerX);
        const double height = (wasBottom - was + 1) * cutBox.height() / c.cut.image.height();
        const double lower = widerBox.top() + (nowBottom + 1) * widerBox.height() / again->image.height() -
                             (cutBox.top() + (wasBottom + 1) * cutBox.height() / c.cut.image.height());
        if (was >= 0 && now >= 0 && lower > tuning::kRunsOnBodyHeights * height) {
            c.g = std::move(wider);
            c.cut.image = again->image;
        }
    }
    return c;
}

// A recognised cut whose figure outgrew the first box and ends short of the person the detector
// finds whole over the tallest box about it, holding the click, at his head or his feet, is cut
// again over a box around that person; where that cut still falls short of him, the click is
// refused. Whether a cut reaches an end of its box tips with a pixel of the click: a box whose side
// runs down his own dark back learns that colour as ground, the cut loses his legs or his hat, and
// the growth stops with a piece of him, which the erase would then patch alone.
Outcome checkFoundWhole(const CutContext& context, Candidate c) {
    // A box grown at once to the person the detector found whole over the tallest box is his box.
    if (c.cut.method != CutoutMethod::recognize || c.heldAtOnce) return c;
    const QRectF box = PlayerMovement::sourceRect(c.g);
    const double seedX = clickColumn(context, c.g);
    // Only a figure that outgrew the first box: a detector's box around a smaller player has more
    // slack than his head, and may take his shadow in.
    const auto [first, last] = figureRows(c.cut.image, seedX);
    if (first < 0) return c;
    const double figure = (last + 1 - first) * box.height() / c.cut.image.height();
    if (!(figure > context.firstBox.height())) return c;
    // He is looked for first as at least as tall as the figure: the look's heights reach down to it.
    const auto him = foundOverTallest(c.g, context.frame, context.fit, context.click, box,
                                      figure * context.frame.height() / context.fit.height() /
                                          tuning::kTallerThanFoundRatio);
    if (!him || !endsShortOf(*him, box, c.cut.image, seedX)) return c;
    // His box with a little ground at each side and his box's slack above and below: the sides no
    // longer run down him, and the ground model learns the ground around him.
    const double side = tuning::kRecutSideFoundShare * him->width();
    const double slack = tuning::kSurelyPastBodyHeights * him->height();
    const QRectF around = QRectF(QPointF(std::min(box.left(), him->left() - side), him->top() - slack),
                                 QPointF(std::max(box.right(), him->right() + side), him->bottom() + slack))
                              .intersected(context.fit);
    Graphic g = CutoutRepair::reboxed(c.g, around);
    ClickPlayerCutout::Cut again = ClickPlayerCutout::cutInBox(
        g, context.frame,
        ClickPlayerCutout::Strategies(context.strategies.begin(), context.strategies.begin() + 1));
    if (again.method != CutoutMethod::recognize) return Refusal{"選手を切り抜けませんでした。"};
    again = clickedOnly(g, context.frame, std::move(again));
    if (endsShortOf(*him, around, again.image, clickColumn(context, g)))
        return Refusal{"選手を切り抜けませんでした。"};
    c.g = std::move(g);
    c.cut = std::move(again);
    return c;
}

// The candidate's cut-out, where it is new, encoded on a pool thread while the next stages run:
// the task holds its own copy of the picture (QImage shares it), so a refusal simply drops it.
void encodeAhead(Candidate& c) {
    const QImage& image = c.cut.image;
    if (image.isNull() || (!c.stored.image.isNull() && c.stored.image.cacheKey() == image.cacheKey()) ||
        (c.encoding && c.encoding->image.cacheKey() == image.cacheKey()))
        return;
    c.encoding = EncodingCut{image, QtConcurrent::run([image] { return StoredPng::encode(image); })};
}

constexpr CutStage kCutStages[] = {
    {"first box", boxFirst, boxFirst},          // the box around the click (always: every stage needs it)
    {"grow", growBox, cutFirstBoxOnly},         // grows the box at his head and feet
    {"widen", widenBox, nullptr},               // widens it once at a side his arm runs out of
    {"checks", checkRefusals, nullptr},         // refuses a cut that cannot hold him whole
    {"holds whole", checkHoldsWhole, nullptr},  // refuses a cut-out that is a piece of him
    {"person seen", checkPersonSeen, nullptr},  // refuses a compact figure no person is seen in
    {"recut below", recutBelow, nullptr},       // cuts again lower where his legs run on below a jacket
    {"found whole", checkFoundWhole, nullptr},  // cuts again around the person a short cut lost, or refuses
    {"part of more", checkPartOfMore, nullptr}, // refuses a short unseen figure amid more that stands out
    {"amid more", checkAmidMore, nullptr},      // refuses a figure whose rim meets mostly what stands out
};

} // namespace

std::span<const CutStage> cutStages() {
    return kCutStages;
}

Outcome runCutStages(const CutContext& context) {
    beginClick();
    Candidate c;
    for (const CutStage& stage : kCutStages) {
        const auto run = switchedOn(stage.name) ? stage.run : stage.off;
        if (!run) continue;
        Outcome next = run(context, std::move(c));
        if (std::holds_alternative<Refusal>(next)) return next;
        c = std::get<Candidate>(std::move(next));
        writeStage(stage.name, c.cut.image);
        encodeAhead(c);
    }
    return c;
}

} // namespace zb::cutout

namespace zb {

Graphic ClickPlayerCutout::recutExpanded(const Graphic& expanded, const QRectF& before, const QImage& frame,
                                         const Strategies& strategies) {
    if (!expanded.playerSeed || expanded.points.size() < 2 || frame.isNull() ||
        !PlayerMovement::sourceRect(expanded).contains(QPointF(
            expanded.playerSeed->x * Renderer::canvasWidth, expanded.playerSeed->y * Renderer::canvasHeight)))
        return expanded;
    Graphic g = expanded;
    const auto cut = cutout::recutGrown(g, frame, strategies);
    if (!cut) return expanded;
    g.playerCutoutPNG = StoredPng::encode(cutout::grownOnly(expanded, before, g, cut->image, frame));
    g.cutoutMethod = cutoutMethodLabel(cut->method);
    return g;
}

Graphic ClickPlayerCutout::make(const QImage& frame, Point point, std::optional<RGB> color, double tolerance,
                                const Strategies& strategies, CutoutMethod* answered) {
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    const QPointF click(point.x * Renderer::canvasWidth, point.y * Renderer::canvasHeight);
    const cutout::CutContext context{frame,      point, color, tolerance,
                                     strategies, fit,   click, cutout::firstBox(click, fit)};
    cutout::Outcome outcome = cutout::runCutStages(context);
    if (const auto* refusal = std::get_if<cutout::Refusal>(&outcome))
        throw RenderError(L10n::text(refusal->japanese));
    cutout::Candidate& c = std::get<cutout::Candidate>(outcome);
    cutout::storeCut(c);
    if (answered) *answered = c.cut.method;
    return c.g;
}

} // namespace zb
