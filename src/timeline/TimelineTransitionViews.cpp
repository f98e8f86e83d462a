// The canvas's side of transitions on the cuts: selecting a cut, trimming its block and
// removing its transition. The trim changes nothing until release, where one store command
// writes the new duration.

#include "timeline/TimelineCanvasView.h"

#include "clips/ClipTransitions.h"
#include "editor/KeyboardMonitor.h"
#include "store/EditorStore.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace zb {

// Takes a press, drag and release on a transition block to a selected cut and at most one
// setTransition call. beginTransitionSelection stores the cut's identity and a snapshot of the
// press, updateTransitionTrim changes only the live duration in that snapshot, and
// finishTransitionTrim writes it to the store. Because transitionTrim is passed in here, hit
// testing and cursors see the block at its live length. Drag and release first recheck the
// snapshot against the project, and only then turn the identity back into a boundary index.
std::vector<TransitionBlock> TimelineCanvas::transitionRects() const {
    if (!store) return {};
    return transitionBlocks(store->project, scale, layout().lanes(), transitionTrim);
}

bool TimelineCanvas::hasSelectedTransition() const {
    if (!store || !selectedTransitionID) return false;
    const auto n = selectedTransitionID->index(store->project);
    return n && transition(store->project, *n).has_value();
}

// Returns true only when a block was taken. All other ways out, including a block whose transition
// has gone, reach the two resets at the end, so a press elsewhere also deselects the cut.
bool TimelineCanvas::beginTransitionSelection(QPointF p) {
    if (store && allowsTimelineInteraction()) {
        const std::vector<TransitionBlock> blocks = transitionRects();
        // The later boundary wins where blocks overlap.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if (!it->rect.contains(p)) continue;
            const std::ptrdiff_t n = it->boundary;
            const auto stored = transition(store->project, n);
            if (!stored) break;
            store->setRate(0);
            store->movementPreviewID.reset();
            const std::ptrdiff_t clips = std::ptrdiff_t(store->project.segments.size());
            // Boundary n has clip n on its right, but the last boundary has none and falls back to
            // the final clip: with 3 clips, boundary 3 chooses clip 2.
            store->choose(int(std::min(clips - 1, n)));
            // This has to be empty, because reconcileTransitionSelection drops the selected cut as
            // soon as timelineSelection holds anything.
            store->timelineSelection.clear();
            store->setSelectedGraphic(std::nullopt);
            const TransitionBoundaryID id = TransitionBoundaryID::at(store->project, n);
            selectedTransitionID = id;
            // Both durations start at the drawn length, so a press released without a drag
            // compares equal and writes nothing.
            transitionTrim = TransitionTrimGesture{.id = id,
                                                   .original = *stored,
                                                   .originalEffective = it->duration,
                                                   .edge = transitionBlockEdge(it->rect, p.x()),
                                                   .anchorX = p.x(),
                                                   .revision = store->trackingEditRevision,
                                                   .duration = it->duration};
            store->markChanged();
            update();
            return true;
        }
    }
    selectedTransitionID.reset();
    transitionTrim.reset();
    return false;
}

void TimelineCanvas::updateTransitionTrim(QPointF p) {
    if (!transitionTrim) return;
    if (!store || !transitionTrimValid(store->project, store->trackingEditRevision, *transitionTrim)) {
        transitionTrim.reset();
        return;
    }
    if (transitionTrim->edge == 0) return; // the body only selects
    const double dx = p.x() - transitionTrim->anchorX;
    // The dead zone counts only until the first change. After a press at x 100, 102 is ignored and
    // 103 starts the trim; from then on 101 counts too, so the edge can be brought back to its
    // start.
    if (std::abs(dx) <= 2 && !dragged) return; // a small dead zone before the first change
    const std::ptrdiff_t n = *transitionTrim->id.index(store->project);
    transitionTrim->duration = trimmedTransitionDuration(store->project, *transitionTrim, n, p.x(), scale);
    dragged = true;
    update();
}

