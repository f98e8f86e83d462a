#pragma once

// The viewer's share of playback for `zbtool play`: composing each published preview frame.

#include "model/Model.h"
#include "repair/PlayerGroundRepair.h"

#include <QImage>

#include <optional>
#include <unordered_map>

namespace zbtool {

struct PublishedFrame {
    const zb::Segment* segment = nullptr;
    const zb::Segment* previous = nullptr;
    double localTime = 0;
    double storyTime = 0;
    std::int64_t sourceFrame = 0;
    double sourceFPS = 30;
    const std::optional<QImage>* base = nullptr;
    const std::optional<QImage>* foreground = nullptr;
    const std::unordered_map<zb::Uuid, QImage>* sprites = nullptr;
    const std::unordered_map<zb::Uuid, zb::PlayerGroundRepair::Patch>* repairs = nullptr;
};

// Draws the frame onto `canvas` (1280×720) with the one composition path the viewer uses.
void compose(QImage& canvas, const PublishedFrame& frame);

} // namespace zbtool
