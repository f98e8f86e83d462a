/*
 * Plans a duplication by capturing the selected clips or bands as a clipboard payload and pasting
 * that payload into a copy of the same project. The planners take a const project and give back a
 * complete new one, nothing when there is nothing to copy, or an exception when a copy cannot be
 * made. The store commands at the end pass their planner to one shared helper, which refuses while
 * editing is blocked, turns an exception into the store's error text and commits a finished plan.
 * The open document is therefore replaced only once the whole plan has succeeded.
 */
#include "timeline/TimelineDuplicateEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineCommit.h"
#include "timeline/TimelineEditing.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace TimelineDuplicateEditing {

namespace {

// Seconds of slack for rounding in the sums of offsets and delta: a band that should end exactly
// at 5 s may compute as 5.0000000001 and must still fit.
constexpr double fitTolerance = 0.000001;

[[noreturn]] void fail(DuplicateError::Case c) {
    throw DuplicateError(c);
}

} // namespace

const char* DuplicateError::what() const noexcept {
    // The returned pointer must outlive the call, so the text is kept per thread; the next call on
    // that thread replaces it.
    thread_local std::string text;
    text = case_ == Case::invalid
               ? L10n::choose("選択した素材を複製できません。もう一度選択してください。",
                              "Select the materials again to duplicate them.")
               : L10n::choose(
                     "すべての素材が入る位置へドラッグしてください。元の素材は変更していません。",
                     "Drag to a position where all selected materials fit. The originals are unchanged.");
    return text.c_str();
}

std::optional<TimelinePasteResult>
clips(const Project& project, const std::set<TimelineSelectionID>& selection, std::ptrdiff_t index) {
    // Selected bands are left out here. With only bands selected the set is empty, so capture
    // gives none and so does this function.
    std::set<TimelineSelectionID> clipItems;
    for (const TimelineSelectionID& item : selection)
        if (item.kind == TimelineSelectionID::Kind::segment) clipItems.insert(item);
    const auto payload = TimelineClipboardPayload::capture(project, clipItems);
    if (!payload) return std::nullopt;
    // With three clips, an index of -2 becomes 0 and 7 becomes 3, the gap after the last clip.
    const auto t =
        static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, std::ssize(project.segments)));
    return payload->applying(project, project.offset(t));
}

std::optional<TimelinePasteResult> materials(const Project& project,
                                             const std::set<TimelineSelectionID>& selection,
                                             const TimelineSelectionID& primary, double delta) {
    if (!std::isfinite(delta)) return std::nullopt;
    std::vector<TimelineSelectionID> bands;
    // Walking the project's items instead of the selection drops ids that no longer exist and
    // pastes in the project's item order.
    for (const TimelineSelectionID& item : timelineItems(project))
        if (item.kind == TimelineSelectionID::Kind::graphic && selection.contains(item))
            bands.push_back(item);
    // The loop below sets the result's primary only when it reaches this band, so it has to be in
    // the list.
    if (std::ranges::find(bands, primary) == bands.end()) return std::nullopt;

    // Every position is measured in the project as it was; only the copies go into `working`.
    TimelinePasteResult out{project, {}, std::nullopt};
    const double duration = project.duration();
    for (const TimelineSelectionID& band : bands) {
        const auto clip = std::ranges::find(project.segments, band.segmentID, &Segment::id);
        if (clip == project.segments.end()) fail(DuplicateError::Case::invalid);
        const auto graphic = std::ranges::find(clip->graphics, *band.graphicID, &Graphic::id);
        if (graphic == clip->graphics.end()) fail(DuplicateError::Case::invalid);
        const Media* medium = project.mediaFor(*clip);
        // The frame rate comes from the medium, so a clip whose medium is not found has no usable
        // range and the plan is refused.
        const auto range = medium ? materialTimeRange(*graphic, *clip, medium->fps) : std::nullopt;
        if (!range) fail(DuplicateError::Case::invalid);
        // One payload per band lets each land at its own time, keeping the spacing between the
        // copies.
        const auto payload = TimelineClipboardPayload::capture(project, {band});
        if (!payload) fail(DuplicateError::Case::invalid);

        const auto clipIndex = static_cast<std::size_t>(clip - project.segments.begin());
        // The range is local to the clip. For a clip starting at 10 s with a band from 2 to 5 s
        // and a delta of 4, the copy starts at 16 s and lasts 3 s.
        const double start = project.offset(clipIndex) + range->lower + delta;
        const double length = range->upper - range->lower;
        const auto landing = project.location(start);
        if (start < 0 || start + length > duration + fitTolerance || !landing)
            fail(DuplicateError::Case::outsideClip);
        // Such a title may run across clip boundaries, so only the timeline's ends limit it, not
        // the clip it starts in.
        const bool spans = graphic->kind == GraphicKind::openingTitle && graphic->openingTitle &&
                           graphic->openingTitle->spansClips == true;
        if (!spans) {
            const Segment& target = project.segments[landing->index];
            const Media* m = project.mediaFor(target);
            // A 2 s band landing at 3.5 s in a 5 s clip would end at 5.5 s and is refused. Written
            // as a negated comparison, the test also refuses a NaN.
            if (!(landing->localTime + length <= target.duration(m ? m->fps : 0) + fitTolerance))
                fail(DuplicateError::Case::outsideClip);
        }

        // Each paste builds on the previous result. If a later band throws, `out` is discarded
        // with all earlier copies, which makes the duplication all or nothing.
        TimelinePasteResult pasted = payload->applying(out.project, start);
        out.project = std::move(pasted.project);
        out.selection.insert(pasted.selection.begin(), pasted.selection.end());
        // The copy of the dragged band gets the focus, whichever band was pasted first.
        if (band == primary) out.primary = pasted.primary;
    }
    out.project.validate();
    return out;
}

} // namespace TimelineDuplicateEditing

namespace {

bool applyTimelineDuplicate(EditorStore& store, std::optional<TimelinePasteResult> result) {
    // An empty plan is no error: it returns false without a message. Media links are not checked
    // again because the copies use media the project already has.
    return result && commitTimelinePaste(store, std::move(*result), false, "複製しました", "Duplicated");
}

template <class Plan> bool duplicate(EditorStore& store, Plan&& plan) {
    if (!canEditTimeline(store)) return false;
    std::optional<TimelinePasteResult> result;
    try {
        result = plan(currentTimelineSelection(store));
    } catch (const std::exception& e) {
        // The planners worked on copies, so the project is still as it was and no undo step has
        // been taken.
        store.error = e.what();
        store.markChanged();
        return false;
    }
    return applyTimelineDuplicate(store, std::move(result));
}

} // namespace

bool duplicateTimelineClips(EditorStore& store, std::ptrdiff_t index) {
    // The lambda runs before `duplicate` returns, so it may capture the arguments by reference.
    return duplicate(store, [&](const std::set<TimelineSelectionID>& selection) {
        return TimelineDuplicateEditing::clips(store.project, selection, index);
    });
}

bool duplicateTimelineMaterials(EditorStore& store, const TimelineSelectionID& primary, double delta) {
    return duplicate(store, [&](const std::set<TimelineSelectionID>& selection) {
        return TimelineDuplicateEditing::materials(store.project, selection, primary, delta);
    });
}

} // namespace zb
