/*
 * Routes one viewer click to the single action that the store's current state calls for.
 * canvasClick tests the picking modes first, then the armed tool, and a click with no tool goes to
 * selection. Points gather in store.pendingPoints, which the protection and perspective modes
 * share with the drawing tools, until the needed count is reached; drawing tools then hand over to
 * commitGraphic. The helpers take a checkpoint before they change the clip, and the protection
 * area and the added team ring are first tried on a copy of the project, so a refusal leaves the
 * document untouched.
 */
#include "canvas/CanvasClick.h"

#include "canvas/CanvasCommit.h"
#include "canvas/CanvasEditLimits.h"
#include "canvas/PlayerCutoutDetection.h"
#include "clips/ClipTransform.h"
#include "materials/FrontmostMaterial.h"
#include "model/Localization.h"
#include "render/RendererGeometry.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Kinds that are complete with their first point, so canvasClick commits them on the same click.
bool singleClickKind(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::ring:
    case GraphicKind::colorSpot:
    case GraphicKind::spotlight:
    case GraphicKind::qvrSpotlight:
    case GraphicKind::text:
    case GraphicKind::name:
    case GraphicKind::zoom:
        return true;
    default:
        return false;
    }
}

// Kinds committed by the second click. A kind in neither list, and without a rule of its own in
// canvasClick's last test, keeps collecting points until the user finishes it.
bool twoPointKind(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::manToMan:
    case GraphicKind::laserWall:
    case GraphicKind::arrow:
    case GraphicKind::simpleArrow:
    case GraphicKind::visionCone:
    case GraphicKind::loftedArc:
        return true;
    default:
        return false;
    }
}

void clampPlayhead(EditorStore& store) {
    store.localTime = std::min(store.localTime, store.duration());
}

void sampleGround(EditorStore& store, Point p) {
    std::optional<RGB> sample;
    if (store.base && store.canvasServices.groundSample)
        sample = store.canvasServices.groundSample(*store.base, p);
    // Leaving here keeps the picking mode on and the project unchanged, so the user can simply
    // click again.
    if (!sample) {
        store.status = L10n::choose("映像内の芝をクリックしてください", "Click the grass in the video");
        store.markChanged();
        return;
    }
    store.setPickingGround(false);
    if (Segment* clip = store.mutableSegment()) {
        store.checkpoint();
        // The clip is fetched again so the writes below do not rely on a pointer obtained before
        // the checkpoint.
        clip = store.mutableSegment();
        // A clip that holds only the single colour starts its list from it, so the earlier sample
        // is not lost when the second one arrives.
        std::vector<RGB> samples = clip->groundSamples ? *clip->groundSamples
                                   : clip->groundRGB   ? std::vector<RGB>{*clip->groundRGB}
                                                       : std::vector<RGB>{};
        // The oldest sample makes room for the new one: seven samples grow to eight, and eight
        // drop the first and stay at eight.
        if (samples.size() > 7) samples.erase(samples.begin());
        samples.push_back(*sample);
        clip->groundSamples = std::move(samples);
        clip->groundRGB = *sample;
        clip->groundKeyEnabled = true;
        clip->playerMask = true;
        clampPlayhead(store);
        store.refresh();
    }
    // The sample also goes to the selected graphic when its kind has a player cutout; the status
    // text then tells the user to go on with the cutout.
    const auto selected = store.graphic();
    const bool cutoutSelected = selected && hasPlayerCutout(selected->kind);
    if (cutoutSelected) store.editGraphic([&](Graphic& g) { g.groundRGB = *sample; });
    store.status = cutoutSelected
                       ? L10n::choose("地面色を取得しました。選手の胸をクリックして切り抜けます",
                                      "Ground color sampled. Click the player's chest to cut them out.")
                       : L10n::choose("ピッチキーイングを適用しました • 右側で強度を調整できます",
                                      "Pitch keying applied • Adjust strength in the inspector");
    store.markChanged();
}

// Two clicks make one area, stored in the order clicked. The points are emptied and the mode ends
// before the limit check, so a refused area has to be started again from its first point.
void addProtectionPoint(EditorStore& store, Point p) {
    store.pendingPoints.push_back(p);
    store.markChanged();
    if (store.pendingPoints.size() != 2) return;
    const std::vector<Point> area = store.pendingPoints;
    store.pendingPoints.clear();
    store.setProtecting(false);
    if (store.segment()) {
        Project next = store.project;
        Segment& clip = next.segments[static_cast<std::size_t>(store.selected())];
        if (!clip.protectedPlayers) clip.protectedPlayers.emplace();
        clip.protectedPlayers->push_back(area);
        if (!documentAccepts(store.project, next)) {
            store.status = limitRefusedStatus();
            return;
        }
        // The checkpoint has to come before the new project is moved in, so that undo returns to
        // the state without the area.
        store.checkpoint();
        store.project = std::move(next);
        clampPlayhead(store);
        store.refresh();
    }
    store.status = L10n::choose("選手の保護範囲を追加", "Player protection area added");
}

