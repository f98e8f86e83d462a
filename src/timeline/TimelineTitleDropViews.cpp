// The canvas's side of titles and images dragged onto the timeline (where they land, the
// feedback, the autoscroll while a drag is held near an edge, the drop) and of the key markers
// of moving materials.

#include "timeline/TimelineCanvasView.h"

#include "editor/KeyboardMonitor.h"
#include "editor/MediaDrop.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineColors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace colors = timeline_colors;

namespace {

std::size_t graphicCount(const Project& project) {
    std::size_t n = 0;
    for (const Segment& s : project.segments)
        n += s.graphics.size();
    return n;
}

// The format must take exactly one double. Text beyond 47 bytes is cut, as the last byte of the
// buffer holds the terminator.
QString formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

} // namespace

// Takes a canvas point, with the scroll origin already added. titleDropTarget chooses between
// inserting at a cut and overlaying a clip; only an overlay is then refined by snapping to a time.
std::optional<TimelineCanvas::TitleLanding> TimelineCanvas::titleDrop(QPointF p) const {
    if (!store) return std::nullopt;
    const Project& project = store->project;
    const TimelineLayout layout = this->layout();
    std::vector<TitleDropClip> clips;
    for (const auto& c : layout.clips())
        clips.push_back({c.segment->id, c.frame, c.duration});
    // Alt is read now: it may be pressed or released while the drag is held.
    const bool snapping =
        store->timelineSnapping && !(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    const auto target = zb::titleDropTarget(p, clips, snapping ? timelineSnapDistance : 0, 42.0);
    if (!target) return std::nullopt;
    if (target->kind == OpeningTitleDropTarget::Kind::insert) return TitleLanding{*target, std::nullopt};
    // At a scale of 40, a point 100 px right of timelineOriginX is 2.5 s. A zero scale makes this
    // infinite or NaN, which the next check catches by returning the unsnapped target.
    const double t = (p.x() - timelineOriginX) / scale;
    if (!std::isfinite(t) || !std::isfinite(scale) || !(scale > 0))
        return TitleLanding{*target, std::nullopt};
    // A title needs at least 0.25 s before the timeline's end.
    const auto snap =
        timelineSnap(t, snapping ? timelineSnapPoints(project) : std::vector<TimelineSnapPoint>{}, scale,
                     std::max(project.duration() - 0.25, 0.0));
    // The snapped time may fall in another clip than the one under the pointer, so clip and local
    // time are both looked up again. If the lookup fails, the unsnapped target is used.
    if (snap)
        if (const auto at = project.location(snap->time); at && at->index < project.segments.size())
            return TitleLanding{
                OpeningTitleDropTarget::overlay(project.segments[at->index].id, at->localTime), snap};
    return TitleLanding{*target, std::nullopt};
}

// Returns whether a title could land at p. Every refusal goes through clearExternalDrop, so no
// feedback from an earlier position stays behind.
bool TimelineCanvas::updateTitleDrag(OpeningTitleStyle style, QPointF p) {
    const TimelineTitleHooks& hooks = timelineTitleHooks();
    if (allowsTimelineInteraction() && store && hooks.canAddOpeningTitle &&
        hooks.canAddOpeningTitle(*store) && QRectF(QPointF(0, 0), contentSize_).contains(p) &&
        visibleRect().contains(p)) {
        if (const auto landing = titleDrop(p)) {
            externalTitleStyle = style;
            // Kept relative to the viewport, not the canvas. externalAutoscrollTick adds the
            // current origin back, which gives the right canvas point after scrolling.
            externalDragLocation = p - origin_;
            titleDropTarget = landing->target;
            titleSnapPoint = landing->snap;
            // externalAutoscrollTick follows either a title target or an insertion, so the other
            // kind is dropped here.
            insertion.reset();
            startExternalAutoscroll();
            update();
            return true;
        }
    }
    clearExternalDrop();
    return false;
}

// The landing is worked out again from p and the modifiers at release, not taken from the stored
// titleDropTarget.
bool TimelineCanvas::acceptTitleDrop(OpeningTitleStyle style, QPointF p) {
    if (!allowsTimelineInteraction() || !store) return false;
    const TimelineTitleHooks& hooks = timelineTitleHooks();
    if (!hooks.canAddOpeningTitle || !hooks.addOpeningTitle || !hooks.canAddOpeningTitle(*store))
        return false;
    const auto landing = titleDrop(p);
    if (!landing) return false;
    const std::size_t before = graphicCount(store->project);
    hooks.addOpeningTitle(*store, style, landing->target);
    update();
    // Success is judged by the number of graphics in the project, so an addOpeningTitle call that
    // adds none reports a refused drop.
    return graphicCount(store->project) > before;
}

// Returns true once the images have been handed to addImages, whatever that call then does. The
// feedback is cleared on refusal too.
bool TimelineCanvas::acceptImageDrop(const QList<QUrl>& urls, QPointF p) {
    const SplitDrop drop = splitDrop(urls);
    bool done = false;
    // One file that is not an image refuses the whole drop.
    if (store && !urls.isEmpty() && drop.images.size() == std::size_t(urls.size()) &&
        timelineTitleHooks().addImages)
        if (const auto landing = titleDrop(p)) {
            timelineTitleHooks().addImages(*store, drop.images, landing->target);
            done = true;
        }
    clearExternalDrop();
    return done;
}

// Pixels to scroll per tick, negative to the left. The zone is 28 px deep at each edge and the
// speed grows with depth: 10 px inside the left edge gives (28 - 10) * 0.45 = 8.1, 27 px inside is
// raised to 1, and 50 px outside is capped at 28. In a view narrower than 56 px the left zone
// wins.
double TimelineCanvas::externalAutoscrollStep(double x, double low, double high) {
    if (x < low + 28) return -std::clamp((low + 28 - x) * 0.45, 1.0, 28.0);
    if (x > high - 28) return std::clamp((x - high + 28) * 0.45, 1.0, 28.0);
    return 0;
}

void TimelineCanvas::startExternalAutoscroll() {
    // Each accepted drag move calls this, so an existing timer is kept rather than restarted.
    if (externalDragScrollTimer_) return;
    externalDragScrollTimer_ = new QTimer(this);
    // Integer division gives 33 ms, so the largest step of 28 px scrolls roughly 850 px a second.
    externalDragScrollTimer_->setInterval(1000 / 30);
    connect(externalDragScrollTimer_, &QTimer::timeout, this, &TimelineCanvas::externalAutoscrollTick);
    externalDragScrollTimer_->start();
}

// Keeps the view scrolling while the pointer is held still. Returning early skips this tick but
// leaves the timer running.
void TimelineCanvas::externalAutoscrollTick() {
    if (!externalDragLocation || !allowsTimelineInteraction()) return;
    const QRectF v = visibleRect();
    const double x = externalDragLocation->x() + origin_.x();
    const double step = externalAutoscrollStep(x, v.left(), v.right());
    // The inner max keeps the upper bound at 0 when the content is narrower than the view;
    // std::clamp needs its bounds in order.
    const double left = std::clamp(v.left() + step, 0.0, std::max(contentSize_.width() - v.width(), 0.0));
    if (left == v.left()) return; // nothing moves, nothing is recomputed
    if (scrollHandler)
        scrollHandler(QPointF(left, v.top()));
    else
        setOrigin(QPointF(left, v.top()));
    // The pointer stays where it is on screen, so it is over another canvas point now.
    const QPointF p = *externalDragLocation + origin_;
    if (externalTitleStyle) {
        const auto landing = titleDrop(p);
        // The canvas has moved under the pointer, so the old target no longer fits; a point with
        // no landing clears both target and snap.
        titleDropTarget = landing ? std::optional(landing->target) : std::nullopt;
        titleSnapPoint = landing ? landing->snap : std::nullopt;
    } else if (insertion) {
        insertion = layout().boundary(p.x());
    }
    update();
}

void TimelineCanvas::drawTitleDropFeedback(QPainter& p, const TimelineLayout& layout,
                                           const QRectF& visible) const {
    if (!titleDropTarget || !store) return;
    const int lanes = layout.lanes();
    const auto hint = [&](const QString& text, double ax, double ay) {
        // The hint shrinks below 190 px in a narrow view and stays 8 px inside it. In a view from
        // 0 to 300, a hint asked for at 250 is drawn at 102.
        const double w = std::min(std::max(visible.width() - 16, 0.0), 190.0);
        const double x = std::min(std::max(visible.left() + 8, ax), visible.right() - w - 8);
        QPainterPath box;
        box.addRoundedRect(QRectF(x, ay, w, 28), 6, 6);
        p.fillPath(box, colors::withAlpha(Qt::black, 0.92));
        label(p, text, QRectF(x, ay, w, 28).adjusted(9, 6, -9, -6), Qt::white, 11);
    };
    p.save();
    p.setClipRect(visible);
    if (titleDropTarget->kind == OpeningTitleDropTarget::Kind::insert) {
        const double bx = layout.boundaryX(titleDropTarget->index);
        p.fillRect(QRectF(bx - 2, 35, 4, lanes * 22.0 + 95), colors::purple());
        hint(QString::fromStdString(L10n::choose("T  黒背景タイトル", "T  Black title clip")), bx + 10,
             lanes * 22.0 + 54);
        p.restore();
        return;
    }
    const auto clip = std::ranges::find_if(layout.clips(), [&](const TimelineLayout::Clip& c) {
        return c.segment->id == titleDropTarget->segmentID;
    });
    // The target's clip may have left the layout since the target was stored; then nothing is
    // drawn. Each early return has to restore the painter saved above.
    if (clip == layout.clips().end()) {
        p.restore();
        return;
    }
    const Segment& s = *clip->segment;
    // For video, source frames divided by fps give source seconds, and divided by speed give clip
    // seconds: 90 frames at 30 fps and double speed are 1.5 s.
    double t = titleDropTarget->localTime;
    // On a video clip the title starts with the source frame shown at that time.
    if (s.kind == Segment::Kind::video && clip->fps > 0 && s.speed > 0)
        t = double(s.sourceFrame(t, clip->fps) - s.startFrame) / clip->fps / s.speed;
    // The preview is 5 s long or whatever is left of the timeline: on a 12 s timeline, 1 s into a
    // clip starting at 8 s leaves 3 s.
    const double d = std::min(std::max(store->project.duration() - clip->start - t, 0.0), 5.0);
    const double x0 = clip->frame.left() + t * scale;
    // A title that would open a new lane is previewed in the last lane there is.
    std::vector<TimeRange> ranges;
    for (const auto& e : layout.titleEntries())
        ranges.push_back(e.range);
    // The new title goes in last, so laneOf.back() is its lane among the existing titles.
    ranges.push_back({clip->start + t, clip->start + t + d});
    const std::vector<int> laneOf = timelineLanes(ranges);
    const int lane = laneOf.empty() ? 0 : laneOf.back();
    const int n = layout.titleLaneCount();
    // With two lanes, a title that needs lane 2 is drawn in lane 1, at y = 64. With no lanes yet,
    // it is drawn at 42.
    const double y = std::min(lane, std::max(n - 1, 0)) * 22.0 + 42;

    p.fillRect(clip->frame, colors::withAlpha(colors::purple(), 0.13));
    p.setPen(QPen(colors::purple(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(clip->frame.adjusted(0.5, 0.5, -0.5, -0.5));
    // At least 2 px wide, so a title at the very end still shows.
    const QRectF band(x0, y, std::max(d * scale, 2.0), 18);
    QPainterPath body;
    body.addRoundedRect(band, 4, 4);
    p.fillPath(body, colors::withAlpha(colors::purple(), 0.85));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRect(band.adjusted(0.75, 0.75, -0.75, -0.75));
    p.drawLine(QPointF(x0, 34), QPointF(x0, lanes * 22.0 + 124));
    label(p, formatted("T  %.1fs", d), band.adjusted(4, 2, -4, -2), Qt::white, 9);
    hint(QString::fromStdString(L10n::choose("T  この位置から重ねる", "T  Title starts here")), x0 + 8,
         clip->frame.top() + 28);
    p.restore();
}

// Positions are the centres of the dots drawn by drawKeyDots: its 6 px circle starts 7 px above
// the bottom, so its centre is 4 px above. Change both together.
std::vector<TimelineCanvas::KeyMarker> TimelineCanvas::overlayKeyMarkers() const {
    std::vector<KeyMarker> markers;
    if (!store || !timelineTitleHooks().overlayKeyTimes) return markers;
    const auto& keyTimes = timelineTitleHooks().overlayKeyTimes;
    const TimelineLayout layout = this->layout();
    std::vector<std::pair<const Graphic*, QRectF>> items;
    for (const auto& band : layout.bands())
        items.emplace_back(band.graphic, band.frame);
    for (const auto& clip : layout.clips()) {
        // On a title card, image and timeline text graphics are marked on the clip's own rectangle
        // instead of a band.
        if (clip.segment->titleCard != true) continue;
        for (const Graphic& g : clip.segment->graphics)
            if (g.imageMaterial || g.timelineText) items.emplace_back(&g, timelineClipRect(clip.frame));
    }
    for (const auto& [graphic, rect] : items)
        for (const double t : keyTimes(store->project, *graphic))
            markers.push_back({graphic->id, t, QPointF(timelineOriginX + t * scale, rect.bottom() - 4)});
    return markers;
}

// store must be set. Key times are timeline seconds, and keys outside the rectangle horizontally
// are skipped.
void TimelineCanvas::drawKeyDots(QPainter& p, const Graphic& graphic, const QRectF& within) const {
    if (!timelineTitleHooks().overlayKeyTimes) return;
    p.save();
    p.setPen(QPen(colors::withAlpha(Qt::black, 0.7), 1));
    p.setBrush(Qt::white);
    for (const double k : timelineTitleHooks().overlayKeyTimes(store->project, graphic)) {
        const double x = k * scale + timelineOriginX;
        if (x >= within.left() && x <= within.right())
            p.drawEllipse(QRectF(x - 3, within.bottom() - 7, 6, 6));
    }
    p.restore();
}

// The canvas is looked up through the keyboard focus at each call, so the command is tied to no
// particular canvas and answers false when another widget has the focus.
void installTimelineTitleDragKeys(KeyboardCommands& commands) {
    commands.timelineTitleDragPending = [] {
        const auto* canvas = qobject_cast<TimelineCanvas*>(QApplication::focusWidget());
        return canvas && canvas->localTitleDragCancellation != nullptr;
    };
}

} // namespace zb
