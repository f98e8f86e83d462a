#pragma once

// The sprites every renderer of output frames (preview, export, transitions) needs for the
// player materials of a frame.

#include "model/Model.h"

#include <QImage>

#include <cstdint>
#include <unordered_map>

namespace zb {

class FrameReader;

// The cut-out sprites of the player materials of the clip and the previous clip, by material id,
// all from the same source frame; the first material of an id wins. An erase material whose
// sprite fails gets none; a failing glow or movement material fails the call (RenderError).
std::unordered_map<Uuid, QImage> playerFrames(FrameReader& reader, const Media& media, std::int64_t frame,
                                              const Segment& segment, const Segment* previous,
                                              const QImage* base);

} // namespace zb
