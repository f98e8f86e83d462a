/*
 * Turns a track into runs of positions and paints them as a line that grows wider and more opaque
 * towards the current frame. drawTrail settles the first frame and the colour, then asks
 * trailHistory for the runs of each track. It cuts the joined positions into 32 slices of time,
 * because one stroke has one width and one opacity. Runs are never joined to each other, so a
 * break in the track stays a gap in the line.
 */
#include "tracking/Trail.h"

#include "model/Graphic.h"
#include "render/DrawingToolkit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace zb {

std::vector<std::vector<RingTrackSample>> trailHistory(const RingTrack& track, std::int64_t through,
                                                       std::int64_t from) {
    // Each early return below hands back this empty list, which drawTrail takes as nothing to draw
    // for the track.
    std::vector<std::vector<RingTrackSample>> runs;
    if (track.samples.empty() || through < track.samples.front().frame || through > track.requestedEnd)
        return runs;
    // Past the last sample but not past requestedEnd, the trail stops at the last sample instead
    // of vanishing.
    const std::int64_t high = std::min(track.samples.back().frame, through);
    const std::int64_t low = std::max(from, track.samples.front().frame);
    if (high < low) return runs;
    // The set sorts the frames and drops duplicates, so a frame that is both a sample and a
    // correction is taken once. With samples at 10, 14 and 20, from 12 through 18 gives 12, 14 and
    // 18; a break at 14 then yields the runs {12} and {14, 18}.
    std::set<std::int64_t> frames{low, high};
    for (const RingTrackSample& s : track.samples)
        if (s.frame >= low && s.frame <= high) frames.insert(s.frame);
    if (track.corrections)
        for (const RingTrackSample& s : *track.corrections)
            if (s.frame >= low && s.frame <= high) frames.insert(s.frame);
    const std::set<std::int64_t> breaks =
        track.breaks ? std::set<std::int64_t>(track.breaks->begin(), track.breaks->end())
                     : std::set<std::int64_t>{};
    std::vector<RingTrackSample> run;
    for (const std::int64_t f : frames) {
        // The break frame itself opens the new run. The exchange leaves `run` empty for it.
        if (breaks.contains(f) && !run.empty()) runs.push_back(std::exchange(run, {}));
        const auto position = track.position(f);
        if (!position) {
            if (!run.empty()) runs.push_back(std::exchange(run, {}));
            continue;
        }
        run.push_back({f, *position, std::nullopt});
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

} // namespace zb

namespace zb::Renderer {

namespace {

using Run = std::vector<RingTrackSample>;

} // namespace

void drawTrail(const Graphic& graphic, std::int64_t frame, std::int64_t start, double secondsPerFrame,
               QPainter& c) {
    if (graphic.trailDuration && std::isfinite(*graphic.trailDuration) && secondsPerFrame > 0 &&
        std::isfinite(secondsPerFrame)) {
        // The upper clamp keeps the quotient within what int64 can hold, and a negative duration
        // becomes 0. Half a second at 0.04 s per frame is 12.5, cut to 12 frames, so at frame 100
        // the trail starts no earlier than 88.
        const double n = std::clamp(*graphic.trailDuration / secondsPerFrame, 0.0, 4.6e18);
        start = std::max(start, frame - static_cast<std::int64_t>(n));
    }
    const RGB rgb = graphic.trailRGB.value_or(RGB{0.7, 1.0, 0.2});
    if (rgb.size() != 3) return;
    for (double v : rgb)
        if (!std::isfinite(v)) return;
    const double r = std::clamp(rgb[0], 0.0, 1.0), g = std::clamp(rgb[1], 0.0, 1.0),
                 b = std::clamp(rgb[2], 0.0, 1.0);
    const double opacity = graphic.opacity.value_or(1);
    // Written as a negation so that a NaN opacity is turned away too. These checks all come before
    // save(), so no return leaves the painter's state unbalanced.
    if (!(opacity > 0) || !std::isfinite(graphic.size)) return;

    c.save();
    c.setRenderHint(QPainter::Antialiasing, true);
    for (const RingTrack& track : graphic.tracks()) {
        const std::vector<Run> runs = trailHistory(track, frame, start);
        if (runs.empty() || runs.front().empty()) continue;
        const double origin = static_cast<double>(std::max(start, runs.front().front().frame));
        double span = static_cast<double>(frame) - origin;
        // A span of 0 or 1 frame becomes 1, which keeps the division in bucketOf defined.
        if (span < 2) span = 1;
        // Slice of a frame, 0 the oldest. With origin 100 and span 64 a slice is two frames wide:
        // frame 103 gives 1.5, slice 1. The current frame gives 32, which the clamp brings back to
        // 31.
        const auto bucketOf = [&](double t) {
            return std::clamp(static_cast<int>(std::floor((t - origin) / span * 32)), 0, 31);
        };
        std::array<QPainterPath, 32> paths;
        for (const Run& run : runs) {
            if (run.size() < 2) continue;
            // Reset for each run, so that its first piece starts with a moveTo even when the
            // previous run ended in the same slice.
            int lastBucket = -1;
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                const double P = static_cast<double>(run[i].frame);
                const double Q = static_cast<double>(run[i + 1].frame);
                if (!(P < Q)) continue;
                const Point p = run[i].foot;
                const Point q = run[i + 1].foot;
                const auto at = [&](double t) {
                    const double f = (t - P) / (Q - P);
                    return QPointF((p.x + f * (q.x - p.x)) * 1280, (p.y + f * (q.y - p.y)) * 720);
                };
                // A stretch between two samples is cut at each slice border it crosses. With the
                // numbers above, 100 to 105 becomes 100–102, 102–104 and 104–105 in slices 0, 1
                // and 2.
                for (int k = bucketOf(P); k <= bucketOf(Q); ++k) {
                    const double from = std::max(P, origin + k * span / 32);
                    const double to = std::min(Q, origin + (k + 1) * span / 32);
                    // A sample exactly on a border counts to the next slice, where its piece would
                    // have no length.
                    if (!(from < to)) continue;
                    // Pieces that follow each other in one slice continue the same subpath, so
                    // they get round joins rather than overlapping caps.
                    if (lastBucket != k) paths[k].moveTo(at(from));
                    paths[k].lineTo(at(to));
                    lastBucket = k;
                }
            }
        }
        for (int k = 0; k < 32; ++k) {
            if (paths[k].isEmpty()) continue;
            // Opacity and width are taken at the middle of the slice. For slice 0 that gives about
            // 0.08 and 0.79, for slice 31 about 0.98 and 3.27, before the material's opacity and
            // size are multiplied in.
            const double centre = (k + 0.5) / 32;
            const double alpha = std::clamp((std::pow(centre, 1.35) * 0.92 + 0.08) * opacity, 0.0, 1.0);
            const double width = (std::pow(centre, 0.8) * 2.6 + 0.7) * graphic.size;
            const QColor shadowColor = QColor::fromRgbF(r, g, b, alpha * 0.35);
            // Layers are bounded to the stroke and its glow; a whole-frame layer per bucket would
            // cost more than the trail itself.
            const double margin = width + 16 * graphic.size + 8;
            const QRectF bounds = paths[k].boundingRect().adjusted(-margin, -margin, margin, margin);
            ShadowLayer shadowed(c, Shadow{QPointF(0, 0), 4 * graphic.size, shadowColor}, bounds);
            QPainter& p = shadowed.painter();
            p.setPen(
                QPen(QColor::fromRgbF(r, g, b, alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(paths[k]);
        }
    }
    c.restore();
}

} // namespace zb::Renderer
