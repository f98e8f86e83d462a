/*
 * Turns a movie file into a MotionAsset by decoding five frames and keying each one. The boxes
 * around what stays visible are united into one crop, so a subject that moves between the samples
 * fits as a whole. Media errors leave as RenderError, with a message of their own for a file
 * without a video track.
 */
#include "rings/MotionAssetInspection.h"

#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "platform/media/FrameGenerator.h"
#include "platform/media/MediaError.h"
#include "render/RenderError.h"
#include "render/SourceMovie.h"

#include <cmath>

namespace zb::MotionAssets {

namespace {

constexpr double kSamplePositions[] = {0, 0.15, 0.4, 0.65, 0.85};
constexpr QSize kSampleSize{960, 540};

RenderError inspectionError(const media::MediaError& error) {
    if (error.kind() == media::MediaError::Kind::noVideoTrack)
        return RenderError(L10n::text("動画素材を選んでください"));
    return renderError(error);
}

} // namespace

MotionAsset inspect(const std::filesystem::path& movie, bool removeGreen) {
    const std::string path = ProjectFiles::pathText(movie);
    try {
        // The generator's own opening of the movie tells what a probe would: one opening only.
        media::FrameGenerator generator(path);
        const media::MovieInfo& info = generator.info();
        // The comparisons are negated so that NaN fails them too; an infinite length passes the
        // test above 0 and needs isfinite.
        if (!(info.fps > 0 && info.fps <= 240) || !(info.duration > 0) || !std::isfinite(info.duration))
            throw ModelError();

        QRect visible;
        int width = 0, height = 0;
        for (const double position : kSamplePositions) {
            // Sample times are taken on a 1/60000 s grid, which every common frame rate divides.
            const double seconds = std::round(position * info.duration * 60000) / 60000;
            // For a 2 s movie the second sample lies at 0.15 × 2 = 0.3 s, which is step 18000 of
            // the grid.
            const QImage frame = generator.image(seconds, kSampleSize);
            const KeyedFrame keyed = key(frame, removeGreen);
            width = keyed.image.width();
            height = keyed.image.height();
            // A sample on which nothing shows is left out, so a ring that appears after an empty
            // first frame still gets its crop.
            if (!keyed.bounds.isEmpty())
                visible = visible.isNull() ? keyed.bounds : visible.united(keyed.bounds);
        }
        if (visible.isNull() || width <= 0 || height <= 0)
            throw RenderError(L10n::text("素材の輪郭を取得できませんでした。緑以外の素材を選んでください。"));

        MotionAsset asset;
        asset.id = Uuid::random();
        asset.name = movie.stem().string();
        asset.path = path;
        asset.fps = info.fps;
        // Kept far below the integer range whatever length a damaged file claims.
        asset.frameCount =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(info.duration * info.fps, 1e15)));
        // Fractions make the crop independent of the sample size: x 240 and width 480 in a frame
        // 960 wide become 0.25 and 0.5.
        asset.crop = {double(visible.x()) / width, double(visible.y()) / height,
                      double(visible.width()) / width, double(visible.height()) / height};
        asset.removeGreen = removeGreen;
        return asset;
    } catch (const media::MediaError& error) {
        throw inspectionError(error);
    }
}

} // namespace zb::MotionAssets
