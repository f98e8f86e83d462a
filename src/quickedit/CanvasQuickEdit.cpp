/*
 * Decides what the quick-edit bar may edit and carries out its reads and writes on the store.
 * canvasQuickEditTarget derives a target from the present selection and mode; quickEditGraphic
 * derives it again on each call and hands out the graphic only if both are equal. The getters
 * build on that check, and the setters use it directly or through their getter before calling
 * editGraphic. Each setter has to write the field its getter reads first, otherwise the bar would
 * go on showing the old value.
 */
#include "quickedit/CanvasQuickEdit.h"

#include "canvas/CanvasSelection.h"
#include "model/Model.h"
#include "render/MovingArrowEffect.h"
#include "render/RendererGeometry.h"
#include "rings/RingPalette.h"
#include "store/EditorStore.h"
#include "titles/OverlayAccess.h"

#include <cmath>

namespace zb {

namespace {

// Colours shown for materials that store none of their own.
const RGB kWhite{1, 1, 1};
const RGB kBlack{0, 0, 0};
const RGB kLime{0.7, 1.0, 0.2};

bool hasPositionAt(const RingTrack& track, std::int64_t frame) {
    return track.position(frame).has_value();
}

// Whether the material is drawn at the playhead, so that the bar has something to sit beside.
bool onScreenNow(const EditorStore& store, const Segment& segment, const Graphic& g,
                 const std::optional<std::int64_t>& member) {
    if (g.kind == GraphicKind::openingTitle) return selectedGraphicIsVisible(store);
    if (segment.kind == Segment::Kind::freeze) return true;
    if (g.kind == GraphicKind::scoreboard) return true;
    const std::int64_t frame = store.frame();
    // A pitch track settles the question alone; player tracks are not looked at when one exists.
    if (g.pitchTrack) return g.pitchTrack->points(frame).has_value();
    const std::vector<RingTrack> tracks = g.tracks();
    if (member) {
        // The selected ring index may no longer fit the tracks, so one out of range counts as not
        // on screen.
        if (*member < 0 || *member >= std::int64_t(tracks.size())) return false;
        return hasPositionAt(tracks[std::size_t(*member)], frame);
    }
    // A position in one track is not enough here: the rendered result for this frame must contain
    // points.
    if (isTwoPointTracking(g.kind)) return !g.renderedTwoPointTracking(frame).points.empty();
    for (const RingTrack& track : tracks)
        if (hasPositionAt(track, frame)) return true;
    // A material on a video clip that has no tracks also ends here, and so gets no bar.
    return false;
}

// The selected material, when `target` is still the bar's current target.
std::optional<Graphic> quickEditGraphic(const EditorStore& store, const CanvasQuickEditTarget& target) {
    // The target is worked out afresh, so a change of selection, playhead or mode since the bar
    // opened makes the comparison fail.
    const auto now = canvasQuickEditTarget(store);
    if (!now || !(*now == target)) return std::nullopt;
    return store.graphic();
}

bool validColor(const RGB& color) {
    // RGB does not guarantee three components, and comparisons alone would let a NaN through,
    // hence the size and isfinite checks.
    if (color.size() != 3) return false;
    for (const double c : color)
        if (!std::isfinite(c) || c < 0 || c > 1) return false;
    return true;
}

} // namespace

std::optional<CanvasQuickEditTarget> canvasQuickEditTarget(const EditorStore& s) {
    // One of these states is enough to withhold the target. Because quickEditGraphic calls this
    // function, it also stops reads and writes from a bar that is already open.
    if (s.rate() != 0 || s.projectBusy() || s.exporting || s.processingAsset() || s.detectingPlayer ||
        s.reconnecting || s.trackingJob || s.trackingPicking || s.trackingRepairID || s.trackingAddTeam ||
        s.tool() || s.calibration() || s.protectionEditing || s.cutoutEditing() || s.protecting() ||
        s.pickingGround() || s.playerRepairPicking || s.pitchCoverCropping || s.pitchCoverAdjusting ||
        s.hiddenGraphics)
        return std::nullopt;
    const Segment* segment = s.segment();
    const auto graphic = s.graphic();
    if (!segment || !graphic) return std::nullopt;
    if (hasTransformOverlay(*graphic)) return std::nullopt;
    std::optional<std::int64_t> member;
    // Taken for team ring materials alone, so an index left in the store does not end up in the
    // target of another kind.
    if (isTeamRingMaterial(graphic->kind)) member = s.selectedTeamRingIndex;
    if (!onScreenNow(s, *segment, *graphic, member)) return std::nullopt;

    CanvasQuickEditTarget target;
    const auto location = s.selectedGraphicLocation();
    // The selected graphic may belong to another segment than the displayed one. Its own segment
    // is preferred, and the displayed one serves when there is no valid location.
    target.segmentID = location && location->segmentIndex < s.project.segments.size()
                           ? std::as_const(s.project).segments[location->segmentIndex].id
                           : segment->id;
    target.graphicID = graphic->id;
    target.subtitle = graphic->kind == GraphicKind::openingTitle && s.selectedTitleSubtitle;
    target.member = member;
    return target;
}

std::optional<RGB> quickEditColor(const EditorStore& store, const CanvasQuickEditTarget& target) {
    const auto found = quickEditGraphic(store, target);
    if (!found) return std::nullopt;
    const Graphic& g = *found;
    // Subtitle and ring member are handled before the kind, because they name a part of the
    // graphic with a colour of its own.
    if (target.subtitle) {
        if (g.openingTitle && g.openingTitle->subtitleRGB) return *g.openingTitle->subtitleRGB;
        return kWhite;
    }
    if (target.member) return g.memberRingColor(*target.member);
    switch (g.kind) {
    case GraphicKind::ghostReplay:
        // Without settings the outline counts as on, in the default orange. With settings and the
        // outline off there is no colour to edit.
        if (!g.ghostReplay) return RGB{1.0, 0.42, 0.12};
        if (g.ghostReplay->outlineEnabled) return g.ghostReplay->outlineRGB;
        return std::nullopt;
    case GraphicKind::trail:
        return g.trailRGB.value_or(kLime);
    case GraphicKind::ring:
        return g.ringTintRGB ? *g.ringTintRGB : RingPalette::sourceRGB(g);
    default:
        break;
    }
    // Placed between the two switches on purpose of order: ghost replay, trail and ring keep their
    // colour even with a movie, the kinds below lose it.
    if (g.movie) return std::nullopt;
    switch (g.kind) {
    case GraphicKind::openingTitle:
    case GraphicKind::lineAndSpace:
    case GraphicKind::name:
    case GraphicKind::simpleArrow:
    case GraphicKind::text:
        return g.colorRGB.value_or(kWhite);
    case GraphicKind::laserWall:
    case GraphicKind::space:
    case GraphicKind::line:
        return g.colorRGB.value_or(kLime);
    case GraphicKind::loftedArc:
        return g.colorRGB.value_or(kBlack);
    case GraphicKind::playerGlow:
        return g.colorRGB.value_or(RGB{0.2, 0.65, 1.0});
    case GraphicKind::qvrSpotlight:
        return g.colorRGB.value_or(RGB{1.0, 0.83, 0.35});
    case GraphicKind::arrow:
        if (!MovingArrowEffect::handles(g)) return std::nullopt; // drawn by the marker renderer
        if (g.colorRGB) return *g.colorRGB;
        return g.arrowStyle == ArrowStyle::drawPass ? kWhite : RGB{1.0, 0.578105, 0.0};
    default:
        return std::nullopt;
    }
}

void setQuickEditColor(EditorStore& store, const RGB& color, const CanvasQuickEditTarget& target) {
    if (!validColor(color)) return;
    const auto g = quickEditGraphic(store, target);
    if (!g) return;
    const auto current = quickEditColor(store, target);
    // The comparison is with the colour shown, defaults included. Choosing white for a text
    // without a stored colour therefore writes nothing and leaves colorRGB unset.
    if (!current || *current == color) return;
    // The branches follow the order of quickEditColor, so the field written is the one read back.
    if (target.subtitle) {
        store.editGraphic([&](Graphic& e) {
            if (e.openingTitle) e.openingTitle->subtitleRGB = color;
        });
    } else if (target.member) {
        const std::int64_t member = *target.member;
        store.editGraphic([&](Graphic& e) { e.setMemberRingColor(color, member); });
    } else if (g->kind == GraphicKind::ghostReplay) {
        store.editGraphic([&](Graphic& e) {
            if (!e.ghostReplay) e.ghostReplay = GhostReplaySettings{}; // 0.5 s, 4 images, 0.55, outline on
            e.ghostReplay->outlineRGB = color;
        });
    } else if (g->kind == GraphicKind::trail) {
        store.editGraphic([&](Graphic& e) { e.trailRGB = color; });
    } else if (g->kind == GraphicKind::ring) {
        store.editGraphic([&](Graphic& e) { e.ringTintRGB = color; });
    } else {
        store.editGraphic([&](Graphic& e) { e.colorRGB = color; });
    }
}

void setQuickEditOpacity(EditorStore& store, double opacity, const CanvasQuickEditTarget& target) {
    // Negative zero is not less than 0, so it needs the signbit test.
    if (!std::isfinite(opacity) || opacity < 0 || opacity > 1 || std::signbit(opacity)) return;
    const auto g = quickEditGraphic(store, target);
    if (!g || g->opacity.value_or(1) == opacity) return;
    store.editGraphic([&](Graphic& e) { e.opacity = opacity; });
}

std::optional<bool> quickEditLine(const EditorStore& store, const CanvasQuickEditTarget& target) {
    const auto g = quickEditGraphic(store, target);
    if (!g || g->kind != GraphicKind::teamRing || g->teamRingCount() < 2) return std::nullopt;
    // teamLine wins over teamFill. With teamFill on and teamLine unset the line reads as on;
    // switching it off stores teamLine = false, which then decides, and teamFill stays as it was.
    if (g->teamLine) return *g->teamLine;
    if (g->teamFill) return *g->teamFill;
    return false;
}

void setQuickEditLine(EditorStore& store, bool on, const CanvasQuickEditTarget& target) {
    const auto current = quickEditLine(store, target);
    if (!current || *current == on) return;
    store.editGraphic([&](Graphic& e) { e.teamLine = on; });
}

std::optional<double> quickEditTextScale(const EditorStore& store, const CanvasQuickEditTarget& target) {
    const auto g = quickEditGraphic(store, target);
    if (!g) return std::nullopt;
    if (g->kind == GraphicKind::text || g->kind == GraphicKind::name) return g->size;
    if (g->kind == GraphicKind::openingTitle && g->openingTitle) {
        const OpeningTitleSettings& t = *g->openingTitle;
        // A title part without its own scale uses the shared textScale. The setter writes the
        // part's own scale, so the other part is not affected.
        return (target.subtitle ? t.subtitleTextScale : t.mainTextScale).value_or(t.textScale);
    }
    return std::nullopt;
}

void setQuickEditTextScale(EditorStore& store, double scale, const CanvasQuickEditTarget& target) {
    if (!std::isfinite(scale) || scale < 0.25 || scale > 3.0) return;
    // This rejects both an outdated target and a kind without a text size, so the else branch
    // below is reached for texts and names alone.
    if (!quickEditTextScale(store, target)) return;
    const bool subtitle = target.subtitle;
    store.editGraphic([&](Graphic& e) {
        if (e.kind == GraphicKind::openingTitle) {
            if (!e.openingTitle) return;
            (subtitle ? e.openingTitle->subtitleTextScale : e.openingTitle->mainTextScale) = scale;
        } else {
            e.size = scale;
        }
    });
}

bool canQuickPitchKey(const EditorStore& store) {
    const Segment* segment = store.segment();
    const auto g = store.graphic();
    return segment && segment->kind == Segment::Kind::video && g && g->kind != GraphicKind::openingTitle &&
           Renderer::materialUsesPlayerProtection(g->kind);
}

double quickEditBarWidth(const EditorStore& store, const CanvasQuickEditTarget& target) {
    // The widest case is tested first: a team ring that has both the line switch and the grass
    // shortcut needs 310, not 264.
    if (quickEditTextScale(store, target) || canQuickPitchKey(store)) return 310;
    if (quickEditLine(store, target)) return 264;
    return 224;
}

} // namespace zb
