/*
 * Turns the points collected on the canvas into a graphic on the selected clip, and carries out
 * text edits and removals. commitGraphic first checks tool, clip kind, point count and geometry,
 * then builds the starting look, lets the name, preset and pitch steps rework it, and finally
 * appends and selects it. Each edit takes its checkpoint after the last possible refusal and
 * before the first change to the project, so a refused action adds no undo step. The canvas
 * services are optional callbacks, and each is tested before it is called.
 */
#include "canvas/CanvasCommit.h"

#include "canvas/CanvasEditLimits.h"
#include "model/GraphicKindNames.h"
#include "model/Localization.h"
#include "model/TextCount.h"
#include "pitch/PitchSpaceTracking.h"
#include "render/MaterialEffects.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <algorithm>

namespace zb {

namespace {

// Characters kept of typed text and of a subtitle.
constexpr std::int64_t kTextCharacters = 120;
constexpr std::int64_t kSubtitleCharacters = 160;

// The fewest points commitGraphic accepts, which matters when the user finishes by hand: a polygon
// space needs 3, the other space shapes 2. The default of 1 still stops a commit with no points.
std::size_t minimumCommitPoints(GraphicKind kind, SpaceShape shape) {
    switch (kind) {
    case GraphicKind::space:
        return shape == SpaceShape::polygon ? 3 : 2;
    case GraphicKind::laserWall:
    case GraphicKind::manToMan:
    case GraphicKind::simpleArrow:
    case GraphicKind::teamRings:
    case GraphicKind::visionCone:
    case GraphicKind::loftedArc:
    case GraphicKind::arrow:
    case GraphicKind::line:
        return 2;
    case GraphicKind::playerGlow:
    case GraphicKind::playerMove:
    case GraphicKind::playerErase:
    case GraphicKind::teamFill:
        return 3;
    case GraphicKind::lineAndSpace:
        return 4;
    default:
        return 1;
    }
}

} // namespace

// Later steps override earlier ones: the defaults of newMaterial, then the choices held in the
// store, then the fixed look of the kind. Kinds without a case keep the defaults. Nothing is added
// to the project here.
Graphic newCanvasGraphic(const EditorStore& store, GraphicKind kind, std::vector<Point> points) {
    Graphic g = Graphic::newMaterial(kind);
    g.points = std::move(points);
    if (kind == GraphicKind::space) g.spaceShape = store.spaceShape;
    if (kind == GraphicKind::ring && store.currentRing) g.movie = store.currentRing;
    if (kind == GraphicKind::manToMan && store.manToManRingMovie) g.movie = store.manToManRingMovie;
    g.entranceEnabled = hasEntrance(kind);
    switch (kind) {
    case GraphicKind::text:
        g.textBackground = false;
        break;
    case GraphicKind::space:
        g.spaceGlowEnabled = true;
        g.spaceGlowSpeed = 2.4;
        // Colour channels run from 0 to 1, so this is a red outline and fill with a yellow glow.
        g.colorRGB = RGB{1, 0, 0};
        g.spaceFillRGB = RGB{1, 0, 0};
        g.spaceGlowRGB = RGB{1, 1, 0};
        g.spaceStrokeOpacity = 0.45;
        g.spaceFillOpacity = 0.12;
        g.size = 0.6;
        break;
    case GraphicKind::manToMan:
        g.teamLine = true;
        g.colorRGB = RGB{1, 1, 1};
        break;
    case GraphicKind::laserWall:
        g.colorRGB = RGB{0.7, 1.0, 0.2};
        g.wallHeight = 160;
        g.wallFillOpacity = 0.2;
        break;
    case GraphicKind::lineAndSpace:
        g.colorRGB = RGB{1, 1, 1};
        g.lineWidth = 3;
        g.shadeLeft = false;
        g.shadeOpacity = 0.55;
        g.shadeFalloff = 180;
        break;
    default:
        break;
    }
    return g;
}

// Changes the graphic in place, so it has to run before the graphic is moved into the clip.
void configureNewName(EditorStore& store, Graphic& graphic) {
    if (store.canvasServices.configureName) store.canvasServices.configureName(store, graphic);
}

// Hands back a new graphic instead of changing the argument. Callers must use the result, and
// should read the id from it, as the service may return a different graphic.
Graphic withPendingPreset(EditorStore& store, const Graphic& graphic) {
    if (!store.canvasServices.applyingPendingMaterialPreset) return graphic;
    return store.canvasServices.applyingPendingMaterialPreset(store, graphic);
}

void commitGraphic(EditorStore& store) {
    // Each team ring was already stored by its own click, so finishing only disarms the tool and
    // needs no checkpoint.
    if (store.tool() == GraphicKind::teamRing) {
        store.setTool(std::nullopt);
        store.pendingPoints.clear();
        clearMaterialPreset(store);
        store.markChanged();
        return;
    }
    const Segment* clip = store.segment();
    if (!clip) return;
    const bool video = clip->kind == Segment::Kind::video;
    // An unset tool also differs from space, so on video this covers the case of no tool as well.
    if (video && store.tool() != GraphicKind::space) return;
    if (!store.tool()) return;
    const GraphicKind kind = *store.tool();
    // The points are kept, so the user can go on clicking and finish later.
    if (store.pendingPoints.size() < minimumCommitPoints(kind, store.spaceShape)) return;

    if (kind == GraphicKind::lineAndSpace) {
        // Built only to test the shape and then dropped. On failure just the last point goes,
        // leaving three, so one more click tries again.
        Graphic trial = newCanvasGraphic(store, kind, store.pendingPoints);
        if (LineAndSpaceGeometry::polygon(trial, *clip).empty()) {
            store.pendingPoints.pop_back();
            store.status =
                L10n::choose("線の同じ側に四角形を作るよう、最後の点を置き直してください。",
                             "Place the last point again to form a quadrilateral on one side of the line.");
            store.markChanged();
            return;
        }
    }
    if (store.recordingPitch) {
        // All four corners are dropped, but the recording and the tool stay on, so the next four
        // clicks form a new attempt.
        if (!validCorners(store.pendingPoints)) {
            store.pendingPoints.clear();
            store.status =
                L10n::choose("点が交差または一直線になっています。時計回りに4点を指定し直してください",
                             "Points cross or are collinear. Select four clockwise points again");
            store.markChanged();
            return;
        }
        // The corners are measured, never a material: the recording is one undo step when it
        // lands and leaves nothing behind when it does not.
        const std::vector<Point> corners = store.pendingPoints;
        // The corners were copied first because the pending list is emptied here. The service is
        // called last and so finds the tool already disarmed.
        store.recordingPitch = false;
        store.setTool(std::nullopt);
        store.pendingPoints.clear();
        clearMaterialPreset(store);
        if (store.canvasServices.recordPitch) store.canvasServices.recordPitch(store, corners);
        store.markChanged();
        return;
    }

    // Nothing below this line refuses the commit, so the checkpoint is always followed by a new
    // graphic.
    store.checkpoint();
    Graphic g = newCanvasGraphic(store, kind, store.pendingPoints);
    if (kind == GraphicKind::name) configureNewName(store, g);
    g = withPendingPreset(store, g);
    // A space on video follows the pitch: through the clip's recording where it has one here,
    // anchored within this placement's step, else by an analysis of its own.
    const Segment& shown = *store.segment();
    // A recording counts only if it yields points at the current frame; otherwise the space is
    // tracked on its own further down.
    const bool anchoring = video && shown.pitchRecording && shown.pitchRecording->points(store.frame()) &&
                           store.canvasServices.anchorToRecordedPitch;
    if (anchoring) store.canvasServices.anchorToRecordedPitch(store, g);
    // Copied before the move on the next line, and after the preset step, so it is the id of the
    // graphic really stored.
    const Uuid id = g.id;
    store.mutableSegment()->graphics.push_back(std::move(g));
    store.setSelectedGraphic(id);

    // Tracking is handed only the id, so it must start after the graphic is in the clip. This
    // branch leaves the playhead where it is and sets no status text itself.
    if (video) {
        store.setTool(std::nullopt);
        store.pendingPoints.clear();
        clearMaterialPreset(store);
        if (!anchoring && store.canvasServices.trackPitchSpace)
            store.canvasServices.trackPitchSpace(store, id);
        store.refresh();
        store.markChanged();
        return;
    }

    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    clearMaterialPreset(store);
    // Moves an early playhead forward and leaves a later one: 0.2 becomes 0.7, 2 stays 2.
    store.localTime = std::max(store.localTime, 0.7);
    store.renderedKey.clear();
    store.refresh();
    // Uses the kind copied at the start, since the store's tool has been cleared by now.
    store.status = L10n::choose(displayName(kind, false) + "を追加しました • 白い点をドラッグして位置を調整",
                                displayName(kind, true) + " added • Drag the white points to adjust");
    store.markChanged();
}

// The target is found by ids, not by the selection, so the text reaches the right graphic even if
// the selection has changed. If the clip or the graphic is gone, the text is dropped silently.
void commitCanvasText(EditorStore& store, const std::string& text, const Uuid& segmentID,
                      const Uuid& graphicID, bool subtitle) {
    const auto clip = std::ranges::find(store.project.segments, segmentID, &Segment::id);
    if (clip == store.project.segments.end()) return;
    const auto it = std::ranges::find(clip->graphics, graphicID, &Graphic::id);
    if (it == clip->graphics.end()) return;
    if (it->kind != GraphicKind::openingTitle && it->kind != GraphicKind::text) return;
    // Text the document cannot hold would make every later save fail.
    if (!validUtf8(text)) {
        store.status = limitRefusedStatus();
        store.markChanged();
        return;
    }
    // Indices are needed because the edit goes into a copy of the project, where these iterators
    // do not apply.
    const auto clipIndex = static_cast<std::size_t>(clip - store.project.segments.begin());
    const auto graphicIndex = static_cast<std::size_t>(it - clip->graphics.begin());
    Graphic edited = *it;
    // The subtitle flag counts only for an opening title; for a text graphic it is ignored and the
    // main text is set.
    if (subtitle && edited.kind == GraphicKind::openingTitle) {
        OpeningTitleSettings settings = edited.openingTitle.value_or(OpeningTitleSettings{});
        const std::string kept = graphemePrefix(text, kSubtitleCharacters);
        if (settings.subtitle == kept) return;
        settings.subtitle = kept;
        edited.openingTitle = settings;
    } else {
        const std::string kept = graphemePrefix(text, kTextCharacters);
        // Compared after the cut, so typing beyond the 120th character of an otherwise equal text
        // makes no undo step.
        if (edited.text == kept) return;
        edited.text = kept;
    }
    // The limits are tried on a copy, so a refused text leaves the stored one in place.
    Project next = store.project;
    next.segments[clipIndex].graphics[graphicIndex] = edited;
    if (!documentAccepts(store.project, next)) {
        store.status = limitRefusedStatus();
        store.markChanged();
        return;
    }
    store.checkpoint();
    store.project = std::move(next);
    store.markChanged();
}

// Works from the location of the selected graphic, which names its own segment, so the segment is
// not taken from the selected clip.
void deleteGraphic(EditorStore& store) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    store.checkpoint();
    Segment& clip = store.project.segments[location->segmentIndex];
    // Copied before the erase, because the timeline selection entry is looked up by this id once
    // the graphic itself is gone.
    const Uuid id = clip.graphics[location->graphicIndex].id;
    clip.graphics.erase(clip.graphics.begin() + static_cast<std::ptrdiff_t>(location->graphicIndex));
    store.timelineSelection.erase(TimelineSelectionID::graphic(clip.id, id));
    store.setSelectedGraphic(std::nullopt);
    store.refresh();
    store.markChanged();
}

void removeSegment(EditorStore& store) {
    const Segment* clip = store.segment();
    if (!clip) return;
    // Copied before the erase, after which the clip pointer no longer refers to the removed clip.
    const Uuid id = clip->id;
    store.checkpoint();
    store.project.segments.erase(store.project.segments.begin() + store.selected());
    // Markers refer to their clip by id, so those of the removed clip would otherwise be left
    // pointing at nothing.
    erase_if(store.project.markers, [&](const Marker& m) { return m.segmentID == id; });
    // Runs after both removals so that it sees the final lists. Removing the last of three clips,
    // for example, leaves index 2 with only two clips present.
    store.normalize();
    store.markChanged();
}

} // namespace zb
