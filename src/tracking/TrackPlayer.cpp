// Tracking one picked player, a team member or the ball, and writing the result back.

#include "canvas/CanvasCommit.h"
#include "materials/MaterialPresetEditing.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"
#include "tracking/TrackingForwardEdit.h"
#include "tracking/TrackingJob.h"
#include "tracking/TrackingPickMode.h"
#include "tracking/TwoPointTracking.h"

#include <QPointer>

#include <algorithm>

namespace zb {

namespace {

// Share of a ghost replay's bar that belongs to tracking; the rest is ghost extraction.
constexpr double kGhostTrackingShare = 0.35;

// Everything a run needs later, taken when it starts: the result is compared against it and
// applied with it.
struct TrackRun {
    // Source frames. A run goes forward from start, and end is the last frame analysed, not one
    // past it.
    std::int64_t start = 0;
    std::int64_t end = 0;
    Point seed;
    TrackingTarget target = TrackingTarget::player;
    GraphicKind kind = GraphicKind::ring;
    Media medium;
    Segment clip;
    std::optional<std::filesystem::path> projectURL;
    Uuid epoch;
    // The graphic as it was at the click. A repair or an added member is written only if the
    // stored graphic still equals it.
    std::optional<Graphic> selected;
    // Empty when the run makes a new material. Otherwise it names the graphic to change, and
    // addTeam decides between adding a member and replacing part of a track.
    std::optional<Uuid> repairID;
    // 0 is the graphic's ringTrack; a higher n is teamTracks[n - 1].
    std::int64_t repairMember = 0;
    bool addTeam = false;
    std::shared_ptr<const MaterialPreset> preset;
    Graphic nameTemplate;
    Graphic base;
    // This run's place in trackingAnalysis->sourceDurations, so that its progress counts towards
    // the right entry.
    int task = 0;
};

// The work's answer to applyResult. The track holds just the newly analysed stretch, not yet
// joined to an older one. ghost stays empty for other kinds and when the store has no ghost
// builder.
struct TrackResult {
    RingTrack track;
    std::optional<GhostReplayData> ghost;
};

// Turns a finished run into a graphic that is not in the clip yet. It reads the first sample
// without a check, which holds because the work throws on a track without samples.
Graphic newTrackedMaterial(const TrackRun& run, const TrackResult& result) {
    Graphic g = Graphic::newMaterial(run.kind);
    g.points = {result.track.samples.front().foot};
    g.ringTrack = result.track;
    g.trackingTarget = run.target;
    g.entranceEnabled = hasEntrance(run.kind);
    switch (run.kind) {
    case GraphicKind::ghostReplay:
        g.ghostReplay = GhostReplaySettings{};
        g.ghostReplayData = result.ghost;
        break;
    case GraphicKind::trail:
        g.trailDuration = 2.0;
        break;
    case GraphicKind::name:
        g.nameStyle = run.nameTemplate.nameStyle;
        g.nameOffset = run.nameTemplate.nameOffset;
        g.text = run.nameTemplate.text;
        g.portraitPNG = run.nameTemplate.portraitPNG;
        g.playerNumber = run.nameTemplate.playerNumber;
        g.playerTeam = run.nameTemplate.playerTeam;
        g.colorRGB = run.nameTemplate.colorRGB;
        g.backgroundRGB = run.nameTemplate.backgroundRGB;
        break;
    case GraphicKind::ring:
    case GraphicKind::teamRing:
        // Taken from the snapshot and not from the store, so settings changed during the analysis
        // don't alter the ring.
        g.ringStyle = run.base.ringStyle;
        g.movie = run.base.movie;
        g.ringTintRGB = run.base.ringTintRGB;
        break;
    default:
        break;
    }
    // The preset comes last, so what it sets wins over the values chosen above.
    if (run.preset) g = run.preset->applying(g);
    return g;
}

// The document is still the one the run started from.
bool stillApplies(const EditorStore& store, const TrackRun& run) {
    if (store.projectBusy() || store.exporting) return false;
    if (store.importEpoch != run.epoch || store.projectURL != run.projectURL) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != run.clip.id) return false;
    if (clip->startFrame != run.clip.startFrame || clip->endFrame != run.clip.endFrame ||
        !(clip->speed == run.clip.speed))
        return false;
    const Media* medium = store.media();
    if ((medium ? medium->path : std::nullopt) != run.medium.path) return false;
    // This compares the whole list: an edit to another graphic of the clip also discards the
    // result.
    return clip->graphics == run.clip.graphics;
}

// Reports the outcome, then starts the next queued member or ends tracking. Each queued run comes
// back here through applyResult, so the queue empties one point at a time, even when a member was
// lost on the way.
void finishRun(EditorStore& store, const TrackRun& run, const RingTrack& track) {
    if (track.lost)
        store.status =
            run.target == TrackingTarget::ball
                ? L10n::text(
                      "ボールを判別できなくなったため停止しました。最後の位置からボールを指定し直せます")
                : L10n::text("途中で見失いました。最後の追跡位置から選手を指定し直せます");
    else
        store.status = L10n::text("追跡が完了しました。再生して確認してください");
    store.refresh();
    store.markChanged();
    if (!store.teamTrackingQueue.empty()) {
        const Point next = store.teamTrackingQueue.front();
        store.teamTrackingQueue.erase(store.teamTrackingQueue.begin());
        // trackPlayer accepts an added member only if the repair id is the selected graphic, and
        // returns at once unless picking is on. All three fields therefore have to be set before
        // the call.
        store.trackingRepairID = store.selectedGraphic();
        store.trackingAddTeam = true;
        store.trackingPicking = true;
        trackPlayer(store, next);
        return;
    }
    store.cancelTracking();
}

// Sets both selections together. It has to come before finishRun, which takes the selected graphic
// as the target of the next queued member.
void selectWritten(EditorStore& store, const Uuid& clipID, const Uuid& graphicID) {
    store.setSelectedGraphic(graphicID);
    store.timelineSelection = {TimelineSelectionID::graphic(clipID, graphicID)};
}

// Writes a finished run into the clip by one of three routes: a new material, a further team
// member, or a spliced repair. The last two work on a copy and call checkpoint() only once it is
// complete, so a refused change leaves neither an undo step nor a half-edited graphic.
void applyResult(EditorStore& store, const TrackRun& run, TrackResult result) {
    // Dropped first, because finishRun may start the next member and store a new job here; a reset
    // after that would lose it.
    store.trackingJob.reset();
    store.markChanged();
    if (!stillApplies(store, run)) {
        store.cancelTracking();
        store.status = L10n::text("編集内容が変わったため、追跡結果を適用しませんでした");
        return;
    }
    Segment& clip = *store.mutableSegment();

    if (!run.repairID) {
        Graphic g = newTrackedMaterial(run, result);
        const Uuid id = g.id;
        const bool team = g.kind == GraphicKind::teamRing;
        // Before the list changes, so that undo returns to the clip without the new material.
        store.checkpoint();
        clip.graphics.push_back(std::move(g));
        selectWritten(store, clip.id, id);
        if (team) store.selectedTeamRingIndex = 0;
        finishRun(store, run, result.track);
        return;
    }

    const auto existing = std::ranges::find(clip.graphics, *run.repairID, &Graphic::id);
    if (existing == clip.graphics.end() || !run.selected || *existing != *run.selected) {
        finishRun(store, run, result.track);
        return;
    }
    Graphic copy = *existing;
    if (run.addTeam) {
        if (!copy.appendTeamRing(result.track.samples.front().foot, result.track)) {
            store.cancelTracking();
            return;
        }
        // The member just appended is the last one, hence count - 1.
        applyPresetMemberSize(store, copy, copy.teamRingCount() - 1, run.preset.get());
    } else {
        // Equal to the stored graphic's tracks at this point, as the comparison above has shown.
        const std::vector<RingTrack> tracks = run.selected->tracks();
        if (run.repairMember < 0 || run.repairMember >= static_cast<std::int64_t>(tracks.size())) {
            store.cancelTracking();
            return;
        }
        // Samples before run.start stay and the new ones follow. With a track over 0 to 300 and a
        // repair from 120, frames up to 119 keep their path.
        RingTrack repaired =
            TrackingForwardEdit::repairing(tracks[run.repairMember], run.start, result.track);
        if (run.repairMember == 0)
            copy.ringTrack = std::move(repaired);
        else
            (*copy.teamTracks)[run.repairMember - 1] = std::move(repaired);
    }
    // Assigned even when empty, so ghosts cut out along the old path don't stay with a changed
    // track.
    if (run.kind == GraphicKind::ghostReplay) copy.ghostReplayData = result.ghost;
    // Read now, because copy is moved into the clip below.
    const std::int64_t members = copy.teamRingCount();
    store.checkpoint();
    clip.graphics.edit(existing) = std::move(copy);
    selectWritten(store, clip.id, *run.repairID);
    if (run.addTeam) store.selectedTeamRingIndex = members - 1;
    finishRun(store, run, result.track);
}

} // namespace

