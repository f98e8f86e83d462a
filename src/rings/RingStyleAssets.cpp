/*
 * Finds, loads and fills in the movies that belong to ring styles. load resolves a style to its
 * file with bundledURL and gets the asset through the shared cache, asking for cancellation before
 * and after. prepare works on a copy of the project and obtains its movies from the loader it is
 * given.
 */
#include "rings/RingStyleAssets.h"

#include "model/Localization.h"
#include "render/RenderError.h"

namespace zb::RingStyleAssets {

namespace {

RenderError unavailable(RingStyle style) {
    return RenderError(L10n::choose(displayName(style) + "の素材を読み込めません。",
                                    displayName(style) + " could not be loaded."));
}

// A material without a stored style does not match fire or color, because an empty optional is
// unequal to either.
bool needsStyleMovie(const Graphic& g, RingStyle style) {
    return (g.kind == GraphicKind::ring || isTeamRingMaterial(g.kind)) && g.ringStyle == style && !g.movie;
}

} // namespace

std::filesystem::path bundledURL(RingStyle style, const std::filesystem::path& resources) {
    if (resources.empty()) {
        // The empty folder is passed on so that the caller gets the orange ring's own error.
        if (style == RingStyle::rotating) return ManToManMotionAssets::bundledURL(resources);
        throw unavailable(style);
    }
    switch (style) {
    case RingStyle::rotating:
        return ManToManMotionAssets::bundledURL(resources);
    case RingStyle::fire:
    case RingStyle::color: {
        const std::filesystem::path file =
            resources / "Rings" / (style == RingStyle::fire ? "FireRing.m4v" : "ColorRing.m4v");
        std::error_code ec;
        // With the error code, a lookup that fails counts as a missing file instead of throwing a
        // filesystem error.
        if (std::filesystem::exists(file, ec)) return file;
        throw unavailable(style);
    }
    case RingStyle::plain:
    case RingStyle::broadcast:
        break;
    }
    throw unavailable(style);
}

std::optional<MotionAsset> load(RingStyle style, const CancelCheck& cancelled,
                                const std::filesystem::path& resources, MotionAssetLoadCache& loads) {
    // Comes before the path is resolved, so drawn styles succeed without a resources folder.
    if (!usesMovie(style)) return std::nullopt;
    const std::filesystem::path movie = bundledURL(style, resources);
    if (cancelled && cancelled()) throw LoadCancelled();
    MotionAsset asset = loads.load(movie.lexically_normal());
    // The load may have taken long. A caller that gives up here still leaves the movie in the
    // cache for the next one.
    if (cancelled && cancelled()) throw LoadCancelled();
    return asset;
}

Project prepare(const Project& project, const Loader& loader) {
    Project out = project;
    for (const RingStyle style : {RingStyle::fire, RingStyle::color}) {
        bool needed = false;
        for (const Segment& s : out.segments)
            for (const Graphic& g : s.graphics)
                needed = needed || needsStyleMovie(g, style);
        // Looking first keeps the loader from running, and the segments from being opened for
        // editing, when no material needs this style.
        if (!needed) continue;
        const std::optional<MotionAsset> movie = loader(style);
        if (!movie) continue;
        for (Segment& s : out.segments.edit())
            for (Graphic& g : s.graphics.edit())
                if (needsStyleMovie(g, style)) g.movie = movie;
    }
    return out;
}

} // namespace zb::RingStyleAssets
