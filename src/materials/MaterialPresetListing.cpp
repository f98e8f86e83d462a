/*
 * Turns the store's saved looks into what the preset list and the save sheet show, and keeps no
 * state of its own. The list goes through listedMaterialPresets, which puts each look to
 * materialPresetListed together with the selected clip. The sheet starts from
 * defaultMaterialPresetName, shortens its input with firstCharacters, and gets from
 * presetHoldingShortcut the holder that materialPresetShortcutNote describes. Only
 * saveMaterialPresetFromSheet writes to the store.
 */
#include "materials/MaterialPresetListing.h"

#include "materials/MaterialPresetEditing.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/NameStyle.h"
#include "store/EditorStore.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace zb {

// The order of the tests matters: ghostReplay is settled before the freeze test, which would
// otherwise list it there. With no clip selected `clip` equals neither kind, so ghostReplay is
// left out and only the scoreboard and the tracked kinds remain.
bool materialPresetListed(GraphicKind kind, std::optional<Segment::Kind> clip) {
    if (kind == GraphicKind::ghostReplay) return clip == Segment::Kind::video;
    if (kind == GraphicKind::scoreboard) return true;
    if (clip == Segment::Kind::freeze) return true;
    // A space look can be used on video too (by its shortcut), but the list keeps to the kinds
    // that are tracked there; the notice points to the freeze frames for the rest.
    return isTrackingMaterial(kind);
}

// The pointers lead into store.materialPresets and are good only until that list changes, so use
// them at once and don't keep them.
std::vector<const MaterialPreset*> listedMaterialPresets(const EditorStore& store) {
    const Segment* clip = store.segment();
    const std::optional<Segment::Kind> clipKind = clip ? std::optional(clip->kind) : std::nullopt;
    std::vector<const MaterialPreset*> listed;
    listed.reserve(store.materialPresets.size());
    for (const MaterialPreset& preset : store.materialPresets)
        if (materialPresetListed(preset.style.kind, clipKind)) listed.push_back(&preset);
    return listed;
}

std::string materialKindText(const Graphic& look) {
    if (look.kind == GraphicKind::name) return title(look.nameStyle.value_or(NameStyle::tag));
    return displayName(look.kind);
}

std::string defaultMaterialPresetName(const std::vector<MaterialPreset>& presets, const Graphic& material) {
    // Counts by kind alone, so names of every layout share one count: with two saved names the
    // next one ends in 3, whatever its layout.
    const auto sameKind = std::ranges::count_if(
        presets, [&](const MaterialPreset& p) { return p.style.kind == material.kind; });
    return materialKindText(material) + " " + std::to_string(sameKind + 1);
}

QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int n = 0; n < count; ++n)
        if (finder.toNextBoundary() == -1) return text;
    // The position is an index in UTF-16 units that falls on a grapheme boundary, so an emoji made
    // of several units is kept whole or dropped whole.
    return text.left(finder.position());
}

std::string materialPresetShortcutText(std::int64_t shortcut) {
    return L10n::withPlatformKeys("⌥" + std::to_string(shortcut));
}

const MaterialPreset* presetHoldingShortcut(const std::vector<MaterialPreset>& presets,
                                            std::int64_t shortcut) {
    if (shortcut == 0) return nullptr;
    const auto it = std::ranges::find(presets, std::optional(shortcut), &MaterialPreset::shortcut);
    return it == presets.end() ? nullptr : &*it;
}

std::string materialPresetShortcutNote(const MaterialPreset* holder, std::int64_t shortcut) {
    if (!holder)
        return L10n::choose("左側のMY PRESETSからも呼び出せます。",
                            "You can also select it in MY PRESETS on the left.");
    const std::string key = materialPresetShortcutText(shortcut);
    return L10n::choose(
        key + "は「" + holder->name + "」から、このプリセットへ変更されます。元のプリセットは残ります。",
        key + " will be reassigned from “" + holder->name + "” to this preset. The existing preset is kept.");
}

bool materialPresetPanelsBusy(const EditorStore& store) {
    return store.projectBusy() || store.exporting || store.trackingJob;
}

std::optional<std::string> saveMaterialPresetFromSheet(EditorStore& store, const QString& name,
                                                       std::int64_t shortcut) {
    // A refusal while busy sets no error text, so whatever an earlier, unrelated failure left in
    // the store would read as this save's reason. Put it aside for the call and back afterwards.
    std::optional<std::string> earlier = std::exchange(store.error, std::nullopt);
    const bool saved = saveMaterialPreset(store, fromQString(name.trimmed()),
                                          shortcut == 0 ? std::nullopt : std::optional(shortcut));
    std::optional<std::string> own = store.error;
    // When this save set an error of its own, that one stays in the store and the earlier text is
    // dropped.
    if (!own) store.error = std::move(earlier);
    if (saved) return std::nullopt;
    return own ? *own : L10n::choose("プリセットを保存できませんでした。", "Could not save the preset.");
}

} // namespace zb
