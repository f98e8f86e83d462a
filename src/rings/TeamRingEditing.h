#pragma once

// Editing one member at a time of a team ring or man-to-man material: which member is chosen,
// its label, its size at the playhead, and the commands of the team-ring inspector and the
// viewer (select a member, recolour it, resize it, add members by clicking players, remove the
// chosen one). All run on the main thread.
//
// The chosen member lives only in `EditorStore::selectedTeamRingIndex` and is always read
// through `selectedTeamRing`, which clamps it to the present members, so a stale index after an
// undo or a removal still names a valid member. Every command that changes the document takes
// exactly one undo step and sets a status; a command whose guard fails changes nothing and says
// nothing.

#include "model/Primitives.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zb {

class EditorStore;
struct Graphic;

// The chosen member of the selected team-ring material: the stored index clamped to its members
// (none or negative counts as 0); none without such a material or without members.
std::optional<std::int64_t> selectedTeamRing(const EditorStore& store);
// "A" and "B" on a man-to-man material, otherwise the one-based number.
std::string teamRingMemberLabel(const EditorStore& store, std::int64_t member);
std::string teamRingMemberLabel(const std::optional<Graphic>& graphic, std::int64_t member);
// A team-ring material is selected and no export, save, share, import, asset preparation or
// tracking job runs.
bool canEditTeamRings(const EditorStore& store);
// The chosen member's size factor at the playhead (its size keys count on a video clip); 1
// without a chosen member.
double selectedTeamRingSize(const EditorStore& store);
// Whether the member's own track has a position at the playhead (false without a track).
bool teamRingMemberVisible(const EditorStore& store, std::int64_t member);

// Chooses a member. Pauses; when the member is not on screen at the playhead of a video clip,
// moves the playhead to its track's first sample. Allowed while other work runs.
void selectTeamRing(EditorStore& store, std::int64_t member);
// Sets a member's ring colour (three components within 0…1).
void setTeamRingColor(EditorStore& store, const RGB& rgb, std::int64_t member);
// Sets the chosen member's size (0.2…4.0): a size key at the playhead on a manually tracked
// material of a video clip, otherwise its fixed size.
void setSelectedTeamRingSize(EditorStore& store, double size);
// Enters the mode in which clicked players become new members of the selected team ring:
// the placement tool on a freeze clip, the tracking pick mode on a video clip.
void beginAddingTeamRings(EditorStore& store);
// Whether `beginAddingTeamRings` can start now on the selected clip.
bool canBeginAddingTeamRings(const EditorStore& store);
// Removes the chosen member of a team ring with more than one member.
void removeSelectedTeamRing(EditorStore& store);

} // namespace zb
