/*
 * Answers questions about the store's selected clip and material, and carries out the small canvas
 * commands on them. Each command first tests that what it acts on exists, then changes the store
 * and has the change announced, usually through `markChanged`. `previewEntrance` relies on
 * `canPreviewEntrance` for its conditions, so the two must agree on what counts as an entrance.
 * The mode switches clear the tool and the pending points, so that earlier clicks do not mix with
 * the new mode.
 */
#include "canvas/CanvasSelection.h"

#include "model/Localization.h"
#include "render/MaterialEffects.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

const Media* mediumOf(const Project& project, const Segment& clip) {
    return project.mediaFor(clip);
}

} // namespace

bool selectedGraphicIsVisible(const EditorStore& store) {
    const auto g = store.graphic();
    const auto location = store.selectedGraphicLocation();
    const Segment* shown = store.segment();
    if (!g || !location) return false;
    const Segment& owner = std::as_const(store.project).segments[location->segmentIndex];
    // Ordinary materials need only their clip to be shown; opening titles go on to the time checks
    // below.
    if (g->kind != GraphicKind::openingTitle) return shown && owner.id == shown->id;
    // A title with a span on the timeline is decided by that span alone, even when the playhead is
    // over a clip other than its owner.
    for (const TimelineTitleSpan& span : timelineTitleSpans(store.project))
        if (span.ownerIndex == location->segmentIndex && span.graphic.id == g->id)
            return span.range.contains(store.timelineTime());
    if (!shown || owner.id != shown->id) return false;
    const Media* medium = mediumOf(store.project, owner);
    // Titles without a span are judged in clip time, at 30 frames per second when the clip has no
    // medium. If there is no range either, the title shows only on a title card.
    const auto range = materialTimeRange(*g, owner, medium ? medium->fps : 30);
    return range ? range->contains(store.localTime) : owner.titleCard.value_or(false);
}

bool canPreviewEntrance(const EditorStore& store) {
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    if (!clip || !g) return false;
    if (clip->kind == Segment::Kind::freeze) {
        // A material that already stood in the previous freeze under the same id does not enter
        // again; with no previous freeze, everything enters.
        const Segment* previous = store.project.previousFreeze(static_cast<std::size_t>(store.selected()));
        if (!previous) return true;
        return std::ranges::none_of(previous->graphics, [&](const Graphic& o) { return o.id == g->id; });
    }
    // On a video clip the track must begin at or after the clip's first frame. One that began
    // earlier is already there when the clip starts, leaving no entrance to play.
    return g->ringTrack && !g->ringTrack->samples.empty() &&
           g->ringTrack->samples.front().frame >= clip->startFrame;
}

void previewEntrance(EditorStore& store) {
    if (!canPreviewEntrance(store)) return;
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    // Playback and any running movement preview are stopped before the new one starts.
    store.setRate(0);
    store.movementPreviewID.reset();
    if (clip->kind == Segment::Kind::freeze) {
        store.previewMovement();
        return;
    }
    const Media* medium = store.media();
    if (!medium || !g->ringTrack || g->ringTrack->samples.empty()) return;
    // Turns the first tracked frame into clip seconds. Frame 150 in a clip starting at frame 90,
    // at 30 fps and speed 2, gives 60 / 30 / 2 = 1 second.
    const double at =
        double(g->ringTrack->samples.front().frame - clip->startFrame) / medium->fps / clip->speed;
    // Zero divided by zero gives NaN, which becomes the clip's start, as does a negative time.
    store.localTime = std::isnan(at) ? 0 : std::max(0.0, at);
    store.setRate(1.0);
    store.lastTick = store.services().clock ? store.services().clock->now() : store.lastTick;
    store.refresh();
    store.markChanged();
}

void extendSelectedWallToTop(EditorStore& store) {
    const auto g = store.graphic();
    const Segment* clip = store.segment();
    if (!g || g->kind != GraphicKind::laserWall || !clip) return;
    // The corners count only while perspective is on; otherwise an empty quad is passed.
    const std::vector<Point> quad = clip->perspective ? clip->pitch : std::vector<Point>{};
    const std::vector<Point> screen = LaserWallGeometry::screenPoints(*g, quad);
    // Elements 2 and 3 are read below as the top points, so any other count leaves the wall alone.
    if (screen.size() != 4) return;
    store.editGraphic([&](Graphic& wall) {
        // Zero is the frame's upper edge, so −0.08 lies just above it. Each x is kept from the
        // current top point.
        wall.wallTopPoints = std::vector<Point>{{screen[2].x, -0.08}, {screen[3].x, -0.08}};
    });
    store.localTime = std::max(store.localTime, 0.7);
    store.status = L10n::choose("上の2点を画面外へ伸ばしました", "Extended both top points above the frame");
    store.markChanged();
}

void resetSelectedWallTop(EditorStore& store) {
    const auto g = store.graphic();
    if (!g || g->kind != GraphicKind::laserWall) return;
    // Removing the stored top points, instead of writing new ones, lets the wall's height decide
    // the top again.
    store.editGraphic([](Graphic& wall) { wall.wallTopPoints.reset(); });
    store.localTime = std::max(store.localTime, 0.7);
    store.status = L10n::choose("上の2点を高さに合わせました", "Reset both top points to the wall height");
    store.markChanged();
}

std::optional<GraphicKind> selectedMaterialKind(const EditorStore& store) {
    const Segment* clip = store.segment();
    const auto g = store.graphic();
    // Tracking on a video clip comes first, then the active tool, then the selection. While a
    // player is being picked the tracking kind wins even over a selected material, but during a
    // running job the selected material wins. A job that follows the pitch is ignored here.
    if (clip && clip->kind == Segment::Kind::video) {
        if (store.trackingPicking) return store.trackingKind;
        if (store.trackingJob && !store.trackingJob->followsPitch) return g ? g->kind : store.trackingKind;
    }
    if (store.tool()) return store.tool();
    if (g) return g->kind;
    return std::nullopt;
}

void beginPitchKeying(EditorStore& store) {
    if (!store.segment() || store.projectBusy() || store.exporting) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    // Tracking, the tool, pending points and protection editing are all closed so that none of
    // them competes for the next click.
    store.cancelTracking();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.protectionEditing = false;
    store.setPickingGround(true);
    store.status = L10n::choose("映像上の芝を1回クリック。日なた・日陰の色も追加できます。",
                                "Click the pitch once. Add sunlit and shaded grass colors as needed.");
    store.markChanged();
}

void calibrate(EditorStore& store) {
    const Segment* clip = store.segment();
    if (!clip || clip->kind != Segment::Kind::freeze) return;
    clearMaterialPreset(store);
    store.setCalibration(true);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.status = L10n::choose("ピッチの四隅を 左上 → 右上 → 右下 → 左下 の順にクリック",
                                "Click pitch corners: top left → top right → bottom right → bottom left");
    store.markChanged();
}

void move(EditorStore& store, int offset) {
    // Widened so that a large offset cannot overflow `int`. An out-of-range target returns before
    // the checkpoint, which avoids an undo step that changes nothing.
    const long long target = static_cast<long long>(store.selected()) + offset;
    if (target < 0 || target >= static_cast<long long>(store.project.segments.size())) return;
    store.checkpoint();
    // The two clips trade places: an offset of 2 from position 1 swaps clips 1 and 3 and leaves
    // clip 2 where it is.
    std::swap(store.project.segments[static_cast<std::size_t>(store.selected())],
              store.project.segments[static_cast<std::size_t>(target)]);
    // The selection follows the clip to its new position.
    store.choose(static_cast<int>(target));
    store.markChanged();
}

} // namespace zb
