/*
 * Maps one flat index onto a material's optional ring track and its list of team tracks, so that
 * counting, reading and writing agree.
 */
#include "canvas/GraphicTracks.h"

namespace zb {

std::size_t trackCount(const Graphic& graphic) {
    return (graphic.ringTrack ? 1 : 0) + (graphic.teamTracks ? graphic.teamTracks->size() : 0);
}

const RingTrack* trackAt(const Graphic& graphic, std::size_t index) {
    if (graphic.ringTrack) {
        if (index == 0) return &*graphic.ringTrack;
        // With a ring track present, index 2 becomes place 1 in the team list.
        --index;
    }
    // The pointer returned below leads into the graphic itself and must not outlive a change to
    // its tracks.
    if (!graphic.teamTracks || index >= graphic.teamTracks->size()) return nullptr;
    return &(*graphic.teamTracks)[index];
}

bool replaceTrack(Graphic& graphic, std::size_t index, RingTrack track) {
    if (graphic.ringTrack) {
        if (index == 0) {
            graphic.ringTrack = std::move(track);
            return true;
        }
        --index;
    }
    if (!graphic.teamTracks || index >= graphic.teamTracks->size()) return false;
    (*graphic.teamTracks)[index] = std::move(track);
    return true;
}

} // namespace zb
