/*
 * Makes spaces follow the pitch by running one background analysis at a time and writing its
 * result into the selected clip. The tracking and recording commands check the selection, choose a
 * stretch of source frames and a starting polygon, and snapshot the document into a basis. The job
 * works on copies, and its result lands only if the document still matches that basis. An empty
 * stretch starts no job: a tracked space is corrected at once, a recording only sets the status
 * line. Anchoring to an existing recording needs no job either. The store's runner must be
 * installed before a job starts, or the job ends in ModelError.
 */
#include "pitch/PitchSpaceEditing.h"

#include "model/Localization.h"
#include "pitch/PitchSpaceTracker.h"
#include "pitch/PitchTimelineEditing.h"
#include "store/AnalysisJob.h"
#include "store/EditorStore.h"
#include "tracking/TrackingJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace zb {

namespace {

// What the result is compared against when it lands: the document it was computed from.
struct PitchJobBasis {
    // Copied whole, because the store's segment can change while the job runs; only its id, frame
    // range, speed and graphics are compared afterwards.
    Segment clip;
    std::optional<std::string> mediumPath;
    // None: a recording from clicked corners, which makes no space of them.
    std::optional<Uuid> graphicID;
    std::optional<PitchSpaceTrack> track; // the space's track when the job started
    // The first analysed frame. When the result lands, the space's old track is replaced from here
    // on; a recording from corners does not use it.
    std::int64_t start = 0;
    bool recordUndo = true;
    Uuid epoch;
    std::optional<std::filesystem::path> projectURL;
};

// Decides whether a late result may still land. The epoch and project URL tie it to the open
// project; the clip's range and speed matter because the stretch was worked out from them. One
// mismatch is enough to drop the result.
bool pitchBasisHolds(const EditorStore& store, const PitchJobBasis& b) {
    if (store.projectBusy() || store.exporting) return false;
    if (store.importEpoch != b.epoch || store.projectURL != b.projectURL) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != b.clip.id || clip->startFrame != b.clip.startFrame ||
        clip->endFrame != b.clip.endFrame || clip->speed != b.clip.speed)
        return false;
    const Media* medium = store.media();
    // A missing medium compares as no path, so it cannot match a basis that was taken with one.
    if ((medium ? medium->path : std::nullopt) != b.mediumPath) return false;
    // Compares the whole list, so an edit to another graphic of the clip during the job drops the
    // result too.
    if (clip->graphics != b.clip.graphics) return false;
    // applyPitchResult relies on this: its lookup of the graphic by id does not check for the end
    // of the list.
    return !b.graphicID ||
           std::ranges::any_of(clip->graphics, [&](const Graphic& g) { return g.id == *b.graphicID; });
}

void stopForPitchJob(EditorStore& store) {
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
}

