/*
 * Changes the frame range a graphic's pitch track covers, by moving it or trimming either end. An
 * edit is first clamped to a window of frames; the recorded track is then cut to that window at
 * once, or, when the cut fails, a tracking job records the missing frames and cuts afterwards.
 * Both routes end in the same write to the store. Because the clip can change while a job runs,
 * the job works on copies, and its result is written only if a snapshot taken at the start still
 * matches the store.
 */
#include "pitch/PitchTimelineEditing.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/AnalysisJob.h"
#include "tracking/TrackingJob.h"

#include <algorithm>
#include <filesystem>

namespace zb {

namespace PitchTimelineEditing {

std::optional<TrackingTimelineEditing::Plan> plan(const Graphic& graphic, const Segment& segment,
                                                  TrackingTimelineEdit mode, std::int64_t deltaFrames) {
    if (segment.kind != Segment::Kind::video || !graphic.pitchTrack) return std::nullopt;
    const PitchSpaceTrack& track = *graphic.pitchTrack;
    if (!track.valid() || track.samples.empty()) return std::nullopt;
    // endFrame is exclusive, so the last frame the band may cover is one before it.
    const std::int64_t last = segment.endFrame - 1;
    // The band is the part of the track inside the clip; samples may reach past either edge, and
    // no overlap means no plan.
    const std::int64_t s = std::max(track.samples.front().frame, segment.startFrame);
    const std::int64_t e = std::min(track.samples.back().frame, last);
    if (e < s) return std::nullopt;
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    // Since s and e lie within the clip, lower is never above 0 and upper never below it. With a
    // clip of 100 to 200 and samples from 120 to 150, a move may shift by -20 to 49, trimStart by
    // -20 to 30 and trimEnd by -30 to 49.
    switch (mode) {
    case TrackingTimelineEdit::move:
        lower = segment.startFrame - s;
        upper = last - e;
        break;
    case TrackingTimelineEdit::trimStart:
        lower = segment.startFrame - s;
        upper = e - s;
        break;
    case TrackingTimelineEdit::trimEnd:
        lower = s - e;
        upper = last - e;
        break;
    }
    // In that example a move by 80 becomes 49 and gives the band 169 to 199, while a trimStart by
    // 80 becomes 30 and leaves the single frame 150.
    const std::int64_t d = std::min(std::max(deltaFrames, lower), upper);
    if (d == 0) return std::nullopt;
    TrackingTimelineSpan span{s, e};
    if (mode != TrackingTimelineEdit::trimEnd) span.startFrame += d;
    if (mode != TrackingTimelineEdit::trimStart) span.endFrame += d;
    return TrackingTimelineEditing::Plan{.mode = mode,
                                         .deltaFrames = d,
                                         .span = span,
                                         .windows = {FrameWindow{span.startFrame, span.endFrame}}};
}

PitchSpaceTrack cropped(const PitchSpaceTrack& track, FrameWindow window) {
    const std::int64_t lo = window.lower;
    const std::int64_t hi = window.upper;
    const auto atLo = track.points(lo);
    const auto atHi = track.points(hi);
    if (!atLo || !atHi) throw ModelError();
    PitchSpaceTrack result{.samples = {{lo, *atLo}}, .requestedEnd = hi, .lost = false};
    // Strictly between the ends, because lo and hi get their own samples and a frame must not
    // appear twice.
    for (const PitchSpaceSample& s : track.samples)
        if (lo < s.frame && s.frame < hi) result.samples.push_back(s);
    // A window of one frame already has its only sample from lo.
    if (lo < hi) result.samples.push_back({hi, *atHi});
    if (!result.valid()) throw ModelError();
    return result;
}

PitchSpaceTrack resolved(const PitchSpaceTrack& track, FrameWindow window, const Media& media,
                         RingTrackingJob& job, const Runner& runner,
                         const std::function<void(double)>& progress) {
    if (track.samples.empty()) throw ModelError();
    // One run of the tracker, from a recorded polygon to a window edge; end lies before start when
    // it runs backwards.
    struct Piece {
        std::int64_t start;
        std::vector<Point> polygon;
        std::int64_t end;
    };
    std::vector<Piece> pieces;
    const PitchSpaceSample& first = track.samples.front();
    const PitchSpaceSample& last = track.samples.back();
    // A track of 120 to 150 with the window 100 to 160 gives two pieces, 120 back to 100 and 150
    // on to 160. A window of 160 to 190 gives only 150 to 190, and the final cut drops the frames
    // before 160.
    if (window.lower < first.frame) pieces.push_back({first.frame, first.points, window.lower});
    if (last.frame < window.upper) pieces.push_back({last.frame, last.points, window.upper});

    PitchSpaceTrack working = track;
    const double n = double(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        job.throwIfStopped();
        const Piece& piece = pieces[i];
        if (!runner) throw ModelError();
        // Each piece fills an equal share of the progress whatever its length: halfway through the
        // second of two reports (0.5 + 1) / 2 = 0.75.
        const PitchSpaceTrack t = runner(media, piece.start, piece.end, piece.polygon, job, [&](double x) {
            if (progress) progress((x + double(i)) / n);
        });
        // A valid track may still stop short of the edge, so the end frame itself must have
        // points.
        if (!t.valid() || !t.points(piece.end))
            throw RenderError(L10n::choose("変更先までピッチを追跡できなかったため、元の表示時間を保持しまし"
                                           "た。カット位置や白線を確認してください。",
                                           "Pitch tracking could not reach the new edge. The original "
                                           "duration was preserved; check camera "
                                           "cuts and markings."));
        // Frames already present win, so the new analysis never replaces a recorded polygon,
        // including the one it started from.
        for (const PitchSpaceSample& s : t.samples)
            if (std::ranges::find(working.samples, s.frame, &PitchSpaceSample::frame) ==
                working.samples.end())
                working.samples.push_back(s);
        // Frames from a backward piece were appended behind later ones and must be put in order
        // before the cut.
        std::ranges::stable_sort(working.samples.edit(), {}, &PitchSpaceSample::frame);
    }
    job.throwIfStopped();
    return cropped(working, window);
}

} // namespace PitchTimelineEditing

namespace {

std::string durationChangedText() {
    return L10n::choose("スペースの表示時間を変更しました • Ctrl+Zで戻せます",
                        "Space duration changed • Undo with Ctrl+Z");
}

// What a finished extension is compared against before it lands.
struct PitchTimelineBasis {
    Segment clip;
    std::optional<std::string> mediumPath;
    // Position in the clip's graphics, usable later because holds() requires that list to be
    // unchanged.
    std::size_t index = 0;
    Uuid epoch;
    std::optional<std::filesystem::path> projectURL;
};

// True while the store still matches the snapshot; comparing all graphics also catches an edit to
// a neighbouring one.
bool holds(const EditorStore& store, const PitchTimelineBasis& b) {
    if (store.exporting || store.projectBusy()) return false;
    if (store.importEpoch != b.epoch || store.projectURL != b.projectURL) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != b.clip.id || clip->graphics != b.clip.graphics) return false;
    if (clip->startFrame != b.clip.startFrame || clip->endFrame != b.clip.endFrame ||
        clip->speed != b.clip.speed)
        return false;
    // A medium relinked to another file meanwhile would receive a track of other footage.
    const Media* medium = store.media();
    return (medium ? medium->path : std::nullopt) == b.mediumPath;
}

void setTrack(EditorStore& store, std::size_t index, const PitchSpaceTrack& track) {
    // Comes before the first change, so that the undo named in the status text leads back to the
    // old track.
    store.checkpoint();
    Graphic& g = store.mutableSegment()->graphics.at(index);
    g.pitchTrack = track;
    // The graphic's own polygon follows the first sample, which changes whenever the start is cut
    // or extended. The track must not be empty.
    g.points = track.samples.front().points;
    store.dirty = true;
    store.status = durationChangedText();
    store.refresh();
    store.markChanged();
}

} // namespace

