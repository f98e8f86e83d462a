/*
 * Decides which materials the canvas menu lists for video and for other clips, and carries out the
 * choice. chooseCanvasMaterial checks the choice again with canvasMaterialMenuOffers, then takes
 * one of four routes: timeline text, scoreboard, tracking pick, or tool and click. The first two
 * come before the bounds check, so they also take points outside the picture.
 */
#include "quickedit/CanvasMaterialChoice.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasTools.h"
#include "editor/EditorFeatures.h"
#include "materials/FrontmostMaterial.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"
#include "tracking/TrackingPickMode.h"

#include <algorithm>

namespace zb {

namespace {

using K = GraphicKind;

bool insideImage(Point p) {
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

} // namespace

const std::vector<GraphicKind>& canvasMaterialMenuKinds(bool video) {
    static const std::vector<GraphicKind> onVideo{
        K::colorSpot,    K::ring,      K::teamRing, K::manToMan, K::simpleArrow, K::arrow, K::loftedArc,
        K::qvrSpotlight, K::spotlight, K::name,     K::trail,    K::ghostReplay, K::text,  K::scoreboard};
    static const std::vector<GraphicKind> onFreeze{
        K::playerGlow,  K::laserWall, K::lineAndSpace, K::ring,  K::teamRing,     K::manToMan,
        K::simpleArrow, K::arrow,     K::loftedArc,    K::space, K::visionCone,   K::line,
        K::colorSpot,   K::spotlight, K::text,         K::name,  K::qvrSpotlight, K::playerMove,
        K::playerErase, K::zoom,      K::scoreboard};
    return video ? onVideo : onFreeze;
}

bool canvasMaterialMenuOffers(const EditorStore& store, GraphicKind kind, bool video) {
    if (!video || kind == K::scoreboard) return true;
    // This test also lets chooseCanvasMaterial call addTimelineText without checking that it is
    // set.
    if (kind == K::text) return bool(store.canvasServices.addTimelineText);
    return EditorFeatures::tracking;
}

void chooseCanvasMaterial(EditorStore& store, const Uuid& clipID, GraphicKind kind, Point point,
                          bool manual) {
    const Segment* clip = store.segment();
    // A choice made for a clip that is no longer the current segment is dropped without a message.
    if (!clip || clip->id != clipID) return;
    const bool video = clip->kind == Segment::Kind::video;
    if (!canvasMaterialMenuOffers(store, kind, video)) return;
    if (video && kind == K::text) {
        store.canvasServices.addTimelineText(store, outputPoint(*clip, point));
        return;
    }
    if (kind == K::scoreboard) {
        addScoreboard(store, nullptr, point);
        return;
    }
    // On video every kind left here needs a point to track; elsewhere only kinds with a player
    // cutout are held to the picture. The edges count as inside: x = 1 passes, 1.01 does not.
    if (!insideImage(point) && (video || hasPlayerCutout(kind))) {
        store.status = L10n::text("映像内の対象をクリックしてください");
        store.markChanged();
        return;
    }
    if (video) {
        activateTracking(store, false, kind, false);
        pickTrackingPoint(store, point, manual);
        return;
    }
    // The kind goes in first, since the click passes only the point.
    activate(store, kind);
    canvasClick(store, point);
}

} // namespace zb
