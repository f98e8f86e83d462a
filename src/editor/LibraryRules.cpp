/*
 * Answers what the library shows and permits: which graphic kinds are listed or usable for the
 * selected clip, which prompts and labels appear, and which media are offered. A segment is first
 * reduced to `ClipFacts`, and the listing and usability tests then work from those flags and the
 * tracking list. Nothing here changes the project or the store.
 */
#include "editor/LibraryRules.h"

#include "model/Localization.h"
#include "model/Model.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>
#include <cmath>

namespace zb {

// No segment gives all flags false, which the rules below treat like a video clip since they test
// only `freeze`. A title card that is not a freeze has both `video` and `titleCard` set.
ClipFacts ClipFacts::of(const Segment* segment) {
    if (!segment) return {};
    const bool freeze = segment->kind == Segment::Kind::freeze;
    return {.hasClip = true, .video = !freeze, .freeze = freeze, .titleCard = segment->titleCard == true};
}

std::string libraryTabTitle(int tab) {
    switch (tab) {
    case 0:
        return L10n::text("素材");
    case 1:
        return L10n::text("映像");
    case 2:
        return L10n::choose("タイトル", "Titles");
    default:
        return L10n::choose("切替", "Transitions");
    }
}

// Compares with the fixed Japanese titles, so pass an entry of `librarySectionTitles`, not a
// translated label.
std::vector<GraphicKind> kinds(std::string_view sectionTitle) {
    using K = GraphicKind;
    if (sectionTitle == "リング") return {K::ring, K::teamRing, K::manToMan};
    if (sectionTitle == "矢印・線") return {K::simpleArrow, K::arrow, K::loftedArc, K::line};
    if (sectionTitle == "エリア") return {K::space, K::laserWall, K::lineAndSpace, K::visionCone};
    return {K::colorSpot,  K::ghostReplay,  K::trail,     K::playerMove, K::playerErase, K::zoom,
            K::playerGlow, K::qvrSpotlight, K::spotlight, K::name,       K::text};
}

// Built on first use and kept until the program ends, so the returned reference stays valid.
const std::vector<GraphicKind>& trackingMaterials() {
    using K = GraphicKind;
    static const std::vector<GraphicKind> list{K::colorSpot,   K::ring,  K::teamRing,  K::manToMan,
                                               K::simpleArrow, K::arrow, K::loftedArc, K::qvrSpotlight,
                                               K::spotlight,   K::name,  K::trail,     K::ghostReplay};
    return list;
}

bool isTrackingMaterial(GraphicKind kind) {
    return std::ranges::find(trackingMaterials(), kind) != trackingMaterials().end();
}

namespace {
bool placeableOnVideo(GraphicKind kind) {
    return kind == GraphicKind::space || kind == GraphicKind::text || isTrackingMaterial(kind);
}
} // namespace

// `name` is refused first because it is a tracking material and would otherwise pass on video.
bool isListedInLibrary(GraphicKind kind, const ClipFacts& clip) {
    if (kind == GraphicKind::name) return false;
    if (clip.freeze) return kind != GraphicKind::trail && kind != GraphicKind::ghostReplay;
    return placeableOnVideo(kind);
}

// Wider than the listing: on a freeze clip `trail` is usable here although it has no row.
bool isUsableInLibrary(GraphicKind kind, const ClipFacts& clip) {
    return clip.freeze || placeableOnVideo(kind);
}

std::string libraryPrompt(const ClipFacts& clip) {
    return L10n::text(clip.freeze ? "素材を選んで、映像をクリック" : "素材を選んで、選手をクリック");
}

// The order decides: for a two-point kind, repairing outranks the picked first point. The ball
// target changes the prompt only for trails.
std::string trackingPickPrompt(const TrackingPickState& state) {
    if (isTwoPointTracking(state.kind)) {
        if (state.repairing) return L10n::choose("修正する選手の胸をクリック", "Click the player to repair");
        return state.firstPointPicked ? L10n::choose("B地点の選手をクリック", "Click player B")
                                      : L10n::choose("A地点の選手をクリック", "Click player A");
    }
    if (state.kind == GraphicKind::trail)
        return L10n::text(state.target == TrackingTarget::ball ? "ボールの中心をクリック"
                                                               : "選手の胸をクリック");
    if (state.kind == GraphicKind::teamRing) return L10n::text("選手を順にクリック · Enterで確定");
    return L10n::text("選手の胸をクリック");
}

std::string trackingHint(bool picking, GraphicKind kind) {
    if (picking && kind == GraphicKind::ghostReplay)
        return L10n::choose("選手をクリックして残像を自動で作成",
                            "Click a player to create ghosts automatically");
    return L10n::text("⌘を押しながら配置すると手動追跡");
}

// Rounds to whole seconds, halves away from zero: 7 gives "7秒", 2.5 gives "3秒". That text is then
// the key for translation.
std::string trackingDurationLabel(double seconds) {
    return L10n::text(std::to_string(static_cast<int>(std::lround(seconds))) + "秒");
}

// The pointers refer into `project.media`; they hold only while the project lives and that list is
// not altered.
std::vector<const Media*> libraryMedia(const Project& project) {
    std::vector<const Media*> listed;
    for (const Media& medium : project.media)
        if (!isTitleBackground(project, medium.id)) listed.push_back(&medium);
    return listed;
}

} // namespace zb
