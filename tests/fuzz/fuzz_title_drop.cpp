// Feeds arbitrary bytes to the reader of the title drag payload, as any program may offer a drag
// of that type. A style that decodes must be the one its own raw value names. The bytes also
// place a pointer and a clip row for the drop geometry, whose target must name a clip of the row
// or an index within it. Nothing may crash, hang or leak.
#include "titles/TitleDropTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

double take(const std::uint8_t*& data, std::size_t& size) {
    double v = 0;
    if (size >= sizeof v) {
        std::memcpy(&v, data, sizeof v);
        data += sizeof v;
        size -= sizeof v;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto style = zb::decodeOpeningTitleDrag(bytes))
        if (zb::rawValue(*style) != bytes) std::abort();

    const double x = take(data, size), y = take(data, size), tolerance = take(data, size);
    std::vector<zb::TitleDropClip> clips;
    while (size >= 4 * sizeof(double) && clips.size() < 16) {
        const double left = take(data, size), top = take(data, size), width = take(data, size);
        clips.push_back({zb::Uuid::random(), QRectF(left, top, width, 78), take(data, size)});
    }
    if (const auto target = zb::titleDropTarget({x, y}, clips, tolerance, 42.0)) {
        if (target->kind == zb::OpeningTitleDropTarget::Kind::insert) {
            if (target->index > clips.size()) std::abort();
        } else if (std::ranges::none_of(clips, [&](const auto& c) { return c.id == target->segmentID; }) ||
                   !(target->localTime >= 0)) {
            std::abort();
        }
    }
    return 0;
}
