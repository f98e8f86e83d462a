/*
 * Turns a project and a scale into rectangles and times for the timeline canvas. The constructor
 * works in a fixed order: clips get their start times, titles get lanes, the lane count sets the
 * height of the clip row, and only then can clip frames and bands be placed. The lookup methods
 * read those stored lists. The free functions hold no state; for snapping, timelineSnapPoints
 * collects candidate times and timelineSnap picks one of them for a moved time.
 */
#include "timeline/TimelineLayout.h"

#include "model/Localization.h"
#include "render/Finite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zb {

namespace {

// A clip's length on the timeline; 0 when its numbers give no finite positive length, so the
// running sums stay usable.
double clipLength(const Segment& segment, const Media* media) {
    // A freeze lasts as long as its hold. Other clips divide their frames by rate and speed: 300
    // frames at 30 fps and speed 2 last 5 s. Without media, or with a zero rate or speed, the
    // length stays 0.
    double d = 0;
    if (segment.kind == Segment::Kind::freeze)
        d = segment.hold;
    else if (media && media->fps > 0 && segment.speed > 0)
        d = double(segment.endFrame - segment.startFrame) / media->fps / segment.speed;
    return finite(d) && d > 0 ? d : 0;
}

// Only non-finite numbers count here. Empty or negative sizes pass, so callers that care test the
// width and height themselves.
bool degenerate(const QRectF& r) {
    return !finite(r.x()) || !finite(r.y()) || !finite(r.width()) || !finite(r.height());
}

} // namespace

std::string TimelineSnapPoint::label() const {
    switch (kind) {
    case Kind::clipBoundary:
        return L10n::choose("クリップの切れ目", "Clip boundary");
    case Kind::materialBoundary:
        return L10n::choose("素材の開始・終了", "Material boundary");
    case Kind::marker:
        // A named marker keeps the space even when its name is empty.
        return markerName ? L10n::choose("マーク ", "Marker ") + *markerName
                          : L10n::choose("マーク", "Marker");
    }
    return {};
}