void TimelineCanvas::finishTransitionTrim() {
    if (!transitionTrim) return;
    if (!store || !transitionTrimValid(store->project, store->trackingEditRevision, *transitionTrim)) {
        transitionTrim.reset();
        return;
    }
    // Copied out first, since the reset below empties the member while the commit still needs the
    // style, identity and duration.
    const TransitionTrimGesture trim = *transitionTrim;
    transitionTrim.reset();
    // Compared with the length at the press, so a drag that ends where it began leaves the project
    // untouched.
    if (dragged && std::abs(trim.duration - trim.originalEffective) > 1e-5) {
        const std::ptrdiff_t n = *trim.id.index(store->project);
        setTransition(*store, trim.original.style, n, trim.duration);
        store->timelineSelection.clear();
        store->markChanged();
    }
    update();
}

void TimelineCanvas::deleteSelectedTransition() {
    if (!store || !selectedTransitionID) return;
    const auto n = selectedTransitionID->index(store->project);
    if (!n) return;
    setTransition(*store, std::nullopt, *n, 0.6);
    selectedTransitionID.reset();
    transitionTrim.reset();
    update();
}

// Drops the cut when something else is selected, or when the cut or its transition is gone. An
// edit that leaves the cut in place ends only the running trim and keeps the selection.
void TimelineCanvas::reconcileTransitionSelection() {
    if (!store || !selectedTransitionID) return;
    const auto n = selectedTransitionID->index(store->project);
    if (!store->timelineSelection.empty() || !n || !transition(store->project, *n)) {
        selectedTransitionID.reset();
        transitionTrim.reset();
        return;
    }
    if (transitionTrim && !transitionTrimValid(store->project, store->trackingEditRevision, *transitionTrim))
        transitionTrim.reset();
}

Qt::CursorShape TimelineCanvas::cursorAt(QPointF p) const {
    if (!store) return Qt::ArrowCursor;
    // Blocks lie over the clips, so their cursors come first.
    const std::ptrdiff_t clips = std::ptrdiff_t(store->project.segments.size());
    for (const TransitionBlock& block : transitionRects()) {
        const QRectF& r = block.rect;
        if (!r.contains(p)) continue;
        // The edge zones never take more than a third each, which keeps a body to click: a block
        // 12 wide has zones of 4, one 30 wide has zones of 8. The outer side of the first and last
        // blocks gets no resize cursor, as that edge cannot be dragged.
        const double zone = std::min(r.width() / 3, 8.0);
        if ((block.boundary > 0 && p.x() < r.left() + zone) ||
            (block.boundary != clips && p.x() >= r.right() - zone))
            return Qt::SizeHorCursor;
        return Qt::PointingHandCursor;
    }
    const TimelineLayout layout = this->layout();
    for (const auto& band : layout.bands()) {
        const Graphic& g = *band.graphic;
        // Titles and tracked bands move and trim; other bands only select.
        if (!band.title && !g.ringTrack && !g.pitchTrack) continue;
        const QRectF& r = band.frame;
        if (!r.contains(p)) continue;
        const double e = std::min(r.width() * 0.25, 7.0);
        if (p.x() < r.left() + e || p.x() >= r.right() - e) return Qt::SizeHorCursor;
        return Qt::OpenHandCursor;
    }
    for (const auto& clip : layout.clips()) {
        const QRectF& r = clip.frame;
        if (!r.contains(p)) continue;
        // Up to half the width per side, so a clip narrower than 14 is all resize zone. The middle
        // of a wider clip falls through to the arrow.
        const double e = std::min(r.width() * 0.5, 7.0);
        if (p.x() < r.left() + e || p.x() >= r.right() - e) return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

void installTimelineTransitionKeys(KeyboardCommands& commands) {
    // Looked up at each call, so the commands hold no canvas pointer; the cast gives null when
    // another widget, or none, has the focus.
    const auto focused = [] { return qobject_cast<TimelineCanvas*>(QApplication::focusWidget()); };
    commands.timelineHasSelectedTransition = [focused] {
        const TimelineCanvas* canvas = focused();
        return canvas && canvas->hasSelectedTransition();
    };
    commands.deleteSelectedTransition = [focused](EditorStore&) {
        if (TimelineCanvas* canvas = focused()) canvas->deleteSelectedTransition();
    };
}

} // namespace zb
