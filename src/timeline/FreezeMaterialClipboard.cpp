/*
 * Packs one graphic of a freeze clip into a small project of its own and pastes it onto another
 * freeze. Copying cuts the project down to one clip, one graphic and the clip's medium, and the
 * JSON functions carry that as text. Pasting goes through graphic(), which makes the checks and
 * hands out the graphic, and then appends it to a copy of the target project. Neither copying nor
 * decoding makes those checks, so an unusable clipboard is refused only when its graphic is asked
 * for.
 */
#include "timeline/FreezeMaterialClipboard.h"

#include "model/GraphicValidation.h"
#include "model/JsonCodec.h"
#include "timeline/TimelineClipboardPayload.h"

#include <algorithm>

namespace zb {

namespace {

bool isFreeze(const Segment& s) {
    return s.kind == Segment::Kind::freeze;
}

} // namespace

FreezeMaterialClipboard FreezeMaterialClipboard::copying(const Project& project, std::size_t segmentIndex,
                                                         std::size_t graphicIndex) {
    const Segment& clip = project.segments.at(segmentIndex);
    const Graphic& g = clip.graphics.at(graphicIndex);
    FreezeMaterialClipboard clipboard;
    clipboard.graphicID = g.id;
    clipboard.source.version = 1;
    clipboard.source.name = "Copied material";
    // A clip without a medium still copies, but the media list stays empty and graphic() then
    // refuses the clipboard, since it wants exactly one medium.
    if (const Media* m = project.mediaFor(clip)) clipboard.source.media = {*m};
    Segment holder = clip;
    holder.graphics = {g};
    clipboard.source.segments = {std::move(holder)};
    return clipboard;
}

Graphic FreezeMaterialClipboard::graphic() const {
    validation::require(version == 1);
    validation::require(source.segments.size() == 1 && source.media.size() == 1);
    const Segment& clip = source.segments.front();
    validation::require(isFreeze(clip) && clip.graphics.size() == 1 && clip.graphics.front().id == graphicID);
    source.validate();
    // Pasted paths come from any process and reach the media layer.
    const Media& medium = source.media.front();
    validation::require(!medium.path || isLocalAbsolutePath(*medium.path));
    const Graphic& g = clip.graphics.front();
    validation::require(!g.movie || isLocalAbsolutePath(g.movie->path));
    return g;
}

std::pair<Project, Uuid> FreezeMaterialClipboard::applying(const Project& project, std::size_t index) const {
    validation::require(index < project.segments.size());
    validation::require(isFreeze(project.segments[index]) && project.segments[index].titleCard != true);
    Graphic g = graphic();
    // Fresh ids let the same clipboard be pasted repeatedly, or back into its source project,
    // without two graphics sharing an id.
    g.id = Uuid::random();
    if (g.movie) g.movie->id = Uuid::random();
    // The edit happens on this copy, so a failed validate() leaves the caller's project as it was.
    // The id is taken here because g is moved from on the next line.
    std::pair<Project, Uuid> result{project, g.id};
    result.first.segments[index].graphics.push_back(std::move(g));
    result.first.validate();
    return result;
}

std::string FreezeMaterialClipboard::encoded() const {
    Json j;
    toJson(j, *this);
    return json::dumpCompact(j);
}

FreezeMaterialClipboard FreezeMaterialClipboard::decode(std::string_view text) {
    FreezeMaterialClipboard clipboard;
    fromJson(json::parseCompact(text), clipboard);
    return clipboard;
}

void toJson(Json& out, const FreezeMaterialClipboard& v) {
    json::Writer w(out);
    w.required("version", v.version);
    w.required("source", v.source);
    w.required("graphicID", v.graphicID);
}

void fromJson(const Json& in, FreezeMaterialClipboard& v) {
    json::Reader r(in, "FreezeMaterialClipboard");
    r.required("version", v.version);
    r.required("source", v.source);
    r.required("graphicID", v.graphicID);
}

} // namespace zb