bool editPitchTimeline(EditorStore& store, const Uuid& graphicID, const Uuid& segmentID,
                       TrackingTimelineEdit mode, std::int64_t deltaFrames) {
    if (store.exporting || store.projectBusy() || store.processingAsset() || store.trackingJob) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != segmentID) return false;
    const Media* medium = store.media();
    if (!medium) return false;
    const auto found = std::ranges::find(clip->graphics, graphicID, &Graphic::id);
    if (found == clip->graphics.end() || !found->pitchTrack) return false;
    const auto plan = PitchTimelineEditing::plan(*found, *clip, mode, deltaFrames);
    if (!plan) return false;
    const FrameWindow window = plan->windows.front();
    const std::size_t index = static_cast<std::size_t>(found - clip->graphics.begin());
    // A copy, since the job uses the track after this function has returned.
    const PitchSpaceTrack track = *found->pitchTrack;
    // Playback and preview are touched only after every refusal above, so a refused edit leaves
    // them alone.
    store.setRate(0);
    store.movementPreviewID.reset();

    std::optional<PitchSpaceTrack> immediate;
    try {
        // A ModelError here is the normal sign that the window reaches beyond the recorded frames,
        // and leads to the analysis below.
        immediate = PitchTimelineEditing::cropped(track, window);
    } catch (const ModelError&) {
    }
    if (immediate) {
        setTrack(store, index, *immediate);
        return true;
    }

    const PitchTimelineBasis basis{.clip = *clip,
                                   .mediumPath = medium->path,
                                   .index = index,
                                   .epoch = store.importEpoch,
                                   .projectURL = store.projectURL};
    const Media snapshotMedium = *medium;
    // Both window ends count: 100 to 160 is 61 frames, about 2.03 seconds at 30 fps. Without a
    // positive frame rate the length is 0.
    const double seconds = medium->fps > 0 ? double(window.upper - window.lower + 1) / medium->fps : 0;
    auto job = beginTrackingJob(
        store, L10n::choose("スペースの延長区間を解析中", "Analysing extended space interval"), {seconds});
    job->followsPitch = true;
    store.status =
        L10n::choose("変更先のピッチを追加解析しています…", "Analysing pitch at the new time range…");
    store.markChanged();
    runTrackingJob(
        store, job,
        [runner = store.pitchTimelineRunner, snapshotMedium, track, window,
         report = trackingProgressReporter(store, job, 0)](RingTrackingJob& j) {
            return PitchTimelineEditing::resolved(track, window, snapshotMedium, j, runner, report);
        },
        [basis](EditorStore& s, PitchSpaceTrack result) {
            endTrackingJob(s);
            if (!holds(s, basis)) {
                s.status = L10n::choose("編集内容が変わったため解析結果を適用しませんでした",
                                        "The edit changed; the result was not applied");
                s.markChanged();
                return;
            }
            setTrack(s, basis.index, result);
        },
        [](EditorStore& s, const std::string& message) {
            // The track needs no restoring on failure, as it is written only on success.
            s.cancelTracking();
            // Cancellation is told apart by its message text alone, so that text must arrive here
            // unaltered.
            s.status = message == AnalysisCancelled().what()
                           ? L10n::choose("解析を中止しました。元の表示時間を保持しています",
                                          "Cancelled; the original duration was preserved")
                           : message;
            s.markChanged();
        });
    // Here true means the analysis was started; its result may still be discarded.
    return true;
}

} // namespace zb
