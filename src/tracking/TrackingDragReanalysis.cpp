/*
 * Analyses one member's track again from a corrected frame and writes the joined track back if the
 * document has not changed meanwhile. The entry function gathers a request for the worker and a
 * Basis for the later comparison, both as copies. The worker tracks, merges and, for a ghost
 * replay, rebuilds the ghosts, then returns a Reanalysed without touching the store. The
 * completion handler ends the job first, compares the store with the Basis and only then replaces
 * the track. A stale result or a failure leaves the dragged position as it is.
 */
#include "tracking/TrackingDragReanalysis.h"

#include "canvas/GraphicTracks.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "tracking/TrackingForwardEdit.h"
#include "tracking/TrackingJob.h"
#include "tracking/TrackingPickMode.h"

#include <QPointer>

#include <algorithm>

namespace zb {

namespace {

// What the job hands back: the spliced member track and, for a ghost replay whose ghosts were
// rebuilt, its new ghosts.
struct Reanalysed {
    // The complete track, with the part before the corrected frame already in it, ready to replace
    // the stored one.
    RingTrack merged;
    std::optional<GhostReplayData> ghosts;
};

// What the result is compared against when it lands.
struct Basis {
    // Copied after the drag, so its graphics already contain the corrected position.
    Segment clip;
    std::optional<std::string> mediumPath;
    Uuid graphicID;
    std::int64_t member = 0;
    bool ghost = false;
    std::optional<std::filesystem::path> projectURL;
    Uuid epoch;
    std::int64_t revision = 0;
};

// Any change to the clip's range, speed or graphics, or to the project or medium, makes the result
// stale. A true answer also promises that the graphic exists, which the handler needs because it
// uses its search result unchecked.
bool stillCurrent(const EditorStore& store, const Basis& b) {
    if (store.projectBusy() || store.exporting) return false;
    if (store.importEpoch != b.epoch || store.trackingEditRevision != b.revision ||
        store.projectURL != b.projectURL)
        return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != b.clip.id || clip->startFrame != b.clip.startFrame ||
        clip->endFrame != b.clip.endFrame || clip->speed != b.clip.speed || clip->graphics != b.clip.graphics)
        return false;
    const Media* medium = store.media();
    if ((medium ? medium->path : std::nullopt) != b.mediumPath) return false;
    return std::ranges::any_of(clip->graphics, [&](const Graphic& g) { return g.id == b.graphicID; });
}

} // namespace

