#pragma once

#include "rings/MotionAssets.h"

#include <filesystem>

namespace zb::MotionAssets {

// Reads a movie once: its first video track's frame rate and length, and the area that stays
// visible once keyed, measured on five frames (at 0, 15, 40, 65 and 85 % of the length) fitted
// to 960 × 540. Decodes on the calling thread; call it off the main thread. Throws RenderError
// ("動画素材を選んでください" for a file without moving pictures, the media message for one that
// cannot be read, "素材の輪郭を取得できませんでした。…" when nothing shows on any sample) and
// ModelError for a frame rate outside (0, 240] or a length that is not above 0.
MotionAsset inspect(const std::filesystem::path& movie, bool removeGreen);

} // namespace zb::MotionAssets
