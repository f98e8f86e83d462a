#pragma once

// The store's timeline commands: the multi-selection of clips and material bands, deleting and
// reordering it, seeking, inserting media, committing a trim, copy and paste through the system
// clipboard (timeline items and single freeze-frame materials) and Alt-drag duplication. The
// timeline panel, the viewer and the keyboard map call these; all run on the main thread.
//
// Every command that changes the document does so in one undo step, in this order: refuse
// unless the timeline may be edited (canEditTimeline); plan, building and validating the whole
// new project first, so a refusal changes nothing and leaves no undo step; stop the running
// analysis and playback; take the checkpoint; change the project; select what was produced;
// refresh; write the status line. Commands that act on the selection first drop the items that
// no longer exist.

#include "store/TimelineSelection.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string_view>

namespace zb {

class EditorStore;
class Pasteboard;
struct TimelineClipboardPayload;
struct TimelinePasteResult;

// ---- the clipboard types ----
inline constexpr std::string_view timelinePasteboardType = "com.brontavelix.zembrolite.timeline-items";
inline constexpr std::string_view freezeMaterialPasteboardType = "com.brontavelix.zembrolite.freeze-material";

// ---- selection ----
// False while the start screen shows, a save, share or import runs, an export runs, media are
// being relinked or the cut-out editor is open.
bool canEditTimeline(const EditorStore& store);
// The selection without the items that no longer exist.
std::set<TimelineSelectionID> currentTimelineSelection(const EditorStore& store);
// Pauses and selects the given items that exist; clip, playhead and edited material stay.
void setTimelineSelection(EditorStore& store, const std::set<TimelineSelectionID>& items);
// Selects every item and says how many.
void selectAllTimelineItems(EditorStore& store);
// Selects one item (toggles it when extending) and focuses it, or the first remaining one.
void selectTimelineItem(EditorStore& store, const TimelineSelectionID& item, bool extending);
// Makes the item's clip current; for a band also its material, with the playhead at the band's
// start. The selection stays as it was.
void focusTimelineItem(EditorStore& store, const TimelineSelectionID& item);
// Makes one material (or none) the one being edited and its band, else the current clip, the
// only selected item. Titles spanning into the current clip at the playhead count. Not guarded:
// every feature that puts a material in front of the user calls it.
void selectGraphicForEditing(EditorStore& store, const std::optional<Uuid>& graphicID);
// Disarms a pending material preset; a preparation still running is then ignored.
void clearMaterialPreset(EditorStore& store);

// ---- deleting and reordering the selection ----
// Deletes the selected clips (with their markers) and the selected bands of other clips.
void deleteTimelineSelection(EditorStore& store);
// Moves the selected clips together, in their order, to the gap at `index` of the current clip
// order (clamped); bands are ignored. A move to the same place changes nothing.
void reorderTimelineSelection(EditorStore& store, std::ptrdiff_t index);

// ---- navigation, media insertion and trim commit ----
// Puts the playhead at a timeline time: stops playback, cancels placement and drops the edited
// material, unless it is manually tracked and the playhead stays in its clip.
void timelineSeek(EditorStore& store, double time);
// Steps the playhead to the next or previous clip boundary.
void seekBoundary(EditorStore& store, bool forward);
// Whether the medium is the generated background of a title card.
bool isTitleBackground(const Project& project, const Uuid& mediaID);
// Inserts a clip of the whole medium at a clip index (clamped) and selects it; title
// backgrounds and unknown media are refused.
void insertMedia(EditorStore& store, const Uuid& mediaID, std::ptrdiff_t index);
// Completes a trim that the drag applied live (it took the undo step): drops the clip's markers
// that are no longer inside it and keeps the playhead inside the current clip.
void finishTrim(EditorStore& store, const Uuid& segmentID);

// ---- copy and paste ----
// Copies the selected clips and bands as one document under timelinePasteboardType.
void copyTimelineSelection(EditorStore& store, Pasteboard& pasteboard);
// Pastes a copied freeze material when there is one, else copied timeline items at the
// playhead. The clipboard is read at once and decoded in the background; the items land when
// that ends, after the pastes asked for before, at the playhead of that moment (and not at all
// once another document was opened). Failures go to the store's error text or status line;
// nothing changes then.
void pasteTimelineSelection(EditorStore& store, Pasteboard& pasteboard);
// Pastes decoded items at the playhead in one undo step. Throws the payload's or the
// document's error, leaving everything unchanged.
void pasteTimelinePayload(EditorStore& store, const TimelineClipboardPayload& payload);
// Copies the selected material of the current freeze under freezeMaterialPasteboardType.
void copyFreezeMaterial(EditorStore& store, Pasteboard& pasteboard);
// Pastes a copied freeze material onto the current freeze, decoded in the background as above
// and placed on the freeze selected when that ends.
void pasteFreezeMaterial(EditorStore& store, Pasteboard& pasteboard);
// Whether the store's clipboard holds a copied freeze material.
bool hasFreezeMaterialClipboard(const EditorStore& store);

// ---- duplication (Alt-drag on the timeline) ----
// Duplicates the selected clips to the clip boundary `index`; true when committed.
bool duplicateTimelineClips(EditorStore& store, std::ptrdiff_t index);
// Duplicates the selected bands shifted by `delta` seconds; `primary` is the band the pointer
// dragged. True when committed.
bool duplicateTimelineMaterials(EditorStore& store, const TimelineSelectionID& primary, double delta);

} // namespace zb