TimelineLayout::TimelineLayout(const Project& project, double scale, std::optional<LiveBandRange> liveTitle,
                               std::optional<LiveBandRange> liveMaterial)
    : project_(project), scale_(scale) {
    // Clips first, with a provisional row top; the title lanes decide the real one.
    double start = 0;
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& s = project.segments[i];
        Clip c;
        c.index = i;
        c.segment = &s;
        c.media = project.mediaFor(s);
        c.fps = c.media ? c.media->fps : 0;
        c.duration = clipLength(s, c.media);
        // Starts are the running sum of the lengths before: clips of 5 s and 3 s start at 0 and 5.
        // A clip of length 0 shares its start with the next one.
        c.start = start;
        start += c.duration;
        clips_.push_back(c);
    }

    // Title bands and their lanes.
    std::vector<TimeRange> ranges;
    for (const Clip& c : clips_) {
        for (const Graphic& g : c.segment->graphics) {
            if (g.kind != GraphicKind::openingTitle) continue;
            // This range counts from the clip's start, so the start is added below to get timeline
            // seconds. A title without a range gets neither a band nor a lane.
            std::optional<TimeRange> local = materialTimeRange(g, *c.segment, c.fps);
            if (!local) continue;
            TimeRange range{c.start + local->lower, c.start + local->upper};
            // The live range is already in timeline seconds and replaces the stored one as it is.
            // This happens before lanes are assigned, so a dragged title can change lane during
            // the gesture.
            if (liveTitle && liveTitle->segmentID == c.segment->id && liveTitle->graphicID == g.id)
                range = liveTitle->range;
            // Both lists grow together, so index k means the same title in titles_, ranges and the
            // lanes computed next. The lane 0 is filled in afterwards.
            titles_.push_back({c.index, &g, range, 0});
            ranges.push_back(range);
        }
    }
    const std::vector<int> lanes = timelineLanes(ranges);
    for (std::size_t k = 0; k < titles_.size(); ++k) {
        titles_[k].lane = lanes[k];
        titleLanes_ = std::max(titleLanes_, lanes[k] + 1);
    }

    // clipRowTop() depends on titleLanes_, so frames cannot be made earlier. With two lanes the
    // row starts at 2 × 22 + 46 = 90. The minimum width of 1 keeps a very short clip from
    // vanishing.
    for (Clip& c : clips_)
        c.frame = QRectF(x(c.start), clipRowTop(), std::max(c.duration * scale_, 1.0), 78);

    // Lane 1 lies at y = 42 + 22 = 64. The minimum width of 6 affects only the frame; the band's
    // start keeps the true time.
    for (const TitleEntry& t : titles_) {
        bands_.push_back({t.index, t.graphic,
                          QRectF(x(t.range.lower), 42 + t.lane * 22.0,
                                 std::max((t.range.upper - t.range.lower) * scale_, 6.0), 18),
                          t.range.lower, true});
    }

    // Material bands, one row per timed material of a clip.
    for (const Clip& c : clips_) {
        // rows places the bands that are really made, while counted includes each material with a
        // time range and feeds the content height.
        int rows = 0;
        int counted = 0;
        for (const Graphic& g : c.segment->graphics) {
            if (g.kind == GraphicKind::openingTitle) continue;
            if (materialTimeRange(g, *c.segment, c.fps)) ++counted;
            if (!(c.fps > 0) || !finite(c.fps) || !(c.duration > 0)) continue;
            std::optional<FrameRange> source = materialSourceRange(g, *c.segment, c.fps);
            if (!source) continue;
            const double speed = c.segment->speed;
            // Source frames become seconds within the clip. For a clip starting at frame 30, at 30
            // fps and speed 1, source frames 60 to 120 give 1 s to 3 s.
            double lower = double(source->lower - c.segment->startFrame) / c.fps / speed;
            double upper = double(source->upper - c.segment->startFrame) / c.fps / speed;
            // Written as a negation so that a NaN end is skipped too, along with an empty range.
            if (!(upper > lower)) continue;
            // The live range is in timeline seconds, but the positions here count from the clip's
            // start, so the start is taken off.
            if (liveMaterial && liveMaterial->segmentID == c.segment->id && liveMaterial->graphicID == g.id) {
                lower = liveMaterial->range.lower - c.start;
                upper = liveMaterial->range.upper - c.start;
            }
            bands_.push_back({c.index, &g,
                              QRectF(c.frame.left() + lower * scale_, materialTop() + rows * 22.0,
                                     std::max((upper - lower) * scale_, 6.0), 18),
                              c.start + lower, false});
            // Only a band that was added uses up a row, so skipped materials leave no gap.
            ++rows;
        }
        // Clips share the same rows, each filling them from the top, so the largest count decides:
        // clips with 2 and 3 materials need 3 rows.
        materialRows_ = std::max(materialRows_, counted);
    }
}

std::vector<TimelineLayout::SelectionFrame> TimelineLayout::selectionFrames() const {
    std::vector<SelectionFrame> frames;
    for (const Clip& c : clips_)
        frames.push_back({TimelineSelectionID::segment(c.segment->id), c.frame});
    for (const Band& b : bands_) {
        if (b.index >= project_.segments.size()) continue;
        frames.push_back(
            {TimelineSelectionID::graphic(project_.segments[b.index].id, b.graphic->id), b.frame});
    }
    return frames;
}

std::size_t TimelineLayout::boundary(double px) const {
    // With clips at x 16–116 and 116–216, the middles are 66 and 166: x = 60 gives 0, x = 70 gives
    // 1, and x = 200 gives 2, which means after the last clip.
    for (const Clip& c : clips_)
        if (px < c.frame.center().x()) return c.index;
    return clips_.size();
}

double TimelineLayout::boundaryX(std::size_t index) const {
    if (clips_.empty()) return timelineOriginX;
    if (index < clips_.size()) return clips_[index].frame.left();
    return clips_.back().frame.right();
}

const TimelineLayout::Clip* TimelineLayout::clipAt(QPointF p) const {
    // contains() includes the edges, so a point exactly on a shared edge belongs to the earlier
    // clip.
    for (const Clip& c : clips_)
        if (c.frame.contains(p)) return &c;
    return nullptr;
}

// A freeze has no running source frames, so its markers use a local time instead. The result is
// not limited to the clip: a marker on a trimmed-off frame gives a time outside it. An unusable
// rate or speed gives the clip's start, and an unknown clip gives none.
std::optional<double> TimelineLayout::markerTime(const Marker& marker) const {
    for (const Clip& c : clips_) {
        if (c.segment->id != marker.segmentID) continue;
        double local = 0;
        if (c.segment->kind == Segment::Kind::freeze)
            local = marker.localTime.value_or(0);
        else if (c.fps > 0 && c.segment->speed > 0)
            local = double(marker.frame - c.segment->startFrame) / c.fps / c.segment->speed;
        return c.start + local;
    }
    return std::nullopt;
}

