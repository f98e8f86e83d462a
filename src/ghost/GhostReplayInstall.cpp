/*
 * Fills two callbacks of the store; the second captures the store by reference and is kept inside
 * that same store, so a copy of it must not be called after the store is gone.
 */
#include "ghost/GhostReplayInstall.h"

#include "ghost/GhostReplayBuilder.h"
#include "ghost/GhostSpeedPreparation.h"
#include "store/EditorStore.h"

namespace zb {

void installGhostReplays(EditorStore& store) {
    store.ghostReplayRunner = [](const Media& media, const RingTrack& track, RingTrackingJob& job,
                                 double playbackSpeed, const EditorStore::AnalysisProgress& progress) {
        return GhostReplayBuilder::build(media, track, job, playbackSpeed, progress);
    };
    store.prepareGhostsForClipSpeed = [&store](std::size_t index, double speed, double percent) {
        return prepareGhostsForClipSpeed(store, index, speed, percent);
    };
}

} // namespace zb
