/*
 * Decides what a drop on the timeline means from plain geometry, and reads the style a drag
 * carries. titleDropTarget tries the title band first, then the middle of a clip, and falls
 * through to an insertion between clips when neither takes the point. The hooks at the end are the
 * one piece of shared state.
 */
#include "titles/TitleDropTarget.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

bool usable(const TitleDropClip& c) {
    const QRectF& r = c.rect;
    return !r.isNull() && std::isfinite(r.left()) && std::isfinite(r.right()) && std::isfinite(r.top()) &&
           std::isfinite(r.bottom()) && r.width() > 0 && r.height() > 0 && std::isfinite(c.duration) &&
           c.duration > 0;
}

// Clip-local seconds for a horizontal position: on a clip 200 wide and 8 s long, 50 from its left
// edge gives 2 s. Only clips that passed usable() may come here, as the width is a divisor.
double proportional(const TitleDropClip& c, double x) {
    return std::clamp((x - c.rect.left()) / c.rect.width() * c.duration, 0.0, c.duration);
}

} // namespace

std::optional<OpeningTitleDropTarget> titleDropTarget(QPointF at, const std::vector<TitleDropClip>& clips,
                                                      double tolerance, std::optional<double> overlayTop) {
    const double x = at.x(), y = at.y();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(tolerance) || tolerance < 0)
        return std::nullopt;
    if (overlayTop && !std::isfinite(*overlayTop)) return std::nullopt;
    if (clips.empty()) return OpeningTitleDropTarget::insert(0);
    // One degenerate clip refuses the whole drop, since the nearest edge could not be trusted with
    // it in the row.
    if (!std::ranges::all_of(clips, usable)) return std::nullopt;

    // The title band above the clip row.
    if (overlayTop && *overlayTop <= y && y < clips.front().rect.top()) {
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < clips.size(); ++i)
            if (std::abs(clips[i].rect.left() - x) < std::abs(clips[nearest].rect.left() - x)) nearest = i;
        // The start snap comes before the test for the clip under the point, so a drop just left
        // of a clip's start lands at its 0 and not at the end of the clip before.
        if (std::abs(clips[nearest].rect.left() - x) <= tolerance)
            return OpeningTitleDropTarget::overlay(clips[nearest].id, 0);
        for (const TitleDropClip& c : clips)
            if (c.rect.left() <= x && x < c.rect.right())
                return OpeningTitleDropTarget::overlay(c.id, proportional(c, x));
    }

    // The clip row (reaching up into the title band).
    for (const TitleDropClip& c : clips) {
        const double top = overlayTop ? std::min(c.rect.top(), *overlayTop) : c.rect.top();
        if (x < c.rect.left() || x >= c.rect.right() || y < top || y >= c.rect.bottom()) continue;
        // A clip 100 wide with tolerance 8 gives up 8 on either side; one 20 wide gives up only 4,
        // so a narrow clip keeps a middle to drop on.
        const double e = std::min(0.2 * c.rect.width(), tolerance);
        if (x > c.rect.left() + e && x < c.rect.right() - e)
            return OpeningTitleDropTarget::overlay(c.id, proportional(c, x));
    }

    // An insertion at the nearest boundary; the lower index wins a tie.
    std::size_t best = 0;
    double bestDistance = INFINITY;
    for (std::size_t i = 0; i <= clips.size(); ++i) {
        // There is one boundary more than there are clips; the last is the right edge of the row
        // and appends.
        const double bx = i < clips.size() ? clips[i].rect.left() : clips.back().rect.right();
        const double d = std::abs(bx - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return OpeningTitleDropTarget::insert(best);
}

std::optional<OpeningTitleStyle> decodeOpeningTitleDrag(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > 64) return std::nullopt;
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    // A lossless round trip is what valid UTF-8 gives.
    if (text.toUtf8() != QByteArray(bytes.data(), qsizetype(bytes.size()))) return std::nullopt;
    // The raw bytes are looked up, not the decoded text, which served just for the check.
    return enumFromRaw<OpeningTitleStyle>(bytes);
}

TimelineTitleHooks& timelineTitleHooks() {
    // Made on the first call and handed out by reference, so what a feature installs is seen by
    // later callers.
    static TimelineTitleHooks hooks;
    return hooks;
}

} // namespace zb
