/*
 * Duplicates a material by dragging and, on a video clip, tracks the copy anew from where it was
 * dropped. The press only remembers the original and a snapshot of the project; the copy enters
 * the project once the pointer has travelled far enough, and later moves rebuild it. The snapshot
 * is renewed after each such write, so any other change to the project shows up as a mismatch and
 * cancels the drag. The release validates the project, takes a single undo step and hands the
 * tracks to a background task. That task works on copies, and its result is stored only if what it
 * was based on is unchanged.
 */
#include "canvas/CanvasDuplicate.h"

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasDuplicateGeometry.h"
#include "canvas/CanvasSelection.h"
#include "canvas/GraphicTracks.h"
#include "materials/FrontmostMaterial.h"
#include "model/Localization.h"
#include "render/Finite.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingEvaluation.h"
#include "tracking/TrackingJob.h"
#include "tracking/TrackingProgress.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

double pointsApart(Point a, Point b, QSizeF size) {
    return std::hypot((a.x - b.x) * size.width(), (a.y - b.y) * size.height());
}

// The drag holds only while the session, the tracking revision and the project are those of its
// last write. Otherwise the snapshot no longer describes the document the copy belongs to.
bool valid(const EditorStore& store, const CanvasDuplicateDrag& drag) {
    return drag.sessionID == store.importEpoch && drag.revision == store.trackingEditRevision &&
           drag.matches(store.project);
}

Segment* clipWithID(Project& project, const Uuid& id) {
    const auto it = std::ranges::find(project.segments, id, &Segment::id);
    return it == project.segments.end() ? nullptr : &project.segments.edit(it);
}

// The press is on a handle or badge of the selected (visible) material.
bool onSelectedMaterial(const EditorStore& store, Point point, QSizeF size, std::optional<QRectF> visible) {
    const auto g = store.graphic();
    const Segment* clip = store.segment();
    // Handles of a material that is not visible must not win the press over what the user sees
    // there.
    if (!g || !clip || !selectedGraphicIsVisible(store)) return false;
    Point p = point;
    std::optional<QRectF> rect = visible;
    if (usesOutputCoordinates(g->kind)) {
        p = outputPoint(*clip, point);
        rect.reset();
    }
    if (isTeamRingMaterial(g->kind) && finite(p) && store.canvasServices.teamRingBadges &&
        TeamRingBadgeGeometry::memberAt(
            store.canvasServices.teamRingBadges(*g, *clip, store.frame(), size, rect), p, size))
        return true;
    if (!store.canvasServices.canvasHandles) return false;
    Graphic shown = *g;
    Segment shownClip = *clip;
    // On video the handles stand where the tracks are at this frame, not at the stored points, so
    // the test rebuilds that form. Skipped tracks do no harm here: only whether some handle is hit
    // matters, not which one.
    if (clip->kind == Segment::Kind::video && trackCount(*g) > 0) {
        const std::int64_t frame = store.frame();
        shown = evaluatedTrackingGraphic(*g, frame);
        shown.points.clear();
        for (std::size_t i = 0; i < trackCount(*g); ++i)
            if (const auto pos = trackAt(*g, i)->position(frame)) shown.points.push_back(*pos);
        shownClip.perspective = false;
    }
    for (const Point& h : store.canvasServices.canvasHandles(shown, shownClip, rect))
        if (pointsApart(h, p, size) < 10) return true;
    return false;
}

void cancel(EditorStore& store) {
    store.cancelCanvasDuplicateDrag();
}

} // namespace

