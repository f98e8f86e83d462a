#pragma once

// What the preview refresh asks of the player-repair and ring features. These
// are the least those features must answer for the preview to work; each feature replaces its
// part with the real thing (and removes it from here) when it is built.

#include "ghost/PlayerFrames.h"
#include "repair/ProtectedForeground.h"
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

// What the sprites and repairs of these materials are made from, joined for the player
// materials among them (the others add nothing): equal inputs give equal keys, and an edit of
// anything a repair depends on (box, seed, ground, strokes, stored cut-out, repair choice)
// changes it. Stable within one run only.
std::string playerPreparationKey(const std::vector<Graphic>& graphics);

// The medium, its file, the source frame and the preparation key of the current freeze's
// materials followed by the previous freeze's: the repairs shown are current while the key they
// were made for equals it. Empty without a freeze clip and its medium.
std::string currentPlayerPreparationKey(const EditorStore& store);

} // namespace zb
