/*
 * Reads, times and edits the transitions on clip boundaries, and converts styles to and from drag
 * text. transition() finds the stored value, transitionDuration() shortens it to what the
 * neighbouring clips allow, and transitionSample() walks the cuts to find the window containing a
 * time. Writes go through writeBoundary(), which keeps the two stored copies equal. The store
 * commands wrap those writes in one order: check, stop playback, checkpoint, write, refresh,
 * report.
 */
#include "clips/ClipTransitions.h"

#include "model/Localization.h"
#include "model/Model.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zb {

namespace {

// Signed, so that boundary arithmetic such as k − 1 and checks for negative k work without
// wrapping.
std::ptrdiff_t clipCount(const Project& project) {
    return std::ptrdiff_t(project.segments.size());
}

// A freeze lasts for its hold time; other clips need their medium's frame rate to turn their
// extent into seconds.
double clipLength(const Project& project, const Segment& segment) {
    if (segment.kind == Segment::Kind::freeze) return segment.hold;
    const Media* media = project.mediaFor(segment);
    return media ? segment.duration(media->fps) : 0; // a clip without its medium takes no transition
}

// Expects k within 0…n. The first boundary has only a following clip and the last only a preceding
// one, so one of the two writes is skipped there.
void writeBoundary(Project& project, const std::optional<ClipTransition>& value, std::ptrdiff_t k) {
    const std::ptrdiff_t n = clipCount(project);
    if (k < n) project.segments[std::size_t(k)].transitionIn = value;
    if (k > 0) project.segments[std::size_t(k - 1)].transitionOut = value;
}

} // namespace

std::optional<ClipTransition> transition(const Project& project, std::ptrdiff_t k) {
    const std::ptrdiff_t n = clipCount(project);
    if (n == 0 || k < 0 || k > n) return std::nullopt;
    if (k < n && project.segments[std::size_t(k)].transitionIn)
        return project.segments[std::size_t(k)].transitionIn;
    // Reached at the end of the timeline, or when the following clip has no transitionIn; the
    // preceding clip's side then decides.
    if (k > 0) return project.segments[std::size_t(k - 1)].transitionOut;
    return std::nullopt;
}

double transitionDuration(const Project& project, std::ptrdiff_t k) {
    const std::ptrdiff_t n = clipCount(project);
    const auto stored = transition(project, k);
    if (!stored) return 0;
    // A stored transition implies at least one neighbour, so one of the next two lines replaces
    // the infinity.
    double limit = INFINITY;
    if (k > 0) limit = std::min(limit, clipLength(project, project.segments[std::size_t(k - 1)]));
    if (k < n) limit = std::min(limit, clipLength(project, project.segments[std::size_t(k)]));
    // With this halving a window takes at most half of a clip at either of its ends, so
    // neighbouring windows can meet but not overlap. For clips of 4 s and 1 s with 3 s stored on
    // each boundary, the cut gets 1 s (3.5 to 4.5) and the end gets 0.5 s (4.5 to 5).
    if (k == 0 || k == n) limit /= 2;
    return std::max(0.0, std::min(limit, stored->duration));
}

std::optional<TransitionSample> transitionSample(const Project& project, double t) {
    const std::ptrdiff_t n = clipCount(project);
    if (n == 0) return std::nullopt;
    // The opening boundary is handled apart because its window starts at 0 instead of being
    // centred on a cut.
    if (const auto& first = project.segments.front().transitionIn) {
        const double d = transitionDuration(project, 0);
        if (d > 0 && t >= 0 && t < d) return TransitionSample{0, t / d, first->style};
    }
    // Running sum of clip lengths; after the addition in round k it is the time of boundary k. It
    // must grow before any continue, or later cuts would be placed too early.
    double cut = 0;
    for (std::ptrdiff_t k = 1; k <= n; ++k) {
        cut += clipLength(project, project.segments[std::size_t(k - 1)]);
        const auto stored = transition(project, k);
        if (!stored) continue;
        const double d = transitionDuration(project, k);
        // Skips windows shortened to nothing, which also keeps the division below away from zero.
        if (!(d > 0)) continue;
        // With a cut at 4 s and a length of 1 s the window starts at 3.5, so a time of 3.75 gives
        // progress 0.25. The closing window instead lies wholly before the timeline's end.
        const double start = k == n ? cut - d : cut - d / 2;
        if (t >= start && t < start + d) return TransitionSample{k, (t - start) / d, stored->style};
    }
    return std::nullopt;
}

void setTransition(Project& project, const std::optional<ClipTransition>& value, std::ptrdiff_t k) {
    const std::ptrdiff_t n = clipCount(project);
    if (n == 0 || k < 0 || k > n) return;
    writeBoundary(project, value, k);
}

// The duration is checked even when no style is given, so a removal must also pass a length within
// the limits.
void setTransition(EditorStore& store, std::optional<TransitionStyle> style, std::ptrdiff_t k,
                   double duration) {
    const std::ptrdiff_t n = clipCount(store.project);
    if (!std::isfinite(duration) || duration < ClipTransition::minimumDuration ||
        duration > ClipTransition::maximumDuration || !canEditTimeline(store) || n == 0 || k < 0 || k > n)
        return;
    store.setRate(0);
    store.movementPreviewID.reset();
    // Taken before the write, so that undo returns to the earlier transition.
    store.checkpoint();
    setTransition(store.project, style ? std::optional(ClipTransition{*style, duration}) : std::nullopt, k);
    store.refresh();
    store.status = L10n::withPlatformKeys(
        L10n::choose("トランジションを変更しました • ⌘Zで戻せます", "Transition changed • ⌘Z to undo"));
    store.markChanged();
}

void addDefaultTransitions(EditorStore& store) {
    if (!canEditTimeline(store)) return;
    std::set<Uuid> clips;
    for (const TimelineSelectionID& item : currentTimelineSelection(store))
        if (item.kind == TimelineSelectionID::Kind::segment) clips.insert(item.segmentID);
    // A set, because adjacent selected clips share a boundary: clips 1 and 2 yield boundaries 1, 2
    // and 3, each written once.
    std::set<std::ptrdiff_t> boundaries;
    for (std::size_t i = 0; i < store.project.segments.size(); ++i)
        if (clips.contains(store.project.segments[i].id)) {
            boundaries.insert(std::ptrdiff_t(i));
            boundaries.insert(std::ptrdiff_t(i) + 1);
        }
    // Leaves before the checkpoint, so a selection without clips adds no undo step.
    if (boundaries.empty()) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
    // Replaces whatever transition these boundaries already hold.
    for (const std::ptrdiff_t b : boundaries)
        writeBoundary(store.project, ClipTransition{TransitionStyle::dissolve, 0.6}, b);
    store.refresh();
    store.status = L10n::choose("選択クリップの前後にクロスディゾルブを追加しました",
                                "Cross Dissolve added to both ends of selected clips");
    store.markChanged();
}

std::string transitionDragText(TransitionStyle style) {
    return std::string(transitionDragPrefix) + std::string(rawValue(style));
}

std::optional<TransitionStyle> transitionStyleFromText(std::string_view text) {
    // The prefix must be confirmed before it is cut off; otherwise foreign text could be shortened
    // into something resembling a style, or be too short for substr.
    if (!text.starts_with(transitionDragPrefix)) return std::nullopt;
    return enumFromRaw<TransitionStyle>(text.substr(transitionDragPrefix.size()));
}

} // namespace zb
