#pragma once

// Two-point tracking: endpoint A and endpoint B of an arrow, arc or man-to-man marker are
// clicked on one frame, then both players are tracked in one job and the material joins them.
// A manually keyed endpoint of the selected material is corrected by clicking its new place.

#include "model/Model.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;

// What must still hold between the click on endpoint A, the click on B and the result.
struct TwoPointTrackingDraft {
    Uuid session; // the store's import epoch at the click on A
    std::optional<std::filesystem::path> projectURL;
    Segment segment; // the selected clip as it was
    std::optional<std::string> mediaPath;
    std::int64_t frame = 0;
    std::int64_t revision = 0; // the store's trackingEditRevision

    static TwoPointTrackingDraft capture(const EditorStore& store);
    // The store still shows the recorded document, clip, materials and medium (and, when asked,
    // the recorded frame).
    bool matches(const EditorStore& store, bool includingFrame) const;
};

// A click on an endpoint while a two-point kind is armed without a repair target.
void pickTwoPointTracking(EditorStore& store, Point point, bool manual);
// Moves the selected manually keyed endpoint (the repaired member) to `point` at the playhead.
void repairManualTracking(EditorStore& store, Point point);

} // namespace zb
