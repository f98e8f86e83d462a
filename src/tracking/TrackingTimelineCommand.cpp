/*
 * Turns a drag on a material's band into new tracks: the drag is first limited to a plan with one
 * frame window per track, then the runs needed to reach those windows are listed. Without runs and
 * ghosts the new graphic is built and written on the spot. Otherwise a job works on copies of
 * everything it needs, and its result is written on completion after a comparison with the
 * snapshot taken at the start. Both ways take a checkpoint just before the write, so a refusal or
 * an error leaves the document and its undo steps alone.
 */
#include "tracking/TrackingTimelineCommand.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"
#include "tracking/TrackingJob.h"
#include "tracking/TrackingPickMode.h"

#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace zb {

namespace {

std::string changedText() {
    return L10n::withPlatformKeys(L10n::choose("追跡素材の時間を変更しました • ⌘Zで戻せます",
                                               "Tracking material timing changed • Undo with ⌘Z"));
}

bool isManual(const RingTrack& track) {
    return track.manualKeys.has_value();
}

// Everything the result of a background edit is compared against, or written with.
struct Snapshot {
    Graphic graphic;
    std::size_t index = 0;
    Segment clip;
    Media medium;
    TrackingTimelineEditing::Plan plan;
    Uuid epoch;
    std::optional<std::filesystem::path> projectURL;
    std::int64_t revision = 0;
};

// Compares what the result was computed from, not just ids: the clip's range and speed, the
// medium's path, rate and length, and the clip's whole graphics list. Editing another material on
// the same clip therefore also discards the result. That strictness is what lets the saved index
// be used for the write.
bool stillCurrent(const EditorStore& store, const Snapshot& snap) {
    if (store.projectBusy() || store.exporting || store.processingAsset()) return false;
    if (store.importEpoch != snap.epoch || store.projectURL != snap.projectURL ||
        store.trackingEditRevision != snap.revision)
        return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != snap.clip.id || clip->startFrame != snap.clip.startFrame ||
        clip->endFrame != snap.clip.endFrame || clip->speed != snap.clip.speed ||
        clip->graphics != snap.clip.graphics)
        return false;
    const Media* medium = store.media();
    return medium && medium->id == snap.medium.id && medium->path == snap.medium.path &&
           medium->fps == snap.medium.fps && medium->frameCount == snap.medium.frameCount;
}

// The new track of one member: a manual track re-keyed, an automatic one cropped.
RingTrack immediateTrack(const RingTrack& track, FrameWindow window, std::int64_t shift) {
    return isManual(track) ? TrackingTimelineEditing::manual(track, window, shift)
                           : TrackingTimelineEditing::cropped(track, window);
}

} // namespace

// Works from the track's outer samples, so gaps between them cause no run. With samples from 100
// to 200 and a window of 80 to 220, the runs are 100 to 80 and 200 to 220; a window of 120 to 180
// needs none.
std::vector<TrackingRunRequest> trackingTimelineRequests(const RingTrack& track, FrameWindow window,
                                                         const Media& media, TrackingTarget target) {
    std::vector<TrackingRunRequest> requests;
    if (track.samples.empty()) return requests;
    const RingTrackSample& first = track.samples.front();
    const RingTrackSample& last = track.samples.back();
    // A backward run has its end below its start, and joining() reads the direction from that. The
    // anchor is the track's evaluated position where there is one, else the raw foot of the
    // sample.
    if (window.lower < first.frame)
        requests.push_back({.media = media,
                            .start = first.frame,
                            .end = window.lower,
                            .anchor = track.position(first.frame).value_or(first.foot),
                            .dimensions = first.bodyBox ? first.bodyBox : track.lastBox,
                            .target = target});
    if (last.frame < window.upper)
        requests.push_back({.media = media,
                            .start = last.frame,
                            .end = window.upper,
                            .anchor = track.position(last.frame).value_or(last.foot),
                            .dimensions = last.bodyBox ? last.bodyBox : track.lastBox,
                            .target = target});
    return requests;
}

