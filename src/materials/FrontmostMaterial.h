#pragma once

// Which material a click on the viewer hits: the frontmost one of the frame at the playhead.

#include "ghost/GhostReplayRenderer.h"
#include "model/Model.h"

#include <QSizeF>

#include <optional>

namespace zb {

class EditorStore;

// The hit material as stored, or none. `at` is normalised to the clip's source frame (before
// the clip transform); tolerances are measured in points of `canvasSize`. Titles spanning into
// the shown clip are tested first, then its own materials from front to back, each in the form
// it is drawn at the playhead (tracked materials where their tracks are, anchored spaces at
// their recorded corners).
std::optional<Graphic> frontmostMaterial(const EditorStore& store, Point at, QSizeF canvasSize);

// Whether a click at `q` (normalised) lands on a ghost pose's cut-out box as drawn, grown by 3
// canvas points on every side. A pose at opacity 0.02 or less is never hit.
bool ghostPoseContains(const GhostReplayRenderer::Pose& pose, Point q, QSizeF canvasSize);

// The clip transform applied to a source point: where it lands in the output frame.
Point outputPoint(const Segment& segment, Point point);

} // namespace zb
