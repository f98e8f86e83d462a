/*
 * Puts a chosen movie on the current clip, in the selected material or a new one. attachMotion
 * notes the clip, the target and the import epoch, then takes the asset from the ring cache or a
 * background inspection. Both ways end in the same closure, which calls place only if clip and
 * epoch still match. ringPreparations goes up once before that and down once on success or
 * failure.
 */
#include "rings/RingStyleEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

namespace zb {

namespace {

// Needs a selected clip, since its index is used directly; attachMotion has checked this just
// before.
void place(EditorStore& store, const MotionAsset& asset, GraphicKind kind, const std::optional<Uuid>& target,
           const std::filesystem::path& movie) {
    store.checkpoint();
    Segment& clip = store.project.segments[std::size_t(store.selected())];
    Graphic* existing = nullptr;
    if (target)
        for (Graphic& g : clip.graphics.edit())
            if (g.id == *target) existing = &g;
    // If the target was deleted during the inspection, no id matched and the movie goes into a new
    // material.
    if (existing) {
        existing->movie = asset;
        // An absent style counts as rotating, so a fire or plain ring turns into a rotating one
        // here.
        if (supportsRingStyle(kind)) existing->ringStyle.reset();
    } else {
        Graphic g = Graphic::newMaterial(kind);
        g.movie = asset;
        clip.graphics.push_back(g);
        store.setSelectedGraphic(g.id);
    }
    if (std::find(store.motionLibrary.begin(), store.motionLibrary.end(), movie) == store.motionLibrary.end())
        store.motionLibrary.push_back(movie);
    store.renderedKey.clear();
    store.refresh();
    store.status = L10n::choose(asset.name + " を配置 • 元のアニメーションを再生",
                                L10n::shownName(asset.name) + " placed • Playing the original animation");
}

} // namespace

void attachMotion(EditorStore& store, const std::filesystem::path& movie, GraphicKind kind) {
    const Segment* clip = store.segment();
    if (!clip) return;
    const auto selected = store.graphic();
    // A video clip takes a movie just for a ring kind, and with a material selected that has a
    // ringTrack.
    if (clip->kind == Segment::Kind::video && !(supportsRingStyle(kind) && selected && selected->ringTrack))
        return;
    store.setRate(0);
    store.movementPreviewID.reset();
    ++store.ringPreparations;
    store.status = L10n::text("素材の緑背景と余白を解析中…");
    store.markChanged();

    // A selected material of another kind is left alone; without a target, place adds a new one.
    const std::optional<Uuid> target =
        selected && selected->kind == kind ? std::optional<Uuid>(selected->id) : std::nullopt;
    const Uuid clipID = clip->id;
    const Uuid epoch = store.importEpoch;
    EditorStore* owner = &store;
    const auto attach = [owner, movie, kind, target, clipID, epoch](const MotionAsset& asset) {
        EditorStore& s = *owner;
        // Comes before the checks below, so the next ring uses this movie even if it cannot be
        // placed now.
        if (supportsRingStyle(kind)) {
            s.currentRing = asset;
            s.currentRingStyle = RingStyle::rotating;
            s.currentRingTintRGB.reset();
        }
        const Segment* now = s.segment();
        // Only the document the movie was chosen for takes it: after a revert or reopen (new
        // import epoch), or while a save or export runs, the asset waits in the ring cache.
        if (!now || now->id != clipID || s.importEpoch != epoch || s.projectBusy() || s.exporting) {
            s.status = L10n::text("素材を解析しました。配置先のFREEZEで再度選んでください");
        } else {
            place(s, asset, kind, target, movie);
        }
        --s.ringPreparations;
        s.markChanged();
    };

    const std::string key = movie.string();
    if (const auto cached = store.ringCache.find(key); cached != store.ringCache.end()) {
        // On a cache hit everything happens before attachMotion returns.
        attach(cached->second);
        return;
    }
    const auto inspect = store.ringMovieInspector;
    StoreTasks::run(
        &store, [inspect, movie] { return inspect(movie, true); },
        [owner, key, attach](MotionAsset asset) {
            owner->ringCache[key] = asset;
            attach(asset);
        },
        [owner](const std::string& message) {
            owner->error = message;
            --owner->ringPreparations;
            owner->markChanged();
        });
}

} // namespace zb
