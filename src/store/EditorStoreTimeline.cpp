// The store's own editing commands on the selected clip, the IN/OUT marks, choosing a clip and
// the project frame rate.

#include "store/EditorStore.h"

#include "model/Localization.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

bool isFreeze(const Segment& s) {
    return s.kind == Segment::Kind::freeze;
}

} // namespace

// Tracking is cancelled even for an index out of range; everything else waits for the bounds
// check. Choosing the clip already selected still runs the whole reset, which keepRange() uses
// after trimming; only the viewer reset request is left out.
void EditorStore::choose(int index) {
    cancelTracking();
    if (index < 0 || static_cast<std::size_t>(index) >= project.segments.size()) return;
    if (index != selected_) ++viewerResetRequest;
    setRate(0);
    movementPreviewID.reset();
    setSelected(index);
    // A freeze clip opens 0.7 s in, other clips at their start.
    localTime = isFreeze(std::as_const(project).segments[static_cast<std::size_t>(index)]) ? 0.7 : 0;
    resetTimelineSelection();
    setPickingGround(false);
    protectionEditing = false;
    brushDraft.clear();
    setProtecting(false);
    setSelectedGraphic(std::nullopt);
    inFrame.reset();
    outFrame.reset();
    setTool(std::nullopt);
    pendingPoints.clear();
    setCalibration(false);
    // The key and both pictures go before refresh(), so the previous clip's frame is not taken for
    // the new one's.
    renderedKey.clear();
    previewError.reset();
    base.reset();
    foreground.reset();
    refresh();
    markChanged();
    emit playheadMoved();
}

void EditorStore::cut() {
    const Segment* s = segment();
    if (!s || isFreeze(*s)) return;
    const std::int64_t f = frame();
    // The playhead must lie strictly inside the clip: for one from 10 to 20, frames 11 to 19 pass,
    // while 10 or 20 would leave one side empty.
    if (!(s->startFrame < f && f < s->endFrame)) return;
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    if (project.split(static_cast<std::size_t>(selected_), f)) {
        choose(selected_ + 1);
        status = L10n::text("カットしました • 不要なクリップを選んでDelete（⌘Zで戻す）");
    }
    markChanged();
}

void EditorStore::freeze() {
    const Segment* s = segment();
    if (!s) return;
    // On a freeze clip the command makes a second freeze instead. duplicate() pauses and takes the
    // checkpoint itself, so returning here keeps it to one undo step.
    if (isFreeze(*s)) return duplicate();
    const std::int64_t f = frame();
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    const std::size_t index = project.insertFreeze(static_cast<std::size_t>(selected_), f);
    choose(static_cast<int>(index));
    status = L10n::text("FREEZE • 素材を選び、映像上に配置");
    markChanged();
}

void EditorStore::duplicate() {
    const Segment* s = segment();
    if (!s || !isFreeze(*s)) return;
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    // Without an index from duplicateFreeze() the selection stays where it is.
    if (const auto index = project.duplicateFreeze(static_cast<std::size_t>(selected_)))
        choose(static_cast<int>(*index));
    markChanged();
}

void EditorStore::mark() {
    const Segment* s = segment();
    if (!s) return;
    // A copy, so that the marker code below does not depend on the pointer once the checkpoint has
    // been taken.
    const Segment clip = *s;
    const std::int64_t f = frame();
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    // Markers on a freeze clip also carry a time within the hold, limited to 0 up to its length;
    // on other clips the frame alone places them.
    const std::optional<double> position =
        isFreeze(clip) ? std::optional(std::clamp(localTime, 0.0, clip.hold)) : std::nullopt;
    const auto existing = std::find_if(project.markers.begin(), project.markers.end(), [&](const Marker& m) {
        if (m.segmentID != clip.id || m.frame != f) return false;
        // Freeze markers closer than a thirtieth of a second count as the same one: with the
        // playhead at 1.00 s, a marker at 1.02 s matches and one at 1.05 s does not. A marker
        // without a time counts as 0.
        return !position || std::abs(m.localTime.value_or(0) - *position) < 1.0 / 30;
    });
    if (existing != project.markers.end()) {
        status = L10n::choose("マーカー: " + existing->name, "Marker: " + existing->name);
    } else {
        std::string name = "M";
        name += std::to_string(project.markers.size() + 1);
        project.markers.push_back({
            .id = Uuid::random(),
            .segmentID = clip.id,
            .frame = f,
            .name = std::move(name),
            .localTime = position,
        });
        status = L10n::text("候補マーカーを追加");
    }
    markChanged();
}

std::optional<TimelineExportRange> EditorStore::exportTimeRange() const {
    return TimelineExportRange::selection(exportInTime, exportOutTime, project.duration());
}

