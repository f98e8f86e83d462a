#pragma once

// What the canvas commands of the store use of the features beside them: the viewer's hit
// testing, handles and drag results, team-ring badges, track editing, presets, timeline text,
// ground keying, pitch recording and player cut-outs. The store holds one set; each feature
// installs its own functions when it is built. The geometry has plain defaults (a material's
// points are its handles and the whole material or one point moves with the pointer); every
// other empty function means "that feature is not available" and the command skips that step.

#include "model/Model.h"
#include "rings/TeamRingBadgeGeometry.h"
#include "titles/OpeningTitleRenderer.h"
#include "viewer/GraphicDrag.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;

struct CanvasServices {
    // ---- viewer geometry: hit test, handles, ground plane, drag result
    std::function<bool(Point, const Graphic&, const Segment&, QSizeF viewSize)> contains;
    std::function<std::vector<Point>(const Graphic&, const Segment&)> rawCanvasHandles;
    std::function<std::vector<Point>(const Graphic&, const Segment&, std::optional<QRectF> visible)>
        canvasHandles;
    std::function<Point(Point, const Graphic&, const Segment&)> plane;
    std::function<Point(Point, const Graphic&, const Segment&)> screen;
    std::function<Graphic(const GraphicDrag&, Point)> moved;

    // ---- team rings: the badges of a team-ring material at a source frame, each with its member
    std::function<std::vector<TeamRingBadge>(const Graphic&, const Segment&, std::int64_t frame, QSizeF,
                                             std::optional<QRectF> visible)>
        teamRingBadges;

    // ---- track editing
    // A track previewed with its position at `frame` moved to `target`.
    std::function<RingTrack(const RingTrack&, std::int64_t frame, Point target)> trackingPreview;
    // A track keeping its samples before `frame` and taking `replacement` from there.
    std::function<RingTrack(const RingTrack&, std::int64_t frame, const RingTrack& replacement, Point anchor)>
        trackingMerging;
    // Re-tracks a corrected member forward from `frame` after a drag.
    std::function<void(EditorStore&, const Graphic& original, std::int64_t member, std::int64_t frame)>
        reanalyseTrackingAfterDrag;

    // ---- materials: presets and names
    std::function<Graphic(EditorStore&, const Graphic&)> applyingPendingMaterialPreset;
    std::function<void(EditorStore&, Graphic&, std::int64_t member)> applyPresetMemberSize;
    std::function<void(EditorStore&, Graphic&)> configureName;

    // ---- titles: a timeline text at a point of a video clip
    std::function<void(EditorStore&, Point)> addTimelineText;
    // The drawn text lines of a title or text material at the playhead (output coordinates of
    // the 1280 × 720 canvas); the viewer edits the line double-clicked and tells title from
    // subtitle by them. Empty: titles are edited and dragged as one box.
    std::function<std::vector<OpeningTitleRenderer::TextRegion>(const EditorStore&, const Graphic&)>
        titleTextRegions;

    // ---- ground keying, pitch cover and player repair
    std::function<std::optional<RGB>(const QImage&, Point)> groundSample;
    std::function<void(EditorStore&, Point)> pickPitchCoverCorner;
    std::function<void(EditorStore&, Point)> pickPlayerRepairSource;
    std::function<void(EditorStore&, Point, QSizeF)> beginPitchCoverDrag;
    std::function<void(EditorStore&, Point)> updatePitchCoverDrag;
    // Ends a pitch-cover drag when one is recorded; false when there was none.
    std::function<bool(EditorStore&)> endPitchCoverDrag;

    // ---- pitch recording and anchored spaces
    // The provisional corners of a space dragged out from `from` to `to` (normalised points):
    // sets the pending points the release commits. Empty: spaces are placed point by point only.
    std::function<void(EditorStore&, Point from, Point to)> previewSpaceDrag;
    // The provisional space the pending corners would place, drawn while it is dragged out.
    std::function<std::optional<Graphic>(EditorStore&)> spaceDragPreview;
    std::function<void(EditorStore&, const Uuid& graphicID)> trackPitchSpace;
    std::function<void(EditorStore&)> applyRecordedPitch;
    // Anchors a new space to the selected clip's recording before it is placed; false when the
    // recording cannot carry it (the status line says why).
    std::function<bool(EditorStore&, Graphic&)> anchorToRecordedPitch;
    // Records the selected clip's pitch from four corners clicked on it.
    std::function<void(EditorStore&, const std::vector<Point>& corners)> recordPitch;
    std::function<void(EditorStore&, const Uuid& graphicID, const std::vector<Point>&)>
        retrackPitchSpaceAfterEdit;
    // The track a polygon gets from `frame` on through a clip's pitch recording; none when the
    // recording cannot carry it.
    std::function<std::optional<PitchSpaceTrack>(const PitchSpaceTrack& recording, const std::vector<Point>&,
                                                 std::int64_t frame)>
        pitchAnchoring;

    // ---- player cut-outs (run on the preview worker; throw RenderError with a ready message)
    // The player at `point` of a full frame, as a player-move material whose first two points
    // are the corners of the player's box and whose third point is the click.
    std::function<Graphic(const QImage& frame, Point point, std::optional<RGB> ground, double tolerance)>
        cutout;
    // The sprite of a cut-out material at a source frame.
    std::function<QImage(const Media&, std::int64_t frame, const Graphic&, const QImage& base)> sprite;

    // The viewer's geometry (hit tests, handles, drag results), the ground sample, the material
    // presets and the correction of tracked positions (preview, splice, re-tracking after a
    // drag); every other function empty.
    static CanvasServices standard();
    // The plain geometry: a material's points are its handles, it is hit near a point or inside
    // the outline of three or more, and a drag moves one point or all of them; with the ground
    // sample and the material presets of `standard`. Store tests use it so that they do not
    // depend on the per-kind shapes.
    static CanvasServices plainGeometry();
};

} // namespace zb
