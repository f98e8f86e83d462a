#pragma once

// Transitions as blocks over the cuts of the timeline: where they sit, how a cut is named across
// edits, and how dragging a block's edge turns into a new duration. Pure functions of the
// project; the canvas keeps the selected cut and the trim in progress and commits a trim with one
// store command at release.

#include "clips/ClipTransition.h"
#include "model/Model.h"

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

// A cut named by its two clips rather than by its position, so a selection follows the cut when
// clips elsewhere come and go, and is lost when one of its clips is removed or moved away.
struct TransitionBoundaryID {
    std::optional<Uuid> left;  // the clip before the cut; none before the first clip
    std::optional<Uuid> right; // the clip after the cut; none after the last clip

    // The cut at boundary n (0 before the first clip … clip count after the last).
    static TransitionBoundaryID at(const Project& project, std::ptrdiff_t boundary);
    // The first boundary with this identity, if the cut still exists.
    std::optional<std::ptrdiff_t> index(const Project& project) const;
    bool operator==(const TransitionBoundaryID&) const = default;
};

// A block's edge being dragged. Only `duration` changes during the drag.
struct TransitionTrimGesture {
    TransitionBoundaryID id;
    ClipTransition original;      // the stored transition at the press
    double originalEffective = 0; // the block's duration at the press, seconds
    int edge = 0;                 // −1 left edge, 1 right edge, 0 body (selects only)
    double anchorX = 0;           // pointer x at the press
    std::int64_t revision = 0;    // the store's edit revision at the press
    double duration = 0;          // the live duration, seconds
};

struct TransitionBlock {
    std::ptrdiff_t boundary = 0;
    QRectF rect;
    double duration = 0; // as drawn: the live duration while trimmed
};

// The longest duration a boundary allows: 3 s, less next to short clips.
double maximumTransitionDuration(const Project& project, std::ptrdiff_t boundary);

// The blocks of every boundary that has a transition, in boundary order. `lanes` is the number
// of title lanes laid out (the blocks sit 20 points below the clip row's top, 24 high).
std::vector<TransitionBlock> transitionBlocks(const Project& project, double scale, int lanes,
                                              const std::optional<TransitionTrimGesture>& trim);

// The edge a press at x hits in a block: −1, 1, or 0 for the body.
int transitionBlockEdge(const QRectF& rect, double x);

// The duration a trim gives with the pointer at x (boundary n): whole frames of the project's
// rate, between 0.1 s and the boundary's maximum. An inner block is centred on its cut, so one
// edge moves by half the change; the outer edge of the first and the last block does nothing.
double trimmedTransitionDuration(const Project& project, const TransitionTrimGesture& trim,
                                 std::ptrdiff_t boundary, double x, double scale);

// Whether the trim still applies: same edit revision, the cut still there with the transition
// it had at the press.
bool transitionTrimValid(const Project& project, std::int64_t revision, const TransitionTrimGesture& trim);

} // namespace zb
