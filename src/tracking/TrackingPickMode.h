#pragma once

// Tracking from clicks on the viewer. On a video clip a tracked material is armed first (the
// pick mode); the next click on a player (or the ball) then starts a tracking run, keys the
// player by hand (Ctrl held), goes to two-point picking, or collects team members until Return.
// A run ends on the main thread, where its result is written as one undo step only when the
// document still is what the run started from.
//
// Every command runs on the main thread; refusals are silent.

#include "model/GraphicKind.h"
#include "model/Primitives.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;
class RingTrackingJob;

// Arms the pick mode for a new material of `kind`, for the repair of the selected material
// (`repair`), or for adding players to the selected team ring (`addTeam`).
void activateTracking(EditorStore& store, bool repair, GraphicKind kind, bool addTeam);
// Arms a repair of one member of the selected material from its last tracked frame; without a
// member, the selected team-ring member, else the first lost member, else member 0.
void repairTracking(EditorStore& store, std::optional<std::int64_t> member = std::nullopt);
// A viewer click while the pick mode is armed, in reference-canvas fractions (not clamped);
// `manual` when Ctrl was held.
void pickTrackingPoint(EditorStore& store, Point point, bool manual);
// Return while team members are being picked: tracks (or keys) the picked players.
void finishTeamPicking(EditorStore& store);

// Tracks the player or ball at `point` from the playhead on a background job; the next queued
// team member is started by the result of the previous one.
void trackPlayer(EditorStore& store, Point point);
// Turns clicked points into manually keyed tracks: a new material of the armed kind, or new
// members of the selected manual team ring. One undo step when something was written.
void createManualTracking(EditorStore& store, const std::vector<Point>& points);

// Switches the progress panel of `job` to ghost extraction when it is still the running job.
void showGhostPreparation(EditorStore& store, const std::shared_ptr<RingTrackingJob>& job);
// A call, safe from the job's thread, that shows the ghost phase of `job` on the main thread.
std::function<void()> ghostPreparationNotice(EditorStore& store, std::shared_ptr<RingTrackingJob> job);

// The source frames a run from `start` covers: `trackingSeconds` of playback at the clip's
// speed, truncated to whole frames (before the clip's end is applied).
std::int64_t trackingSpanFrames(double seconds, double fps, double speed);

// Installs the pick-mode entries into the store's hooks.
void installTrackingPickMode(EditorStore& store);

} // namespace zb
