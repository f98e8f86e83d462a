#pragma once

// Where a title (or a still image, which is placed like one) dropped on the timeline lands: over
// a clip at a clip-local time, or as a new black title clip between clips. Also the reader of the
// title-style drag payload, and the hooks through which the timeline reaches the title features.

#include "model/Model.h"
#include "titles/OpeningTitleStyle.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zb {

class EditorStore;

// The drag type of a title style: the style's raw value in UTF-8, 1 to 64 bytes.
inline constexpr std::string_view openingTitleDragType = "com.brontavelix.zembrolite.opening-title-style";

struct OpeningTitleDropTarget {
    enum class Kind { overlay, insert };
    Kind kind = Kind::insert;
    Uuid segmentID;        // overlay: the clip
    double localTime = 0;  // overlay: seconds from the clip's start
    std::size_t index = 0; // insert: the clip index of the new black title clip

    static OpeningTitleDropTarget overlay(const Uuid& segment, double time) {
        return {Kind::overlay, segment, time, 0};
    }
    static OpeningTitleDropTarget insert(std::size_t at) { return {Kind::insert, {}, 0, at}; }
    // Same case and, for an overlay, the same clip and exactly the same time (NaN equals
    // nothing); for an insertion the same index.
    bool operator==(const OpeningTitleDropTarget& o) const {
        if (kind != o.kind) return false;
        return kind == Kind::overlay ? segmentID == o.segmentID && localTime == o.localTime
                                     : index == o.index;
    }
};

// One clip of the clip row as the drop geometry sees it.
struct TitleDropClip {
    Uuid id;
    QRectF rect;
    double duration = 0;
};

// The target under a point of the timeline: over the middle of a clip its overlay at the
// proportional time, near a clip's edge (within min(20 % of its width, the tolerance)) or
// outside every clip an insertion at the nearest boundary; in the title band above the clips
// (from `overlayTop`) a point within the tolerance of a clip's start overlays it from 0. None for
// unusable input or a degenerate clip; an empty row inserts at 0.
std::optional<OpeningTitleDropTarget> titleDropTarget(QPointF at, const std::vector<TitleDropClip>& clips,
                                                      double edgeTolerance, std::optional<double> overlayTop);

// The style a title drag carries; none for empty, over-long, non-UTF-8 or unknown payloads.
std::optional<OpeningTitleStyle> decodeOpeningTitleDrag(std::string_view bytes);

// What the timeline needs of the opening-title and timeline-text features, installed once for the
// program by those features (like the title commands of the application menus). Each stays empty
// until its feature installs it; meanwhile title and image drops are refused and no key markers
// show.
struct TimelineTitleHooks {
    std::function<bool(const EditorStore&)> canAddOpeningTitle;
    std::function<void(EditorStore&, OpeningTitleStyle, const OpeningTitleDropTarget&)> addOpeningTitle;
    // The images of one drop, added one after another from the target.
    std::function<void(EditorStore&, const std::vector<std::filesystem::path>& images,
                       const OpeningTitleDropTarget&)>
        addImages;
    // The project times of a material's transform keys, within the project's duration.
    std::function<std::vector<double>(const Project&, const Graphic&)> overlayKeyTimes;
    // Moves the playhead onto a material's key at that time and selects the material.
    std::function<void(EditorStore&, const Uuid& graphicID, double time)> jumpToOverlayKey;
    // Turns a black title clip's title into an overlay title on another clip at a clip-local time
    // and removes the title clip, in one undo step.
    std::function<void(EditorStore&, const Uuid& titleClipID, const Uuid& targetID, double localTime)>
        moveTitleCardToOverlay;
    // Moves or stretches a title to start `start` seconds after its clip's start for `duration`
    // seconds (a released title band); false when refused.
    std::function<bool(EditorStore&, const Uuid& segmentID, const Uuid& graphicID, double start,
                       double duration)>
        setOpeningTitleRange;
};
TimelineTitleHooks& timelineTitleHooks();

} // namespace zb