// The call arrives through an event queue, so the job may have been stopped or replaced by then.
// The check keeps a late notice from overwriting the status of a newer run.
void showGhostPreparation(EditorStore& store, const std::shared_ptr<RingTrackingJob>& job) {
    if (!job || store.trackingJob != job || job->stopped()) return;
    if (store.trackingAnalysis)
        store.trackingAnalysis->operation = L10n::choose("残像を切り抜いています", "Extracting ghost poses");
    store.status = L10n::choose("過去のフレームから選手の姿を切り抜いています…",
                                "Extracting the player from earlier frames…");
    store.markChanged();
}

// Returns a function for the analysis thread. It touches no store state itself; it queues the work
// onto the store's thread, where the pointer is tested again because the QPointer doesn't keep the
// store alive.
std::function<void()> ghostPreparationNotice(EditorStore& store, std::shared_ptr<RingTrackingJob> job) {
    return [owner = QPointer<EditorStore>(&store), job = std::move(job)] {
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, job] {
                if (owner) showGhostPreparation(*owner, job);
            },
            Qt::QueuedConnection);
    };
}

// Starts a run at the current frame, from a click or from finishRun for a queued member. It checks
// the request, copies what the work needs into a TrackRun and hands that to a job, whose result
// goes to applyResult. Until then the clip is untouched.
void trackPlayer(EditorStore& store, Point point) {
    if (!store.trackingPicking) return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium) return;
    // Creating a two-point material has its own picking steps. Re-tracking one of its points
    // carries on below like any other repair.
    if (isTwoPointTracking(store.trackingKind) && !store.trackingRepairID) {
        pickTwoPointTracking(store, point, store.trackingManualMode.value_or(false));
        return;
    }
    // Off before the run starts, so a further click is ignored by the test at the top.
    store.trackingPicking = false;
    store.markChanged();

    const std::optional<Graphic> selected = store.graphic();
    if (store.trackingAddTeam &&
        !(selected && selected->id == store.trackingRepairID && selected->kind == GraphicKind::teamRing &&
          selected->teamRingCount() < Graphic::maxTeamRingMembers)) {
        store.cancelTracking();
        return;
    }

    const std::int64_t s = store.frame();
    std::int64_t e = s;
    if (store.trackingAddTeam) {
        const std::vector<RingTrack> tracks = selected->tracks();
        // A new member is followed as far as the longest existing one: with ends at 200 and 260 it
        // runs to 260. Without tracks e stays at s and the run is refused below.
        if (!tracks.empty()) e = std::ranges::max(tracks, {}, &RingTrack::requestedEnd).requestedEnd;
    } else {
        e = s + trackingSpanFrames(store.trackingSeconds, medium->fps, clip->speed);
    }
    // endFrame is one past the clip's last frame. In a clip ending at 500, a run from 450 that
    // asks for 600 stops at 499, and a click on 499 has nothing left to follow.
    const std::int64_t end = std::min(e, clip->endFrame - 1);
    if (end <= s) {
        store.cancelTracking();
        store.status = L10n::text("クリップの終端です。少し前へ戻してください");
        return;
    }

    TrackRun run;
    run.start = s;
    run.end = end;
    run.seed = point;
    run.kind = store.trackingKind;
    // The ball can be picked for a trail only; other kinds follow a player whatever the store's
    // setting says.
    run.target = run.kind == GraphicKind::trail ? store.trackingTarget : TrackingTarget::player;
    run.medium = *medium;
    run.clip = *clip;
    run.projectURL = store.projectURL;
    run.epoch = store.importEpoch;
    run.selected = selected;
    run.repairID = store.trackingRepairID;
    run.repairMember = store.trackingRepairMember;
    run.addTeam = store.trackingAddTeam;
    run.preset = store.pendingMaterialPreset;
    run.nameTemplate = Graphic::make(GraphicKind::name, 1);
    configureNewName(store, run.nameTemplate);
    run.base = withPendingPreset(store, Graphic::make(run.kind, 1));

    auto job = std::make_shared<RingTrackingJob>();
    const auto queued = static_cast<int>(store.teamTrackingQueue.size());
    if (!store.trackingAnalysis) {
        std::string operation = !run.repairID ? L10n::text("追跡を解析中")
                                : run.addTeam ? L10n::text("選手を追加解析中")
                                              : L10n::text("この位置から再解析中");
        std::optional<std::vector<std::string>> labels;
        if (isTwoPointTracking(run.kind))
            labels = std::vector<std::string>{run.repairMember == 0 ? "A" : "B"};
        // One state serves the whole chain of queued members, with an entry for this run and one
        // for each point still waiting. Later runs find it in place and keep it.
        store.trackingAnalysis = TrackingAnalysisState::make(
            std::move(operation), std::vector<double>(queued + 1, double(end - s) / medium->fps), labels);
        store.trackingProgress = 0;
    }
    // With three points waiting there are four entries, so the first run gets 4 - 1 - 3 = 0. The
    // next one starts with two waiting and gets 1.
    run.task = std::max(0, static_cast<int>(store.trackingAnalysis->sourceDurations.size()) - 1 - queued);
    store.trackingJob = job;
    updateTrackingAnalysis(store, job, run.task, 0);
    store.status = run.target == TrackingTarget::ball ? L10n::text("ボールを追跡しています…")
                                                      : L10n::text("選手を追跡しています…");
    store.markChanged();

    const QPointer<EditorStore> target(&store);
    const bool ghost = run.kind == GraphicKind::ghostReplay;
    // The runners and the run are captured by value, so the work doesn't read the store from the
    // analysis thread.
    auto work = [run, target, ghost, progress = trackingProgressReporter(store, job, run.task),
                 seedRunner = store.trackingSeedRunner,
                 ghostRunner = store.ghostReplayRunner](RingTrackingJob& j) -> TrackResult {
        if (!seedRunner) throw RenderError(L10n::choose("追跡を使えません", "Tracking is not available"));
        // Scales the tracker's progress. With ghosts, tracking half done shows 0.175 and
        // extraction half done shows 0.35 + 0.65 × 0.5 = 0.675.
        const double share = ghost ? kGhostTrackingShare : 1.0;
        RingTrack track = seedRunner(run.medium, run.start, run.end, run.seed, j, run.target,
                                     [&](double f) { progress(f * share); });
        if (!track.valid() || track.samples.empty()) throw ModelError();
        if (!ghost) return {std::move(track), std::nullopt};

        // Ghosts come from earlier frames, so a repair needs the kept part of the path as well.
        // Only source is spliced; the returned track stays the new stretch, because applyResult
        // does its own splice.
        RingTrack source = track;
        if (run.selected && run.repairID && run.selected->ringTrack)
            source = TrackingForwardEdit::repairing(*run.selected->ringTrack, run.start, track);
        // The address is only compared, not followed, so it does no harm if the job is gone when
        // the call runs.
        StoreTasks::post(target.data(), [target, jobAddress = &j] {
            if (target && target->trackingJob.get() == jobAddress)
                showGhostPreparation(*target, target->trackingJob);
        });
        // Without a ghost builder the material is made without ghosts.
        if (!ghostRunner) return {std::move(track), std::nullopt};
        GhostReplayData data = ghostRunner(run.medium, source, j, run.clip.speed, [&](double f) {
            progress(kGhostTrackingShare + (1 - kGhostTrackingShare) * f);
        });
        return {std::move(track), std::move(data)};
    };
    // A failure goes to the second handler, which ends tracking and shows the message without
    // changing the clip.
    runTrackingJob(
        store, job, std::move(work),
        [run](EditorStore& s, TrackResult result) { applyResult(s, run, std::move(result)); },
        [](EditorStore& s, const std::string& message) {
            s.cancelTracking();
            s.status = message;
            s.markChanged();
        });
}

} // namespace zb
