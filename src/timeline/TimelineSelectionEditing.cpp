// The timeline's multi-selection on the store. None of these change the document.

#include "timeline/TimelineEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "titles/TitleTiming.h"

#include <algorithm>

namespace zb {

namespace {

// Walks the project's items rather than the given set, so an ID whose clip or graphic is gone from
// the timeline drops out. The result can be empty.
std::set<TimelineSelectionID> existing(const Project& project, const std::set<TimelineSelectionID>& items) {
    std::set<TimelineSelectionID> kept;
    for (const TimelineSelectionID& item : timelineItems(project))
        if (items.contains(item)) kept.insert(item);
    return kept;
}

void pause(EditorStore& store) {
    store.setRate(0);
    store.movementPreviewID.reset();
}

} // namespace

// While this is false, setTimelineSelection, selectAllTimelineItems, focusTimelineItem and
// selectTimelineItem return without touching the store. selectGraphicForEditing and
// clearMaterialPreset do not ask it.
bool canEditTimeline(const EditorStore& store) {
    return !store.showingProjectStart() && !store.projectBusy() && !store.exporting && !store.reconnecting &&
           !store.cutoutEditing();
}

// The stored set can still name items that an edit has removed, so it is filtered on reading. The
// store itself keeps the unfiltered set.
std::set<TimelineSelectionID> currentTimelineSelection(const EditorStore& store) {
    return existing(store.project, store.timelineSelection);
}

void setTimelineSelection(EditorStore& store, const std::set<TimelineSelectionID>& items) {
    if (!canEditTimeline(store)) return;
    pause(store);
    store.timelineSelection = existing(store.project, items);
    store.markChanged();
}

void selectAllTimelineItems(EditorStore& store) {
    if (!canEditTimeline(store)) return;
    const std::vector<TimelineSelectionID> items = timelineItems(store.project);
    setTimelineSelection(store, {items.begin(), items.end()});
    // Counted from the store, after setTimelineSelection has filtered the set. The status text is
    // set after that call's markChanged, hence the second one below.
    const std::string n = std::to_string(store.timelineSelection.size());
    store.status =
        L10n::choose("タイムラインの" + n + "項目を選択しました", "Selected " + n + " timeline items");
    store.markChanged();
}

void focusTimelineItem(EditorStore& store, const TimelineSelectionID& item) {
    if (!canEditTimeline(store)) return;
    const auto& clips = store.project.segments;
    const auto clip = std::ranges::find(clips, item.segmentID, &Segment::id);
    if (clip == clips.end()) return;
    // Taken before choose and setSelectedGraphic and written back at the end, so the
    // multi-selection survives whatever these calls do to it. Only IDs of vanished items are lost.
    const std::set<TimelineSelectionID> kept = currentTimelineSelection(store);
    store.choose(static_cast<int>(clip - clips.begin()));
    if (item.kind == TimelineSelectionID::Kind::graphic) {
        store.setSelectedGraphic(item.graphicID);
        const Segment* s = store.segment();
        const Media* m = store.media();
        const auto g = store.graphic();
        if (s && m && g)
            if (const auto range = materialTimeRange(*g, *s, m->fps)) {
                // Moves the playhead to where the material starts in the clip. Without media or a
                // time range it stays where choose left it.
                store.localTime = range->lower;
                store.refresh();
            }
    }
    store.timelineSelection = kept;
    store.markChanged();
}

// Without extending, the item replaces the selection; with it, the item is toggled. If A and B are
// selected, extending with B leaves A, and the focus moves to A.
void selectTimelineItem(EditorStore& store, const TimelineSelectionID& item, bool extending) {
    if (!canEditTimeline(store)) return;
    const std::vector<TimelineSelectionID> items = timelineItems(store.project);
    if (std::ranges::find(items, item) == items.end()) return;
    std::set<TimelineSelectionID> next{item};
    if (extending) {
        next = currentTimelineSelection(store);
        // erase returns 0 when the item was not selected, and only then is it added.
        if (!next.erase(item)) next.insert(item);
    }
    if (next.contains(item)) {
        focusTimelineItem(store, item);
    } else if (const auto first =
                   std::ranges::find_if(items, [&](const auto& i) { return next.contains(i); });
               first != items.end()) {
        // The clicked item has just been deselected, so the focus goes to the first remaining one
        // in timelineItems order, not in the set's own order.
        focusTimelineItem(store, *first);
    } else {
        // Reached only when extending removed the last selected item.
        pause(store);
        store.setSelectedGraphic(std::nullopt);
    }
    // Must follow focusTimelineItem, which ends by writing the old selection back.
    store.timelineSelection = std::move(next);
    store.markChanged();
}

void clearMaterialPreset(EditorStore& store) {
    store.pendingMaterialPresetID.reset();
    store.pendingMaterialPreset.reset();
    store.pendingMaterialPresetMovie.reset();
    // A fresh ID, so work started under the previous one no longer matches the store's.
    store.materialPresetRequestID = Uuid::random();
    store.markChanged();
}

void selectGraphicForEditing(EditorStore& store, const std::optional<Uuid>& graphicID) {
    clearMaterialPreset(store);
    const Segment* current = store.segment();
    if (!current) {
        store.setSelectedGraphic(std::nullopt);
        store.timelineSelection.clear();
        store.markChanged();
        return;
    }

    // A title spanning into the current clip from an earlier one is edited where it shows.
    std::optional<TimelineTitleSpan> span;
    if (graphicID) {
        // Timeline seconds, the unit of the spans' ranges. A negative selected() is raised to 0
        // before the cast, which would otherwise turn it into a huge index.
        const double t =
            store.project.offset(static_cast<std::size_t>(std::max(store.selected(), 0))) + store.localTime;
        for (TimelineTitleSpan& s : timelineTitleSpans(store.project))
            if (s.graphic.id == *graphicID && s.range.contains(t)) {
                span = std::move(s);
                break;
            }
    }
    std::optional<Graphic> graphic;
    if (graphicID)
        if (const auto own = std::ranges::find(current->graphics, *graphicID, &Graphic::id);
            own != current->graphics.end())
            graphic = *own;
    if (!graphic && span) graphic = span->graphic;
    // The owner comes from the span under the playhead if there is one, even when the graphic was
    // found in the current clip; otherwise it is the current clip.
    const Uuid owner = span ? store.project.segments[span->ownerIndex].id : current->id;
    const Uuid currentID = current->id;
    // Read before the store is changed, like currentID, because current points at the store's
    // clip. For a paused laser wall at 0 s, a 2 s freeze moves the playhead to 0.7 s, while a 0.5
    // s freeze stops it at about 0.47 s: the end limit wins.
    const bool freeze = current->kind == Segment::Kind::freeze;

    store.setSelectedGraphic(graphic ? graphicID : std::nullopt);
    // A laser wall is shown once its entrance has played and before the freeze ends.
    if (store.rate() == 0 && freeze && graphic && graphic->kind == GraphicKind::laserWall)
        store.localTime =
            std::min(std::max(store.localTime, 0.7), std::max(store.duration() - 1.0 / 30, 0.0));

    const TimelineSelectionID band =
        graphic ? TimelineSelectionID::graphic(owner, graphic->id) : TimelineSelectionID::segment(currentID);
    // The list stays empty for a graphic without a band, so the search below fails and the current
    // clip is selected instead.
    const std::vector<TimelineSelectionID> items = graphic && hasTimelineBand(*graphic)
                                                       ? timelineItems(store.project)
                                                       : std::vector<TimelineSelectionID>{};
    if (std::ranges::find(items, band) != items.end())
        store.timelineSelection = {band};
    else
        store.timelineSelection = {TimelineSelectionID::segment(currentID)};
    store.markChanged();
}

} // namespace zb
