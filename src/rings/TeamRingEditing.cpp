/*
 * Reads and changes one member of the selected ring material through the editor store. Each
 * command checks its guards first and returns before touching anything if one fails. Colour and
 * size go through editGraphic, while removal edits a copy, takes its own checkpoint and swaps the
 * copy in. The commands finish with markChanged, after the new state and any status are in place,
 * so that listeners see a complete change.
 */
#include "rings/TeamRingEditing.h"

#include "clips/ClipSpeed.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "store/EditorStore.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Checked before the adding mode starts, so 63 members may still begin and 64 may not.
// TeamRingInspector.cpp has its own constant for the add button; change both together.
constexpr std::int64_t kMaxMembers = 64;

bool onVideoClip(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->kind == Segment::Kind::video;
}

// The selected material as stored in the project (not a copy evaluated for drawing).
const Graphic* storedSelection(const EditorStore& store) {
    const auto location = store.selectedGraphicLocation();
    if (!location || location->segmentIndex >= store.project.segments.size()) return nullptr;
    const Segment& clip = store.project.segments[location->segmentIndex];
    if (location->graphicIndex >= clip.graphics.size()) return nullptr;
    return &clip.graphics[location->graphicIndex];
}

// On a man-to-man material member 0 is "A" and any other index is "B". Elsewhere member 2 reads
// "3". A null graphic also gets the number.
std::string labelOf(const Graphic* graphic, std::int64_t member) {
    if (graphic && graphic->kind == GraphicKind::manToMan) return member == 0 ? "A" : "B";
    return std::to_string(member + 1);
}

// Replaces the first "{label}", which is 7 characters long, after the language is chosen. A text
// without the placeholder comes back unchanged.
std::string withLabel(std::string_view japanese, std::string_view english, const std::string& label) {
    std::string text = L10n::choose(japanese, english);
    const auto at = text.find("{label}");
    if (at != std::string::npos) text.replace(at, 7, label);
    return text;
}

bool validColor(const RGB& rgb) {
    return rgb.size() == 3 &&
           std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= 0 && v <= 1; }); // NaN fails
}

} // namespace

// With 3 members a stored index of 5 reads as 2 and a stored -1 as 0. The stored value itself is
// left as it is, so callers must use this result and not the raw index.
std::optional<std::int64_t> selectedTeamRing(const EditorStore& store) {
    const auto g = store.graphic();
    if (!g || !isTeamRingMaterial(g->kind)) return std::nullopt;
    const std::int64_t count = g->teamRingCount();
    if (count <= 0) return std::nullopt;
    const std::int64_t stored = std::max<std::int64_t>(store.selectedTeamRingIndex.value_or(0), 0);
    return std::min(stored, count - 1);
}

std::string teamRingMemberLabel(const std::optional<Graphic>& graphic, std::int64_t member) {
    return labelOf(graphic ? &*graphic : nullptr, member);
}

std::string teamRingMemberLabel(const EditorStore& store, std::int64_t member) {
    return teamRingMemberLabel(store.graphic(), member);
}

// The commands that change the document call this themselves, so they stay guarded even when
// reached from somewhere other than a disabled control.
bool canEditTeamRings(const EditorStore& store) {
    if (!store.selectedGraphic()) return false;
    const Graphic* g = storedSelection(store);
    if (!g || !isTeamRingMaterial(g->kind)) return false;
    return !store.exporting && !store.projectBusy() && !store.processingAsset() && !store.trackingJob;
}

double selectedTeamRingSize(const EditorStore& store) {
    const auto g = store.graphic();
    const auto member = selectedTeamRing(store);
    if (!g || !member) return 1.0;
    // The frame is passed only on a video clip; elsewhere the scale is asked for without a time.
    std::optional<double> at;
    if (onVideoClip(store)) at = static_cast<double>(store.frame());
    return g->teamRingScale(*member, at);
}

bool teamRingMemberVisible(const EditorStore& store, std::int64_t member) {
    const auto g = store.graphic();
    if (!g || member < 0) return false;
    const std::vector<RingTrack> tracks = g->tracks();
    if (member >= static_cast<std::int64_t>(tracks.size())) return false;
    return tracks[static_cast<std::size_t>(member)].position(store.frame()).has_value();
}

// Does not ask canEditTeamRings, since choosing a member leaves the document alone. The index is
// checked against the stored graphic before playback is stopped, so a bad index has no effect at
// all.
void selectTeamRing(EditorStore& store, std::int64_t member) {
    const Graphic* g = storedSelection(store);
    if (!g || !isTeamRingMaterial(g->kind) || member < 0 || member >= g->teamRingCount()) return;
    const std::vector<RingTrack> tracks = g->tracks();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.selectedTeamRingIndex = member;
    const Segment* clip = store.segment();
    if (clip && clip->kind == Segment::Kind::video && member < static_cast<std::int64_t>(tracks.size())) {
        const RingTrack& track = tracks[static_cast<std::size_t>(member)];
        const Media* medium = store.media();
        // The playhead moves only when the member has no position at the current frame, so
        // choosing a visible member keeps the view. A track without samples offers no frame to go
        // to.
        if (medium && !track.samples.empty() && !track.position(store.frame())) {
            // The sample's frame is turned into the clip's local time with the clip's speed and
            // the medium's frame rate. It is stored and refreshed before the signal, so listeners
            // don't see the old time.
            store.localTime = ClipSpeed::localTime(track.samples.front().frame, *clip, medium->fps);
            store.refresh();
            emit store.playheadMoved();
        }
    }
    store.markChanged();
}

