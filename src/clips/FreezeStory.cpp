/*
 * Works out which neighbouring freeze clips form one explanation, and supplies the caption and
 * thumbnail time used to show each of them. The run is derived anew from the project's segment
 * list at every call, so no membership has to be kept in step with edits. Only nextStoryStep acts
 * on the store; the other functions just compute from their arguments.
 */
#include "clips/FreezeStory.h"

#include "model/Localization.h"
#include "model/Model.h"
#include "store/EditorStore.h"

#include <algorithm>
#include <cstdio>

namespace zb {

std::vector<std::size_t> storySteps(const Project& project, std::size_t index) {
    const auto& clips = project.segments;
    if (index >= clips.size()) return {};
    const Segment& clip = clips[index];
    if (clip.kind != Segment::Kind::freeze || clip.titleCard.value_or(false)) return {};
    if (!clip.storyID) return {index};
    const auto sameStory = [&](const Segment& other) {
        return other.kind == Segment::Kind::freeze && other.storyID == clip.storyID &&
               other.mediaID == clip.mediaID && other.startFrame == clip.startFrame;
    };
    // Grows outwards one neighbour at a time, so a matching freeze beyond a different clip is left
    // out.
    std::size_t first = index;
    while (first > 0 && sameStory(clips[first - 1]))
        --first;
    std::size_t last = index;
    while (last + 1 < clips.size() && sameStory(clips[last + 1]))
        ++last;
    std::vector<std::size_t> steps;
    for (std::size_t i = first; i <= last; ++i)
        steps.push_back(i);
    return steps;
}

void nextStoryStep(EditorStore& store) {
    // The button does what Ctrl+D does, pausing playback included.
    store.duplicate();
}

std::string storyStepCaption(std::size_t position, std::size_t graphicCount, double hold) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", hold);
    return std::to_string(position) + "  ·  " + std::to_string(graphicCount) +
           L10n::choose(" 素材  ·  ", " graphics  ·  ") + seconds + L10n::choose("秒", " sec");
}

double storyThumbnailTitleOffset(double hold) {
    // Half the hold, at least 1 s, but 0.01 s before the end: 5 gives 2.5, 1.5 gives 1, 0.5 gives
    // 0.49.
    return hold >= 0.01 ? std::min(std::max(hold / 2, 1.0), hold - 0.01) : 0;
}

} // namespace zb
