#pragma once

#include "model/Uuid.h"

#include <cstdint>
#include <optional>

namespace zb {

// What one quick-edit bar edits: the material, the clip that stores it, the member ring of a team
// ring and, for an opening title, whether its subtitle line. Compared field by field: a bar whose
// target no longer equals the current one reads and writes nothing.
struct CanvasQuickEditTarget {
    Uuid segmentID;
    Uuid graphicID;
    std::optional<std::int64_t> member;
    bool subtitle = false;
    bool operator==(const CanvasQuickEditTarget&) const = default;
};

} // namespace zb
