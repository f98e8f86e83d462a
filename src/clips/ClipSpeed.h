#pragma once

// Clip speed: how the source frames of a video clip map to its local time, the labels of a
// speed, and the record that keeps the user on the same picture while a clip's speed changes.

#include "model/Uuid.h"
#include "store/TimelineSelection.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace zb {

struct Project;
struct Segment;

namespace ClipSpeed {

// The speeds offered as buttons and menu entries, in percent.
inline constexpr std::array<double, 6> presetPercents{25, 50, 75, 100, 200, 400};

// Where the user is looking when a speed change (or its undo) begins: the selected clip and the
// picture under the playhead, the selected material and member ring, the timeline selection.
struct Focus {
    Uuid segmentID;
    std::int64_t sourceFrame = 0;
    double speed = 1;
    double localTime = 0;
    std::optional<Uuid> graphicID;
    std::optional<std::int64_t> teamMemberIndex;
    std::set<TimelineSelectionID> timelineSelection;
};

// The percent in the current locale with up to two fraction digits and "%" ("12.5%", "33.33%");
// "—" when it is not finite.
std::string percentLabel(double percent);

// The clip-local time at which a video clip shows source frame `sourceFrame` of its medium
// (at `fps`): the inverse of Segment::sourceFrame. Frames before the clip give 0, frames after
// it the time of its last frame; a freeze, an empty clip, an unusable rate or a speed outside
// 0.1…8 gives 0.
double localTime(std::int64_t sourceFrame, const Segment& segment, double fps);

// Whether going from `from` to `to` changes the speed of a video clip that both hold (same id,
// same medium). A speed that is not a number counts as changed.
bool containsRetime(const Project& from, const Project& to);

} // namespace ClipSpeed

// The three texts of the speed controls.
namespace ClipSpeedInput {

// A typed percentage: full-width forms read as plain ones, one trailing "%" and surrounding
// white space are allowed; the whole rest must be a number from 10 to 800.
std::optional<double> percent(const std::string& text);
// Seconds as "mm:ss.s" to the nearest tenth; "—" for negative or non-finite input.
std::string duration(double seconds);
// "Slow" below 100 %, "Fast" above, "Normal" otherwise (Japanese per display language).
std::string label(double percent);

} // namespace ClipSpeedInput
} // namespace zb
