// Deleting and reordering the timeline selection, seeking, inserting media and committing a trim.

#include "timeline/TimelineEditing.h"

#include "clips/ClipSpeed.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineCommit.h"

#include <algorithm>
#include <unordered_set>

namespace zb {

namespace {

// The latest local time that still shows the clip: its last frame, or 1/30 s before a freeze ends.
double lastLocalTime(const Project& project, const Segment& clip) {
    // A hold of 2 s gives about 1.967 s; a hold shorter than 1/30 s gives 0 instead of a negative
    // time.
    if (clip.kind == Segment::Kind::freeze) return std::max(clip.hold - 1.0 / 30, 0.0);
    const Media* m = project.mediaFor(clip);
    // The end frame is exclusive: a clip of frames 100 to 160 last shows frame 159. Without a
    // medium there is no rate to convert with, so the time is 0.
    return m ? ClipSpeed::localTime(clip.endFrame - 1, clip, m->fps) : 0;
}

// Only clips selected as a whole count. A band's item also carries its clip's id, but must not
// cause that clip to be deleted or moved.
std::unordered_set<Uuid> selectedClips(const std::set<TimelineSelectionID>& selection) {
    std::unordered_set<Uuid> ids;
    for (const TimelineSelectionID& item : selection)
        if (item.kind == TimelineSelectionID::Kind::segment) ids.insert(item.segmentID);
    return ids;
}

} // namespace

// Call this once, after the last reason to refuse and before the first write to the project.
// Earlier, a refused command would leave an undo step behind; later, the checkpoint would already
// contain part of the change.
void prepareTimelineChange(EditorStore& store) {
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
}

std::string statusLine(std::string_view japanese, std::string_view english) {
    return L10n::withPlatformKeys(L10n::choose(japanese, english));
}

std::string undoTogetherStatus(std::size_t count, std::string_view japaneseDone,
                               std::string_view englishDone) {
    const std::string n = std::to_string(count);
    return statusLine(n + "項目を" + std::string(japaneseDone) + " • ⌘Zでまとめて戻せます",
                      std::string(englishDone) + " " + n + " items • ⌘Z to undo together");
}

bool commitTimelinePaste(EditorStore& store, TimelinePasteResult result, bool checkMediaLinks,
                         std::string_view japaneseDone, std::string_view englishDone) {
    // Refused before the checkpoint, so an empty paste leaves no undo step.
    if (result.selection.empty()) return false;
    prepareTimelineChange(store);
    store.project = std::move(result.project);
    // The check looks at the store's project, so it has to follow the replacement above.
    if (checkMediaLinks) store.checkMediaLinks();
    if (result.primary) focusTimelineItem(store, *result.primary);
    // Counted before the move on the next line takes the set's contents.
    const std::size_t count = result.selection.size();
    // Assigned after focusing, so the pasted items end up selected whatever the focus step did.
    store.timelineSelection = std::move(result.selection);
    store.refresh();
    store.status = undoTogetherStatus(count, japaneseDone, englishDone);
    store.markChanged();
    return true;
}

void deleteTimelineSelection(EditorStore& store) {
    if (!canEditTimeline(store)) return;
    const std::set<TimelineSelectionID> selection = currentTimelineSelection(store);
    if (selection.empty()) return;
    const std::unordered_set<Uuid> clips = selectedClips(selection);

    prepareTimelineChange(store);
    Project& p = store.project;
    // Clips about to be removed are skipped, since their bands go with them. Only selected bands
    // of the remaining clips are erased here.
    for (Segment& s : p.segments.edit())
        if (!clips.contains(s.id))
            erase_if(s.graphics, [&](const Graphic& g) {
                return selection.contains(TimelineSelectionID::graphic(s.id, g.id));
            });
    erase_if(p.segments, [&](const Segment& s) { return clips.contains(s.id); });
    // Markers name their clip by id, so any left behind would refer to a clip that is gone.
    erase_if(p.markers, [&](const Marker& m) { return clips.contains(m.segmentID); });
    store.normalize();
    // Every id in the selection has just been deleted.
    store.timelineSelection.clear();
    store.status = undoTogetherStatus(selection.size(), "削除しました", "Deleted");
    store.markChanged();
}

// Builds the new order as a list of old indices, then applies it in one step. With clips A B C D,
// A and C selected and index 3, `moving` is {0, 2}, `staying` is {1, 3} and `before` is 2, so the
// moved clips go in at 1 and `next` is {1, 0, 2, 3}: B A C D.
void reorderTimelineSelection(EditorStore& store, std::ptrdiff_t index) {
    if (!canEditTimeline(store)) return;
    const std::set<TimelineSelectionID> selection = currentTimelineSelection(store);
    const std::unordered_set<Uuid> clips = selectedClips(selection);
    if (clips.empty()) return;

    const DocumentList<Segment>& order = store.project.segments;
    const auto t = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, std::ssize(order)));
    std::vector<std::size_t> moving;
    std::vector<std::size_t> staying;
    std::size_t before = 0; // moved clips in front of the gap
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (clips.contains(order[i].id)) {
            moving.push_back(i);
            if (i < t) ++before;
        } else {
            staying.push_back(i);
        }
    }
    std::vector<std::size_t> next = staying;
    // The gap index counts all clips, but `staying` lacks the moved ones. Subtracting those in
    // front of the gap leaves the number of staying clips before it, which is always a valid
    // insertion point.
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(t - before), moving.begin(), moving.end());
    // If every old index is still in its own place, nothing moves, and returning before the
    // checkpoint avoids an empty undo step.
    bool same = true;
    for (std::size_t i = 0; i < next.size() && same; ++i)
        same = next[i] == i;
    if (same) return;

    // The current clip is remembered by id, because its index and address may change with the new
    // order. Playhead and edited material are saved too, to be put back once the clip is chosen
    // again.
    const Segment* current = store.segment();
    const std::optional<Uuid> currentID = current ? std::optional(current->id) : std::nullopt;
    const double localTime = store.localTime;
    const std::optional<Uuid> graphic = store.selectedGraphic();

    prepareTimelineChange(store);
    store.project.segments.arrange(next);

    if (currentID) {
        const auto& segments = store.project.segments;
        // Reordering removes no clip, so the search finds the remembered id at its new index.
        store.choose(
            static_cast<int>(std::ranges::find(segments, *currentID, &Segment::id) - segments.begin()));
        // The saved time is limited to the clip's last visible moment, so the playhead shows the
        // same clip and not the one that now follows it.
        if (const Segment* s = store.segment())
            store.localTime = std::min(localTime, lastLocalTime(store.project, *s));
    }
    store.setSelectedGraphic(graphic);
    // Ids do not depend on the order, so the selection taken before the move still names the same
    // items, bands included.
    store.timelineSelection = selection;
    store.refresh();
    const std::string n = std::to_string(moving.size());
    store.status =
        statusLine(n + "クリップを並べ替えました • ⌘Zで戻せます", "Reordered " + n + " clips • ⌘Z to undo");
    store.markChanged();
}

