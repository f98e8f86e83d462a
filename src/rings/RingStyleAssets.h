#pragma once

// The movie of each ring style among the program's resources, loaded once per run through the
// shared ring-movie load cache.

#include "model/Model.h"
#include "rings/ManToManMotionAssets.h"
#include "rings/RingStyle.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace zb::RingStyleAssets {

// The movie of a movie style in a resources folder: the orange ring for `rotating`,
// "Rings/FireRing.m4v" and "Rings/ColorRing.m4v" for `fire` and `color`. Throws RenderError
// ("ファイヤーリングの素材を読み込めません。" / "Fire ring could not be loaded." and the like, or
// the orange ring's message) when the file is not there or `resources` is empty.
std::filesystem::path bundledURL(RingStyle style, const std::filesystem::path& resources);

// The inspected movie of a style; none for `plain` and `broadcast`, which touch nothing.
// Throws RenderError, and LoadCancelled when `cancelled` says so before or after the load.
std::optional<MotionAsset>
load(RingStyle style, const CancelCheck& cancelled = {},
     const std::filesystem::path& resources = ManToManMotionAssets::applicationResources(),
     MotionAssetLoadCache& loads = ManToManMotionAssets::cache());

using Loader = std::function<std::optional<MotionAsset>(RingStyle)>;

// A copy of `project` in which every ring, team-ring and man-to-man material whose stored style
// is `fire` (then `color`) and that has no movie gets that style's movie, loaded at most once
// per style and only when some material needs it. The loader's failure ends the preparation.
Project prepare(const Project& project, const Loader& loader);

} // namespace zb::RingStyleAssets
