/*
 * Carries out the choice of a ring movie, tint or style, on the selected material or, with none
 * selected, on the look of the next ring. That look is spread over currentRing, currentRingStyle,
 * currentRingTintRGB and the pending preset, which have to agree. Tint and style changes that wait
 * for a movie note the import epoch and the ids they depend on, and apply the result only if these
 * still hold. Each load raises ringPreparations first and lowers it through finishProcessing,
 * whether it succeeds or fails.
 */
#include "rings/RingStyleEditing.h"

#include "canvas/CanvasSelection.h"
#include "model/Localization.h"
#include "rings/RingPalette.h"
#include "rings/TeamRingEditing.h"
#include "store/ControlGesture.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

#include <QString>

#include <memory>

namespace zb {

namespace {

const std::string kOrange = "オレンジ";
// The same values as the broadcast case of RingPalette::sourceRGB; a change to one needs the
// other.
const RGB kBroadcastRGB{0.025, 0.06, 0.45};

// A file "ピンク.m4v" whose ピ is stored as ヒ plus a combining mark gives the composed "ピンク", which
// equals the literals in the code.
std::string baseName(const std::filesystem::path& movie) {
    return QString::fromStdString(movie.stem().string())
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

const RingPalette::Choice* paletteColour(const std::filesystem::path& movie) {
    return RingPalette::choiceForMovie(baseName(movie));
}

RingStyle styleOf(const Graphic& g) {
    return g.ringStyle.value_or(RingStyle::rotating);
}

// Two absent ids compare equal, so a check made without a clip holds as long as there is still
// none.
std::optional<Uuid> currentClipID(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip ? std::optional<Uuid>(clip->id) : std::nullopt;
}

// The first library movie named "オレンジ", which tinted rotating rings play.
std::optional<std::filesystem::path> orangeMovie(const EditorStore& store) {
    return ringMovieInLibrary(store, kOrange);
}

// The movie of a library file, from the store's ring cache or inspected in the background (and
// then cached whatever becomes of the result). `done` and `failed` run on the main thread.
template <class Done, class Failed>
void loadRingMovie(EditorStore& store, const std::filesystem::path& movie, Done done, Failed failed) {
    // attachMotion uses the same cache, so both have to build the key from the path in the same
    // way.
    const std::string key = movie.string();
    if (const auto cached = store.ringCache.find(key); cached != store.ringCache.end()) {
        // A copy, so that the asset does not depend on the cache entry while `done` changes the
        // store.
        const MotionAsset asset = cached->second;
        // Runs before this function returns, which is why callers raise ringPreparations before
        // they call it.
        done(asset);
        return;
    }
    // Taken out of the store here so that the background work does not read the store.
    const auto inspect = store.ringMovieInspector;
    EditorStore* owner = &store;
    StoreTasks::run(
        &store, [inspect, movie] { return inspect(movie, true); },
        [owner, key, done](MotionAsset asset) {
            owner->ringCache[key] = asset;
            done(asset);
        },
        failed);
}

// Call it once for each raise of ringPreparations, also when the result is dropped.
void finishProcessing(EditorStore& store) {
    --store.ringPreparations;
    store.markChanged();
}

// The colour a restyled ring keeps: see selectRingStyle.
std::optional<RGB> carriedColour(const EditorStore& store, RingStyle style,
                                 const std::optional<Graphic>& target, GraphicKind kind) {
    // A ring that becomes broadcast starts in the broadcast colour; one that already is broadcast
    // goes on below and keeps its own.
    if (style == RingStyle::broadcast && !(target && target->ringStyle == RingStyle::broadcast))
        return kBroadcastRGB;
    if (target) {
        // Man-to-man rings stay untinted if they were. Other kinds turn their source colour into a
        // tint to look alike in the new style: an untinted plain ring made fire gets the tint 0.7,
        // 1, 0.22.
        if (target->kind == GraphicKind::manToMan) return target->ringTintRGB;
        return target->ringTintRGB ? *target->ringTintRGB : RingPalette::sourceRGB(*target);
    }
    if (kind == GraphicKind::manToMan) return std::nullopt;
    // A pending preset decides the look of the next ring, so its colour goes before the store's
    // current tint.
    if (store.pendingMaterialPreset) {
        const Graphic& look = store.pendingMaterialPreset->style;
        return look.ringTintRGB ? *look.ringTintRGB : RingPalette::sourceRGB(look);
    }
    if (store.currentRingTintRGB) return store.currentRingTintRGB;
    // Without a style the movie decides: "オレンジ" gives 1, 0.55, 0.12 and no movie gives 0.7, 1,
    // 0.22.
    return RingPalette::sourceRGB(std::nullopt, store.currentRing);
}

// Replaces the pending preset's look (the preset is shared and immutable).
template <class Edit> void editPendingPreset(EditorStore& store, Edit edit) {
    if (!store.pendingMaterialPreset) return;
    // Other holders of the old pointer go on seeing the old look.
    auto copy = std::make_shared<MaterialPreset>(*store.pendingMaterialPreset);
    edit(*copy);
    store.pendingMaterialPreset = std::move(copy);
}

} // namespace

// The first match in library order wins. Pass `assetName` in composed form, because just the
// movie's side is normalized.
std::optional<std::filesystem::path> ringMovieInLibrary(const EditorStore& store,
                                                        const std::string& assetName) {
    for (const auto& movie : store.motionLibrary)
        if (baseName(movie) == assetName) return movie;
    return std::nullopt;
}

// What a movie swatch does depends on the selection. A team ring member takes its colour, a ring
// of another style than rotating takes it as a tint, and a selected rotating ring gets the movie
// itself. With no ring selected, the movie is kept for the next one.
void chooseRingColor(EditorStore& store, const std::filesystem::path& movie) {
    if (store.processingAsset()) return;
    const RingPalette::Choice* colour = paletteColour(movie);
    // A movie outside the palette has no colour to give, so it goes on to the branches below even
    // with a member selected.
    if (const auto member = selectedTeamRing(store); member && colour) {
        setTeamRingColor(store, colour->rgb, *member);
        return;
    }
    const auto g = store.graphic();
    const RingStyle counts = g                             ? styleOf(*g)
                             : store.pendingMaterialPreset ? styleOf(store.pendingMaterialPreset->style)
                                                           : store.currentRingStyle;
    if (counts != RingStyle::rotating && colour) {
        chooseRingTint(store, colour->rgb);
        return;
    }
    if (g && supportsRingStyle(g->kind)) {
        // The old tint would otherwise stay on the new movie, which is meant to show its own
        // colour.
        store.editGraphic([](Graphic& edited) { edited.ringTintRGB.reset(); });
        attachMotion(store, movie, g->kind);
        return;
    }
    ++store.ringPreparations;
    store.markChanged();
    EditorStore* owner = &store;
    loadRingMovie(
        store, movie,
        [owner](const MotionAsset& asset) {
            owner->currentRing = asset;
            owner->currentRingTintRGB.reset();
            owner->status =
                L10n::choose("次に置くリング：" + asset.name, "Next ring: " + L10n::shownName(asset.name));
            finishProcessing(*owner);
        },
        [owner](const std::string& message) {
            owner->error = message;
            finishProcessing(*owner);
        });
}

// Team ring members, the next ring and rings with a stored style other than rotating are handled
// first. What remains is a rotating ring, whose tint goes with the orange movie and so may need a
// load.
void chooseRingTint(EditorStore& store, const RGB& rgb) {
    if (store.processingAsset()) return;
    if (const auto member = selectedTeamRing(store)) {
        setTeamRingColor(store, rgb, *member);
        return;
    }
    const auto g = store.graphic();
    if (!g) {
        choosePendingRingTint(store, rgb);
        return;
    }
    if (supportsRingStyle(g->kind) && g->ringStyle && *g->ringStyle != RingStyle::rotating) {
        store.editGraphic([&](Graphic& edited) { edited.ringTintRGB = rgb; });
        store.markChanged();
        return;
    }
    const Segment* clip = store.segment();
    if (!clip || !supportsRingStyle(g->kind)) return;
    const auto orange = orangeMovie(store);
    // Without the orange movie in the library the ring keeps the movie it has and takes the tint
    // alone.
    if (!orange) {
        store.editGraphic([&](Graphic& edited) { edited.ringTintRGB = rgb; });
        store.markChanged();
        return;
    }
    store.setRate(0);
    store.movementPreviewID.reset();
    ++store.ringPreparations;
    store.markChanged();
    // The result lands only in the document, clip and material it was asked for: a revert or
    // reopen of the same package (new import epoch) or a save or export in progress drops it.
    const Uuid clipID = clip->id;
    // An id and not a pointer, because the material may be deleted or moved in memory before the
    // load ends.
    const Uuid graphicID = g->id;
    const Uuid epoch = store.importEpoch;
    EditorStore* owner = &store;
    loadRingMovie(
        store, *orange,
        [owner, clipID, graphicID, epoch, rgb](const MotionAsset& asset) {
            EditorStore& s = *owner;
            const Segment* now = s.segment();
            const bool holds =
                now && now->id == clipID && s.importEpoch == epoch && !s.projectBusy() && !s.exporting;
            const Graphic* target = nullptr;
            if (holds)
                for (const Graphic& candidate : now->graphics)
                    if (candidate.id == graphicID) target = &candidate;
            // A drag in the colour panel recolours the ring as it goes, in the drag's one step.
            if (target && checkpointMaterialEdit(s)) {
                // `target` came from a read-only view and just proves that the material exists;
                // the change has to go through edit().
                for (Graphic& candidate : s.project.segments[std::size_t(s.selected())].graphics.edit())
                    if (candidate.id == graphicID) {
                        // Movie and tint change in one step, so the new tint is not drawn over the
                        // old movie.
                        candidate.movie = asset;
                        candidate.ringTintRGB = rgb;
                    }
                s.renderedKey.clear();
                s.refresh();
            }
            // Outside the test, so the count also goes down when the result is dropped.
            finishProcessing(s);
        },
        [owner](const std::string& message) {
            owner->error = message;
            finishProcessing(*owner);
        });
}

void choosePendingRingTint(EditorStore& store, const RGB& rgb) {
    const auto kind = selectedMaterialKind(store);
    if (!kind || !supportsRingStyle(*kind)) return;
    // The tint applies at once to the next ring and the pending preset; a rotating look gets its
    // movie later.
    store.currentRingTintRGB = rgb;
    editPendingPreset(store, [&](MaterialPreset& preset) { preset.style.ringTintRGB = rgb; });
    store.markChanged();
    const RingStyle counts =
        store.pendingMaterialPreset ? styleOf(store.pendingMaterialPreset->style) : store.currentRingStyle;
    if (counts != RingStyle::rotating) return;
    const auto orange = orangeMovie(store);
    if (!orange) return;
    const auto clipID = currentClipID(store);
    const Uuid epoch = store.importEpoch;
    // The id is compared later, not the pointer, since editPendingPreset makes a new object with
    // each edit.
    const auto presetID = store.pendingMaterialPresetID;
    ++store.ringPreparations;
    EditorStore* owner = &store;
    loadRingMovie(
        store, *orange,
        [owner, clipID, epoch, kind, presetID](const MotionAsset& asset) {
            EditorStore& s = *owner;
            // A selection, clip, kind or preset changed meanwhile makes the movie one for a look
            // that is no longer pending. The tint is not touched here, so a colour picked during
            // the load stays.
            if (s.importEpoch == epoch && currentClipID(s) == clipID && !s.selectedGraphic() &&
                selectedMaterialKind(s) == kind && s.pendingMaterialPresetID == presetID) {
                s.currentRing = asset;
                if (s.pendingMaterialPreset) {
                    s.pendingMaterialPresetMovie = asset;
                    // Keeps the preset's asset name in step with the movie set on the line before.
                    editPendingPreset(s, [](MaterialPreset& preset) { preset.ringAssetName = kOrange; });
                }
            }
            finishProcessing(s);
        },
        [owner, epoch](const std::string& message) {
            // After a revert or reopen the message would concern a document that is gone.
            if (owner->importEpoch == epoch) owner->error = message;
            finishProcessing(*owner);
        });
}

void selectRingStyle(EditorStore& store, RingStyle style) {
    if (store.exporting || store.projectBusy() || store.processingAsset() || store.trackingJob ||
        !store.segment())
        return;
    const auto kind = selectedMaterialKind(store);
    if (!kind || !supportsRingStyle(*kind)) return;
    store.setRate(0);
    store.movementPreviewID.reset();

    std::optional<Graphic> target;
    if (const auto g = store.graphic(); g && g->kind == *kind) target = g;
    const Uuid epoch = store.importEpoch;
    const auto presetID = store.pendingMaterialPresetID;
    const Uuid clipID = store.segment()->id;
    const std::optional<Uuid> targetID = target ? std::optional<Uuid>(target->id) : std::nullopt;
    // Worked out before the load, from the look the ring has when the style is chosen.
    const std::optional<RGB> colour = carriedColour(store, style, target, *kind);
    const GraphicKind heldKind = *kind;

    EditorStore* owner = &store;
    const auto apply = [owner, epoch, presetID, clipID, targetID, colour, heldKind,
                        style](const std::optional<MotionAsset>& movie) {
        EditorStore& s = *owner;
        // Repeats the starting conditions, because the user may have moved on during the load.
        // With no target both ids are absent and equal, which covers a change to the next ring.
        const bool holds = s.importEpoch == epoch && currentClipID(s) == clipID &&
                           selectedMaterialKind(s) == heldKind && s.selectedGraphic() == targetID &&
                           s.pendingMaterialPresetID == presetID && !s.exporting && !s.projectBusy() &&
                           !s.trackingJob;
        if (!holds) return;
        if (!targetID) {
            s.currentRingStyle = style;
            // Drawn styles pass no movie, so that of the former style is cleared.
            s.currentRing = movie;
            s.currentRingTintRGB = colour;
            if (s.pendingMaterialPreset) {
                editPendingPreset(s, [&](MaterialPreset& preset) {
                    preset.style.ringStyle = style;
                    preset.style.ringTintRGB = colour;
                    preset.ringAssetName.reset();
                });
                // The preset's asset name was reset above because the movie now comes from the
                // style, so the movie itself is kept here.
                s.pendingMaterialPresetMovie = movie;
            }
        } else {
            // Style, tint and movie belong together and change in a single edit.
            s.editGraphic([&](Graphic& g) {
                g.ringTintRGB = colour;
                g.ringStyle = style;
                g.movie = movie;
            });
        }
        s.renderedKey.clear();
        s.refresh();
        s.status = L10n::choose("リングを「" + displayName(style) + "」に変更しました",
                                "Ring changed to " + displayName(style));
        s.markChanged();
    };

    // Plain and broadcast rings need no load, so the change is complete on return and
    // ringPreparations stays as it is.
    if (!usesMovie(style)) {
        apply(std::nullopt);
        return;
    }
    ++store.ringPreparations;
    store.markChanged();
    // If the store has no loader, the style is applied without a movie.
    const auto loader = store.ringStyleLoader;
    StoreTasks::run(
        &store, [loader, style] { return loader ? loader(style) : std::optional<MotionAsset>(); },
        [owner, apply](std::optional<MotionAsset> movie) {
            // Applied before the count goes down, so the store still counts as preparing while the
            // ring changes.
            apply(movie);
            finishProcessing(*owner);
        },
        [owner, epoch](const std::string& message) {
            if (owner->importEpoch == epoch)
                owner->error = L10n::choose("リングを準備できませんでした：" + message,
                                            "Could not prepare the ring: " + message);
            finishProcessing(*owner);
        });
}

// Returns a copy with the look of the next ring and leaves the store alone; kinds without ring
// styles come back as they were.
Graphic applyingCurrentRingAppearance(const EditorStore& store, const Graphic& graphic) {
    if (!supportsRingStyle(graphic.kind)) return graphic;
    Graphic g = graphic;
    const RingStyle style = store.currentRingStyle;
    // Rotating is stored as an absent style, which the rest of the code reads the same way.
    g.ringStyle = style == RingStyle::rotating ? std::nullopt : std::optional<RingStyle>(style);
    // A rotating man-to-man ring has its own shared movie. If that is not loaded yet the field
    // stays empty, and prepareManToManRingsForPreview fills it in later.
    if (usesMovie(style))
        g.movie = g.kind == GraphicKind::manToMan && style == RingStyle::rotating ? store.manToManRingMovie
                                                                                  : store.currentRing;
    else
        g.movie.reset();
    // A man-to-man ring starts untinted, whatever tint is set for the next ring.
    g.ringTintRGB = g.kind == GraphicKind::manToMan ? std::nullopt : store.currentRingTintRGB;
    return g;
}

} // namespace zb