void beginCanvasDuplicateDrag(EditorStore& store, Point point, QSizeF size, std::optional<QRectF> visible) {
    // Refused before anything changes, so playback and tracking go on as they were.
    if (store.exporting || store.projectBusy() || store.hiddenGraphics || store.pitchCoverCropping ||
        store.pitchCoverAdjusting || !store.segment() || !finite(point))
        return;
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    std::optional<Graphic> candidate = frontmostMaterial(store, point, size);
    // The selected material wins when one of its handles or badges is pressed, even if another
    // material lies in front at that point.
    if (onSelectedMaterial(store, point, size, visible)) candidate = store.graphic();
    if (!candidate) {
        // Nothing to duplicate, but playback and tracking were already stopped above, so the views
        // are still told.
        store.markChanged();
        return;
    }
    // The anchor must be in the coordinates updateCanvasDuplicateDrag uses for its points, or the
    // copy would start with an offset.
    const Point anchor =
        usesOutputCoordinates(candidate->kind) ? outputPoint(*store.segment(), point) : point;
    selectGraphicForEditing(store, candidate->id);
    // Looked up through the selection made just above. The owning segment is stored apart from the
    // displayed one, since the two may differ.
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    store.pendingPoints.clear();
    store.setTool(std::nullopt);
    // The copy's ID is fixed here, so that all moves rebuild the same material. started stays
    // false until the copy is in the project.
    store.canvasDuplicateDrag =
        CanvasDuplicateDrag{.expected = store.project,
                            .ownerID = store.project.segments[location->segmentIndex].id,
                            .displayedSegmentID = store.segment()->id,
                            .original = *candidate,
                            .copyID = Uuid::random(),
                            .anchor = anchor,
                            .canvasSize = size,
                            .revision = store.trackingEditRevision,
                            .sessionID = store.importEpoch,
                            .started = false};
    store.status =
        L10n::choose("Alt＋ドラッグで素材を複製 · Escで取消", "Alt-drag to duplicate · Esc to cancel");
    store.markChanged();
}

void updateCanvasDuplicateDrag(EditorStore& store, Point point) {
    if (!store.canvasDuplicateDrag) return;
    CanvasDuplicateDrag& drag = *store.canvasDuplicateDrag;
    const Segment* shown = store.segment();
    if (!valid(store, drag) || !shown || shown->id != drag.displayedSegmentID || store.exporting ||
        store.projectBusy() || !clipWithID(store.project, drag.ownerID))
        return cancel(store);
    // A non-finite point skips this move only; the drag stays alive for the next one.
    if (!finite(point)) return;
    const Point p = usesOutputCoordinates(drag.original.kind) ? outputPoint(*shown, point) : point;
    // Keeps a click from leaving a copy. On a 1000 wide canvas a travel of 0.002 is 2 view points
    // and is ignored, while 0.004 starts the copy. Once started, the copy follows even back inside
    // this distance.
    if (!drag.started && pointsApart(drag.anchor, p, drag.canvasSize) < 3) return;
    Graphic moved =
        CanvasDuplicateGeometry::moved(drag.original, drag.anchor, p, *shown, store.canvasServices);
    if (!drag.started && moved == drag.original) return;
    moved.id = drag.copyID;
    // The copy is always the last material of its clip, drawn over the others.
    Segment* owner = clipWithID(store.project, drag.ownerID);
    // The copy from the previous move is taken out before the new one is added, so the clip holds
    // it once.
    erase_if(owner->graphics, [&](const Graphic& g) { return g.id == drag.copyID; });
    owner->graphics.push_back(std::move(moved));
    // Must follow the write: with the old snapshot the next move would find the project changed
    // and cancel the drag.
    drag.expected = store.project;
    drag.started = true;
    store.setSelectedGraphic(drag.copyID);
    store.timelineSelection = {TimelineSelectionID::graphic(drag.ownerID, drag.copyID)};
    store.refresh();
    store.markChanged();
}

void finishCanvasDuplicateDrag(EditorStore& store) {
    if (!store.canvasDuplicateDrag) return;
    const CanvasDuplicateDrag drag = *store.canvasDuplicateDrag;
    if (!valid(store, drag)) return cancel(store);
    // A press without enough travel ends with no copy and no undo step.
    if (!drag.started || !clipWithID(store.project, drag.ownerID)) {
        store.canvasDuplicateDrag.reset();
        store.markChanged();
        return;
    }
    try {
        store.project.validate();
    } catch (const std::exception& e) {
        // The copy would make the project invalid, so the drag is cancelled first and the reason
        // is then shown.
        cancel(store);
        store.error = e.what();
        store.markChanged();
        return;
    }
    store.canvasDuplicateDrag.reset();
    // The undo step holds the project without the copy.
    Project withCopy = store.project;
    Segment* owner = clipWithID(store.project, drag.ownerID);
    // The copy is taken out, the checkpoint recorded, and the project with the copy put back.
    // Swapping these steps would record the copy in the undo step, and undoing would not remove
    // it.
    erase_if(owner->graphics, [&](const Graphic& g) { return g.id == drag.copyID; });
    store.checkpoint();
    store.project = std::move(withCopy);
    store.setSelectedGraphic(drag.copyID);
    store.status = L10n::choose("素材を複製しました · ⌘Zで戻せます", "Material duplicated · ⌘Z to undo");
    store.refresh();
    store.markChanged();
    // Runs last, because it looks the copy up in the stored project and in the shown clip.
    reanalyseCanvasDuplicate(store, drag.copyID, drag.ownerID, drag.original);
}

