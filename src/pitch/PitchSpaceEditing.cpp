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
    Segment clip;
    std::optional<std::string> mediumPath;
    Uuid graphicID;
    std::optional<PitchSpaceTrack> track; // the space's track when the job started
    std::int64_t start = 0;
    bool recordUndo = true;
    Uuid epoch;
    std::optional<std::filesystem::path> projectURL;
};

bool pitchBasisHolds(const EditorStore& store, const PitchJobBasis& b) {
    if (store.projectBusy() || store.exporting) return false;
    if (store.importEpoch != b.epoch || store.projectURL != b.projectURL) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != b.clip.id || clip->startFrame != b.clip.startFrame ||
        clip->endFrame != b.clip.endFrame || clip->speed != b.clip.speed)
        return false;
    const Media* medium = store.media();
    if ((medium ? medium->path : std::nullopt) != b.mediumPath) return false;
    if (clip->graphics != b.clip.graphics) return false;
    return std::ranges::any_of(clip->graphics, [&](const Graphic& g) { return g.id == b.graphicID; });
}

void stopForPitchJob(EditorStore& store) {
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
}

void applyPitchResult(EditorStore& store, const PitchJobBasis& basis, const PitchSpaceTrack& result) {
    endTrackingJob(store);
    if (!pitchBasisHolds(store, basis)) {
        store.status = L10n::choose("編集内容が変わったため解析結果を適用しませんでした",
                                    "The edit changed; the analysis result was not applied");
        store.markChanged();
        return;
    }
    if (basis.recordUndo) store.checkpoint();
    const PitchSpaceTrack merged = basis.track ? basis.track->replacingSuffix(basis.start, result) : result;
    Segment& clip = *store.mutableSegment();
    const auto it = std::ranges::find(clip.graphics, basis.graphicID, &Graphic::id);
    const bool reference = it->pitchReference.value_or(false);
    if (reference)
        clip.pitchRecording = merged;
    else if (!clip.pitchRecording && !merged.samples.empty() && merged.samples.front().points.size() > 3)
        clip.pitchRecording = merged;
    it->pitchTrack = merged;
    it->points = merged.samples.front().points;
    it->spaceShape = SpaceShape::polygon;
    if (reference) {
        clip.graphics.erase(it);
        store.setSelectedGraphic(std::nullopt);
    } else {
        store.setSelectedGraphic(basis.graphicID);
    }
    store.dirty = true;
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
    if (!graphic.pitchTrack) {
        store.status = L10n::choose("少し前の位置へ戻って解析してください",
                                    "Move earlier in the clip to analyse the pitch");
        store.markChanged();
        return;
    }
    const PitchSpaceTrack here{.samples = {{start, points}}, .requestedEnd = start, .lost = false};
    const PitchSpaceTrack corrected = graphic.pitchTrack->replacingSuffix(start, here);
    if (!corrected.valid()) return;
    stopForPitchJob(store);
    if (recordUndo) store.checkpoint();
    Segment& clip = *store.mutableSegment();
    const auto it = std::ranges::find(clip.graphics, graphic.id, &Graphic::id);
    if (it == clip.graphics.end()) return;
    it->pitchTrack = corrected;
    it->points = corrected.samples.front().points;
    it->spaceShape = SpaceShape::polygon;
    store.dirty = true;
    store.setSelectedGraphic(graphic.id);
    store.status =
        L10n::choose("このフレームのピッチ固定位置を修正しました", "Pitch position corrected at this frame");
    store.refresh();
    store.markChanged();
}

} // namespace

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
    const Graphic graphic = *found;

    const std::int64_t last = clip->endFrame - 1;
    const std::int64_t s1 = std::max(startFrame.value_or(store.frame()), clip->startFrame);
    const std::int64_t start = std::min(s1, last);
    std::int64_t end = 0;
    if (endFrame)
        end = std::min(*endFrame, last);
    else if (graphic.pitchTrack)
        end = std::min(graphic.pitchTrack->requestedEnd, last);
    else
        end = std::min(start + pitchTrackingFrames(store.trackingSeconds, medium->fps, clip->speed), last);

    std::vector<Point> polygon;
    if (points)
        polygon = *points;
    else if (const auto atStart = graphic.pitchTrack ? graphic.pitchTrack->points(start) : std::nullopt)
        polygon = *atStart;
    else
        polygon = PitchSpaceTracker::polygon(graphic, *clip);
    if (polygon.size() < 3) return;

    if (!(s1 < end)) {
        correctAtFrame(store, graphic, start, polygon, recordUndo);
        return;
    }

    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.hiddenGraphics = false;

    const Media snapshotMedium = *medium;
    const double seconds = medium->fps > 0 ? double(end - start) / medium->fps : 0;
    auto job =
        beginTrackingJob(store, L10n::choose("ピッチの動きを解析中", "Analysing pitch movement"), {seconds});
    store.status =
        L10n::choose("カメラの動きに合わせてスペースを固定しています…", "Anchoring the space to the pitch…");
    store.markChanged();

    const PitchJobBasis basis{.clip = *clip,
                              .mediumPath = medium->path,
                              .graphicID = graphicID,
                              .track = graphic.pitchTrack,
                              .start = start,
                              .recordUndo = recordUndo,
                              .epoch = store.importEpoch,
                              .projectURL = store.projectURL};
    runTrackingJob(
        store, job,
        [runner = store.pitchTimelineRunner, snapshotMedium, start, end, polygon,
         report = trackingProgressReporter(store, job, 0)](RingTrackingJob& j) {
            if (!runner) throw ModelError();
            PitchSpaceTrack track = runner(snapshotMedium, start, end, polygon, j, report);
            if (!track.valid()) throw ModelError();
            return track;
        },
        [basis](EditorStore& s, PitchSpaceTrack track) { applyPitchResult(s, basis, track); },
        [](EditorStore& s, const std::string& message) {
            s.cancelTracking();
            s.status = message == AnalysisCancelled().what()
                           ? L10n::choose("ピッチ解析をキャンセルしました", "Pitch analysis cancelled")
                           : message;
            s.markChanged();
        });
}

