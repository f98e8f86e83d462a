/*
 * Reads and changes the ground-key settings held by the store's selected clip and selected
 * material. The getters fall back from a stored value to a default, and the material comes before
 * the clip for the colour and, if it is a cut-out, for the strength. Softness and clip strength
 * are written through editClipDuringGesture, the protection switch and the colour reset through
 * editSelectedClip.
 */
#include "repair/GroundKeyEditing.h"

#include "clips/ClipSettingsEditing.h"
#include "model/Graphic.h"
#include "model/Model.h"
#include "store/ControlGesture.h"
#include "store/EditorStore.h"

#include <algorithm>

namespace zb {

namespace {

// A clip edit from a slider: one checkpoint for a whole drag, one per key step outside it.
void editClipDuringGesture(EditorStore& store, const std::function<void(Segment&)>& change) {
    if (!store.mutableSegment()) return;
    // The checkpoint precedes the change so that an undo brings back the old value; the clip is
    // looked up again afterwards, not held across the call.
    if (!checkpointMaterialEdit(store)) return; // the drag was ended by an undo
    change(*store.mutableSegment());
    store.localTime = std::min(store.localTime, store.duration());
    store.refresh();
    store.markChanged();
}

} // namespace

int groundColorCount(const Segment* clip) {
    if (!clip) return 0;
    // A sample list that is present but empty counts 0, even when groundRGB is set.
    if (clip->groundSamples) return int(clip->groundSamples->size());
    return clip->groundRGB ? 1 : 0;
}

bool cutoutMaterialSelected(const EditorStore& store) {
    const std::optional<Graphic> material = store.graphic();
    return material && hasPlayerCutout(material->kind);
}

std::optional<RGB> sampledGroundColor(const EditorStore& store) {
    if (const std::optional<Graphic> material = store.graphic(); material && material->groundRGB)
        return material->groundRGB;
    const Segment* clip = store.segment();
    return clip ? clip->groundRGB : std::nullopt;
}

bool groundKeyCanProtect(const EditorStore& store) {
    return sampledGroundColor(store).has_value();
}

double shownKeySoftness(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip ? clip->keySoftness.value_or(keySoftnessDefault) : keySoftnessDefault;
}

double shownKeyStrength(const EditorStore& store) {
    // A cut-out without its own strength shows the default 0.085, not the clip's value.
    // setKeyStrength chooses its target by the same test, so the slider writes what it shows.
    if (const std::optional<Graphic> material = store.graphic(); material && hasPlayerCutout(material->kind))
        return material->keyTolerance.value_or(keyToleranceDefault);
    const Segment* clip = store.segment();
    return clip ? clip->keyTolerance.value_or(keyToleranceDefault) : keyToleranceDefault;
}

void setKeySoftness(EditorStore& store, double softness) {
    editClipDuringGesture(store, [softness](Segment& clip) { clip.keySoftness = softness; });
}

void setKeyStrength(EditorStore& store, double strength) {
    if (cutoutMaterialSelected(store)) {
        store.editGraphic([strength](Graphic& g) { g.keyTolerance = strength; });
        return;
    }
    editClipDuringGesture(store, [strength](Segment& clip) { clip.keyTolerance = strength; });
}

void setGroundKeyProtection(EditorStore& store, bool on) {
    const std::optional<Graphic> material = store.graphic();
    const std::optional<RGB> materialColor = material ? material->groundRGB : std::nullopt;
    editSelectedClip(store, [on, &materialColor](Segment& clip) {
        clip.groundKeyEnabled = on;
        clip.playerMask = true;
        // Happens when switching off too; a colour the clip already has is kept.
        if (!clip.groundRGB) clip.groundRGB = materialColor;
    });
}

void resetGroundColors(EditorStore& store) {
    editSelectedClip(store, [](Segment& clip) {
        // Both go: with only the samples cleared, groundColorCount would fall back to groundRGB
        // and still report 1.
        clip.groundSamples.reset();
        clip.groundRGB.reset();
        clip.groundKeyEnabled = false;
    });
}

} // namespace zb
