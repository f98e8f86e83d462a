/*
 * Extracts sprites for the current clip first and the previous one second into one map, so the
 * current clip wins a shared id.
 */
#include "ghost/PlayerFrames.h"

#include "ghost/PlayerSprites.h"

#include <optional>

namespace zb {

std::unordered_map<Uuid, QImage> playerFrames(FrameReader&, const Media& media, std::int64_t frame,
                                              const Segment& segment, const Segment* previous,
                                              const QImage* base) {
    std::unordered_map<Uuid, QImage> sprites;
    // Without a base image the extraction is handed none.
    const std::optional<QImage> frameImage = base ? std::optional<QImage>(*base) : std::nullopt;
    const auto take = [&](const Segment& s) {
        for (const Graphic& g : s.graphics) {
            // A failed erase material leaves no entry, so the same id in the previous clip is
            // tried again.
            if (!hasPlayerCutout(g.kind) || sprites.contains(g.id)) continue;
            if (g.kind == GraphicKind::playerErase) {
                // An erase material without a sprite is still drawn (as a repair); the frame goes on.
                try {
                    sprites.emplace(g.id, PlayerMovement::extract(media, frame, g, frameImage));
                } catch (const std::exception&) {
                }
            } else {
                // Not caught: the exception leaves the function and the sprites gathered so far
                // are dropped.
                sprites.emplace(g.id, PlayerMovement::extract(media, frame, g, frameImage));
            }
        }
    };
    take(segment);
    if (previous) take(*previous);
    return sprites;
}

} // namespace zb