void retrackPitchSpaceAfterEdit(EditorStore& store, const Uuid& graphicID, const std::vector<Point>& points) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    const Graphic& located = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (!located.pitchTrack) return;
    const auto selected = store.graphic();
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
    const double t = double(f - clip->startFrame) / medium->fps / clip->speed;
    store.localTime = std::isnan(t) ? 0 : std::max(0.0, t);
    store.refresh();
    store.status = L10n::choose("点をドラッグして位置を修正し、この位置から再解析してください",
                                "Drag the points to correct the space, then analyse from this position");
    store.markChanged();
}

void applyRecordedPitch(EditorStore& store) {
    const auto refuse = [&store] {
        store.status = L10n::choose(
            "記録した区間内でスペースを選択してください。最初の記録には四角形を使います。",
            "Select a space within the recorded interval. Use a quadrilateral for the initial recording.");
        store.markChanged();
    };
    if (store.exporting || store.projectBusy() || store.trackingJob) return refuse();
    const Segment* clip = store.segment();
    if (!clip || clip->kind != Segment::Kind::video) return refuse();
    // Read in place: an anchored space carries a minute of outlines, not worth copying to look at.
    const auto location = store.selectedGraphicLocation();
    if (!location) return refuse();
    const Graphic& graphic = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (graphic.kind != GraphicKind::space || !clip->pitchRecording) return refuse();
    auto track = clip->pitchRecording->anchoring(PitchSpaceTracker::polygon(graphic, *clip), store.frame());
    if (!track) return refuse();
    store.editGraphic([&](Graphic& g) {
        g.points = track->samples.front().points;
        // A minute of samples of a 72-point outline: moved, not copied, on the main thread.
        g.pitchTrack = std::move(*track);
        g.spaceShape = SpaceShape::polygon;
    });
    store.status = L10n::choose("記録したピッチへ固定しました", "Anchored to the recorded pitch");
    store.markChanged();
}

void installPitchSpaceTracking(EditorStore& store) {
    store.pitchTimelineRunner = [](const Media& media, std::int64_t start, std::int64_t end,
                                   const std::vector<Point>& points, RingTrackingJob& job,
                                   const EditorStore::AnalysisProgress& progress) {
        return PitchSpaceTracker::run(media, start, end, points, job, progress);
    };
    store.editPitchTimeline = editPitchTimeline;
}

} // namespace zb
