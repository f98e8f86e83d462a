/*
 * Changes a clip's speed and keeps the view on the same picture while clip time stretches or
 * shrinks. setClipSpeed checks whether the edit is allowed, records a focus from the selected
 * clip, writes the new speed and restores that focus. The focus must be taken before the project
 * changes, since it carries the old speed and clip time that restoreClipSpeedFocus converts with.
 * clipSpeedHistoryFocus supplies the same kind of focus for a step to another project state.
 */
#include "clips/ClipSpeedEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

const Segment* clipWithID(const Project& project, const Uuid& id) {
    const auto it = std::ranges::find(project.segments, id, &Segment::id);
    return it == project.segments.end() ? nullptr : &*it;
}

} // namespace

bool canSetClipSpeed(const EditorStore& store, const Uuid& segmentID) {
    if (!canEditTimeline(store) || store.trackingJob || store.trackingPicking || store.processingAsset() ||
        store.detectingPlayer)
        return false;
    const Segment* clip = clipWithID(store.project, segmentID);
    return clip && clip->kind == Segment::Kind::video;
}

bool setClipSpeed(EditorStore& store, double percent, const Uuid& segmentID) {
    if (!canSetClipSpeed(store, segmentID)) return false;
    if (!std::isfinite(percent) || percent < 10 || percent > 800) {
        store.status = L10n::choose("再生速度は10〜800%で指定してください。",
                                    "Enter a playback speed from 10% to 800%.");
        store.markChanged();
        return false;
    }
    const auto it = std::ranges::find(store.project.segments, segmentID, &Segment::id);
    if (it == store.project.segments.end()) return false;
    const std::size_t index = std::size_t(it - store.project.segments.begin());
    const double speed = percent / 100;
    // Setting the speed the clip already has counts as success, but takes no checkpoint and leaves
    // the status line alone.
    if (it->speed == speed) return true;
    // The optional hook may take over: if it returns a value, that is the result and the speed is
    // not written here. An empty result lets the normal edit below go on.
    if (store.prepareGhostsForClipSpeed)
        if (const auto started = store.prepareGhostsForClipSpeed(index, speed, percent)) return *started;

    const auto focus = clipSpeedFocus(store);
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
    store.project.segments[index].speed = speed;
    if (focus) restoreClipSpeedFocus(store, *focus);
    ++store.timelineRevealRequest;
    const std::string label = ClipSpeed::percentLabel(percent);
    store.status =
        L10n::withPlatformKeys(L10n::choose("映像の速度を" + label + "に変更しました • ⌘Zで戻せます",
                                            "Video speed changed to " + label + " • ⌘Z to undo"));
    store.refresh();
    store.markChanged();
    return true;
}

std::optional<ClipSpeed::Focus> clipSpeedFocus(const EditorStore& store) {
    const Segment* clip = store.segment();
    if (!clip) return std::nullopt;
    return ClipSpeed::Focus{.segmentID = clip->id,
                            .sourceFrame = store.frame(),
                            .speed = clip->speed,
                            .localTime = store.localTime,
                            .graphicID = store.selectedGraphic(),
                            .teamMemberIndex = store.selectedTeamRingIndex,
                            .timelineSelection = store.timelineSelection};
}

void restoreClipSpeedFocus(EditorStore& store, const ClipSpeed::Focus& focus) {
    const auto it = std::ranges::find(store.project.segments, focus.segmentID, &Segment::id);
    if (it == store.project.segments.end()) return;
    const int index = int(it - store.project.segments.begin());
    store.setSelected(index);
    const Segment& clip = store.project.segments[std::size_t(index)];
    const Media* media = store.project.mediaFor(clip);

    double time = 0;
    if (clip.kind == Segment::Kind::freeze) {
        time = std::min(clip.hold, std::max(focus.localTime, 0.0));
    } else if (media) {
        // The same picture lies at old time * old speed / new speed: 4 s at speed 1 becomes 2 s at
        // speed 2. If the focused clip is not the one that was retimed, the speeds match and the
        // time stays as it was.
        double t = focus.localTime;
        if (clip.speed != focus.speed) t = focus.localTime * focus.speed / clip.speed;
        // A clip speed of 0 makes the quotient infinite or NaN; the time then comes from the
        // source frame instead.
        if (!std::isfinite(t)) {
            time = ClipSpeed::localTime(focus.sourceFrame, clip, media->fps);
        } else {
            const double length = double(clip.endFrame - clip.startFrame) / media->fps / clip.speed;
            time = std::min(length, std::max(t, 0.0));
        }
    }
    // Without its medium the clip cannot be played; its start is the only place that is sure.
    store.localTime = std::isfinite(time) ? time : 0;

    std::optional<Uuid> graphic;
    if (focus.graphicID)
        for (const Graphic& g : clip.graphics)
            if (g.id == *focus.graphicID) {
                graphic = g.id;
                break;
            }
    store.setSelectedGraphic(graphic);

    // Runs after setSelectedGraphic, because the graphic asked for here decides how many members
    // there are. An index outside its count is not restored, such as 2 on a two-point graphic,
    // where only 0 and 1 are valid.
    if (focus.teamMemberIndex)
        if (const auto g = store.graphic()) {
            const std::int64_t count = isTwoPointTracking(g->kind) ? 2 : g->teamRingCount();
            if (*focus.teamMemberIndex >= 0 && *focus.teamMemberIndex < count)
                store.selectedTeamRingIndex = focus.teamMemberIndex;
        }

    // Selected items that the changed project no longer has on the timeline fall out here.
    const auto items = timelineItems(store.project);
    std::set<TimelineSelectionID> kept;
    for (const TimelineSelectionID& item : focus.timelineSelection)
        if (std::ranges::find(items, item) != items.end()) kept.insert(item);
    store.timelineSelection = std::move(kept);
    store.markChanged();
}

std::optional<ClipSpeed::Focus> clipSpeedHistoryFocus(const EditorStore& store, const Project& restoring) {
    // A retimed clip anywhere in the project is enough, not just the selected one. The selected
    // clip must still exist in restoring, or there would be nothing to put the focus back onto.
    if (!ClipSpeed::containsRetime(store.project, restoring)) return std::nullopt;
    auto focus = clipSpeedFocus(store);
    if (!focus || !clipWithID(restoring, focus->segmentID)) return std::nullopt;
    return focus;
}

} // namespace zb