// ---------------------------------------------------------------------------- re-analysis

namespace {

// Tracks that need no work get no request, so a request's place in the list is not its track's
// index. If only tracks 0 and 2 qualify, the second request carries 2.
struct ReanalysisRequest {
    std::size_t track = 0; // index in the copy's tracks
    TrackingRunRequest run;
};

// What the result depends on, captured at the start and compared when it lands.
struct ReanalysisBasis {
    Uuid copyID;
    Uuid clipID;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    double speed = 1;
    // The whole list is kept, so an edit to a neighbouring material also makes the result stale.
    DocumentList<Graphic> graphics;
    std::optional<std::string> mediumPath;
    Uuid epoch;
    std::int64_t revision = 0;
    std::optional<std::filesystem::path> projectURL;
};

// All conditions must hold for a result to be stored. The last one also guarantees that the copy
// can be found when the result is written.
bool stillBasis(const EditorStore& store, const ReanalysisBasis& b) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    return store.importEpoch == b.epoch && store.trackingEditRevision == b.revision &&
           store.projectURL == b.projectURL && clip && clip->id == b.clipID &&
           clip->startFrame == b.startFrame && clip->endFrame == b.endFrame && clip->speed == b.speed &&
           clip->graphics == b.graphics &&
           (medium ? medium->path : std::optional<std::string>{}) == b.mediumPath && !store.projectBusy() &&
           !store.exporting &&
           std::ranges::any_of(clip->graphics, [&](const Graphic& g) { return g.id == b.copyID; });
}

// Keeps the samples before `frame` and takes the re-tracked ones from there.
RingTrack mergedTrack(const CanvasServices& services, const RingTrack& track, std::int64_t frame,
                      const RingTrack& replacement, Point anchor) {
    if (services.trackingMerging) return services.trackingMerging(track, frame, replacement, anchor);
    // The fallback takes all other fields from the replacement. With frame 50, old samples at 40,
    // 50 and 60 and new ones at 50 and 55, the merged track has 40, 50 and 55. Corrections and
    // manual keys are dropped, as they were not made for these samples.
    RingTrack merged = replacement;
    std::vector<RingTrackSample> samples;
    for (const auto& s : track.samples)
        if (s.frame < frame) samples.push_back(s);
    for (const auto& s : replacement.samples)
        if (s.frame >= frame) samples.push_back(s);
    merged.samples = std::move(samples);
    merged.corrections.reset();
    merged.manualKeys.reset();
    return merged;
}

} // namespace

