#pragma once

// The players layer every renderer of output frames (preview, export, transitions) draws over
// the materials, so that rings and arrows on the pitch pass under the players' legs.

#include "model/Model.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace zb {

class FrameReader;

// The foreground of `image` (source frame `frame` of the medium, at the size it is drawn):
// with the clip's ground key on and a ground colour, the frame keyed with the clip's colours
// through the shared keyed-foreground cache; otherwise the pitch found automatically, joined on
// freeze clips with the reader's person cut-out. Video clips without any pitch found get a
// transparent layer. Throws RenderError only on a freeze clip where both ways fail. `halved`,
// when given, is the image averaged over two by two pixels (Format_ARGB32_Premultiplied), which
// the automatic layer of a video clip and its person mask then analyse instead of making it.
QImage protectedForeground(FrameReader& reader, const Media& media, std::int64_t frame, const QImage& image,
                           const Segment& segment, const QImage* halved = nullptr);

// The key under which the keyed frames of a medium are cached: a prefix of the players layer's
// own, the medium's id, its file (so that a medium relinked to another file of the same size is
// keyed anew) and the source frame.
std::string groundKeyFrameID(const Media& media, std::int64_t frame);

} // namespace zb
