#pragma once

// What the two preset panels show and decide without widgets: which saved looks the library
// lists for the selected clip, the kind text under a look's name, the name a new look starts
// with, the shortcut texts, and saving from the sheet with the line it shows when the store
// refuses. Main thread only, like the store it reads.

#include "materials/MaterialPreset.h"
#include "model/Model.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class EditorStore;

// The longest name the sheet keeps, in user-perceived characters.
inline constexpr int materialPresetNameLimit = 64;

// Whether a look of `kind` is listed while a clip of kind `clip` (none: no clip) is selected.
// Only looks that can be placed there are offered, and on video only the tracked kinds (plus the
// scoreboard, which is placed at once): looks drawn by clicks belong on freeze frames.
bool materialPresetListed(GraphicKind kind, std::optional<Segment::Kind> clip);
// The store's presets listed for the selected clip, in the store's order (most recently used
// first).
std::vector<const MaterialPreset*> listedMaterialPresets(const EditorStore& store);

// The kind text of a look: the layout title for a name ("NAME TAG" when it has none), else the
// kind's display name.
std::string materialKindText(const Graphic& look);
// The name the save sheet starts with for `material`: its kind text and one more than the
// number of saved looks of its kind.
std::string defaultMaterialPresetName(const std::vector<MaterialPreset>& presets, const Graphic& material);
// The first `count` user-perceived characters of `text` (all of it when shorter).
QString firstCharacters(const QString& text, int count);

// The key that recalls shortcut `n`, in this platform's words ("Alt+3").
std::string materialPresetShortcutText(std::int64_t shortcut);
// The first preset in list order holding `shortcut`; none for 0.
const MaterialPreset* presetHoldingShortcut(const std::vector<MaterialPreset>& presets,
                                            std::int64_t shortcut);
// The note under the sheet's shortcut picker: where else the look is found, or, when `holder`
// already has the shortcut, that saving moves it.
std::string materialPresetShortcutNote(const MaterialPreset* holder, std::int64_t shortcut);

// The preset panels are disabled while the store's preset commands would refuse anyway.
bool materialPresetPanelsBusy(const EditorStore& store);

// Saves the selected material's look from the sheet. Nothing on success; otherwise the line the
// sheet shows: the error this very save set in the store, or a plain refusal. An error text that
// was already in the store stays there and is never shown as this save's reason.
std::optional<std::string> saveMaterialPresetFromSheet(EditorStore& store, const QString& name,
                                                       std::int64_t shortcut);

} // namespace zb
