#pragma once

// The edge between the media layer and the rest of the system: media failures become
// RenderErrors with a translated message that names the file.

#include "platform/media/MediaError.h"
#include "platform/media/MovieProbe.h"
#include "render/RenderError.h"

#include <string>

namespace zb {

// The message the user sees for a media failure, in the display language.
RenderError renderError(const media::MediaError& error);

// probeMovie with its failures as RenderError: "映像トラックがありません: NAME" for a file
// without moving pictures, and a message naming the file for one that cannot be opened or
// decoded.
media::MovieInfo probeSourceMovie(const std::string& path);

// Throws the damaged-file RenderError when the picture on screen at `seconds` lies before
// `shownEnd` (where what the medium counts, or the stretch read of it, ends) but past the pictures
// the file at `path` holds now (`file`, as it opened): a file cut short after its medium counted
// its frames, whose pictures would otherwise pass for the last one there is.
void requirePictureInFile(const media::MovieInfo& file, const std::string& path, double seconds, double shownEnd);

} // namespace zb
