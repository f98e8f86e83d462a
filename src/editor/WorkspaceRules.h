#pragma once

// The texts and enabling rules of the workspace (top bar, viewer area, transport, range,
// pending-points and hint rows), as plain functions so they are tested without widgets.

#include "editor/ClipFacts.h"
#include "model/GraphicKind.h"
#include "model/Model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// ---- top bar
// "TITLE", "FREEZE" or "VIDEO" (the same in both languages).
std::string modeBadgeWord(const ClipFacts& clip);
// The badge is drawn in the window's accent colour on freeze clips (title cards included).
bool modeBadgeAccented(const ClipFacts& clip);
std::string modeMotto(const ClipFacts& clip);
// The focus button's text for the current focus mode.
std::string focusButtonText(bool focusMode);

// One display entry of the view menu: "Display 2: NAME" / "モニター 2：NAME", with the digit of its
// Ctrl+Alt+Meta shortcut for the first nine screens.
struct DisplayMenuEntry {
    std::string title;
    std::optional<int> shortcutDigit;
};
std::vector<DisplayMenuEntry> displayMenuEntries(const std::vector<std::string>& screenNames);

// ---- viewer area
// "▶ 2×", "◀ 0.5×": the direction and size of a running playback; none while paused.
std::optional<std::string> rateBadgeText(double rate);
// The footnote of the empty-project invitation, by where the project keeps its media.
std::string emptyProjectFootnote(const std::optional<MediaStorage>& storage);
// The status left after the running analysis was cancelled from its overlay.
std::string trackingCancelledStatus();

// ---- transport row
// The scrub slider's upper bound in seconds: never 0, so the slider always has a range.
double scrubUpperBound(double duration);
// The timeline time as "MM:SS:FF" at the project's resolved frame rate, or 30 fps without one.
std::string transportTimecode(double timelineTime, const Project& project);
bool canCut(const ClipFacts& clip);
bool canFreeze(const ClipFacts& clip);

// ---- range row
// Keep range and Delete range need IN before OUT.
bool canTrimRange(const std::optional<std::int64_t>& inFrame, const std::optional<std::int64_t>& outFrame);

// ---- pending-points row
bool showsPendingPoints(std::size_t pendingPoints, bool calibration);
// "3 points" / "3 点"; in English, "1 point".
std::string pendingPointsText(std::size_t count);

// ---- shortcut-hint row
// The four key hints shown while no tool is armed.
std::vector<std::string> shortcutHints();

} // namespace zb
