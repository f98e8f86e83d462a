/*
 * Gives rotating man-to-man rings of the open project their movie before a preview. The first call
 * that finds a ring without one starts a background load and returns; the completion keeps the
 * movie in the store and refreshes, and a later call attaches it. The loading and failed flags
 * keep repeated calls from starting another load.
 */
#include "rings/ManToManMotionAssets.h"
#include "rings/RingStyleEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

namespace zb {

namespace {

bool holdsRotatingManToManWithoutMovie(const Project& project) {
    for (const Segment& s : project.segments)
        for (const Graphic& g : s.graphics)
            if (g.kind == GraphicKind::manToMan &&
                g.ringStyle.value_or(RingStyle::rotating) == RingStyle::rotating && !g.movie)
                return true;
    return false;
}

} // namespace

void prepareManToManRingsForPreview(EditorStore& store) {
    if (!holdsRotatingManToManWithoutMovie(store.project)) return;
    if (!store.manToManRingMovie) {
        // A failed load leaves its flag set, so later calls stop here instead of trying again.
        if (store.loadingManToManRing || store.manToManRingLoadFailed || !store.manToManRingLoader) return;
        store.loadingManToManRing = true;
        EditorStore* owner = &store;
        StoreTasks::run(
            &store, [loader = store.manToManRingLoader] { return loader(); },
            [owner](MotionAsset asset) {
                owner->manToManRingMovie = asset;
                owner->loadingManToManRing = false;
                owner->refresh();
            },
            [owner](const std::string& message) {
                owner->loadingManToManRing = false;
                owner->manToManRingLoadFailed = true;
                // The rings may have been removed while the load ran, and then nobody needs the
                // message.
                if (holdsRotatingManToManWithoutMovie(owner->project)) {
                    owner->error = L10n::choose("回転リングを読み込めませんでした：" + message,
                                                "Could not load the rotating ring: " + message);
                    owner->markChanged();
                }
            });
        return;
    }
    // The movie stays in the store meanwhile, so a call after the tracking attaches it without
    // loading.
    if (store.trackingJob || store.twoPointTrackingDraft) return;
    store.project = ManToManMotionAssets::attaching(*store.manToManRingMovie, store.project);
}

} // namespace zb
