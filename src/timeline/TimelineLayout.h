#pragma once

// Where everything sits on the timeline canvas, computed from the project and the zoom. Nothing
// is cached: the canvas builds a layout for each paint and each pointer event, so the picture
// always follows the document.
//
// Coordinates are canvas points with y growing downwards. Timeline time t is at x = 16 + t ×
// scale. Rows from the top: the ruler (0…34), the title lanes from y = 42 at a pitch of 22, the
// clip row (78 high) and the material rows below it at a pitch of 22; every band is 18 high.

#include "model/Model.h"
#include "store/TimelineSelection.h"
#include "titles/TitleTiming.h"

#include <QRectF>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zb {

inline constexpr double timelineOriginX = 16;
inline constexpr double timelineMinZoom = -5;
inline constexpr double timelineMaxZoom = 7;
inline constexpr double timelineSnapDistance = 8;  // view points
inline constexpr double timelineDragThreshold = 3; // view points
inline constexpr double timelineClipEdgeZone = 7;  // view points
inline constexpr double timelineTileWidth = 88;    // filmstrip tile, view points
inline constexpr int timelineMaxTilesPerClip = 128;

// A point that a moved time can catch. Later kinds win a tie.
struct TimelineSnapPoint {
    enum class Kind { clipBoundary, materialBoundary, marker };
    double time = 0;
    std::optional<std::string> markerName;
    Kind kind = Kind::clipBoundary;
    // "Clip boundary", "Material boundary", "Marker <name>" in the display language.
    std::string label() const;
};

// A band whose range is being changed by a gesture: drawn at `range` instead of its stored one.
struct LiveBandRange {
    Uuid segmentID;
    Uuid graphicID;
    TimeRange range; // timeline seconds
};

class TimelineLayout {
  public:
    struct Clip {
        std::size_t index = 0;
        const Segment* segment = nullptr;
        const Media* media = nullptr;
        QRectF frame;
        double start = 0;
        double duration = 0;
        double fps = 0;
    };
    struct TitleEntry {
        std::size_t index = 0; // owning clip
        const Graphic* graphic = nullptr;
        TimeRange range; // timeline seconds
        int lane = 0;
    };
    struct Band {
        std::size_t index = 0; // owning clip
        const Graphic* graphic = nullptr;
        QRectF frame;
        double start = 0; // timeline seconds
        bool title = false;
    };
    struct SelectionFrame {
        TimelineSelectionID id;
        QRectF frame;
    };

    // `liveTitle` and `liveMaterial` replace the stored ranges of a band being dragged. The
    // project must outlive the layout.
    TimelineLayout(const Project& project, double scale, std::optional<LiveBandRange> liveTitle = {},
                   std::optional<LiveBandRange> liveMaterial = {});

    double scale() const { return scale_; }
    const std::vector<Clip>& clips() const { return clips_; }
    const std::vector<TitleEntry>& titleEntries() const { return titles_; }
    // Lanes in use by titles (0 without titles) and the largest number of material rows of a clip.
    int titleLaneCount() const { return titleLanes_; }
    int materialRowCount() const { return materialRows_; }
    // max(1, title lanes): one empty lane is always laid out.
    int lanes() const { return titleLanes_ > 0 ? titleLanes_ : 1; }
    double clipRowTop() const { return lanes() * 22.0 + 46; }
    double materialTop() const { return lanes() * 22.0 + 128; }
    // The bottom of the laid-out rows: lanes × 22 + 140 + material rows × 22.
    double contentHeight() const { return lanes() * 22.0 + 140 + materialRowCount() * 22.0; }
    // Title bands first, then material bands clip by clip.
    const std::vector<Band>& bands() const { return bands_; }
    // One frame per clip, then one per band.
    std::vector<SelectionFrame> selectionFrames() const;

    double x(double time) const { return timelineOriginX + time * scale_; }
    double time(double x) const { return (x - timelineOriginX) / scale_; }
    // The insertion index for a point at x: the first clip whose middle lies right of x.
    std::size_t boundary(double x) const;
    // The x of an insertion index.
    double boundaryX(std::size_t index) const;
    // The clip under a point, if any.
    const Clip* clipAt(QPointF point) const;
    // The timeline time of a marker.
    std::optional<double> markerTime(const Marker& marker) const;

  private:
    const Project& project_;
    double scale_;
    std::vector<Clip> clips_;
    std::vector<TitleEntry> titles_;
    std::vector<Band> bands_;
    int titleLanes_ = 0;
    int materialRows_ = 0;
};

// ---- pure geometry
// The drawn body of a clip: inset horizontally by min(width × 0.25, 1); zero for a degenerate frame.
QRectF timelineClipRect(const QRectF& frame);
// The filmstrip tiles (88 points from the clip's left edge) that the visible rectangle needs,
// at most 128; empty for clips narrower than 16 points or out of view.
struct TileRange {
    int first = 0;
    int last = 0; // exclusive
    bool empty() const { return last <= first; }
    bool operator==(const TileRange&) const = default;
};
TileRange timelineTileRange(const QRectF& clip, const QRectF& visible);
// The rectangle spanned by two points; zero when a coordinate is not finite.
QRectF timelineSelectionRect(QPointF from, QPointF to);
// The items whose frames meet the rectangle.
std::set<TimelineSelectionID> timelineItemsIn(const QRectF& rect,
                                              const std::vector<TimelineLayout::SelectionFrame>& frames);
// The ruler's tick step in seconds: the first of 0.1 … 3600 that is at least 70 points apart.
double timelineTickStep(double scale);
// A tick's text: "12.5s" under a minute with sub-second steps, else "MM:SS".
std::string timelineTickLabel(double time, double step);
// "MM:SS" of whole seconds.
std::string timelineTimeLabel(double seconds);
// A zoom clamped to the timeline's range.
double clampTimelineZoom(double zoom);
// The source frames marked on a tracked material's band, ascending and distinct: the manual keys
// (else the corrections) of each of its tracks and the frames of its size keys.
std::vector<std::int64_t> timelineTrackingKeyFrames(const Graphic& graphic);

// ---- snapping
// Every lane index for the ranges, in input order: ranges taken by start go into the first lane
// whose last end is at most their start + 1e-7.
std::vector<int> timelineLanes(const std::vector<TimeRange>& ranges);
// Clip boundaries, the ends of every band except the excluded material's, and the markers.
std::vector<TimelineSnapPoint> timelineSnapPoints(const Project& project,
                                                  const std::optional<Uuid>& excludingGraphic = {});
// The point a time catches within 8 points on screen, between 0 and `limit`.
std::optional<TimelineSnapPoint> timelineSnap(double time, const std::vector<TimelineSnapPoint>& points,
                                              double scale, double limit);

} // namespace zb