void applyPitchResult(EditorStore& store, const PitchJobBasis& basis, const PitchSpaceTrack& result) {
    // Comes before the check, so the job is closed whether its result is applied or dropped.
    endTrackingJob(store);
    if (!pitchBasisHolds(store, basis)) {
        store.status = L10n::choose("編集内容が変わったため解析結果を適用しませんでした",
                                    "The edit changed; the analysis result was not applied");
        store.markChanged();
        return;
    }
    // Taken after the basis check, so a dropped result leaves no undo step, and before the first
    // change, so the step holds the document as it was.
    if (basis.recordUndo) store.checkpoint();
    Segment& clip = *store.mutableSegment();
    if (!basis.graphicID) {
        clip.pitchRecording = result;
    } else {
        // With an old track from frame 100 and a start of 150, frames 100 to 149 keep their
        // outlines and the result takes over from 150. A space without a track takes the result as
        // it is.
        const PitchSpaceTrack merged =
            basis.track ? basis.track->replacingSuffix(basis.start, result) : result;
        const auto it = std::ranges::find(clip.graphics, *basis.graphicID, &Graphic::id);
        Graphic& space = clip.graphics.edit(it);
        // A reference space of an older document records the pitch and goes.
        const bool reference = space.pitchReference.value_or(false);
        // A reference space overwrites the clip's recording. An ordinary space only fills a
        // missing one, and only with more than three corners: a quadrilateral passes (4 > 3), a
        // triangle (3 > 3) leaves the clip without a recording.
        if (reference)
            clip.pitchRecording = merged;
        else if (!clip.pitchRecording && !merged.samples.empty() && merged.samples.front().points.size() > 3)
            clip.pitchRecording = merged;
        space.pitchTrack = merged;
        space.points = merged.samples.front().points;
        space.spaceShape = SpaceShape::polygon;
        if (reference) {
            // `space` refers to the erased element and must not be used after this. The selection
            // is cleared because its graphic is gone.
            clip.graphics.erase(it);
            store.setSelectedGraphic(std::nullopt);
        } else {
            store.setSelectedGraphic(basis.graphicID);
        }
    }
    store.dirty = true;
    // A lost track is applied as well: what was followed up to the loss is kept, and only the
    // message differs.
    store.status =
        result.lost
            ? L10n::choose(
                  "ピッチを判別できなくなった位置で停止しました。最後の位置で点を直して再解析できます",
                  "Pitch tracking stopped when ground detail was lost. Adjust the last "
                  "position and analyse again")
            : L10n::choose("ピッチを記録しました。新しいスペースにも同じ記録を使えます",
                           "Pitch recorded. New spaces can use the same recording");
    store.refresh();
    store.markChanged();
}

// An empty stretch: the track is cut at the frame and ends with the given polygon there.
void correctAtFrame(EditorStore& store, const Graphic& graphic, std::int64_t start,
                    const std::vector<Point>& points, bool recordUndo) {
    // Without a track there is nothing to cut, so the user is sent to an earlier frame, where the
    // stretch is no longer empty.
    if (!graphic.pitchTrack) {
        store.status = L10n::choose("少し前の位置へ戻って解析してください",
                                    "Move earlier in the clip to analyse the pitch");
        store.markChanged();
        return;
    }
    // A track of a single sample that ends where it starts, so replacing the suffix with it puts
    // the polygon at this frame and leaves no old outlines after it.
    const PitchSpaceTrack here{.samples = {{start, points}}, .requestedEnd = start, .lost = false};
    const PitchSpaceTrack corrected = graphic.pitchTrack->replacingSuffix(start, here);
    // Checked before the running job, playback and undo history are touched, so an invalid track
    // changes none of them.
    if (!corrected.valid()) return;
    stopForPitchJob(store);
    if (recordUndo) store.checkpoint();
    Segment& clip = *store.mutableSegment();
    const auto it = std::ranges::find(clip.graphics, graphic.id, &Graphic::id);
    if (it == clip.graphics.end()) return;
    Graphic& space = clip.graphics.edit(it);
    space.pitchTrack = corrected;
    space.points = corrected.samples.front().points;
    space.spaceShape = SpaceShape::polygon;
    store.dirty = true;
    store.setSelectedGraphic(graphic.id);
    store.status =
        L10n::choose("このフレームのピッチ固定位置を修正しました", "Pitch position corrected at this frame");
    store.refresh();
    store.markChanged();
}

// One message serves every refusal: no selected space, a busy store, a clip without a recording,
// or a recording that cannot carry the outline from the playhead.
void refuseRecordedPitch(EditorStore& store) {
    store.status = L10n::choose(
        "記録した区間内でスペースを選択してください。最初の記録には四角形を使います。",
        "Select a space within the recorded interval. Use a quadrilateral for the initial recording.");
    store.markChanged();
}

