// The rebuild before a slower clip speed. Its result is applied only to the edit it was started
// for: the project, the clip, its media and its materials are compared with the snapshot taken at
// the start, since a ghost built for other frames or another speed would be drawn in the wrong
// places. Runs as the store's one analysis job, so the progress panel and its stop button apply.

#include "ghost/GhostSpeedPreparation.h"

#include "clips/ClipSpeed.h"
#include "clips/ClipSpeedEditing.h"
#include "ghost/GhostReplayBuilder.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingJob.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zb {

namespace {

// A ghost section may last at most this long in playback; the margin keeps exactly 60 s in.
constexpr double kGhostSpeedMaxSeconds = 60.000001;

// What the job was started for. `clip` holds the clip as it was, with its old speed and its
// ghosts, while `speed` and `percent` are the requested new values that get written on success.
struct GhostSpeedSnapshot {
    Segment clip;
    Media media;
    double speed = 1;
    double percent = 100;
    std::int64_t step = 1;
    std::optional<std::filesystem::path> projectURL;
    Uuid importEpoch;
    std::int64_t revision = 0;
};

using RebuiltGhosts = std::map<Uuid, GhostReplayData>;

// Compares the store-wide marks first, then the clip, then its media. The clip is looked up by id
// and not by index, because clips inserted or removed meanwhile may have shifted it.
bool ghostSpeedEditUnchanged(const EditorStore& store, const GhostSpeedSnapshot& snap) {
    if (!canEditTimeline(store) || store.importEpoch != snap.importEpoch ||
        store.projectURL != snap.projectURL || store.trackingEditRevision != snap.revision)
        return false;
    const auto it = std::ranges::find(store.project.segments, snap.clip.id, &Segment::id);
    if (it == store.project.segments.end()) return false;
    const Segment& clip = *it;
    // The frame range, the old speed and the materials must all match: writing the result over
    // materials edited meanwhile could pair new ghosts with a track they were not built from.
    if (clip.kind != Segment::Kind::video || clip.mediaID != snap.clip.mediaID ||
        clip.startFrame != snap.clip.startFrame || clip.endFrame != snap.clip.endFrame ||
        clip.speed != snap.clip.speed || clip.graphics != snap.clip.graphics)
        return false;
    // Ghost samples are stored by frame number and their spacing is derived from the frame rate,
    // so a relinked file with another rate or length makes them meaningless.
    const Media* media = store.project.mediaFor(clip);
    return media && media->path == snap.media.path && media->fps == snap.media.fps &&
           media->frameCount == snap.media.frameCount;
}

// Runs when the rebuild has succeeded. The job is ended first, so that both the cancelled and the
// applied outcome leave no job behind.
void applyGhostSpeed(EditorStore& store, const GhostSpeedSnapshot& snap, const RebuiltGhosts& rebuilt) {
    endTrackingJob(store);
    if (!ghostSpeedEditUnchanged(store, snap)) {
        store.status = L10n::choose("編集内容が変わったため、速度変更を中止しました。",
                                    "Speed change cancelled because the edit changed.");
        store.markChanged();
        return;
    }
    // Must be read while the clip still has its old speed; it is restored below once the new speed
    // is in place.
    const auto focus = clipSpeedFocus(store);
    // The checkpoint comes before the first write, so one undo takes back the speed and the ghosts
    // together.
    store.checkpoint();
    // The lookup cannot miss here, since the check above has just found the same id.
    Segment& clip =
        store.project.segments.edit(std::ranges::find(store.project.segments, snap.clip.id, &Segment::id));
    clip.speed = snap.speed;
    // Ghosts that were already dense enough have no entry in `rebuilt` and keep their data.
    for (Graphic& g : clip.graphics.edit())
        if (const auto data = rebuilt.find(g.id); data != rebuilt.end()) g.ghostReplayData = data->second;
    if (focus) restoreClipSpeedFocus(store, *focus);
    ++store.timelineRevealRequest;
    const std::string label = ClipSpeed::percentLabel(snap.percent);
    store.status = L10n::withPlatformKeys(
        L10n::choose("映像の速度を" + label + "に変更しました • 残像も更新 • ⌘Zで戻せます",
                     "Video speed changed to " + label + " • Ghosts updated • ⌘Z to undo"));
    store.refresh();
    store.markChanged();
}

} // namespace