// Acts on the fourth corner. Crossing corners are discarded but calibration stays on, so the next
// click counts as the first corner again; only a valid quad ends the mode.
void addPerspectiveCorner(EditorStore& store, Point p) {
    store.pendingPoints.push_back(p);
    store.markChanged();
    if (store.pendingPoints.size() != 4) return;
    const std::vector<Point> quad = store.pendingPoints;
    store.pendingPoints.clear();
    if (!Project::validQuad(quad)) {
        store.status = L10n::choose("四隅が交差しています。左上から時計回りに指定してください",
                                    "The corners cross. Select them clockwise from the top left.");
        return;
    }
    if (store.segment()) {
        store.checkpoint();
        Segment* clip = store.mutableSegment();
        clip->pitch = quad;
        clip->perspective = true;
        clampPlayhead(store);
        store.refresh();
    }
    store.setCalibration(false);
    store.status = L10n::choose("手動パースを適用", "Manual perspective applied");
}

// Needs a selected clip, which canvasClick has checked, and a point already unprojected and
// clamped. Extends the selected graphic if it is a team ring, else starts a new one and selects
// it, so that the next click finds and extends it.
void addTeamRingMember(EditorStore& store, Point p) {
    Segment* clip = store.mutableSegment();
    const auto selected = store.selectedGraphic();
    const auto it = std::ranges::find_if(clip->graphics, [&](const Graphic& g) {
        return selected && g.id == *selected && g.kind == GraphicKind::teamRing;
    });
    if (it != clip->graphics.end()) {
        Graphic copy = *it;
        // The ring is added to a copy, so a refused append returns with the project and the undo
        // history unchanged.
        if (!copy.appendTeamRing(p, std::nullopt)) return;
        if (store.canvasServices.applyPresetMemberSize)
            store.canvasServices.applyPresetMemberSize(store, copy, copy.teamRingCount() - 1);
        // The position is kept as an index because the iterator belongs to the current project,
        // not to the copy edited below.
        const auto index = static_cast<std::size_t>(it - clip->graphics.begin());
        Project next = store.project;
        next.segments[static_cast<std::size_t>(store.selected())].graphics[index] = copy;
        if (!documentAccepts(store.project, next)) {
            store.status = limitRefusedStatus();
            store.markChanged();
            return;
        }
        store.checkpoint();
        store.project = std::move(next);
    } else {
        store.checkpoint();
        Graphic g = Graphic::newMaterial(GraphicKind::teamRing);
        g.points = {p};
        if (store.currentRing) g.movie = store.currentRing;
        g.entranceEnabled = true;
        g = withPendingPreset(store, g);
        const Uuid id = g.id;
        store.mutableSegment()->graphics.push_back(std::move(g));
        store.setSelectedGraphic(id);
    }
    // Read back from the store so both branches share it: after a third ring the count is 3 and
    // the selected member index is 2.
    const auto shown = store.graphic();
    const std::int64_t members = shown ? shown->teamRingCount() : 1;
    store.selectedTeamRingIndex = members - 1;
    store.localTime = std::max(store.localTime, 0.7);
    store.renderedKey.clear();
    store.refresh();
    store.status = L10n::choose("クリックでリングを追加 · Returnまたは追加完了で終了",
                                "Click to add rings · Return or Finish adding to complete");
    store.markChanged();
}

} // namespace