void reanalyseTrackingAfterDrag(EditorStore& store, const Graphic& original, std::int64_t member,
                                std::int64_t frame) {
    if (store.exporting || store.projectBusy()) return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium) return;
    const auto found = std::ranges::find(clip->graphics, original.id, &Graphic::id);
    if (found == clip->graphics.end()) return;
    const Graphic graphic = *found;
    if (graphic.ringTrack && graphic.ringTrack->manualKeys) return;
    // The index has to fit both versions: the corrected point is read from the current graphic,
    // the samples from the original.
    if (member < 0 || std::size_t(member) >= trackCount(original) ||
        std::size_t(member) >= trackCount(graphic))
        return;
    const auto k = static_cast<std::size_t>(member);
    const auto corrected = trackAt(graphic, k)->position(frame);
    if (!corrected) return;
    // The splice starts from the track before the drag. That one can still have its lastBox, which
    // a track made by preview() has lost.
    const RingTrack before = *trackAt(original, k);
    // A track asked to run to 400 in a clip ending at 300 is analysed up to 299. A correction on
    // 299 or later leaves nothing to analyse, so just the message is shown.
    const std::int64_t end = std::min(before.requestedEnd, clip->endFrame - 1);
    if (frame >= end) {
        store.status = L10n::text("このフレームの位置を修正しました");
        store.markChanged();
        return;
    }

    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    std::optional<std::vector<std::string>> labels;
    if (isTwoPointTracking(graphic.kind)) labels = std::vector<std::string>{k == 0 ? "A" : "B"};
    // A medium without a frame rate gives a length of 0 instead of a division by zero.
    const double seconds = medium->fps > 0 ? double(end - frame) / medium->fps : 0;
    auto job = beginTrackingJob(store, L10n::text("修正位置から再解析中"), {seconds}, labels);
    store.status = L10n::text("移動した位置から、残りの区間を解析しています…");
    store.markChanged();

    const TrackingRunRequest request{.media = *medium,
                                     .start = frame,
                                     .end = end,
                                     .anchor = *corrected,
                                     .dimensions = before.lastBox,
                                     .target = graphic.trackingTarget.value_or(TrackingTarget::player)};
    const bool ghost = graphic.kind == GraphicKind::ghostReplay;
    const auto ghostRunner = ghost ? store.ghostReplayRunner : nullptr;
    // Taken after cancelTracking and beginTrackingJob, so whatever those change in the store
    // doesn't count as an edit by the user.
    const Basis basis{.clip = *clip,
                      .mediumPath = medium->path,
                      .graphicID = graphic.id,
                      .member = member,
                      .ghost = ghost,
                      .projectURL = store.projectURL,
                      .epoch = store.importEpoch,
                      .revision = store.trackingEditRevision};
    const auto ghostPhase = ghostPreparationNotice(store, job);

    runTrackingJob(
        store, job,
        [request, before, frame, ghostRunner, ghostPhase, speed = clip->speed, runner = store.trackingRunner,
         report = trackingProgressReporter(store, job, 0)](RingTrackingJob& j) -> Reanalysed {
            if (!runner) throw RenderError(L10n::choose("追跡を使えません", "Tracking is not available"));
            // With ghosts to rebuild, tracking is the first 35 % of the job.
            const double share = ghostRunner ? 0.35 : 1.0;
            const RingTrack replacement = runner(request, j, [&](double x) { report(x * share); });
            // merging shifts the new samples so that the first lands on the anchor. If the
            // anchor's x is 0.50 and the tracker began at 0.48, each new x moves by 0.02 and is
            // held within 0 to 1.
            Reanalysed result{TrackingForwardEdit::merging(before, frame, replacement, request.anchor),
                              std::nullopt};
            // Tested before the costly ghost step; throwing here leads to the failure handler,
            // which keeps the correction.
            if (!result.merged.valid()) throw RenderError(L10n::text("追跡結果の範囲を確認できませんでした"));
            if (ghostRunner) {
                ghostPhase();
                result.ghosts = ghostRunner(request.media, result.merged, j, speed,
                                            [&](double x) { report(0.35 + 0.65 * x); });
            }
            return result;
        },
        [basis](EditorStore& s, Reanalysed result) {
            endTrackingJob(s);
            if (!stillCurrent(s, basis)) {
                s.status = L10n::text("編集内容が変わったため、再解析結果を適用しませんでした");
                return;
            }
            // No checkpoint of its own: the drag's checkpoint is the undo step, so one undo
            // brings back the track from before the drag.
            Segment* clip = s.mutableSegment();
            Graphic& stored =
                clip->graphics.edit(std::ranges::find(clip->graphics, basis.graphicID, &Graphic::id));
            // Read before the track is moved away on the next line.
            const bool lost = result.merged.lost;
            replaceTrack(stored, static_cast<std::size_t>(basis.member), std::move(result.merged));
            // Without a ghost builder no new ghosts exist, and the stored ones stay.
            if (basis.ghost && result.ghosts) stored.ghostReplayData = std::move(result.ghosts);
            s.dirty = true;
            s.status = lost ? L10n::text("修正位置から解析しました。途中で見失った位置を確認してください")
                            : L10n::text("修正位置から先の追跡を更新しました • ⌘Zで移動前へ戻せます");
            s.refresh();
        },
        [](EditorStore& s, const std::string& message) {
            endTrackingJob(s);
            s.status = L10n::text("再解析できませんでした。修正した位置は保持しています。") +
                       (L10n::english() ? " " : "") + message;
        });
}

} // namespace zb
