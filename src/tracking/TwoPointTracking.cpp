/*
 * Takes the two clicks that place a two-point material and turns them into tracks, and moves an
 * endpoint of a manually keyed one. The first click records a draft of the store's state, and the
 * second is accepted only while that draft still matches. The points then go to
 * createManualTracking or to a job that tracks A and then B. The result is checked against the
 * draft once more before a material is added to the clip. Status texts are set after
 * cancelTracking, so they are the last ones written.
 */
#include "tracking/TwoPointTracking.h"

#include "canvas/CanvasCommit.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TrackingJob.h"
#include "tracking/TrackingPickMode.h"

#include <cmath>

namespace zb {

namespace {

// Positions are fractions of the picture, edges included, so a click at exactly 0 or 1 counts.
bool onPicture(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

// No medium and a medium without a path both give none, so matches() cannot tell them apart.
std::optional<std::string> mediumPath(const EditorStore& store) {
    const Media* medium = store.media();
    return medium ? medium->path : std::nullopt;
}

// `a` becomes the material's ringTrack and `b` the single entry of its teamTracks, the order in
// which member indices 0 and 1 are used.
struct TwoPointResult {
    RingTrack a;
    RingTrack b;
};

// Tracks both points over one shared frame range and adds the material when the job ends. Nothing
// in the clip changes before that, so a stopped or failed job leaves no half-made material.
void startTwoPointTracking(EditorStore& store, const std::vector<Point>& points, const Media& medium) {
    if (points.size() != 2 || !store.twoPointTrackingDraft ||
        !store.twoPointTrackingDraft->matches(store, true))
        return;
    const TwoPointTrackingDraft draft = *store.twoPointTrackingDraft;
    const std::int64_t start = draft.frame;
    // The clip's endFrame is not part of the clip, so the last frame to track is endFrame - 1. For
    // a click at 460 with a span of 100 in a clip ending at 500, the end is min(560, 499) = 499. A
    // click on frame 499 leaves no range and is refused below.
    const std::int64_t end =
        std::min(start + trackingSpanFrames(store.trackingSeconds, medium.fps, draft.segment.speed),
                 draft.segment.endFrame - 1);
    if (start >= end) {
        store.cancelTracking();
        store.status = L10n::text("クリップの終端です。少し前へ戻してください");
        return;
    }
    store.setRate(0);
    store.movementPreviewID.reset();
    store.trackingPicking = false;

    // Kind, look and preset are read now and captured by value, so choosing another kind or preset
    // while the job runs does not alter the material it makes.
    const GraphicKind kind = store.trackingKind;
    const Graphic look = withPendingPreset(store, Graphic::make(kind, 1));
    const std::shared_ptr<const MaterialPreset> preset = store.pendingMaterialPreset;
    // Length of the range in the medium's time: 100 frames at 25 fps are 4 seconds. It is passed
    // twice, once for each endpoint's share of the job.
    const double seconds = double(end - start) / medium.fps;
    auto job = beginTrackingJob(store, L10n::choose("2つの端点を解析中", "Tracking both endpoints"),
                                {seconds, seconds}, std::vector<std::string>{"A", "B"});
    store.status = L10n::choose("端点 A・B の選手をそれぞれ追跡しています…",
                                "Tracking the players at endpoints A and B…");
    store.markChanged();

    // The points, medium and engine are captured as copies, so the work does not read them from a
    // store that may have changed meanwhile. Each endpoint has its own reporter, running from 0 to
    // 1.
    auto work = [points, medium, start, end, engine = store.trackingSeedRunner,
                 reportA = trackingProgressReporter(store, job, 0),
                 reportB = trackingProgressReporter(store, job, 1)](RingTrackingJob& j) -> TwoPointResult {
        if (!engine) throw RenderError(L10n::choose("追跡を使えません", "Tracking is not available"));
        RingTrack tracks[2];
        for (int k = 0; k < 2; ++k) {
            j.throwIfStopped();
            const auto& report = k == 0 ? reportA : reportB;
            report(0);
            RingTrack t = engine(medium, start, end, points[k], j, TrackingTarget::player, report);
            // The first sample must lie on the clicked frame, because its foot becomes the
            // material's point for that endpoint. A track that was lost on the way still passes,
            // since only its start and requested end are compared; the user is told to repair it
            // instead.
            if (!t.valid() || t.samples.empty() || t.samples.front().frame != start || t.requestedEnd != end)
                throw ModelError();
            tracks[k] = std::move(t);
            report(1);
        }
        return {std::move(tracks[0]), std::move(tracks[1])};
    };
    runTrackingJob(
        store, job, std::move(work),
        [kind, look, preset](EditorStore& s, TwoPointResult result) {
            // The playhead is left out of this comparison, as it may move while the job runs.
            // Document, clip, materials and medium must still be the recorded ones, or the tracks
            // would land on a clip they were not made for.
            if (s.projectBusy() || s.exporting || !s.twoPointTrackingDraft ||
                !s.twoPointTrackingDraft->matches(s, false)) {
                s.cancelTracking();
                s.status = L10n::text("編集内容が変わったため、追跡結果を適用しませんでした");
                return;
            }
            Graphic g = Graphic::newMaterial(kind);
            g.points = {result.a.samples.front().foot, result.b.samples.front().foot};
            // Only team ring kinds take these three values from the look; a preset, if there is
            // one, is applied further down for any kind.
            if (isTeamRingMaterial(kind)) {
                g.ringStyle = look.ringStyle;
                g.movie = look.movie;
                g.ringTintRGB = look.ringTintRGB;
            }
            // Read before the tracks are moved into the material, as are the points above.
            const bool lost = result.a.lost || result.b.lost;
            g.ringTrack = std::move(result.a);
            g.teamTracks = std::vector<RingTrack>{std::move(result.b)};
            g.trackingTarget = TrackingTarget::player;
            g.entranceEnabled = hasEntrance(kind);
            if (preset) g = preset->applying(g);
            // Taken after the preset, from the very value that is stored, since `g` is moved away
            // before the selection needs the id.
            const Uuid id = g.id;
            // Comes after every check and before the clip is altered, so a discarded result makes
            // no checkpoint.
            s.checkpoint();
            s.mutableSegment()->graphics.push_back(std::move(g));
            s.cancelTracking();
            selectGraphicForEditing(s, id);
            s.selectedTeamRingIndex = 0;
            s.status = lost
                           ? L10n::choose("2つの端点を追加しました。見失った端点を選び、追跡を修正できます",
                                          "Added both endpoints. Select a lost endpoint to repair its track.")
                           : L10n::choose("端点 A・B の追跡が完了しました。再生して確認してください",
                                          "Endpoints A and B are tracked. Play the clip to review.");
            s.refresh();
            s.markChanged();
        },
        [](EditorStore& s, const std::string& message) {
            s.cancelTracking();
            s.status =
                L10n::choose("2つの端点を追加できませんでした。", "Could not add both endpoints. ") + message;
            s.markChanged();
        });
}

} // namespace

// Without a selected clip the segment stays at its defaults; the caller here has already made sure
// that there is one.
TwoPointTrackingDraft TwoPointTrackingDraft::capture(const EditorStore& store) {
    TwoPointTrackingDraft d;
    d.session = store.importEpoch;
    d.projectURL = store.projectURL;
    if (const Segment* clip = store.segment()) d.segment = *clip;
    d.mediaPath = mediumPath(store);
    d.frame = store.frame();
    d.revision = store.trackingEditRevision;
    return d;
}

// The clip is compared by id, frame range, speed and materials, so adding or changing a material
// between the clicks voids the draft. Other fields of the clip are not compared directly.
bool TwoPointTrackingDraft::matches(const EditorStore& store, bool includingFrame) const {
    if (store.importEpoch != session || store.projectURL != projectURL) return false;
    if (store.trackingEditRevision != revision) return false;
    const Segment* clip = store.segment();
    if (!clip || clip->id != segment.id) return false;
    if (clip->startFrame != segment.startFrame || clip->endFrame != segment.endFrame ||
        !(clip->speed == segment.speed) || clip->graphics != segment.graphics)
        return false;
    if (mediumPath(store) != mediaPath) return false;
    return !includingFrame || store.frame() == frame;
}

// Handles both clicks: the first opens the draft and asks for B, the second starts the tracking.
// Clicks off the picture, on a clip that is not video, or during a job, export or repair are
// ignored and leave the state as it is.
void pickTwoPointTracking(EditorStore& store, Point point, bool manual) {
    if (!store.trackingPicking || store.trackingJob || !isTwoPointTracking(store.trackingKind) ||
        store.trackingRepairID || store.exporting || store.projectBusy())
        return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium || !onPicture(point)) return;

