#pragma once

// Freeze stories: an explanation told on one frozen frame in steps, each step a freeze clip of
// the same story, medium and frame placed one after the other.

#include <cstddef>
#include <string>
#include <vector>

namespace zb {

class EditorStore;
struct Project;

// The clip indices (ascending) of the story steps around clip `index`: the run of adjacent
// freezes with its story id, medium and start frame. Just the clip for a freeze without a story
// id; empty out of range, for a video clip and for a title card.
std::vector<std::size_t> storySteps(const Project& project, std::size_t index);
// The next step: pauses playback, duplicates the selected freeze right after itself (one undo
// step) and selects the copy, as Ctrl+D does. Nothing without a selected freeze.
void nextStoryStep(EditorStore& store);
// The caption of a step button: "1  ·  3 graphics  ·  5.0 sec".
std::string storyStepCaption(std::size_t position, std::size_t graphicCount, double hold);
// The timeline time inside a step at which its thumbnail samples spanning titles, from its start.
double storyThumbnailTitleOffset(double hold);

} // namespace zb