QRectF timelineClipRect(const QRectF& frame) {
    if (degenerate(frame) || frame.isNull() || frame.width() <= 0) return {};
    // A clip 100 wide loses 1 on each side. One 2 wide loses only 0.5, so half its width remains
    // visible.
    const double inset = std::min(frame.width() * 0.25, 1.0);
    return frame.adjusted(inset, 0, -inset, 0);
}

TileRange timelineTileRange(const QRectF& clip, const QRectF& visible) {
    if (degenerate(clip) || degenerate(visible) || clip.width() < 16) return {};
    if (!clip.intersects(visible)) return {};
    // For a clip at x = 16, 400 wide, with 200–600 visible, first is floor(184 / 88) = 2 and last
    // is the smaller of 7 and 5, so tiles 2, 3 and 4 are drawn. The cap counts from first, so it
    // moves along with the view.
    const int first = int(std::max(std::floor((visible.left() - clip.left()) / timelineTileWidth), 0.0));
    const double last =
        std::min({std::ceil((visible.right() - clip.left()) / timelineTileWidth),
                  std::ceil(clip.width() / timelineTileWidth), double(first + timelineMaxTilesPerClip)});
    if (first > last) return {};
    return {first, int(last)};
}

QRectF timelineSelectionRect(QPointF a, QPointF b) {
    if (!finite(a.x()) || !finite(a.y()) || !finite(b.x()) || !finite(b.y())) return {};
    // The points may come in any order; the size is never negative. A perfectly straight drag has
    // no width or height and therefore selects nothing in timelineItemsIn.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

std::set<TimelineSelectionID> timelineItemsIn(const QRectF& rect,
                                              const std::vector<TimelineLayout::SelectionFrame>& frames) {
    std::set<TimelineSelectionID> ids;
    if (degenerate(rect) || rect.width() <= 0 || rect.height() <= 0) return ids;
    for (const auto& f : frames)
        if (f.frame.intersects(rect)) ids.insert(f.id);
    return ids;
}

double timelineTickStep(double scale) {
    static constexpr double steps[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    // At 20 points per second, 2 s would be 40 points apart and 5 s is 100, so 5 is chosen. If
    // even an hour is too narrow, the hour is used anyway.
    for (double s : steps)
        if (s * scale >= 70) return s;
    return 3600;
}

std::string timelineTickLabel(double time, double step) {
    char buf[32];
    if (step < 1 && time < 60) {
        std::snprintf(buf, sizeof buf, "%.1fs", time);
    } else {
        const long long n = static_cast<long long>(time);
        // Minutes run on past an hour: 3725 s reads 62:05.
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", n / 60, n % 60);
    }
    return buf;
}

std::string timelineTimeLabel(double seconds) {
    // The fraction is dropped, so 59.9 reads 00:59. A non-finite value is caught before the cast,
    // whose result would be undefined.
    const long long n = finite(seconds) ? static_cast<long long>(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", n / 60, n % 60);
    return buf;
}

double clampTimelineZoom(double zoom) {
    // std::clamp would let NaN through, as its comparisons all fail. Infinity of either sign also
    // ends at the minimum.
    if (!finite(zoom)) return timelineMinZoom;
    return std::clamp(zoom, timelineMinZoom, timelineMaxZoom);
}

std::vector<int> timelineLanes(const std::vector<TimeRange>& ranges) {
    std::vector<std::size_t> order(ranges.size());
    std::iota(order.begin(), order.end(), 0);
    // Ranges 0–4, 2–6 and 4–5 get lanes 0, 1 and 0. The stable sort keeps equal starts in input
    // order, so their lanes do not swap between layouts.
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return ranges[a].lower < ranges[b].lower; });
    std::vector<int> lanes(ranges.size(), 0);
    std::vector<double> laneEnds;
    for (std::size_t k : order) {
        const TimeRange& r = ranges[k];
        std::size_t lane = 0;
        // The small margin lets ranges that meet at a cut share a lane despite rounding. The
        // negated test treats a lane with a NaN end as occupied.
        while (lane < laneEnds.size() && !(laneEnds[lane] <= r.lower + 1e-7))
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(r.upper);
        else
            laneEnds[lane] = r.upper;
        lanes[k] = int(lane);
    }
    return lanes;
}

std::vector<TimelineSnapPoint> timelineSnapPoints(const Project& project,
                                                  const std::optional<Uuid>& excluding) {
    using Kind = TimelineSnapPoint::Kind;
    // Only times are read from this layout, so any scale would do.
    TimelineLayout layout(project, 1);
    std::vector<TimelineSnapPoint> points;
    double end = 0;
    for (const auto& c : layout.clips()) {
        const Segment& clip = *c.segment;
        // Each clip adds just its start, which is also the end of the clip before. The end of the
        // last clip is added after the loop; an empty project yields a single point at 0.
        points.push_back({c.start, std::nullopt, Kind::clipBoundary});
        for (const Graphic& g : clip.graphics) {
            // A material being moved must not catch on its own ends.
            if (excluding && g.id == *excluding) continue;
            if (const auto r = materialTimeRange(g, clip, c.fps)) {
                points.push_back({c.start + r->lower, std::nullopt, Kind::materialBoundary});
                points.push_back({c.start + r->upper, std::nullopt, Kind::materialBoundary});
            }
        }
        for (const Marker& m : project.markers) {
            if (m.segmentID != clip.id) continue;
            const double local = clip.kind == Segment::Kind::freeze
                                     ? m.localTime.value_or(0)
                                     : double(m.frame - clip.startFrame) / c.fps / clip.speed;
            // Dividing by a zero rate or speed gives a non-finite value, dropped here together
            // with markers on frames trimmed off the clip.
            if (finite(local) && local >= 0 && local <= c.duration)
                points.push_back({c.start + local, m.name, Kind::marker});
        }
        end = c.start + c.duration;
    }
    points.push_back({end, std::nullopt, Kind::clipBoundary});
    // At one time a marker comes before a material boundary, which comes before a cut.
    std::ranges::stable_sort(points, [](const TimelineSnapPoint& a, const TimelineSnapPoint& b) {
        if (a.time != b.time) return a.time < b.time;
        // Relies on the order of the values in Kind; timelineSnap compares them the same way.
        return a.kind > b.kind;
    });
    return points;
}

std::optional<TimelineSnapPoint> timelineSnap(double time, const std::vector<TimelineSnapPoint>& points,
                                              double scale, double limit) {
    std::optional<TimelineSnapPoint> best;
    double bestDistance = 0;
    for (const TimelineSnapPoint& p : points) {
        if (!finite(p.time) || p.time < 0 || p.time > limit) continue;
        const double d = std::abs(p.time - time);
        // The reach is fixed on screen, so it shrinks in seconds as the zoom grows: at 40 points
        // per second it is 0.2 s.
        if (d * scale > timelineSnapDistance + 0.000001) continue;
        if (!best) {
            best = p;
            // The nearest point wins, and distances within 1e-7 count as equal. For time 5.1, a
            // cut at 5.0 and a marker at 5.2 tie, so the marker is taken.
            bestDistance = d;
        } else if (std::abs(d - bestDistance) <= 1e-7) {
            if (p.kind > best->kind) {
                best = p;
                bestDistance = d;
            }
        } else if (d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::int64_t> timelineTrackingKeyFrames(const Graphic& graphic) {
    std::vector<std::int64_t> frames;
    for (const RingTrack& track : graphic.tracks()) {
        // Manual keys, once present, replace the corrections of that track; the two are not
        // merged.
        const auto& keys = track.manualKeys ? track.manualKeys : track.corrections;
        if (keys)
            for (const RingTrackSample& k : *keys)
                frames.push_back(k.frame);
    }
    if (graphic.trackingSizeKeys)
        for (const TrackingSizeKey& k : *graphic.trackingSizeKeys)
            frames.push_back(k.frame);
    if (graphic.teamRingSizeKeys)
        for (const auto& list : *graphic.teamRingSizeKeys)
            for (const TrackingSizeKey& k : list)
                frames.push_back(k.frame);
    // unique() removes only neighbouring repeats, so the frames must be sorted first: 10, 30, 10
    // becomes 10, 30.
    std::ranges::sort(frames);
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

} // namespace zb
