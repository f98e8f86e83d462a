#pragma once

// The click cut-out as a declared pipeline: first box → grow → widen → checks → recut below. Each
// stage reads what the click knows (`CutContext`) and the cut-out so far (`Candidate`) and gives
// the next candidate or a refusal with its text; `ClickPlayerCutout::make` runs them in order and
// throws the first refusal's text. The stages and their rules are named so that each can be
// switched off by name (repair/CutoutSwitches.h) to see what it earns on the footage benches.

#include "model/Graphic.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutBox.h"

#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace zb::cutout {

// What a click knows before any cut: the frame, the click (a normalised canvas point, and in canvas
// units), the ground colour and key tolerance, the strategy chain, the picture's place on the
// canvas and the first box around the click.
struct CutContext {
    const QImage& frame;
    Point point;
    std::optional<RGB> color;
    double tolerance = 0;
    const ClickPlayerCutout::Strategies& strategies;
    QRectF fit;
    QPointF click;
    QRectF firstBox;
};

// A cut-out picture with the PNG bytes encoded from it.
struct EncodedCut {
    QImage image;
    std::optional<Blob> png;
};

// A cut-out picture whose PNG bytes a pool thread is encoding.
struct EncodingCut {
    QImage image;
    QFuture<std::optional<Blob>> png;
};

// The cut-out so far: the material with its box, the box's cut-out, and where the widening took a
// halved thing off beside him, the box and cut-out with it kept (a fall-back of the checks). The
// last cut-out stored into a material is kept with its bytes: storing the same picture again
// takes them rather than encoding it once more.
struct Candidate {
    Graphic g;
    ClickPlayerCutout::Cut cut;
    WithHalved withHalved;
    EncodedCut stored;
    // The cut-out a stage last gave, encoded while the stages after it judge it: most clicks keep
    // the growth's cut-out, and storing it then waits for no encoding.
    std::optional<EncodingCut> encoding;
    // Whether the growth grew the box at once to the person the detector found whole about him.
    bool heldAtOnce = false;
};

// A refusal: the text (its Japanese key) the click is refused with.
struct Refusal {
    std::string_view japanese;
};

using Outcome = std::variant<Candidate, Refusal>;

struct CutStage {
    const char* name;
    Outcome (*run)(const CutContext&, Candidate);
    // What runs instead where the stage is switched off; none leaves the candidate as it is.
    Outcome (*off)(const CutContext&, Candidate);
};

// The stages in their order.
std::span<const CutStage> cutStages();

// Runs the stages on `context`: the last candidate, or the first refusal.
Outcome runCutStages(const CutContext& context);

} // namespace zb::cutout
