#pragma once

// The store's commands around saved material looks: saving the selected material's look,
// recalling a look from the preset list, the material library or Alt+1…9, preparing its ring
// movie in the background, arming it so that the next material of its kind placed takes it, and
// deleting a look. Every change of the list is written to the library file first; the list in
// the store changes only once the file holds it.
//
// The commands refuse silently while a save, share, import, export or analysis runs. All run on
// the main thread; a ring movie is prepared off it and armed only while the request, the
// selected clip and the open project are still those it was started for.

#include "materials/MaterialPreset.h"
#include "model/Graphic.h"
#include "render/NameStyle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zb {

class EditorStore;

// Recalls the first preset holding the number key `shortcut`; false when none holds it (the
// key then means something else).
bool recallMaterialPreset(EditorStore& store, std::int64_t shortcut);
// The material library's entry: starts placing a material of `kind`, with the first preset of
// that kind when `usePreset` asks for one (for names, the first of `nameStyle` when given).
void activateMaterial(EditorStore& store, GraphicKind kind, bool usePreset,
                      std::optional<NameStyle> nameStyle = std::nullopt);
// Starts placing a material with `preset`: checks that the selected clip takes its kind,
// prepares its ring movie when one is needed and arms it. A scoreboard look is placed at once.
void activateMaterialPreset(EditorStore& store, const MaterialPreset& preset);

// The material to place: the next-ring look and, when a preset of its kind is armed, that look.
Graphic applyingPendingMaterialPreset(EditorStore& store, const Graphic& graphic);
// Gives member `member` of a team-ring material the size and colour the preset (or, without
// one, the armed preset) holds for that member.
void applyPresetMemberSize(const EditorStore& store, Graphic& graphic, std::int64_t member,
                           const MaterialPreset* preset = nullptr);

// Saves the look of the selected material, as it shows at the playhead, as the first preset;
// a shortcut already held by another preset moves to the new one. False when nothing was saved.
bool saveMaterialPreset(EditorStore& store, const std::string& name, std::optional<std::int64_t> shortcut);
// Deletes the preset; an armed one is disarmed. False when nothing was deleted. The id is a
// copy: a caller may pass the id of a preset in the list the deletion replaces.
bool removeMaterialPreset(EditorStore& store, Uuid id);

} // namespace zb
