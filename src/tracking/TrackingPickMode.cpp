/*
 * Takes the user from arming a tracking tool, through clicks on the picture, to a tracked graphic.
 * Arming writes the picking state into the store: the kind, the mode, and the graphic to repair or
 * extend. Each click is routed by that state to two-point picking, a manual repair, a single track
 * or the list of team points. Automatic picks go on to the tracking engine, while manual ones are
 * written to the segment at once as tracks that start at the current frame. Checks come before
 * changes, so a refused pick leaves the graphics as they were.
 */
#include "tracking/TrackingPickMode.h"

#include "canvas/CanvasCommit.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "tracking/TwoPointTracking.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zb {

namespace {


} // namespace

// Source frames covered by a span of playing time: 5 seconds at 30 fps and speed 0.5 give 75.
// Fractions are cut off, and a zero, negative or non-finite product gives 0.
std::int64_t trackingSpanFrames(double seconds, double fps, double speed) {
    const double frames = seconds * fps * speed;
    if (!std::isfinite(frames) || frames <= 0) return 0;
    // The cap keeps the value within the integer's range, since converting a larger double would
    // be undefined.
    return static_cast<std::int64_t>(std::min(frames, 1e12));
}

// ------------------------------------------------------------------ arming

void activateTracking(EditorStore& store, bool repair, GraphicKind kind, bool addTeam) {
    const Segment* clip = store.segment();
    if (!clip || clip->kind != Segment::Kind::video || store.exporting || store.projectBusy()) return;
    const std::optional<Graphic> selected = store.graphic();
    // A member can only be added to a selected team ring that already has a track and still has
    // room.
    if (addTeam && (!selected || selected->kind != GraphicKind::teamRing || !selected->ringTrack ||
                    selected->teamRingCount() >= Graphic::maxTeamRingMembers))
        return;

    std::int64_t member = 0;
    if (repair && store.selectedTeamRingIndex) {
        const auto tracks = selected ? static_cast<std::int64_t>(selected->tracks().size()) : 0;
        // An index beyond the tracks is pulled back to the last one: 5 with three tracks becomes
        // 2. Without tracks it is 0.
        member = std::min(std::max<std::int64_t>(*store.selectedTeamRingIndex, 0),
                          std::max<std::int64_t>(tracks - 1, 0));
    }

    // Earlier tracking is ended before any of the new picking state is written below.
    store.cancelTracking();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.hiddenGraphics = false;

    store.trackingRepairMember = member;
    // A repair or an added member takes its kind from the selected graphic; the `kind` argument
    // counts only for a new graphic or when nothing is selected.
    store.trackingKind = (repair || addTeam) && selected ? selected->kind : kind;
    store.trackingAddTeam = addTeam;
    if (repair)
        store.trackingTarget =
            selected ? selected->trackingTarget.value_or(TrackingTarget::player) : TrackingTarget::player;
    if (store.trackingKind == GraphicKind::ghostReplay) store.trackingManualMode = false;
    // Set for added members as well as repairs, so code that means a repair alone must also test
    // `trackingAddTeam`.
    store.trackingRepairID = repair || addTeam ? store.selectedGraphic() : std::nullopt;
    store.trackingPicking = true;
    // An edited graphic dictates the mode. A new one keeps what the store holds, and drops the
    // selection so that the pick is not taken for an edit of it.
    if (repair || addTeam)
        store.trackingManualMode = selected && selected->isManualTracking();
    else
        store.setSelectedGraphic(std::nullopt);

    if (isTwoPointTracking(store.trackingKind) && repair) {
        const std::string label = store.trackingRepairMember == 0 ? "A" : "B";
        store.status = L10n::choose("端点 " + label + " • 選手の胸をクリックして修正",
                                    "Endpoint " + label + " · Click the player's chest to repair");
    } else if (isTwoPointTracking(store.trackingKind)) {
        store.status = L10n::choose("端点 A • 1人目の選手の胸をクリックしてください",
                                    "Endpoint A · Click the first player's chest");
    } else if (store.trackingKind == GraphicKind::trail && store.trackingTarget == TrackingTarget::ball) {
        store.status = L10n::text("軌跡 • ボールの中心をクリックしてください");
    } else {
        store.status = L10n::text("追跡 • 選手の胸をクリックしてください");
    }
    store.markChanged();
}

