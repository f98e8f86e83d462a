#pragma once

// What the preview refresh asks of the player-repair, player-movement and ring features. These
// are the least those features must answer for the preview to work; each feature replaces its
// part with the real thing (and removes it from here) when it is built.

#include "rings/RingStyleEditing.h"
#include "store/EditorStore.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace zb {

// The ground patches over erased or moved players of the clip and the previous clip, by
// material id (see PlayerRepairComposition::repairs). Does not fail.
decltype(EditorStore::playerRepairs) playerRepairs(FrameReader& reader, const Media& media,
                                                   std::int64_t frame, const Segment& segment,
                                                   const Segment* previous, const QImage* base,
                                                   const std::unordered_map<Uuid, QImage>& sprites);

// The cut-out sprites of moved players, by material id. Throws RenderError. (No movement
// engine yet: none.)
std::unordered_map<Uuid, QImage> playerFrames(FrameReader& reader, const Media& media, std::int64_t frame,
                                              const Segment& segment, const Segment* previous,
                                              const QImage* base);

// The players to draw over the materials. Throws RenderError. (No ground keying yet: the
// person cut-out alone.)
QImage protectedForeground(FrameReader& reader, const Media& media, std::int64_t frame, const QImage& image,
                           const Segment& segment);

// A text that changes whenever the repairs needed at the current frame change: empty without
// player materials, otherwise the medium, frame, clip, previous freeze and player materials.
std::string currentPlayerPreparationKey(const EditorStore& store);

// The status text about the selected player material's repair, if any. (None yet.)
std::optional<std::string> playerRepairMessage(const EditorStore& store);

} // namespace zb