// Each handled case returns, so the order of the tests decides which mode wins. The point may be
// rewritten three times on the way: to output coordinates, through the perspective, and by the
// final clamp.
void canvasClick(EditorStore& store, Point p) {
    const std::optional<GraphicKind> tool = store.tool();
    // These modes pick from the video image itself, so their clicks skip the output mapping even
    // while a tool is armed.
    const bool imageMode = store.pickingGround() || store.protecting() || store.calibration();
    // Kinds placed on the output frame take the click through the clip's zoom and position.
    if (tool && usesOutputCoordinates(*tool) && !imageMode) {
        const Segment* clip = store.segment();
        p = clip ? outputPoint(*clip, p) : p;
    }
    if (store.processingAsset()) {
        store.status = L10n::choose("リングを準備中…", "Preparing ring…");
        store.markChanged();
        return;
    }
    const Segment* clip = store.segment();
    if (!clip) return;
    // On a video clip only ground picking, the space tool and the text tool get through. An empty
    // tool differs from both kinds, so a click without a tool ends here and selects nothing.
    if (clip->kind == Segment::Kind::video && !store.pickingGround() && tool != GraphicKind::space &&
        tool != GraphicKind::text)
        return;
    // Must come before the clamp below, which would let a NaN through because its comparisons are
    // all false.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // Handled ahead of the range check, so corners outside 0 to 1 reach the service too.
    if (store.pitchCoverCropping) {
        if (store.canvasServices.pickPitchCoverCorner) store.canvasServices.pickPitchCoverCorner(store, p);
        return;
    }
    if (store.playerRepairPicking) {
        if (store.canvasServices.pickPlayerRepairSource)
            store.canvasServices.pickPlayerRepairSource(store, p);
        return;
    }
    // Points off the image are refused here, not clamped, since a click at x = 1.05 would
    // otherwise act on whatever lies at the edge.
    if ((imageMode || (tool && hasPlayerCutout(*tool))) &&
        !GraphicCoordinates::contains(p, ClosedRange{0, 1})) {
        store.status =
            L10n::choose("映像内の対象をクリックしてください", "Click the target inside the video");
        store.markChanged();
        return;
    }
    if (store.pickingGround()) return sampleGround(store, p);
    if (store.protecting()) {
        addProtectionPoint(store, p);
        store.markChanged();
        return;
    }
    if (store.calibration()) {
        addPerspectiveCorner(store, p);
        store.markChanged();
        return;
    }
    if (!tool) {
        const auto hit = frontmostMaterial(store, p, QSizeF(1280, 720));
        selectGraphicForEditing(store, hit ? std::optional(hit->id) : std::nullopt);
        return;
    }
    const GraphicKind kind = *tool;
    // Returns even without the service, because commitGraphic accepts nothing but a space on a
    // video clip.
    if (kind == GraphicKind::text && clip->kind == Segment::Kind::video) {
        if (store.canvasServices.addTimelineText) store.canvasServices.addTimelineText(store, p);
        return;
    }
    const bool offscreen = allowsOffscreenPlacement(kind);
    // These kinds keep the position as clicked; the others are converted through the clip's pitch
    // quad when perspective is on.
    const bool screenKind = kind == GraphicKind::colorSpot || kind == GraphicKind::spotlight ||
                            kind == GraphicKind::text || kind == GraphicKind::zoom || hasPlayerCutout(kind);
    if (clip->perspective && !screenKind) p = Renderer::unproject(p, clip->pitch, !offscreen);
    const double low = offscreen ? -3 : 0;
    const double high = offscreen ? 3 : 1;
    // An x of 1.4 becomes 1 for an ordinary kind but stays 1.4 for one allowed offscreen, which is
    // held to -3 to 3.
    p = {std::clamp(p.x, low, high), std::clamp(p.y, low, high)};

    if (hasPlayerCutout(kind)) return startPlayerDetection(store, p, kind);
    if (kind == GraphicKind::teamRing) return addTeamRingMember(store, p);

    // Tested before the point is added, so the list can reach the limit but not pass it: the 65th
    // click is refused, or the 13th for a QVR kind.
    const std::size_t limit = isQVR(kind) ? 12 : 64;
    if (store.pendingPoints.size() >= limit) {
        store.status = L10n::choose("点の上限です。Returnで確定してください",
                                    "Point limit reached. Press Return to finish.");
        store.markChanged();
        return;
    }
    store.pendingPoints.push_back(p);
    store.markChanged();
    const std::size_t n = store.pendingPoints.size();
    const bool twoCornerSpace = kind == GraphicKind::space && store.spaceShape != SpaceShape::polygon;
    // The counts are compared for equality, so the commit happens on the click that reaches them.
    // When commitGraphic rejects the fourth point of a line and space it removes it, and the next
    // click makes four again.
    if ((kind == GraphicKind::space && store.recordingPitch && n == 4) || singleClickKind(kind) ||
        (twoPointKind(kind) && n == 2) || (twoCornerSpace && n == 2) ||
        (kind == GraphicKind::lineAndSpace && n == 4))
        commitGraphic(store);
}

} // namespace zb