// The track through the selected clip's recording that anchors `space` from the playhead; none,
// with the refusal in the status line, when the recording cannot carry it.
std::optional<PitchSpaceTrack> recordedPitchTrack(EditorStore& store, const Graphic& space) {
    const Segment* clip = store.segment();
    std::optional<PitchSpaceTrack> track;
    // A running analysis refuses as well: anchoring changes the clip's graphics, and a pitch job's
    // result would then fail pitchBasisHolds and be dropped.
    if (!store.exporting && !store.projectBusy() && !store.trackingJob && clip &&
        clip->kind == Segment::Kind::video && space.kind == GraphicKind::space && clip->pitchRecording)
        track = clip->pitchRecording->anchoring(PitchSpaceTracker::polygon(space, *clip), store.frame());
    if (!track) refuseRecordedPitch(store);
    return track;
}

void anchorSpace(Graphic& space, PitchSpaceTrack&& track) {
    // Read before the move below, which takes the samples out of `track`. The track must hold at
    // least one sample.
    space.points = track.samples.front().points;
    // A minute of samples of a 72-point outline: moved, not copied, on the main thread.
    space.pitchTrack = std::move(track);
    space.spaceShape = SpaceShape::polygon;
}

// The source frames an analysis runs over in the selected clip.
struct PitchStretch {
    std::int64_t first = 0; // the asked start, not before the clip
    std::int64_t start = 0; // the same, not past the clip's last frame
    // At most the clip's last frame. It can lie at or before `first`, which makes the stretch
    // empty.
    std::int64_t end = 0;
    // An empty stretch (the playhead on the clip's last frame) analyses nothing.
    bool analyses() const { return first < end; }
};

// For a clip with startFrame 100 and endFrame 200 the last frame is 199. A playhead at 120 with 2
// seconds at 25 fps and speed 1 gives 120 to 170; at 180 the end is held at 199. A start asked at
// 205 keeps `first` at 205 but `start` at 199, so the stretch is empty and a correction goes to
// frame 199.
PitchStretch pitchStretch(const EditorStore& store, const Segment& clip, const Media& medium,
                          std::optional<std::int64_t> startFrame, std::optional<std::int64_t> endFrame,
                          const std::optional<PitchSpaceTrack>& track) {
    const std::int64_t last = clip.endFrame - 1;
    PitchStretch s;
    s.first = std::max(startFrame.value_or(store.frame()), clip.startFrame);
    s.start = std::min(s.first, last);
    // An asked end wins, then the old track's requested end, then the tracking time. The requested
    // end is used rather than the last sample, so a track that was lost early is analysed again
    // over its whole planned stretch.
    if (endFrame)
        s.end = std::min(*endFrame, last);
    else if (track)
        s.end = std::min(track->requestedEnd, last);
    else
        s.end = std::min(s.start + pitchTrackingFrames(store.trackingSeconds, medium.fps, clip.speed), last);
    return s;
}

// Starts the store's one analysis job over the stretch from the polygon; the result lands as
// `applyPitchResult` decides from the basis.
void startPitchJob(EditorStore& store, const PitchStretch& stretch, const std::vector<Point>& polygon,
                   const PitchJobBasis& basis) {
    // A copy, since the background work captures it and outlives this call.
    const Media medium = *store.media();
    // The store has one analysis job, so the old one is cancelled before beginTrackingJob makes
    // the next.
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    // `polygon` must not refer to these points; both callers pass a vector of their own.
    store.pendingPoints.clear();
    store.hiddenGraphics = false;

    // Length in source time, without the clip's speed: 50 frames at 25 fps are 2 seconds. A rate
    // of 0 gives 0 instead of a division by zero.
    const double seconds = medium.fps > 0 ? double(stretch.end - stretch.start) / medium.fps : 0;
    auto job =
        beginTrackingJob(store, L10n::choose("ピッチの動きを解析中", "Analysing pitch movement"), {seconds});
    job->followsPitch = true;
    // A recording from clicked corners anchors no space yet; it only learns the pitch's movement.
    store.status = basis.graphicID ? L10n::choose("カメラの動きに合わせてスペースを固定しています…",
                                                  "Anchoring the space to the pitch…")
                                   : L10n::choose("カメラの動きに合わせてピッチを記録しています…",
                                                  "Recording the pitch's movement…");
    store.markChanged();

    // The work callback uses captured values and reaches the store only through its progress
    // reporter; the other two callbacks are handed the store to change it.
    runTrackingJob(
        store, job,
        [runner = store.pitchTimelineRunner, medium, start = stretch.start, end = stretch.end, polygon,
         report = trackingProgressReporter(store, job, 0)](RingTrackingJob& j) {
            if (!runner) throw ModelError();
            PitchSpaceTrack track = runner(medium, start, end, polygon, j, report);
            // Keeps an invalid track from reaching applyPitchResult, which does not check it
            // again.
            if (!track.valid()) throw ModelError();
            return track;
        },
        [basis](EditorStore& s, PitchSpaceTrack track) { applyPitchResult(s, basis, track); },
        [](EditorStore& s, const std::string& message) {
            s.cancelTracking();
            // Only the message text arrives here, so a cancellation is recognised by comparing it
            // with the text of AnalysisCancelled.
            s.status = message == AnalysisCancelled().what()
                           ? L10n::choose("ピッチ解析をキャンセルしました", "Pitch analysis cancelled")
                           : message;
            s.markChanged();
        });
}

} // namespace