bool editTrackingTimeline(EditorStore& store, const Uuid& graphicID, const Uuid& segmentID,
                          TrackingTimelineEdit mode, std::int64_t deltaFrames) {
    if (store.exporting || store.projectBusy() || store.processingAsset() || store.trackingJob) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != segmentID || clip->kind != Segment::Kind::video) return false;
    const Media* medium = store.media();
    if (!medium || !(medium->fps > 0)) return false;
    const auto found = std::ranges::find(clip->graphics, graphicID, &Graphic::id);
    if (found == clip->graphics.end()) return false;
    const std::size_t index = static_cast<std::size_t>(found - clip->graphics.begin());
    const Graphic graphic = *found;

    // Pitch-anchored materials leave here, before any job is cancelled; without an installed hook
    // the edit is refused.
    if (graphic.pitchTrack)
        return store.editPitchTimeline &&
               store.editPitchTimeline(store, graphicID, segmentID, mode, deltaFrames);

    const auto plan = TrackingTimelineEditing::plan(graphic, *clip, mode, deltaFrames);
    if (!plan) return false;

    const bool ghost = graphic.kind == GraphicKind::ghostReplay;
    // The limit is in playback time, so the clip's speed counts: at 30 fps and speed 1 a distance
    // of 1800 frames gives exactly 60 and passes, 1801 is refused, and at speed 2 twice as many
    // frames fit.
    if (ghost && double(plan->span.endFrame - plan->span.startFrame) / (medium->fps * clip->speed) > 60) {
        store.status = L10n::choose("ゴーストリプレイは1素材60秒までです。区間を分けて追加してください。",
                                    "A Ghost Replay can cover up to 60 seconds. Add another material for the "
                                    "next section.");
        store.markChanged();
        return false;
    }

    const std::vector<RingTrack> tracks = graphic.tracks();
    const TrackingTarget target = graphic.trackingTarget.value_or(TrackingTarget::player);
    std::vector<std::vector<TrackingRunRequest>> requests(tracks.size());
    std::size_t requestCount = 0;
    // Tracks and planned windows share their order, so one index serves both. Manual tracks keep
    // an empty request list, as their keys can be moved without analysing video.
    for (std::size_t i = 0; i < tracks.size() && i < plan->windows.size(); ++i) {
        if (isManual(tracks[i])) continue;
        requests[i] = trackingTimelineRequests(tracks[i], plan->windows[i], *medium, target);
        requestCount += requests[i].size();
    }

    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();

    // Only a move carries keys along with the band; a trim leaves them on their source frames and
    // changes just the window.
    const std::int64_t shift = mode == TrackingTimelineEdit::move ? plan->deltaFrames : 0;

    if (!ghost && requestCount == 0) {
        std::vector<RingTrack> edited;
        try {
            // Cropping and re-keying can throw. All tracks are built before the checkpoint, so a
            // failure on a later member does not leave earlier ones changed.
            for (std::size_t i = 0; i < tracks.size() && i < plan->windows.size(); ++i)
                edited.push_back(immediateTrack(tracks[i], plan->windows[i], shift));
        } catch (const std::exception& error) {
            store.status = StoreTasks::describe(error);
            store.markChanged();
            return false;
        }
        Graphic updated = TrackingTimelineEditing::applying(edited, graphic, *plan);
        // Returning before the checkpoint avoids an undo step that would restore an identical
        // document.
        if (updated == graphic) return false;
        store.checkpoint();
        store.mutableSegment()->graphics[index] = std::move(updated);
        store.status = changedText();
        store.refresh();
        store.markChanged();
        return true;
    }

    // One task per re-tracking run, members in order, backward before forward; a ghost replay
    // adds the rebuild of its ghosts last.
    const auto ghostRunner = store.ghostReplayRunner;
    // The order here fixes the task numbers that the worker later uses to pick its reporters, so
    // both loops must walk members and requests alike. The absolute value is needed because
    // backward runs end below their start.
    std::vector<double> durations;
    for (const auto& list : requests)
        for (const TrackingRunRequest& r : list)
            durations.push_back(double(std::llabs(r.end - r.start)) / medium->fps);
    // The ghost task exists only with a runner, which is what makes the last reporter belong to
    // the ghosts.
    const bool rebuildsGhost = ghost && ghostRunner;
    if (rebuildsGhost)
        durations.push_back(double(plan->span.endFrame - plan->span.startFrame + 1) / medium->fps);

    auto job = beginTrackingJob(store, L10n::choose("変更した区間を解析中", "Analyzing the edited interval"),
                                durations);
    store.status = L10n::choose("変更した区間を解析しています…", "Analyzing the edited interval…");
    store.markChanged();

    std::vector<std::function<void(double)>> reporters;
    for (std::size_t task = 0; task < durations.size(); ++task)
        reporters.push_back(trackingProgressReporter(store, job, static_cast<int>(task)));
    const auto ghostPhase = ghostPreparationNotice(store, job);

    // Taken after the cancellation and the job's start, so the stored revision is the one in force
    // while this job runs.
    const Snapshot snapshot{.graphic = graphic,
                            .index = index,
                            .clip = *clip,
                            .medium = *medium,
                            .plan = *plan,
                            .epoch = store.importEpoch,
                            .projectURL = store.projectURL,
                            .revision = store.trackingEditRevision};

    // The work function captures copies and reaches the store only through the reporters and the
    // ghost notice; reading the live document from the job would race with edits on the main
    // thread. The two callbacks after it receive the store and finish the job either with a result
    // or with a message.
    runTrackingJob(
        store, job,
        [snapshot, tracks, requests, reporters, shift, ghost, ghostPhase, ghostRunner,
         runner = store.trackingRunner](RingTrackingJob& j) -> Graphic {
            std::vector<RingTrack> edited;
            std::size_t task = 0;
            for (std::size_t i = 0; i < tracks.size() && i < snapshot.plan.windows.size(); ++i) {
                j.throwIfStopped();
                const FrameWindow window = snapshot.plan.windows[i];
                if (isManual(tracks[i])) {
                    edited.push_back(TrackingTimelineEditing::manual(tracks[i], window, shift));
                    continue;
                }
                // Each run extends the result of the previous one. The forward request still fits
                // after a backward join, because adding samples in front leaves the last sample
                // where it was.
                RingTrack current = tracks[i];
                for (const TrackingRunRequest& request : requests[i]) {
                    if (!runner)
                        throw RenderError(L10n::choose("追跡を使えません", "Tracking is not available"));
                    // The task number advances per run, not per member, so manual members and
                    // members without runs use up no reporter.
                    const RingTrack extra = runner(request, j, reporters[task++]);
                    j.throwIfStopped();
                    current = TrackingTimelineEditing::joining(current, extra, request);
                }
                // Cropping comes after the joins because it needs a position at both window edges,
                // which may lie in the newly tracked part.
                edited.push_back(TrackingTimelineEditing::cropped(current, window));
            }
            Graphic candidate = TrackingTimelineEditing::applying(edited, snapshot.graphic, snapshot.plan);
            if (ghost) {
                // Ghosts are cut out along the new ring track; without a ghost builder the
                // material keeps no ghosts for frames it no longer covers the same way.
                candidate.ghostReplayData.reset();
                if (ghostRunner && !edited.empty()) {
                    ghostPhase();
                    // The ghosts follow the first track in its already edited form, so this step
                    // has to wait until the member loop is done.
                    candidate.ghostReplayData = ghostRunner(snapshot.medium, edited.front(), j,
                                                            snapshot.clip.speed, reporters.back());
                }
            }
            return candidate;
        },
        [snapshot](EditorStore& s, Graphic candidate) {
            // The job is ended before the comparison, so it is cleared whether the result is
            // applied or discarded.
            endTrackingJob(s);
            if (!stillCurrent(s, snapshot)) {
                s.status = L10n::choose("編集内容が変わったため、解析結果を適用しませんでした",
                                        "The project changed, so the analysis result was discarded");
                return;
            }
            // The index is still valid here because the graphics list was just found equal to the
            // snapshot's.
            s.checkpoint();
            s.mutableSegment()->graphics[snapshot.index] = std::move(candidate);
            s.status = changedText();
            s.refresh();
        },
        [](EditorStore& s, const std::string& message) {
            // Nothing was written while the job ran, so keeping the original takes no restoring,
            // only the message.
            endTrackingJob(s);
            s.status =
                L10n::choose("時間変更を完了できなかったため、元の素材を保持しました。",
                             "The timing change could not complete; the original material was kept. ") +
                message;
        });
    return true;
}

} // namespace zb
