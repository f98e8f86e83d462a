// The preset commands of the store. A recalled look is armed only once its ring movie is at hand:
// a movie that has to be loaded first is loaded off the main thread, and what comes back is
// armed only while the request that asked for it is the latest one (every disarming renews the
// request token), the same clip is selected and no other project was opened meanwhile.

#include "materials/MaterialPresetEditing.h"

#include "canvas/CanvasTools.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "rings/RingStyleEditing.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <memory>

namespace zb {

namespace {

// A save, share, import, export or analysis runs: the preset commands wait for it.
bool closed(const EditorStore& store) {
    return store.projectBusy() || store.exporting || store.trackingJob;
}

bool onFreeze(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip && clip->kind == Segment::Kind::freeze;
}

std::optional<Uuid> selectedClipID(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip ? std::optional<Uuid>(clip->id) : std::nullopt;
}

// Writes the list to the library file, and only then makes it the store's list.
bool persistMaterialPresets(EditorStore& store, std::vector<MaterialPreset> presets) {
    if (store.materialPresetLoadError) {
        // The file holds looks this run could not read; writing would lose them.
        store.error = L10n::text("保存済みプリセットを読み込めないため、変更できません：") +
                      *store.materialPresetLoadError;
        store.markChanged();
        return false;
    }
    try {
        store.materialPresetLibrary.save(presets);
    } catch (const std::exception& failure) {
        store.error = L10n::text("プリセットを保存できませんでした：") + StoreTasks::describe(failure);
        store.markChanged();
        return false;
    }
    store.materialPresets = std::move(presets);
    store.markChanged();
    return true;
}

// The list reads most recently used first.
void moveToFront(EditorStore& store, const Uuid& id) {
    auto& presets = store.materialPresets;
    const auto found = std::ranges::find(presets, id, &MaterialPreset::id);
    if (found == presets.end() || found == presets.begin()) return;
    std::vector<MaterialPreset> reordered;
    reordered.reserve(presets.size());
    reordered.push_back(*found);
    for (auto it = presets.begin(); it != presets.end(); ++it)
        if (it != found) reordered.push_back(*it);
    persistMaterialPresets(store, std::move(reordered));
}

// What the player library's name entry does: the next name takes this layout and no player.
void startNamePlacement(EditorStore& store, NameStyle style) {
    store.pendingNameStyle = style;
    store.pendingNamePlayer.reset();
    if (onFreeze(store))
        activate(store, GraphicKind::name);
    else if (store.activateTracking)
        store.activateTracking(store, false, GraphicKind::name, false);
    store.markChanged();
}

// The placement tool of the kind on a freeze frame, the player pick on video.
void startPlacement(EditorStore& store, GraphicKind kind) {
    if (onFreeze(store))
        activate(store, kind);
    else if (store.activateTracking)
        store.activateTracking(store, false, kind, false);
}

void armMaterialPreset(EditorStore& store, const MaterialPreset& preset, std::optional<MotionAsset> movie) {
    if (closed(store) || !store.segment()) return;
    const Graphic& look = preset.style;
    switch (look.kind) {
    case GraphicKind::ghostReplay:
        if (onFreeze(store)) return;
        startPlacement(store, look.kind);
        break;
    case GraphicKind::scoreboard:
        // A scoreboard has nowhere to be clicked: it is placed at once and nothing stays armed.
        addScoreboard(store, &preset);
        moveToFront(store, preset.id);
        return;
    case GraphicKind::trail:
        store.trackingTarget = look.trackingTarget.value_or(TrackingTarget::player);
        startPlacement(store, look.kind);
        break;
    case GraphicKind::name:
        store.pendingNameStyle = look.nameStyle.value_or(NameStyle::tag);
        store.pendingNamePlayer.reset();
        startPlacement(store, look.kind);
        break;
    case GraphicKind::space:
        store.spaceShape = look.spaceShape.value_or(SpaceShape::rectangle);
        activate(store, GraphicKind::space);
        break;
    default:
        startPlacement(store, look.kind);
        break;
    }
    // Choosing the tool disarmed whatever was armed before; the new look comes after it.
    store.pendingMaterialPreset = std::make_shared<const MaterialPreset>(preset);
    store.pendingMaterialPresetID = preset.id;
    store.pendingMaterialPresetMovie = std::move(movie);
    moveToFront(store, preset.id);
    store.status = L10n::choose("「" + preset.name + "」 • 映像をクリックして配置",
                                "“" + preset.name + "” • Click the video to place");
    store.markChanged();
}

// What a ring-movie preparation must still find when its movie arrives.
struct PreparationTokens {
    Uuid request;
    std::optional<Uuid> clip;
    Uuid epoch;
};

PreparationTokens beginPreparation(EditorStore& store) {
    store.cancelTracking(); // also disarms, which renews the request token
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.status = L10n::text("プリセットのリングを準備しています…");
    store.markChanged();
    return {store.materialPresetRequestID, selectedClipID(store), store.importEpoch};
}

bool stillCurrent(const EditorStore& store, const PreparationTokens& tokens) {
    return store.materialPresetRequestID == tokens.request && selectedClipID(store) == tokens.clip &&
           store.importEpoch == tokens.epoch;
}

void preparationFailed(EditorStore& store, const PreparationTokens& tokens, const std::string& message) {
    // A later request or a disarming has taken over; its own outcome is what the user follows.
    if (store.materialPresetRequestID != tokens.request) return;
    store.error = L10n::text("プリセットのリングを準備できませんでした：") + message;
    store.markChanged();
}

// The ring movie of a style that plays one (fire, colour), through the store's loader.
void prepareStyleMovie(EditorStore& store, const MaterialPreset& preset, RingStyle style) {
    const PreparationTokens tokens = beginPreparation(store);
    EditorStore* owner = &store;
    StoreTasks::run(
        &store,
        [loader = store.ringStyleLoader, style] {
            return loader ? loader(style) : std::optional<MotionAsset>();
        },
        [owner, tokens, preset](std::optional<MotionAsset> movie) {
            if (stillCurrent(*owner, tokens)) armMaterialPreset(*owner, preset, std::move(movie));
        },
        [owner, tokens](const std::string& message) { preparationFailed(*owner, tokens, message); });
}

// A palette movie of the ring library, inspected once and kept in the ring cache.
void prepareLibraryMovie(EditorStore& store, const MaterialPreset& preset,
                         const std::filesystem::path& movie) {
    const PreparationTokens tokens = beginPreparation(store);
    EditorStore* owner = &store;
    const std::string key = movie.string();
    StoreTasks::run(
        &store, [inspect = store.ringMovieInspector, movie] { return inspect(movie, true); },
        [owner, tokens, preset, key](MotionAsset asset) {
            // Cached whatever becomes of this request, so the next recall of the ring is at once.
            owner->ringCache[key] = asset;
            if (stillCurrent(*owner, tokens)) armMaterialPreset(*owner, preset, std::move(asset));
        },
        [owner, tokens](const std::string& message) { preparationFailed(*owner, tokens, message); });
}

} // namespace

bool recallMaterialPreset(EditorStore& store, std::int64_t shortcut) {
    const auto found = std::ranges::find(store.materialPresets, std::optional<std::int64_t>(shortcut),
                                         &MaterialPreset::shortcut);
    if (found == store.materialPresets.end()) return false;
    const MaterialPreset preset = *found; // the list may be reordered while it is armed
    activateMaterialPreset(store, preset);
    return true;
}

void activateMaterial(EditorStore& store, GraphicKind kind, bool usePreset,
                      std::optional<NameStyle> nameStyle) {
    if (closed(store) || !store.segment()) return;
    const bool freeze = onFreeze(store);
    if (kind == GraphicKind::ghostReplay && freeze) {
        store.status =
            L10n::choose("ゴーストリプレイは動画に追加できます。", "Add Ghost Replay to a video clip.");
        store.markChanged();
        return;
    }
    if (usePreset) {
        const auto found = std::ranges::find_if(store.materialPresets, [&](const MaterialPreset& p) {
            return p.style.kind == kind && (!nameStyle || p.style.nameStyle == nameStyle);
        });
        if (found != store.materialPresets.end()) {
            const MaterialPreset preset = *found;
            activateMaterialPreset(store, preset);
            return;
        }
    }
    switch (kind) {
    case GraphicKind::scoreboard:
        addScoreboard(store);
        break;
    case GraphicKind::name:
        startNamePlacement(store, nameStyle.value_or(store.pendingNameStyle));
        break;
    case GraphicKind::text:
        // During a live presentation text is placed on freezes only, as the kinds that follow no
        // player.
        if (store.isLivePresentation && !freeze) return;
        [[fallthrough]];
    case GraphicKind::space:
        activate(store, kind);
        break;
    default:
        // On moving video only the kinds that follow a player can be placed.
        if (!freeze && !isTrackingMaterial(kind)) return;
        startPlacement(store, kind);
        break;
    }
    if (usePreset) {
        store.status =
            L10n::text("この素材のプリセットはまだありません。配置して調整後、右側から保存できます");
        store.markChanged();
    }
}

void activateMaterialPreset(EditorStore& store, const MaterialPreset& preset) {
    const GraphicKind kind = preset.style.kind;
    if (closed(store) || !store.segment() || !supportsMaterialPreset(kind)) return;
    const bool freeze = onFreeze(store);
    if (kind == GraphicKind::ghostReplay && freeze) {
        store.status = L10n::choose("ゴーストリプレイのプリセットは動画に追加できます。",
                                    "Add Ghost Replay presets to a video clip.");
        store.markChanged();
        return;
    }
    const bool placedOnVideo =
        kind == GraphicKind::scoreboard || kind == GraphicKind::space || isTrackingMaterial(kind);
    if (!freeze && !placedOnVideo) {
        store.status = L10n::text("このプリセットはフリーズフレームで使えます • Fでフリーズを追加");
        store.markChanged();
        return;
    }

    if (supportsRingStyle(kind)) {
        const RingStyle style = preset.style.ringStyle.value_or(RingStyle::rotating);
        if (style != RingStyle::rotating) {
            if (usesMovie(style))
                prepareStyleMovie(store, preset, style);
            else
                armMaterialPreset(store, preset, std::nullopt);
            return;
        }
    }
    if (!preset.ringAssetName) return armMaterialPreset(store, preset, std::nullopt);
    const auto movie = ringMovieInLibrary(store, *preset.ringAssetName);
    if (!movie || !store.ringMovieInspector) return armMaterialPreset(store, preset, std::nullopt);
    if (const auto cached = store.ringCache.find(movie->string()); cached != store.ringCache.end())
        return armMaterialPreset(store, preset, cached->second);
    prepareLibraryMovie(store, preset, *movie);
}

Graphic applyingPendingMaterialPreset(EditorStore& store, const Graphic& graphic) {
    Graphic result = applyingCurrentRingAppearance(store, graphic);
    const auto& preset = store.pendingMaterialPreset;
    if (!preset || preset->style.kind != graphic.kind) return result;
    if (supportsRingStyle(graphic.kind)) {
        if (store.pendingMaterialPresetMovie) {
            result.movie = store.pendingMaterialPresetMovie;
        } else if (preset->style.ringStyle.value_or(RingStyle::rotating) == RingStyle::rotating &&
                   store.currentRingStyle != RingStyle::rotating) {
            // The next-ring look plays no rotating movie; the look still needs one to show.
            result.movie = store.manToManRingMovie;
        }
    }
    return preset->applying(result);
}

void applyPresetMemberSize(const EditorStore& store, Graphic& graphic, std::int64_t member,
                           const MaterialPreset* preset) {
    if (!preset) preset = store.pendingMaterialPreset.get();
    if (!preset || preset->style.kind != graphic.kind || !isTeamRingMaterial(graphic.kind) || member < 0)
        return;
    const auto i = static_cast<std::size_t>(member);
    if (const auto& sizes = preset->style.teamRingSizes; sizes && i < sizes->size())
        graphic.setTeamRingScale((*sizes)[i], member, std::nullopt);
    if (const auto& colours = preset->style.memberRingColors; colours && i < colours->size())
        graphic.setMemberRingColor((*colours)[i], member);
}

bool saveMaterialPreset(EditorStore& store, const std::string& name, std::optional<std::int64_t> shortcut) {
    if (closed(store)) return false;
    std::optional<Graphic> material = store.graphic();
    if (!material || !supportsMaterialPreset(material->kind)) return false;
    if (material->ringTrack) {
        // The look saved is the one seen at the playhead, keyed sizes included.
        const auto frame = store.frame();
        material->size = trackingSize(*material, double(frame));
        if (isTeamRingMaterial(material->kind)) {
            std::vector<double> sizes;
            for (std::int64_t i = 0; i < material->teamRingCount(); ++i)
                sizes.push_back(material->teamRingScale(i, double(frame)));
            material->teamRingSizes = std::move(sizes);
        }
    }
    const std::string trimmed = fromQString(toQString(name).trimmed());
    if (trimmed.empty()) {
        store.error = L10n::text("プリセットの名前を入力してください");
        store.markChanged();
        return false;
    }

    std::vector<MaterialPreset> presets = store.materialPresets;
    if (shortcut)
        for (MaterialPreset& other : presets)
            if (other.shortcut == shortcut) other.shortcut.reset();
    MaterialPreset saved;
    saved.id = Uuid::random();
    saved.name = trimmed;
    saved.shortcut = shortcut;
    saved.style = MaterialPreset::appearance(*material);
    saved.ringAssetName = MaterialPreset::builtInRingAssetName(*material);
    presets.insert(presets.begin(), std::move(saved));
    if (!persistMaterialPresets(store, std::move(presets))) return false;
    store.status = L10n::choose("「" + trimmed + "」を保存しました • 左側の MY PRESETS から配置できます",
                                "Saved “" + trimmed + "” • Place it from MY PRESETS");
    store.markChanged();
    return true;
}

bool removeMaterialPreset(EditorStore& store, Uuid id) {
    if (closed(store) ||
        std::ranges::find(store.materialPresets, id, &MaterialPreset::id) == store.materialPresets.end())
        return false;
    std::vector<MaterialPreset> kept;
    for (const MaterialPreset& preset : store.materialPresets)
        if (preset.id != id) kept.push_back(preset);
    if (!persistMaterialPresets(store, std::move(kept))) return false;
    if (store.pendingMaterialPresetID == id) clearMaterialPreset(store);
    store.status = L10n::text("プリセットを削除しました");
    store.markChanged();
    return true;
}

} // namespace zb
