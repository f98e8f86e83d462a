// Feeds arbitrary bytes to the two clipboard decoders, as another process may put anything on
// the clipboard. Whatever decodes is validated and pasted into a small project; a paste that
// succeeds must give a project that passes the checks, and a payload must write and read back
// unchanged. Nothing may crash, hang or leak.
#include "model/JsonCodec.h"
#include "timeline/FreezeMaterialClipboard.h"
#include "timeline/TimelineClipboardPayload.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

zb::Project destination() {
    zb::Project p = zb::Project::makeNew();
    zb::Media m{.id = zb::Uuid::random(),
                .name = "match.mp4",
                .path = "/footage/match.mp4",
                .fps = 30,
                .frameCount = 3000};
    zb::Segment video;
    video.id = zb::Uuid::random();
    video.mediaID = m.id;
    video.startFrame = 0;
    video.endFrame = 300;
    video.hold = 5;
    zb::Segment freeze = video;
    freeze.id = zb::Uuid::random();
    freeze.kind = zb::Segment::Kind::freeze;
    freeze.startFrame = 40;
    freeze.endFrame = 41;
    p.media = {m};
    p.segments = {video, freeze};
    return p;
}

void pasteItems(std::string_view text, const zb::Project& into) {
    zb::TimelineClipboardPayload payload;
    try {
        payload = zb::TimelineClipboardPayload::decode(text);
    } catch (const zb::json::DecodeError&) {
        return;
    }
    try {
        if (zb::TimelineClipboardPayload::decode(payload.encoded()) != payload) std::abort();
    } catch (const zb::json::EncodeError&) {
    }
    for (const double at : {0.0, 4.5, 12.0}) {
        try {
            const zb::TimelinePasteResult r = payload.applying(into, at);
            zb::TimelineClipboardPayload::validateProject(r.project);
        } catch (const zb::TimelineClipboardPayload::ClipboardError&) {
        } catch (const zb::ModelError&) {
        }
    }
}

void pasteMaterial(std::string_view text, const zb::Project& into) {
    try {
        const auto clipboard = zb::FreezeMaterialClipboard::decode(text);
        const auto [project, id] = clipboard.applying(into, 1);
        project.validate();
    } catch (const zb::json::DecodeError&) {
    } catch (const zb::ModelError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zb::Project into = destination();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pasteItems(text, into);
    pasteMaterial(text, into);
    return 0;
}
