#pragma once

// Transitions on the timeline's clip boundaries. A timeline of n clips has the boundaries 0…n:
// 0 before the first clip, k between clips k − 1 and k, n after the last. Boundary k is stored
// twice, as clip k's transitionIn and clip k − 1's transitionOut; reading prefers transitionIn.
// Everything is computed from the document on every call; nothing here is cached.

#include "clips/ClipTransition.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

class EditorStore;
struct Project;

// The transition running at a timeline time: its boundary, its progress (0 at its start,
// towards 1 at its end) and its style.
struct TransitionSample {
    std::ptrdiff_t boundary = 0;
    double progress = 0;
    TransitionStyle style = TransitionStyle::dissolve;
    bool operator==(const TransitionSample&) const = default;
};

// The stored transition of a boundary; none outside 0…n and on an empty timeline.
std::optional<ClipTransition> transition(const Project& project, std::ptrdiff_t boundary);
// How long the boundary's transition really lasts: its stored length, limited by the shorter
// neighbouring clip (half the clip at the two ends of the timeline). 0 without a transition.
double transitionDuration(const Project& project, std::ptrdiff_t boundary);
// The transition running at timeline time `time`. Inner windows are centred on their cut, the
// first ends at the timeline's start and the last at its end; windows are half-open.
std::optional<TransitionSample> transitionSample(const Project& project, double time);
// Writes (or clears) both sides of a boundary; ignored on an empty timeline or above n.
void setTransition(Project& project, const std::optional<ClipTransition>& value, std::ptrdiff_t boundary);

// ---- store commands (main thread)
// Sets, replaces or (with no style) removes the transition of a boundary in one undo step.
// Refused silently for a duration outside 0.1…3 s, a boundary outside 0…n, an empty timeline
// or a timeline that may not be edited.
void setTransition(EditorStore& store, std::optional<TransitionStyle> style, std::ptrdiff_t boundary,
                   double duration);
// A 0.6 s cross dissolve on both boundaries of every selected clip, in one undo step.
void addDefaultTransitions(EditorStore& store);

// The text a transition drag carries: "zembrolite-transition:" and the style's name.
inline constexpr std::string_view transitionDragPrefix = "zembrolite-transition:";
std::string transitionDragText(TransitionStyle style);
// The style of a dropped text of that form; none for anything else (names are case-sensitive).
std::optional<TransitionStyle> transitionStyleFromText(std::string_view text);

} // namespace zb