void reanalyseCanvasDuplicate(EditorStore& store, const Uuid& copyID, const Uuid& ownerID,
                              const Graphic& original) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    // Only a copy in the shown video clip is tracked; in other cases it simply stays where it was
    // dropped.
    if (!clip || clip->id != ownerID || clip->kind != Segment::Kind::video || !medium) return;
    const auto copyIt = std::ranges::find(clip->graphics, copyID, &Graphic::id);
    if (copyIt == clip->graphics.end()) return;
    const Graphic copy = *copyIt;
    // A copy whose ring track has manual keys is left alone, so the keyed positions are not
    // overwritten.
    if ((copy.ringTrack && copy.ringTrack->manualKeys) || trackCount(copy) == 0) return;

    const std::int64_t f = store.frame();
    std::vector<ReanalysisRequest> requests;
    for (std::size_t k = 0; k < trackCount(copy); ++k) {
        const RingTrack& track = *trackAt(copy, k);
        const auto at = track.position(f);
        if (!at) continue;
        // The run stops at the track's requested end or at the clip's last frame, whichever is
        // earlier. With f at 100, a requested end of 180 and a clip ending at 150, it covers 100
        // to 149; at f 149 there is nothing left to track.
        const std::int64_t end = std::min(track.requestedEnd, clip->endFrame - 1);
        if (!(f < end)) continue;
        const RingTrack* source = trackAt(original, k);
        requests.push_back(
            {k, TrackingRunRequest{.media = *medium,
                                   .start = f,
                                   .end = end,
                                   .anchor = *at,
                                   .dimensions = source ? source->lastBox : std::nullopt,
                                   .target = copy.trackingTarget.value_or(TrackingTarget::player)}});
    }
    if (requests.empty()) return;

    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    // The job's identity tells late callbacks whether they still belong to the current analysis.
    auto job = std::make_shared<RingTrackingJob>();
    store.trackingJob = job;
    std::vector<double> durations;
    // Durations are in seconds of the medium: 50 frames at 25 fps count as 2.
    for (const auto& r : requests)
        durations.push_back(double(r.run.end - r.run.start) / medium->fps);
    store.trackingAnalysis = TrackingAnalysisState::make(
        L10n::choose("複製した位置から解析中", "Tracking from the duplicate position"), durations);
    store.trackingProgress = 0;
    store.markChanged();

    // Taken after cancelTracking, so whatever that call changed is already part of the basis.
    const ReanalysisBasis basis{.copyID = copyID,
                                .clipID = clip->id,
                                .startFrame = clip->startFrame,
                                .endFrame = clip->endFrame,
                                .speed = clip->speed,
                                .graphics = clip->graphics,
                                .mediumPath = medium->path,
                                .epoch = store.importEpoch,
                                .revision = store.trackingEditRevision,
                                .projectURL = store.projectURL};
    const bool ghost = copy.kind == GraphicKind::ghostReplay;
    // The store may be gone before the task ends; the guarded pointer is then null and the
    // callbacks do nothing.
    const QPointer<EditorStore> target(&store);
    // Progress of task i at fraction p; stale and backward reports are ignored.
    const auto report = [target, job](std::size_t task, double fraction) {
        StoreTasks::post(target.data(), [target, job, task, fraction] {
            if (target) updateTrackingAnalysis(*target, job, static_cast<int>(task), fraction);
        });
    };

    // Everything the task needs is captured by value, so it does not read the store while the user
    // goes on editing.
    auto work = [requests, copy, f, ghost, job, report, medium = *medium, speed = clip->speed,
                 services = store.canvasServices, runner = store.trackingRunner,
                 ghostRunner = store.ghostReplayRunner]() -> Graphic {
        Graphic working = copy;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // Checked before each track; during a track the runner has the job to watch for
            // itself.
            if (job->stopped()) throw RenderError(L10n::text("解析を中止しました"));
            if (!runner) throw RenderError(L10n::choose("追跡を使えません", "Tracking is not available"));
            const auto& request = requests[i];
            // For a ghost, tracking fills the first 35 percent and building the replay the rest:
            // halfway through tracking reports 0.175, halfway through the replay 0.675.
            const RingTrack tracked =
                runner(request.run, *job, [&](double p) { report(i, ghost ? 0.35 * p : p); });
            const RingTrack merged =
                mergedTrack(services, *trackAt(working, request.track), f, tracked, request.run.anchor);
            // A failure here ends the whole task. Since only the local copy was changed, no partly
            // tracked material reaches the project.
            if (!merged.valid()) throw ModelError();
            replaceTrack(working, request.track, merged);
            if (ghost) {
                if (!ghostRunner)
                    throw RenderError(L10n::choose("ゴーストを作れません", "Ghost replay is not available"));
                // Built from the merged track, so the replay follows the path that is stored with
                // it.
                working.ghostReplayData =
                    ghostRunner(medium, merged, *job, speed, [&](double p) { report(i, 0.35 + 0.65 * p); });
            }
        }
        return working;
    };
    StoreTasks::run(
        &store, std::move(work),
        [target, job, basis](Graphic result) {
            if (!target || target->trackingJob != job || job->stopped()) return;
            EditorStore& s = *target;
            // The job is closed before the basis is compared, so a discarded result does not leave
            // the analysis shown as running.
            endTrackingJob(s);
            if (!stillBasis(s, basis)) return;
            Segment* clip = s.mutableSegment();
            const auto it = std::ranges::find(clip->graphics, basis.copyID, &Graphic::id);
            // No checkpoint is taken, so the new track belongs to the duplication and one undo
            // removes both.
            clip->graphics.edit(it) = std::move(result);
            s.status = L10n::choose("複製した素材の追跡を更新しました · ⌘Zで複製を戻せます",
                                    "Duplicate tracking updated · ⌘Z to undo duplication");
            s.refresh();
        },
        [target, job](const std::string& message) {
            if (!target || target->trackingJob != job) return;
            EditorStore& s = *target;
            endTrackingJob(s);
            // The copy keeps the track it was dropped with, and the message of the failure is
            // appended for the user.
            s.status = L10n::choose("複製は保存しました。再解析できなかったため位置を確認してください。",
                                    "Duplicate kept. Re-analysis failed; check its position.") +
                       message;
            s.markChanged();
        });
}

} // namespace zb