    // Both endpoints must come from one frame. If A was clicked at frame 120 and B at 121, the
    // pair is dropped and picking starts over with A.
    if (store.twoPointTrackingDraft && !store.twoPointTrackingDraft->matches(store, true)) {
        store.cancelTracking();
        store.status = L10n::choose("フレームまたは編集内容が変わりました。端点 A から選び直してください",
                                    "The frame or edit changed. Select endpoint A again.");
        store.markChanged();
        return;
    }
    if (!store.twoPointTrackingDraft) {
        store.twoPointTrackingDraft =
            std::make_shared<TwoPointTrackingDraft>(TwoPointTrackingDraft::capture(store));
        // Fixed by the click on A; the `manual` argument of the click on B has no effect.
        store.trackingManualMode = manual;
    }
    if (store.teamPickingPoints.size() >= 2) return;
    store.teamPickingPoints.push_back(point);
    store.markChanged();
    if (store.teamPickingPoints.size() == 1) {
        store.status = store.trackingManualMode.value_or(false)
                           ? L10n::choose("端点 B • 2つ目の位置をクリックすると手動追跡を追加",
                                          "Endpoint B · Click the second position to add manual tracking")
                           : L10n::choose("端点 B • 2人目の選手の胸をクリックすると追跡開始",
                                          "Endpoint B · Click the second player's chest to start tracking");
        return;
    }
    const std::vector<Point> points = store.teamPickingPoints;
    if (store.trackingManualMode.value_or(false))
        createManualTracking(store, points);
    else
        startTwoPointTracking(store, points, *medium);
}

// Edits one key position without running a job. A click where the track has no position at the
// playhead is ignored, and the repair stays armed.
void repairManualTracking(EditorStore& store, Point point) {
    if (store.exporting || store.projectBusy() || !store.trackingRepairID) return;
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    Graphic& graphic = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (graphic.id != *store.trackingRepairID || !graphic.isManualTracking()) return;
    const std::int64_t m = store.trackingRepairMember;
    const auto count = static_cast<std::int64_t>(graphic.tracks().size());
    if (m < 0 || m >= count) return;

    const RingTrack& track = m == 0 ? *graphic.ringTrack : (*graphic.teamTracks)[m - 1];
    const std::int64_t f = store.frame();
    if (!track.position(f)) return;
    // The edit is made on a copy, so a click that changes nothing ends the repair without a
    // checkpoint.
    RingTrack copy = track;
    copy.setManualPosition(f, point);
    if (copy == track) {
        store.cancelTracking();
        return;
    }
    store.checkpoint();
    // Looked up again by index, so that the write does not rely on a reference taken before
    // checkpoint() ran.
    Graphic& target = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (m == 0)
        target.ringTrack = std::move(copy);
    else
        (*target.teamTracks)[m - 1] = std::move(copy);
    store.cancelTracking();
    store.refresh();
    store.status = L10n::choose("選択した端点の位置を修正しました", "Updated the selected endpoint position");
    store.markChanged();
}

} // namespace zb
