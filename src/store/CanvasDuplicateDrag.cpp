/*
 * Compares a project with the drag's expected snapshot, clip ids first and then the owner clip's
 * graphics, so edits to other clips' contents go unnoticed.
 */
#include "store/CanvasDuplicateDrag.h"

#include <algorithm>

namespace zb {

namespace {

const Segment* ownerClip(const Project& project, const Uuid& id) {
    const auto it = std::ranges::find(project.segments, id, &Segment::id);
    return it == project.segments.end() ? nullptr : &*it;
}

} // namespace

bool CanvasDuplicateDrag::matches(const Project& project) const {
    if (project.segments.size() != expected.segments.size()) return false;
    // The size check above keeps the index valid in both lists.
    for (std::size_t i = 0; i < project.segments.size(); ++i)
        if (project.segments[i].id != expected.segments[i].id) return false;
    const Segment* now = ownerClip(project, ownerID);
    const Segment* then = ownerClip(expected, ownerID);
    if (!now || !then) return !now && !then;
    return now->graphics == then->graphics;
}

} // namespace zb
