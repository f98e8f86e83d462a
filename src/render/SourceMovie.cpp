/*
 * Turns media-layer failures into localized RenderErrors, and raises the same kind of error for a
 * movie that now ends sooner than expected. Probing passes a caught MediaError through the
 * translation, while the length check builds a truncated MediaError itself, so both share one set
 * of messages.
 */
#include "render/SourceMovie.h"

#include "model/Localization.h"
#include "platform/media/MovieDecoder.h"

namespace zb {

RenderError renderError(const media::MediaError& error) {
    const std::string name = error.fileName();
    switch (error.kind()) {
    case media::MediaError::Kind::cannotOpen:
        return RenderError(L10n::choose("映像ファイルを開けませんでした: " + name,
                                        "Could not open the video file: " + name));
    case media::MediaError::Kind::noVideoTrack:
        return RenderError(L10n::choose("映像トラックがありません: " + name, "No video track: " + name));
    case media::MediaError::Kind::unsupported:
        return RenderError(L10n::choose("この映像の形式には対応していません: " + name,
                                        "This video format is not supported: " + name));
    // Of these kinds, truncated and damaged also carry the damagedMedium cause, which tells them
    // apart from the others without reading the text.
    case media::MediaError::Kind::truncated:
        return RenderError(L10n::choose("映像ファイルが破損しています（途中で切れています）: " + name,
                                        "The video file is damaged (it ends early): " + name),
                           RenderError::Cause::damagedMedium);
    case media::MediaError::Kind::damaged:
        return RenderError(L10n::choose("映像ファイルが破損しています（読めない映像があります）: " + name,
                                        "The video file is damaged (pictures in it cannot be read): " + name),
                           RenderError::Cause::damagedMedium);
    // Falls to the general message below, which does not name the file.
    case media::MediaError::Kind::unreadable:
        break;
    }
    return RenderError(L10n::text("映像フレームを読み込めませんでした。"));
}

media::MovieInfo probeSourceMovie(const std::string& path) {
    try {
        return media::probeMovie(path);
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
}

void requirePictureInFile(const media::MovieInfo& file, const std::string& path, double seconds, double shownEnd) {
    // Written as a negation so that a NaN rate returns here too, before the division.
    if (!(file.fps > 0)) return;
    const double fileEnd = file.missingFrom.value_or(double(file.frameCount) / file.fps);
    const double tolerance = media::onScreenTolerance(file.fps);
    // With 100 frames at 25 fps, fileEnd is 4 s: asking for 5 s throws if shownEnd is 10, but not
    // if it is 4.
    if (seconds + tolerance >= fileEnd && fileEnd < shownEnd - tolerance)
        throw renderError(media::MediaError(media::MediaError::Kind::truncated, path, "the file ends before this picture"));
}

} // namespace zb