void repairTracking(EditorStore& store, std::optional<std::int64_t> member) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    const Graphic& graphic = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    const std::vector<RingTrack> tracks = graphic.tracks();
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (tracks.empty() || !clip || !medium) return;

    // The member comes from the caller, else from the selection, else it is the first lost track,
    // else 0. With only the second and third tracks lost, 1 is chosen.
    std::int64_t m = 0;
    if (member) {
        m = *member;
    } else if (store.selectedTeamRingIndex) {
        m = *store.selectedTeamRingIndex;
    } else {
        const auto lost = std::ranges::find_if(tracks, [](const RingTrack& t) { return t.lost; });
        m = lost == tracks.end() ? 0 : static_cast<std::int64_t>(lost - tracks.begin());
    }
    // Unlike the clamping in `activateTracking`, an index out of range ends the repair here. A
    // track without samples has no last frame to go to.
    if (m < 0 || m >= static_cast<std::int64_t>(tracks.size()) || tracks[m].samples.empty()) return;

    store.selectedTeamRingIndex = m;
    // The playhead moves to where the track ends, at most the clip's last frame, as `endFrame` is
    // exclusive. Frame 160 in a clip from 100, at 30 fps and speed 0.5, is 60 / 30 / 0.5 = 4
    // seconds. A frame before the clip, or a non-finite time, gives 0.
    const std::int64_t f = std::min(tracks[m].samples.back().frame, clip->endFrame - 1);
    const double time = double(f - clip->startFrame) / medium->fps / clip->speed;
    store.localTime = std::isfinite(time) ? std::max(0.0, time) : 0.0;
    store.refresh();
    emit store.playheadMoved();
    // The ring kind is only a placeholder: in a repair the selected graphic's own kind replaces
    // it.
    activateTracking(store, true, GraphicKind::ring, false);
}

// ------------------------------------------------------------------ clicks

void pickTrackingPoint(EditorStore& store, Point point, bool manual) {
    if (store.processingAsset()) {
        store.status = L10n::choose("リングを準備中…", "Preparing ring…");
        store.markChanged();
        return;
    }
    if (!store.trackingPicking || store.trackingJob) return;

    // The first click settles a mode that is still unset, and later clicks cannot change it. From
    // here on the optional holds a value, which the dereferences below rely on.
    if (store.trackingKind == GraphicKind::ghostReplay)
        store.trackingManualMode = false;
    else if (!store.trackingManualMode)
        store.trackingManualMode = manual;

    // Only a new two-point graphic goes this way; repairing one of its endpoints continues below
    // with a single point.
    if (isTwoPointTracking(store.trackingKind) && !store.trackingRepairID) {
        pickTwoPointTracking(store, point, *store.trackingManualMode);
        return;
    }
    if (store.trackingRepairID && !store.trackingAddTeam) {
        const auto selected = store.graphic();
        if (selected && selected->isManualTracking()) {
            repairManualTracking(store, point);
            return;
        }
    }
    if (store.trackingKind != GraphicKind::teamRing) {
        if (*store.trackingManualMode)
            createManualTracking(store, {point});
        else
            trackPlayer(store, point);
        return;
    }

    // Clicks not yet turned into tracks count towards the limit together with the members already
    // there: three members and two clicks make five.
    std::int64_t existing = 0;
    if (store.trackingAddTeam)
        if (const auto selected = store.graphic()) existing = selected->teamRingCount();
    if (existing + static_cast<std::int64_t>(store.teamPickingPoints.size()) >= Graphic::maxTeamRingMembers) return;
    store.teamPickingPoints.push_back(point);
    const std::string n = std::to_string(store.teamPickingPoints.size());
    if (*store.trackingManualMode)
        store.status = L10n::choose(n + "人を選択 · Enterで手動トラッキングを追加",
                                    n + " players selected · Enter to add manual tracking");
    else
        store.status = L10n::choose(n + "人を選択 · 続けてクリック、Enterで追跡開始",
                                    n + " players selected · Keep clicking; Enter to start tracking");
    store.markChanged();
}

