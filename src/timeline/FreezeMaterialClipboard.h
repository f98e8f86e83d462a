#pragma once

// One material of a freeze frame on the clipboard, pasted onto another freeze, also of another
// project. It travels with a minimal project (its medium and its freeze clip holding only that
// material) that proves it is self-consistent.

#include "model/Model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zb {

struct FreezeMaterialClipboard {
    std::int64_t version = 1;
    Project source; // one medium, one freeze clip holding exactly the copied graphic
    Uuid graphicID;

    // The copied material of `project` at clip `segmentIndex`, graphic `graphicIndex`: the
    // clip's medium and a copy of the clip holding only that material, in a project named
    // "Copied material".
    static FreezeMaterialClipboard copying(const Project& project, std::size_t segmentIndex,
                                           std::size_t graphicIndex);
    // The copied graphic of a valid clipboard; throws ModelError (or the document's own error).
    Graphic graphic() const;
    // The project with a fresh copy of the graphic (new id, new motion-movie id) appended to
    // the freeze at `index`, which must not be a black title card, and the new graphic's id.
    // Throws ModelError.
    std::pair<Project, Uuid> applying(const Project& project, std::size_t index) const;

    // ---- the text form (at most maxBytes, both ways) ----
    static constexpr std::size_t maxBytes = 67'108'864;
    std::string encoded() const;
    // Throws json::DecodeError.
    static FreezeMaterialClipboard decode(std::string_view text);

    bool operator==(const FreezeMaterialClipboard&) const = default;
};
void toJson(Json& out, const FreezeMaterialClipboard& v);
void fromJson(const Json& in, FreezeMaterialClipboard& v);

} // namespace zb
