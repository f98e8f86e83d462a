/*
 * Paints protection strokes on a freeze clip and takes them back. A stroke grows as a draft in the
 * store, from begin through extend to end, and reaches the project only at the end, as one change.
 * The draft is bound to the clip it began on, so selecting another clip midway keeps it from being
 * stored there. The mask switch and the two removals go through the shared edit of the selected
 * clip instead.
 */
#include "canvas/ProtectionBrush.h"

#include "canvas/CanvasEditLimits.h"
#include "clips/ClipSettingsEditing.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zb {

namespace {

// Beyond this count further points are ignored, but the stroke can still be finished and stored.
constexpr std::size_t kStrokePoints = 10'000;

bool onFreeze(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->kind == Segment::Kind::freeze;
}

bool inFrame(Point p) {
    return GraphicCoordinates::contains(p, ClosedRange{0, 1});
}

} // namespace

void editProtection(EditorStore& store) {
    if (!onFreeze(store)) return;
    clearMaterialPreset(store);
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.setCalibration(false);
    store.setProtecting(false);
    store.setSelectedGraphic(std::nullopt);
    store.protectionEditing = true;
    store.hiddenGraphics = false;
    store.localTime = std::max(store.localTime, 0.7);
    store.markChanged();
}

void beginProtectionStroke(EditorStore& store, Point p) {
    if (!store.protectionEditing || !onFreeze(store) || !inFrame(p)) return;
    store.brushSegment = store.segment()->id;
    // The press itself is the first point, so a click without movement is stored as a one-point
    // stroke.
    store.brushDraft = {p};
    // An undo or redo under the stroke drops it unstored.
    store.canvasGesture.begin(store, [&store] {
        store.brushDraft.clear();
        store.brushSegment.reset();
        store.markChanged();
    });
    store.markChanged();
}

void extendProtectionStroke(EditorStore& store, Point p) {
    const Segment* clip = store.segment();
    if (!clip || store.brushSegment != clip->id || store.brushDraft.empty() ||
        store.brushDraft.size() >= kStrokePoints || !inFrame(p))
        return;
    const Point& last = store.brushDraft.back();
    // Measured on the 1280 by 720 canvas: a step of 0.0005 across is 0.64 and is skipped, 0.001 is
    // 1.28 and is kept. The comparison is with the last kept point, so slow movement still adds
    // up.
    if (std::hypot((p.x - last.x) * 1280, (p.y - last.y) * 720) <= 1) return;
    store.brushDraft.push_back(p);
    store.markChanged();
}

void endProtectionStroke(EditorStore& store) {
    const Segment* clip = store.segment();
    if (clip && store.brushSegment == clip->id && !store.brushDraft.empty()) {
        // The stroke goes into a copy, so a refusal by the document limits leaves the project
        // untouched.
        Project next = store.project;
        Segment& target = next.segments[static_cast<std::size_t>(store.selected())];
        if (!target.protectionStrokes) target.protectionStrokes.emplace();
        target.protectionStrokes->push_back(
            ProtectionStroke{.points = store.brushDraft, .width = store.brushWidth, .mode = store.brushMode});
        if (documentAccepts(store.project, next)) {
            store.checkpoint();
            store.project = std::move(next);
            store.localTime = std::min(store.localTime, store.duration());
            store.refresh();
        } else {
            store.status = limitRefusedStatus();
        }
    }
    // Runs for a stored, a refused and an abandoned stroke alike, so no draft or open gesture is
    // carried into the next one.
    store.brushDraft.clear();
    store.brushSegment.reset();
    store.canvasGesture.finish();
    store.markChanged();
}

void setClipPlayerMask(EditorStore& store, bool on) {
    editSelectedClip(store, [on](Segment& clip) { clip.playerMask = on; });
}

void undoLastProtectionStroke(EditorStore& store) {
    editSelectedClip(store, [](Segment& clip) {
        // A clip with no strokes, or with an emptied list, is left as it is.
        if (clip.protectionStrokes && !clip.protectionStrokes->empty()) clip.protectionStrokes->pop_back();
    });
}

void undoLastProtectionArea(EditorStore& store) {
    editSelectedClip(store, [](Segment& clip) {
        if (clip.protectedPlayers && !clip.protectedPlayers->empty()) clip.protectedPlayers->pop_back();
    });
}

void finishProtectionEditing(EditorStore& store) {
    store.protectionEditing = false;
    // An unfinished stroke is dropped. With the draft empty, extending or ending it adds nothing,
    // even though the clip it began on is still noted.
    store.brushDraft.clear();
    store.markChanged();
}

} // namespace zb
