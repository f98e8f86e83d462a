#pragma once

// One preview render: what the main thread captures for it and what the preview worker reads.
// The render itself is the store's replaceable `previewRenderer`; the standard one reads
// through the request's frame reader.

#include "store/EditorStore.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zb {

struct EditorStore::PreviewRequest {
    std::shared_ptr<FrameReader> reader;
    Media media;
    Segment segment;
    std::optional<Segment> previous; // the previous freeze of the same story
    std::int64_t frame = 0;          // source frame under the playhead
    double sourceSeconds = 0;        // source time under the playhead
    bool continuous = false;         // a video clip: read through the playback stream
    double motionTime = 0;           // story time, so movies keep their phase through a story
    bool needsPlayers = false;       // some material moves, erases or outlines a player
    bool wantsProtection = false;    // materials pass under the players: cut them out
    // Set while a transition runs at the playhead: the project to mix it from and the time.
    std::shared_ptr<const Project> transitionProject;
    double timelineTime = 0;
};

struct EditorStore::PreviewImages {
    std::optional<QImage> base;
    std::optional<QImage> foreground;
    std::unordered_map<Uuid, QImage> sprites;
    decltype(EditorStore::playerRepairs) playerRepairs;
    std::optional<QImage> transition; // the running transition's mixed picture
};

// Some material of the clip, or of the freeze before it in its story, moves, erases or outlines
// a player: the preview cuts the players out.
bool needsPlayerCutouts(const Segment& clip, const Segment* previous);
// Materials of the clip pass under its players: the preview makes the players' foreground.
bool wantsPlayerProtection(const Segment& clip, const Segment* previous);

} // namespace zb