void setTeamRingColor(EditorStore& store, const RGB& rgb, std::int64_t member) {
    if (!canEditTeamRings(store)) return;
    const auto g = store.graphic();
    if (!g || member < 0 || member >= g->teamRingCount() || !validColor(rgb)) return;
    // Choosing the colour the member already has ends here, without an undo step or a status.
    if (g->memberRingColor(member) == rgb) return;
    store.editGraphic([&](Graphic& edited) { edited.setMemberRingColor(rgb, member); });
    store.status =
        withLabel("リング {label} の色を変更しました", "Ring {label} color changed", labelOf(&*g, member));
    store.markChanged();
}

void setSelectedTeamRingSize(EditorStore& store, double size) {
    if (!canEditTeamRings(store)) return;
    if (!std::isfinite(size) || size < 0.2 || size > 4.0) return;
    const auto member = selectedTeamRing(store);
    const auto before = store.graphic();
    if (!member || !before) return;
    // Compared with the size at the playhead. The tolerance is far below the slider's step of
    // 0.01, so it drops repeats of the same value but no real step.
    if (std::abs(size - selectedTeamRingSize(store)) <= 1e-6) return;
    // Stays empty unless the material is manually tracked on a video clip. It decides both where
    // the size is written and which status is shown.
    std::optional<std::int64_t> keyFrame;
    if (onVideoClip(store) && before->isManualTracking()) keyFrame = store.frame();
    store.editGraphic([&](Graphic& edited) { edited.setTeamRingScale(size, *member, keyFrame); });
    const auto after = store.graphic();
    // An edit that left the graphic as it was is not announced, so the status does not claim a
    // change.
    if (!after || *after == *before) return;
    const std::string label = labelOf(&*before, *member);
    store.status = keyFrame
                       ? withLabel("リング {label} のサイズをこの時点に記録しました",
                                   "Recorded ring {label} size at this frame", label)
                       : withLabel("リング {label} のサイズを変更しました", "Ring {label} resized", label);
    store.markChanged();
}

bool canBeginAddingTeamRings(const EditorStore& store) {
    if (!canEditTeamRings(store)) return false;
    const auto g = store.graphic();
    if (!g || g->kind != GraphicKind::teamRing || g->teamRingCount() >= kMaxMembers) return false;
    // Players on a video clip are added by tracking them, which needs the pick mode.
    return !onVideoClip(store) || static_cast<bool>(store.activateTracking);
}

// On a video clip the activateTracking callback takes over, and the guard has already made sure it
// is set. On other clips the placement tool is chosen here and the competing modes are switched
// off one by one.
void beginAddingTeamRings(EditorStore& store) {
    if (!canBeginAddingTeamRings(store)) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.hiddenGraphics = false;
    if (onVideoClip(store)) {
        store.activateTracking(store, false, GraphicKind::teamRing, true);
    } else {
        store.cancelTracking();
        store.setTool(GraphicKind::teamRing);
        // Points left from an unfinished placement are dropped, so the new members start from an
        // empty list.
        store.pendingPoints.clear();
        store.setCalibration(false);
        store.setProtecting(false);
        store.protectionEditing = false;
        store.setCutoutEditing(false);
        store.setPickingGround(false);
    }
    // Set after the mode calls, so this hint is the status that remains whichever branch ran.
    store.status =
        L10n::choose("追加する選手をクリック · Enterで完了", "Click players to add · Press Enter to finish");
    store.markChanged();
}

void removeSelectedTeamRing(EditorStore& store) {
    if (!canEditTeamRings(store)) return;
    const auto g = store.graphic();
    const auto member = selectedTeamRing(store);
    if (!g || g->kind != GraphicKind::teamRing || !member) return;
    Segment* clip = store.mutableSegment();
    if (!clip) return;
    // The graphic is looked up by id in the stored segment, because the one held in g is used here
    // just to identify it.
    const auto found = std::find_if(clip->graphics.begin(), clip->graphics.end(),
                                    [&](const Graphic& candidate) { return candidate.id == g->id; });
    if (found == clip->graphics.end()) return;
    const auto index = static_cast<std::size_t>(found - clip->graphics.begin());
    // Removal is tried on a copy. If removeTeamRing refuses, the function returns with the
    // project, playback and tools untouched.
    Graphic copy = *found;
    if (!copy.removeTeamRing(*member)) return;
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    // Must come before the copy is swapped in, so that undo returns to the material with the
    // member still there.
    store.checkpoint();
    const std::int64_t remaining = copy.teamRingCount();
    // The segment is fetched again and indexed, instead of reusing the pointer or iterator taken
    // before the store calls above. The graphics must keep their order through those calls.
    store.mutableSegment()->graphics[index] = std::move(copy);
    // Removing index 2 of 3 leaves 2 members and selects index 1. Removing index 0 keeps 0, which
    // is now the former second member.
    store.selectedTeamRingIndex = std::min(remaining - 1, *member);
    store.refresh();
    // Uses the index from before the removal, so the message names the number the user saw.
    const std::string n = std::to_string(*member + 1);
    store.status = L10n::choose("リング " + n + " を削除しました · Ctrl+Zで戻せます",
                                "Ring " + n + " removed · Undo with Ctrl+Z");
    store.markChanged();
}

} // namespace zb
