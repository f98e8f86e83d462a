#pragma once

// The store's scoreboard commands: adding a scoreboard to the clip shown, the score and clock at
// the playhead, score changes from the playhead's frame on, the match clock, and copying the
// board to every clip cut from the same video. The inspector and the canvas call these; all run
// on the main thread.
//
// A scoreboard may sit in several clips of one medium under one graphic id. Score commands act
// on all those copies at once; the clock acts on the selected copy only. Every command that
// changes the document takes exactly one undo step, and none when nothing changes.

#include "model/Primitives.h"
#include "scoreboard/Scoreboard.h"

#include <optional>
#include <string>
#include <string_view>

namespace zb {

class EditorStore;
struct MaterialPreset;

// A clip is shown and no save, export, relink, asset preparation, player detection or analysis
// runs. Every command below refuses silently otherwise.
bool canEditScoreboard(const EditorStore& store);
// Adds a scoreboard to the clip shown, its corner at `at` (default (0.07, 0.06), clamped to
// −3…3) and its clock at 00:00 on the playhead's frame. Without a preset, a clip that already
// holds one selects the first instead. Stops playback, tracking and every placement mode.
void addScoreboard(EditorStore& store, const MaterialPreset* preset = nullptr,
                   std::optional<Point> at = std::nullopt);

// The selected scoreboard's clock and scores at the playhead (defaults when none is selected).
std::string currentScoreboardClockText(const EditorStore& store);
ScoreboardScore currentScoreboardScore(const EditorStore& store);
// Whether the selected scoreboard has a score change at the playhead's frame.
bool hasScoreboardScoreChange(const EditorStore& store);

// Sets one side's score from the playhead's frame on, in every copy of the board in clips of
// the same medium. A score already in force succeeds without a change.
bool setScoreboardScore(EditorStore& store, std::int64_t value, bool home);
// The same for typed text ("0"…"99", full-width digits read as digits).
bool setScoreboardScore(EditorStore& store, std::string_view text, bool home);
void removeScoreboardScoreChange(EditorStore& store);
// Typed "m:ss" (up to 999:59) becomes the match time at the playhead's frame.
bool setScoreboardClock(EditorStore& store, std::string_view text);
// Starts or stops the clock, keeping the time shown at the playhead.
void setScoreboardRunning(EditorStore& store, bool running);
// Puts a copy of the selected scoreboard into every other clip of the same medium, in place of
// their scoreboards.
void applyScoreboardToSameMedia(EditorStore& store);

// Parsers of typed input; full-width characters read as their half-width forms.
namespace ScoreboardScoreInput {
std::optional<std::int64_t> value(std::string_view text);
}
namespace ScoreboardClockInput {
std::optional<double> seconds(std::string_view text);
}

} // namespace zb