// Converts output time to source frames: 2 seconds at 25 fps and speed 0.5 cover 25 frames, and
// 37.5 becomes 37. An infinite or NaN product gives 0, which leads to an empty stretch.
std::int64_t pitchTrackingFrames(double seconds, double fps, double speed) {
    const double n = seconds * fps * speed;
    return std::isfinite(n) ? static_cast<std::int64_t>(n) : 0;
}

void trackPitchSpace(EditorStore& store, const Uuid& graphicID, std::optional<std::int64_t> startFrame,
                     std::optional<std::vector<Point>> points, std::optional<std::int64_t> endFrame,
                     bool recordUndo) {
    if (store.exporting || store.projectBusy()) return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium) return;
    const auto found = std::ranges::find(clip->graphics, graphicID, &Graphic::id);
    if (found == clip->graphics.end() || found->kind != GraphicKind::space) return;
    // A copy, because correctAtFrame still reads it after asking for mutable access to the segment
    // that holds the original.
    const Graphic graphic = *found;

    const PitchStretch stretch =
        pitchStretch(store, *clip, *medium, startFrame, endFrame, graphic.pitchTrack);
    std::vector<Point> polygon;
    // Where the old track has no outline for the start frame, the choice falls through to the
    // space's own outline.
    if (points)
        polygon = *points;
    else if (const auto atStart =
                 graphic.pitchTrack ? graphic.pitchTrack->points(stretch.start) : std::nullopt)
        polygon = *atStart;
    else
        polygon = PitchSpaceTracker::polygon(graphic, *clip);
    if (polygon.size() < 3) return;

    if (!stretch.analyses()) {
        correctAtFrame(store, graphic, stretch.start, polygon, recordUndo);
        return;
    }
    // The basis is filled before startPitchJob cancels the old job and resets the tools, so it
    // describes the document the polygon was taken from.
    startPitchJob(store, stretch, polygon,
                  PitchJobBasis{.clip = *clip,
                                .mediumPath = medium->path,
                                .graphicID = graphicID,
                                .track = graphic.pitchTrack,
                                .start = stretch.start,
                                .recordUndo = recordUndo,
                                .epoch = store.importEpoch,
                                .projectURL = store.projectURL});
}