// Works in three passes: collect the clip's usable ghosts, refuse if one of them is invalid or too
// long, then pick those sampled too coarsely. Nothing in the project changes before the job has
// succeeded.
std::optional<bool> prepareGhostsForClipSpeed(EditorStore& store, std::size_t index, double speed,
                                              double percent) {
    if (index >= store.project.segments.size()) return false;
    const Segment& clip = store.project.segments[index];
    const Media* media = store.project.mediaFor(clip);
    if (!media) return false;

    std::vector<const Graphic*> candidates;
    for (const Graphic& g : clip.graphics)
        if (g.kind == GraphicKind::ghostReplay && g.ghostReplayData && g.ringTrack) candidates.push_back(&g);
    // Decided before the length check, so a clip without tracked ghosts is never refused for its
    // length.
    if (candidates.empty()) return std::nullopt;
    for (const Graphic* g : candidates) {
        if (!g->ringTrack->valid() || g->ringTrack->samples.empty()) return false;
        const double span = double(g->ringTrack->samples.back().frame - g->ringTrack->samples.front().frame);
        // Source frames divided by the frame rate and the speed give playback seconds. A track
        // spanning 900 frames at 30 fps lasts 60 s at speed 0.5 and passes, but 75 s at 0.4 and is
        // refused. This applies even to a ghost that needs no rebuild.
        if (span / (media->fps * speed) > kGhostSpeedMaxSeconds) {
            store.status =
                L10n::choose("この速度では残像の区間が60秒を超えます。先に残像を短くしてください。",
                             "The ghost section would exceed 60 seconds at this speed. Shorten it first.");
            store.markChanged();
            return false;
        }
    }
    const std::int64_t step = GhostReplayBuilder::step(speed, media->fps);
    std::vector<Graphic> targets;
    // A larger step means sparser samples. If the new speed calls for a step of 2, a ghost sampled
    // at 4 is rebuilt and one sampled at 2 or 1 is kept. The targets are copies, as the job
    // outlives this call.
    for (const Graphic* g : candidates)
        if (g->ghostReplayData->sampleStepFrames > step) targets.push_back(*g);
    if (targets.empty()) return std::nullopt;

    // The running job, playback and the movement preview are stopped before the snapshot is taken,
    // so that what these calls change in the store does not count as an edit later.
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    GhostSpeedSnapshot snap{.clip = clip,
                            .media = *media,
                            .speed = speed,
                            .percent = percent,
                            .step = step,
                            .projectURL = store.projectURL,
                            .importEpoch = store.importEpoch,
                            .revision = store.trackingEditRevision};
    // Source seconds at normal speed, one entry per target in the same order, so that index i
    // below names the same ghost for the durations and the reporters.
    std::vector<double> durations;
    for (const Graphic& g : targets)
        durations.push_back(double(g.ringTrack->samples.back().frame - g.ringTrack->samples.front().frame) /
                            media->fps);
    auto job = beginTrackingJob(
        store, L10n::choose("スロー用の残像を準備中", "Preparing ghosts for slower playback"),
        std::move(durations));
    store.status = L10n::choose("残像を細かく作り直しています。完了後に速度を変更します。",
                                "Preparing denser ghosts. The speed will change when ready.");
    store.markChanged();

    std::vector<std::function<void(double)>> reporters;
    for (std::size_t i = 0; i < targets.size(); ++i)
        reporters.push_back(trackingProgressReporter(store, job, int(i)));
    // The work gets its own copies of the media, the runner and the targets and does not read the
    // project, which may be edited while it runs.
    runTrackingJob(
        store, job,
        [targets = std::move(targets), reporters = std::move(reporters), runner = store.ghostReplayRunner,
         media = *media, speed, step](RingTrackingJob& j) -> RebuiltGhosts {
            RebuiltGhosts rebuilt;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // Checked before each ghost, so a stop does not start the next build.
                j.throwIfStopped();
                if (!runner) throw ModelError();
                GhostReplayData data = runner(media, *targets[i].ringTrack, j, speed, reporters[i]);
                // The builder's answer must fit the request exactly: same frame rate, same speed,
                // samples no sparser than asked, and no frozen frame. One misfit fails the whole
                // job, so a clip never ends up with some ghosts rebuilt and others not.
                if (!data.valid() || data.fps != media.fps || data.playbackSpeed != speed ||
                    data.sampleStepFrames > step || data.frozenFrame)
                    throw ModelError();
                rebuilt[targets[i].id] = std::move(data);
            }
            // Catches a stop that arrived during the last build, which the check in the loop no
            // longer sees.
            j.throwIfStopped();
            return rebuilt;
        },
        [snap](EditorStore& s, RebuiltGhosts rebuilt) { applyGhostSpeed(s, snap, rebuilt); },
        [](EditorStore& s, const std::string& message) {
            // The project has not been touched at this point, so ending the job and reporting is
            // enough; there is nothing to roll back.
            endTrackingJob(s);
            s.status = L10n::choose("残像を準備できなかったため、速度は変更していません。",
                                    "The speed was not changed because ghost preparation failed.") +
                       message;
            s.markChanged();
        });
    // Means started, not finished: the caller must leave the speed alone, since `applyGhostSpeed`
    // sets it.
    return true;
}

} // namespace zb
