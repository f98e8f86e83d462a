#pragma once

// Pitch keying as the inspector sets it up: the grass colours of the selected clip, the softness
// of the key's edge, the keying strength and the switch that keys the clip's grass away so that
// players stay in front of the drawn materials.
//
// The settings belong to the selected clip, except the keying strength of a selected cut-out
// material (a glowing, moved or erased player), which keys that material's own cut-out.
// A clip edit does nothing without a selected clip; otherwise it takes one undo checkpoint (also
// when nothing changes), keeps the playhead inside the clip and refreshes the preview. A value
// delivered during a control gesture (a slider drag) shares the gesture's one checkpoint.
// Main thread only, as the store.

#include "model/Primitives.h"

#include <optional>

namespace zb {

class EditorStore;
struct Segment;

inline constexpr double keySoftnessDefault = 0.045;
inline constexpr double keyToleranceDefault = 0.085;
// The ground colours a clip keys at most, as the count shows them.
inline constexpr int groundColorLimit = 8;

// How many ground colours the clip keys: its samples, else its one colour; 0 without a clip.
int groundColorCount(const Segment* clip);
// The selected material is one whose player is cut out with its own keying strength.
bool cutoutMaterialSelected(const EditorStore& store);
// The colour shown as sampled: the selected material's, else the selected clip's.
std::optional<RGB> sampledGroundColor(const EditorStore& store);
// The protect switch needs a ground colour on the clip or on the selected material.
bool groundKeyCanProtect(const EditorStore& store);

double shownKeySoftness(const EditorStore& store);
// The cut-out material's strength when one is selected, else the clip's.
double shownKeyStrength(const EditorStore& store);

void setKeySoftness(EditorStore& store, double softness);
void setKeyStrength(EditorStore& store, double strength);
// Keys the clip's grass away or not. Either way players stay in front of the materials, and a
// clip without a colour of its own takes the selected material's sampled one.
void setGroundKeyProtection(EditorStore& store, bool on);
// Forgets the clip's ground colours and turns its key off.
void resetGroundColors(EditorStore& store);

} // namespace zb