// Uses the same job as trackPitchSpace, but without a graphic id or an old track; the missing id
// is what makes applyPitchResult write the clip's recording instead of a space.
void recordPitch(EditorStore& store, const std::vector<Point>& corners) {
    if (store.exporting || store.projectBusy()) return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium) return;
    // The corners measured as the outline a space of them would have.
    Graphic outline;
    outline.kind = GraphicKind::space;
    outline.spaceShape = SpaceShape::polygon;
    outline.points = corners;
    const std::vector<Point> polygon = PitchSpaceTracker::polygon(outline, *clip);
    if (polygon.size() < 3) return;
    const PitchStretch stretch =
        pitchStretch(store, *clip, *medium, std::nullopt, std::nullopt, std::nullopt);
    // Unlike in trackPitchSpace, there is no space whose track could be corrected here, so only
    // the status line changes.
    if (!stretch.analyses()) {
        store.status = L10n::choose("少し前の位置へ戻って解析してください",
                                    "Move earlier in the clip to analyse the pitch");
        store.markChanged();
        return;
    }
    startPitchJob(store, stretch, polygon,
                  PitchJobBasis{.clip = *clip,
                                .mediumPath = medium->path,
                                .graphicID = std::nullopt,
                                .track = std::nullopt,
                                .start = stretch.start,
                                .recordUndo = true,
                                .epoch = store.importEpoch,
                                .projectURL = store.projectURL});
}

void retrackPitchSpaceAfterEdit(EditorStore& store, const Uuid& graphicID, const std::vector<Point>& points) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    const Graphic& located = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (!located.pitchTrack) return;
    const auto selected = store.graphic();
    // Does nothing unless the dragged graphic is still the selected one, since the track's end was
    // read from the selection.
    if (!selected || selected->id != graphicID) return;
    trackPitchSpace(store, graphicID, std::nullopt, points, located.pitchTrack->requestedEnd, false);
}

void repairPitchSpace(EditorStore& store) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    const Graphic& located = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (!located.pitchTrack || located.pitchTrack->samples.empty()) return;
    const std::int64_t f = located.pitchTrack->samples.back().frame;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || !medium) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    // The reverse of pitchTrackingFrames: frame 150 in a clip starting at 100, at 25 fps and speed
    // 2, lies at 50 / 25 / 2 = 1 second of local time.
    const double t = double(f - clip->startFrame) / medium->fps / clip->speed;
    // A rate of 0 on the clip's first frame gives 0 / 0, a NaN, which becomes 0; a sample before
    // the clip's start would give a negative time and is held at 0.
    store.localTime = std::isnan(t) ? 0 : std::max(0.0, t);
    store.refresh();
    store.status = L10n::choose("点をドラッグして位置を修正し、この位置から再解析してください",
                                "Drag the points to correct the space, then analyse from this position");
    store.markChanged();
}

// Changes only the space it is given and takes no checkpoint itself. On a refusal the space stays
// as it was and recordedPitchTrack has already set the status line.
bool anchorToRecordedPitch(EditorStore& store, Graphic& space) {
    std::optional<PitchSpaceTrack> track = recordedPitchTrack(store, space);
    if (!track) return false;
    anchorSpace(space, std::move(*track));
    store.status = L10n::choose("記録したピッチへ固定しました", "Anchored to the recorded pitch");
    store.markChanged();
    return true;
}

void applyRecordedPitch(EditorStore& store) {
    // Read in place: an anchored space carries a minute of outlines, not worth copying to look at.
    const auto location = store.selectedGraphicLocation();
    if (!location) return refuseRecordedPitch(store);
    // The track is worked out before the edit begins, so a refusal returns without having opened
    // one.
    std::optional<PitchSpaceTrack> track = recordedPitchTrack(
        store, store.project.segments[location->segmentIndex].graphics[location->graphicIndex]);
    if (!track) return;
    // The lambda moves the track out, so it can do its work only once.
    store.editGraphic([&](Graphic& g) { anchorSpace(g, std::move(*track)); });
    store.status = L10n::choose("記録したピッチへ固定しました", "Anchored to the recorded pitch");
    store.markChanged();
}

// Must run before the first pitch job: startPitchJob copies the runner when the job starts, so a
// runner set later reaches only later jobs.
void installPitchSpaceTracking(EditorStore& store) {
    store.pitchTimelineRunner = [](const Media& media, std::int64_t start, std::int64_t end,
                                   const std::vector<Point>& points, RingTrackingJob& job,
                                   const EditorStore::AnalysisProgress& progress) {
        return PitchSpaceTracker::run(media, start, end, points, job, progress);
    };
    store.editPitchTimeline = editPitchTimeline;
}

} // namespace zb