void timelineSeek(EditorStore& store, double time) {
    // A manually keyed track is edited by scrubbing through its clip, so it stays selected there.
    std::optional<Uuid> kept;
    if (const auto g = store.graphic(); g && g->ringTrack && g->ringTrack->manualKeys) kept = g->id;
    // The clip is compared by id before and after the seek, to tell whether the playhead left it.
    const Segment* before = store.segment();
    const std::optional<Uuid> clipBefore = before ? std::optional(before->id) : std::nullopt;

    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    // The material is dropped before seeking and given back below only if the clip is still the
    // same. For material that is not manually keyed `kept` is empty, so that step leaves none
    // selected.
    store.setSelectedGraphic(std::nullopt);
    store.seekGlobal(time);
    const Segment* after = store.segment();
    if ((after ? std::optional(after->id) : std::nullopt) == clipBefore) store.setSelectedGraphic(kept);
    store.refresh();
    store.markChanged();
}

void seekBoundary(EditorStore& store, bool forward) {
    // Going through the ordinary seek means a boundary step also stops playback and cancels
    // placement.
    timelineSeek(store, store.project.boundary(store.timelineTime(), forward));
}

bool isTitleBackground(const Project& project, const Uuid& mediaID) {
    const auto medium = std::ranges::find(project.media, mediaID, &Media::id);
    // Either sign is enough: the medium's own flag, or a title card clip that uses it. The second
    // also works when the medium is unflagged or no longer in the list.
    if (medium != project.media.end() && medium->titleBackground == true) return true;
    return std::ranges::any_of(project.segments,
                               [&](const Segment& s) { return s.titleCard == true && s.mediaID == mediaID; });
}

void insertMedia(EditorStore& store, const Uuid& mediaID, std::ptrdiff_t index) {
    if (!canEditTimeline(store) || isTitleBackground(store.project, mediaID)) return;
    const auto medium = std::ranges::find(store.project.media, mediaID, &Media::id);
    if (medium == store.project.media.end()) return;
    const auto at =
        static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, std::ssize(store.project.segments)));
    // The iterator points into the project's media list, which the insertion may change, so the
    // medium is copied first.
    const Media copy = *medium;
    prepareTimelineChange(store);
    store.insertMedia(copy, at);
    store.markChanged();
}

// Takes no checkpoint of its own, since a second one would split the trim into two undo steps. The
// playhead limit below applies to the current clip, which need not be the trimmed one.
void finishTrim(EditorStore& store, const Uuid& segmentID) {
    Project& p = store.project;
    const auto clip = std::ranges::find(p.segments, segmentID, &Segment::id);
    if (clip == p.segments.end()) return;
    const bool freeze = clip->kind == Segment::Kind::freeze;
    erase_if(p.markers, [&](const Marker& m) {
        if (m.segmentID != segmentID) return false;
        // Freeze markers are placed in seconds, and one exactly at the end stays: with a hold of 3
        // s, 3.0 is kept and 3.1 dropped. A marker without a time counts as 0.
        if (freeze) return m.localTime.value_or(0) > clip->hold;
        // Video markers are placed by source frame with an exclusive end: a clip of 100 to 160
        // keeps 100 through 159 and drops 160.
        return m.frame < clip->startFrame || m.frame >= clip->endFrame;
    });
    // Without its medium a video clip has no last frame to hold the playhead to; it stays.
    if (const Segment* s = store.segment(); s && (s->kind == Segment::Kind::freeze || store.media()))
        store.localTime = std::min(store.localTime, lastLocalTime(p, *s));
    store.refresh();
    store.status = L10n::text("クリップの長さを変更しました • ⌘Zで戻せます");
    store.markChanged();
}

} // namespace zb