// Ends the collecting of team points. No points means the user is done; manual points become
// tracks all at once; automatic ones are tracked one after another, the first now and the rest
// from the queue.
void finishTeamPicking(EditorStore& store) {
    if (!store.trackingPicking || store.trackingKind != GraphicKind::teamRing) return;
    if (store.teamPickingPoints.empty()) {
        store.cancelTracking();
        store.status = L10n::choose("リングの追加を終了しました", "Finished adding rings");
        store.markChanged();
        return;
    }
    if (store.trackingManualMode.value_or(false)) {
        createManualTracking(store, store.teamPickingPoints);
        return;
    }
    store.teamTrackingQueue = std::move(store.teamPickingPoints);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    store.teamPickingPoints.clear();
    const Point first = store.teamTrackingQueue.front();
    store.teamTrackingQueue.erase(store.teamTrackingQueue.begin());
    trackPlayer(store, first);
}

// ------------------------------------------------------------------ manual tracking

void createManualTracking(EditorStore& store, const std::vector<Point>& points) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || clip->kind != Segment::Kind::video || !medium || points.empty()) return;
    // A ghost replay has no manual form, so its first point is tracked automatically instead.
    if (store.trackingKind == GraphicKind::ghostReplay) {
        store.trackingManualMode = false;
        trackPlayer(store, points.front());
        return;
    }

    const std::int64_t n = static_cast<std::int64_t>(points.size());
    const std::int64_t f0 = store.frame();
    const std::int64_t last = clip->endFrame - 1;
    const std::int64_t spanEnd = f0 + trackingSpanFrames(store.trackingSeconds, medium->fps, clip->speed);
    // With f0 at 100, a span of 75 frames and a clip whose last frame is 149, `spanEnd` is 175 and
    // `e` is 149. A playhead beyond the clip's last frame leaves nothing to record.
    const std::int64_t e = std::min(spanEnd, last);
    if (e < f0) return;

    const std::optional<Graphic> selected = store.graphic();
    const bool adding = store.trackingAddTeam;
    // Members are added only while the graphic that picking was armed for is still selected, is
    // manual, and has room for all the new points.
    if (adding &&
        !(selected && store.trackingRepairID == selected->id && selected->kind == GraphicKind::teamRing &&
          selected->isManualTracking() && selected->teamRingCount() + n <= Graphic::maxTeamRingMembers))
        return;
    if (!adding && store.trackingKind == GraphicKind::teamRing && n > Graphic::maxTeamRingMembers) return;
    if (isTwoPointTracking(store.trackingKind) && (n != 2 || adding)) return;

    // A point off the picture would make a track the project cannot store; such clicks are
    // refused one by one and nothing is written when none is left.
    const auto onPicture = [](Point p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
    };
    const std::int64_t s = std::max<std::int64_t>(f0, 0);

    Segment* target = store.mutableSegment();
    const auto existing = adding ? std::ranges::find(target->graphics, *store.trackingRepairID, &Graphic::id)
                                 : target->graphics.end();
    std::optional<Graphic> written;
    bool isNew = false;
    if (existing != target->graphics.end()) {
        // New members end with the longest existing track: requested ends of 120 and 180 give 180,
        // cut to the clip's last frame.
        std::int64_t common = spanEnd;
        const std::vector<RingTrack> tracks = selected->tracks();
        if (!tracks.empty()) common = std::ranges::max(tracks, {}, &RingTrack::requestedEnd).requestedEnd;
        common = std::min(common, last);
        // Points are appended to a copy, so the stored graphic stays untouched when none is
        // accepted.
        Graphic copy = *existing;
        bool appended = false;
        for (const Point& p : points)
            if (onPicture(p)) appended |= copy.appendTeamRing(p, RingTrack::manual(s, common, p));
        if (!appended) return;
        written = std::move(copy);
    } else {
        // A new graphic takes all its points or none, because its points and tracks are built in
        // the same order.
        if (!std::ranges::all_of(points, onPicture)) return;
        Graphic g = Graphic::newMaterial(store.trackingKind);
        g.points = points;
        g.ringTrack = RingTrack::manual(s, e, points.front());
        // The first point's track is `ringTrack` and the others follow in `teamTracks`, which
        // stays unset for a single point.
        if (n >= 2) {
            g.teamTracks.emplace();
            for (std::size_t i = 1; i < points.size(); ++i)
                g.teamTracks->push_back(RingTrack::manual(s, e, points[i]));
        }
        g.trackingTarget =
            store.trackingKind == GraphicKind::trail ? store.trackingTarget : TrackingTarget::player;
        g.entranceEnabled = hasEntrance(g.kind);
        if (g.kind == GraphicKind::manToMan)
            g.movie =
                store.pendingMaterialPresetMovie ? store.pendingMaterialPresetMovie : store.manToManRingMovie;
        else if (g.kind == GraphicKind::ring || g.kind == GraphicKind::teamRing)
            g.movie = store.currentRing;
        if (g.kind == GraphicKind::trail) g.trailDuration = 2.0;
        if (g.kind == GraphicKind::name) configureNewName(store, g);
        // Applied last, on top of the defaults set above; what it returns is what gets stored.
        written = withPendingPreset(store, g);
        isNew = true;
    }

    store.setRate(0);
    store.movementPreviewID.reset();
    // The checkpoint comes after every early return and before the graphics change, so a refused
    // pick adds none.
    store.checkpoint();
    // Segment and graphic are looked up afresh by id after the checkpoint, not through the pointer
    // and iterator taken before it. The id and member count are read before `written` is moved
    // away.
    Segment* clipNow = store.mutableSegment();
    const Uuid id = written->id;
    const std::int64_t members = written->teamRingCount();
    if (isNew) {
        clipNow->graphics.push_back(std::move(*written));
    } else {
        clipNow->graphics.edit(std::ranges::find(clipNow->graphics, id, &Graphic::id)) = std::move(*written);
    }
    // Copied before `cancelTracking`, so that the choice of member below does not depend on the
    // picking state it leaves behind.
    const GraphicKind kind = store.trackingKind;
    store.setSelectedGraphic(id);
    store.cancelTracking();
    selectGraphicForEditing(store, id);
    // A two-point graphic opens on its first endpoint, a team ring on its newest member: index 3
    // of four.
    if (isTwoPointTracking(kind))
        store.selectedTeamRingIndex = 0;
    else if (kind == GraphicKind::teamRing)
        store.selectedTeamRingIndex = std::max<std::int64_t>(members, 1) - 1;
    store.refresh();
    store.status = L10n::text("手動トラッキングを追加 • 時間を移動し、位置やサイズを変えると自動で記録");
    store.markChanged();
}

// ------------------------------------------------------------------ hooks

void installTrackingPickMode(EditorStore& store) {
    // The hooks capture nothing and work on the store they are called with, so installing them
    // ties no lifetime to this one.
    store.activateTracking = [](EditorStore& s, bool repair, GraphicKind kind, bool addTeam) {
        zb::activateTracking(s, repair, kind, addTeam);
    };
    store.finishTeamPicking = [](EditorStore& s) { zb::finishTeamPicking(s); };
}

} // namespace zb