std::string EditorStore::exportRangeSummary() const {
    const auto range = exportTimeRange();
    if (!range) return L10n::choose("I / O で書き出す範囲を選択", "Set an export range with I / O");
    const std::string span =
        TimelineExportRange::timecode(range->start) + " – " + TimelineExportRange::timecode(range->end);
    return L10n::choose("範囲 " + span, "Range " + span);
}

bool EditorStore::hasExportRangeMarks() const {
    return exportInTime.has_value() || exportOutTime.has_value();
}

void EditorStore::setIn() {
    const Segment* s = segment();
    if (!s) return;
    // std::clamp needs an upper bound no lower than its lower one, so a negative duration is
    // raised to 0.
    exportInTime = std::clamp(timelineTime(), 0.0, std::max(0.0, project.duration()));
    exportSelectionOnly = true;
    // Two marks are kept: the export time on the whole timeline, and the clip's own frame, which
    // keepRange() and deleteSelectedRange() read. A freeze clip sets only the first.
    if (!isFreeze(*s)) inFrame = frame();
    status = "IN " + TimelineExportRange::timecode(*exportInTime) + " • " + exportRangeSummary();
    markChanged();
}

void EditorStore::setOut() {
    const Segment* s = segment();
    if (!s) return;
    // OUT is exclusive, so one project frame is added to take in the frame under the playhead: at
    // 30 fps, 2.0 s becomes about 2.033 s. At the end of the timeline the clamp holds it to the
    // duration.
    exportOutTime = std::clamp(timelineTime() + 1.0 / projectFPS(), 0.0, std::max(0.0, project.duration()));
    exportSelectionOnly = true;
    // Exclusive as well: IN at frame 10 and OUT pressed on frame 19 store 10 and 20, ten frames.
    if (!isFreeze(*s)) outFrame = frame() + 1;
    status = "OUT " + TimelineExportRange::timecode(*exportOutTime) + " • " + exportRangeSummary();
    markChanged();
}

void EditorStore::clearExportRange() {
    exportInTime.reset();
    exportOutTime.reset();
    exportSelectionOnly = true;
    inFrame.reset();
    outFrame.reset();
    markChanged();
}

void EditorStore::keepRange() {
    const Segment* s = segment();
    const bool marked = s && !isFreeze(*s) && inFrame && outFrame && *inFrame < *outFrame;
    // Marks entirely outside the clip would leave an empty or inverted clip, which no later save
    // accepts; they count as missing marks.
    const std::int64_t start = marked ? std::max(s->startFrame, *inFrame) : 0;
    // The marks are cut to the clip. For a clip from 100 to 200, marks 80 and 150 keep 100 to 150;
    // marks 210 and 250 give 210 and 200, which the check below refuses.
    const std::int64_t end = marked ? std::min(*outFrame, s->endFrame) : 0;
    if (!marked || !(start < end)) {
        status = L10n::text("Iで開始、Oで終了を指定してください");
        markChanged();
        return;
    }
    const Uuid clipID = s->id;
    const std::int64_t in = *inFrame;
    const std::int64_t out = *outFrame;
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    Segment& clip = project.segments[static_cast<std::size_t>(selected_)];
    clip.startFrame = start;
    clip.endFrame = end;
    // Only this clip's markers are dropped, with OUT exclusive: for marks 10 and 20, a marker on
    // 19 stays and one on 20 goes.
    erase_if(project.markers,
             [&](const Marker& m) { return m.segmentID == clipID && (m.frame < in || m.frame >= out); });
    // Choosing the same clip again puts the playhead at its new start and clears the marks just
    // used.
    choose(selected_);
    markChanged();
}

void EditorStore::deleteSelectedRange() {
    const Segment* s = segment();
    // Unlike keepRange(), missing or inverted marks end the command without a status message.
    if (!s || isFreeze(*s) || !inFrame || !outFrame || !(*inFrame < *outFrame)) return;
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    project.deleteRange(static_cast<std::size_t>(selected_), *inFrame, *outFrame);
    inFrame.reset();
    outFrame.reset();
    normalize();
    status = L10n::text("指定範囲を削除しました • ⌘Zで戻せます");
    markChanged();
}

void EditorStore::setFrameRate(std::optional<FrameRate> rate) {
    // FrameRateMenu is disabled under the same two conditions; the check here also covers other
    // callers.
    if (exporting || projectBusy_) return;
    setRate(0);
    movementPreviewID.reset();
    checkpoint();
    FrameRateSettings settings;
    if (rate) {
        settings.automatic = false;
        settings.resolved = *rate;
    } else {
        settings.automatic = true;
        const auto source = std::find_if(project.media.begin(), project.media.end(),
                                         [](const Media& m) { return m.path && m.titleBackground != true; });
        // Automatic takes the first medium in list order that has a path and is not a title
        // background. When there is none, the resolved rate stays at the default of
        // FrameRateSettings.
        if (source != project.media.end()) settings.resolved = FrameRate::source(source->fps);
    }
    project.frameRateSettings = settings;
    refresh();
    markChanged();
}

} // namespace zb
