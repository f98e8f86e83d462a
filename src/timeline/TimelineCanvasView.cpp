/*
 * Draws the editing timeline and turns pointer, key, wheel and drop input into edits of the
 * store's project. Positions arrive in widget coordinates and contentPoint converts them to the
 * content coordinates that layout, hit tests and painting share. A press picks the gesture,
 * updateDrag continues it from pointer moves and autoscroll ticks, and the release commits it
 * before resetDrag wipes the state. A clip trim writes to the project while it runs, so it has to
 * be finished or cancelled before that wipe. Full paints remember what they drew, so
 * refreshFromStore can repaint just the playhead when nothing else changed.
 */
#include "timeline/TimelineCanvasView.h"

#include "app/StudioDesign.h"
#include "clips/ClipSpeed.h"
#include "clips/ClipSpeedEditing.h"
#include "clips/ClipSpeedViews.h"
#include "clips/ClipTransitions.h"
#include "editor/MediaDrop.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/FilmstripCache.h"
#include "timeline/TimelineColors.h"
#include "timeline/TimelineEditing.h"
#include "timeline/TimelineExportRange.h"
#include "titles/TitleTiming.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zb {

namespace {

QColor systemRed() {
    return timeline_colors::red();
}
QColor systemPurple() {
    return timeline_colors::purple();
}
QColor timelineYellow() {
    return timeline_colors::yellow();
}
QColor systemIndigo() {
    return timeline_colors::indigo();
}
QColor systemTeal() {
    return timeline_colors::teal();
}
QColor selectionColor() {
    return timeline_colors::selection();
}
QColor timelineAlpha(QColor c, double a) {
    return timeline_colors::withAlpha(c, a);
}

bool isTitleCard(const Segment& s) {
    return s.titleCard == true;
}

bool hasMaterialOverlay(const Graphic& g) {
    return g.imageMaterial.has_value() || g.timelineText.has_value();
}

// The clip-local time of the last source frame of a video clip, or just before a freeze's end.
double lastLocalTime(const Segment& s, double fps) {
    // Staying 1 ms before the end keeps the playhead inside the freeze; a hold shorter than that
    // gives 0 rather than a negative time.
    if (s.kind == Segment::Kind::freeze) return std::max(s.hold - 0.001, 0.0);
    // Without a usable frame rate or speed no frame can be converted to a time, so the clip's
    // start is returned. The negated tests also catch NaN.
    if (!(fps > 0) || !(s.speed > 0)) return 0;
    // endFrame is exclusive, hence the −1. Frames 100 to 160 at 30 fps and speed 2 give 59 / 30 /
    // 2, about 0.983 s, in clip time after the speed change.
    return std::max(double(s.endFrame - 1 - s.startFrame) / fps / s.speed, 0.0);
}

// Rounds half away from zero.
std::int64_t roundAway(double v) {
    // Drags of equal length to the left and to the right therefore give the same number of frames:
    // 2.5 becomes 3 and −2.5 becomes −3.
    return static_cast<std::int64_t>(std::llround(v));
}

} // namespace

// The cases are tested in order of precedence: a missing source hides all else, then title cards,
// then freezes, and what remains gets its speed, name and tracking mark. A null `media` gives an
// empty name instead of failing.
std::string timelineClipLabel(const Segment& s, const Media* media, bool missing) {
    const std::string name = media ? media->name : std::string();
    if (missing) return "⚠ " + name;
    char hold[32];
    // One decimal is kept, so a hold of 3.04 s reads "3.0"; snprintf cuts the text to the buffer,
    // whatever the value.
    std::snprintf(hold, sizeof hold, "%.1f", s.hold);
    if (isTitleCard(s)) {
        // One image material among the graphics is enough to label the whole card as an image.
        const bool image =
            std::ranges::any_of(s.graphics, [](const Graphic& g) { return g.imageMaterial.has_value(); });
        return std::string(image ? "▧  IMAGE · " : "T  TITLE · ") + " " + hold + "s";
    }
    if (s.kind == Segment::Kind::freeze) return std::string("❚❚ FREEZE · ") + hold + "s";
    std::string text;
    // The tolerance keeps a speed that is 1 apart from rounding from showing a percentage; a speed
    // of 1.5 goes to percentLabel as 150.
    if (std::abs(s.speed - 1) > 1e-6) text += ClipSpeed::percentLabel(s.speed * 100) + " · ";
    text += name;
    if (std::ranges::any_of(s.graphics, [](const Graphic& g) { return g.ringTrack || g.pitchTrack; }))
        text += L10n::text(" · ◎追跡");
    return text;
}

TimelineCanvas::TimelineCanvas(EditorStore& s, QWidget* parent) : QWidget(parent), store(&s) {
    setObjectName("timelineCanvas");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the pointer's shape follows the zone under it
    // Qt no longer erases the background before a paint, so paintTimeline has to cover the whole
    // visible rectangle, which is its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    filmstrip_ = new FilmstripCache(this);
    // drawFilmstrip leaves a tile without its picture and only requests it; this repaint is what
    // makes the picture appear once it arrives. The empty qOverload picks the argument-free
    // update() among its overloads.
    connect(filmstrip_, &FilmstripCache::pictureArrived, this, qOverload<>(&QWidget::update));
    setAccessibleName(
        toQString(L10n::text("編集タイムライン。空白からドラッグして範囲選択、Commandクリックで追加選択。"
                             "Command Aで全選択、Command Cでコピー、Command Vで貼り付け。"
                             "上の目盛りで再生位置、クリップの端で長さを調整") +
                  L10n::choose("。映像クリップを右クリックして再生速度を変更。",
                               ". Right-click a video clip to change playback speed.")));
}

// Everything a paint reads from the store besides the playhead; the canvas's own gesture state
// repaints the canvas itself wherever it changes.
struct TimelineCanvas::DrawnScene {
    // A snapshot made by historyCopy, compared with the live project in drawnSceneCurrent to tell
    // whether the pixels on screen still match it.
    Project project;
    std::set<TimelineSelectionID> selection;
    std::set<Uuid> missingMedia;
    std::optional<TimelineExportRange> exportRange;
    std::optional<TransitionBoundaryID> transition;
    bool english = false;
    // Scale, origin and size are part of the scene because a change in one of them moves
    // everything drawn, even when the project stays the same.
    double scale = 0;
    QPointF origin;
    QSize size;
};

// Defaulted here rather than in the header because the owning pointer to DrawnScene can only be
// destroyed where that type is complete.
TimelineCanvas::~TimelineCanvas() = default;

// Accepts the canvas itself or an ancestor of it; the result is null when `root` is null or holds
// no canvas.
TimelineCanvas* TimelineCanvas::in(QWidget* root) {
    if (!root) return nullptr;
    if (auto* canvas = qobject_cast<TimelineCanvas*>(root)) return canvas;
    return root->findChild<TimelineCanvas*>();
}

// The value is taken as it is, without clamping, so callers pass one that is already in range. An
// equal origin returns early and costs no repaint.
void TimelineCanvas::setOrigin(QPointF o) {
    if (o == origin_) return;
    origin_ = o;
    update();
}

QPointF TimelineCanvas::clampOrigin(QPointF o) const {
    // The largest origin is the content size minus the widget size: content 1000 wide in a 400
    // wide view allows 0 to 600. Content smaller than the view pins the origin to 0, and the max
    // also keeps std::clamp's upper bound from falling below its lower one.
    const double maxX = std::max(contentSize_.width() - width(), 0.0);
    const double maxY = std::max(contentSize_.height() - height(), 0.0);
    return {std::clamp(o.x(), 0.0, maxX), std::clamp(o.y(), 0.0, maxY)};
}

// Computes the smallest scroll that brings `r` into view and leaves applying it to the caller. An
// axis on which `r` is already visible keeps its origin. When `r` is larger than the view its left
// or top edge wins: with a 400 wide view, 300 to 900 scrolls to 300, not to 500.
QPointF TimelineCanvas::originRevealing(const QRectF& r) const {
    QPointF o = origin_;
    const QRectF v = visibleRect();
    if (r.left() < v.left())
        o.setX(r.left());
    else if (r.right() > v.right())
        o.setX(std::min(r.left(), r.right() - v.width()));
    if (r.top() < v.top())
        o.setY(r.top());
    else if (r.bottom() > v.bottom())
        o.setY(std::min(r.top(), r.bottom() - v.height()));
    return clampOrigin(o);
}

TimelineLayout TimelineCanvas::layout() const {
    // Static because a layout hands out pointers into its project, such as clip.segment and
    // band.graphic, which have to outlive this call.
    static const Project empty;
    // A band being moved or trimmed is drawn where it would land; a duplicate leaves it in place.
    std::optional<LiveBandRange> liveMaterial;
    // Until the drag threshold is passed the band stays at its stored range, so a plain click does
    // not move it. The same holds for the title band below.
    if (trackingBandGesture && dragged && !duplicateDrag)
        liveMaterial = LiveBandRange{trackingBandGesture->segmentID, trackingBandGesture->graphicID,
                                     trackingBandGesture->range};
    std::optional<LiveBandRange> liveTitle;
    if (titleBandGesture && dragged && !duplicateDrag)
        liveTitle =
            LiveBandRange{titleBandGesture->segmentID, titleBandGesture->graphicID, titleBandGesture->range};
    return TimelineLayout(store ? store->project : empty, scale, liveTitle, liveMaterial);
}

// Checked at the press and again on each drag move and at the release, since a tracking job or
// asset processing can begin while a button is held.
bool TimelineCanvas::allowsTimelineInteraction() const {
    return store && !store->showingIntro && canEditTimeline(*store) && !store->trackingJob &&
           !store->processingAsset();
}

void TimelineCanvas::seekTimeline(double x) {
    if (!store) return;
    // A pointer left of the timeline's origin gives a negative time, which becomes 0.
    double t = std::max((x - timelineOriginX) / scale, 0.0);
    std::optional<TimelineSnapPoint> snap;
    // Snap distances depend on the scale, so an unusable time or scale skips snapping and seeks to
    // the plain time.
    if (std::isfinite(t) && std::isfinite(scale) && scale > 0 && store->timelineSnapping && !bypassSnapping) {
        std::vector<TimelineSnapPoint> points = timelineSnapPoints(store->project);
        // The keys of moving materials catch the playhead too.
        if (const auto& keyTimes = timelineTitleHooks().overlayKeyTimes)
            for (const Segment& s : store->project.segments)
                for (const Graphic& g : s.graphics)
                    for (const double k : keyTimes(store->project, g))
                        points.push_back(
                            {k, L10n::choose("キーフレーム", "Keyframe"), TimelineSnapPoint::Kind::marker});
        snap = timelineSnap(t, points, scale, store->project.duration());
    }
    // Assigned even when nothing was caught, which removes the guide line of the previous
    // position.
    titleSnapPoint = snap;
    timelineSeek(*store, snap ? snap->time : t);
    update();
}

// Clears the state of all gestures, local and external, and stops both autoscroll timers. It does
// not roll the project back, and it forgets dragID and edge, so finishLiveTrim or a cancel has to
// come first when a trim may have been applied. Safe to call with no gesture running.
void TimelineCanvas::resetDrag() {
    transitionTrim.reset();
    movingTitleCardTarget.reset();
    titleDropTarget.reset();
    // The callback is moved out before it is called, so a resetDrag reached from inside it finds
    // none and cannot call it a second time.
    const std::function<void()> cancelTitleDrag = std::exchange(localTitleDragCancellation, nullptr);
    clearExternalDrop();
    if (cancelTitleDrag) cancelTitleDrag();
    if (dragScrollTimer_) {
        dragScrollTimer_->stop();
        // Deleted later, not at once, because this can be reached from the timer's own tick, where
        // destroying the sender would be undefined.
        dragScrollTimer_->deleteLater();
        dragScrollTimer_ = nullptr;
    }
    lastDragLocation.reset();
    marqueeActive = false;
    marqueeRect.reset();
    marqueeBase.clear();
    collapseOnClick.reset();
    deselectTitleOnClick.reset();
    titleSnapPoint.reset();
    trackingBandGesture.reset();
    titleBandGesture.reset();
    dragID.reset();
    original.reset();
    insertion.reset();
    edge = 0;
    dragged = false;
    liveGesture.finish();
    scrubbing = false;
    bypassSnapping = false;
    duplicateDrag = false;
    update();
}

// ---------------------------------------------------------------- drawing

void TimelineCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect exposed = event->rect();
    // The exposed rectangle is in widget coordinates; adding the origin turns it into the content
    // coordinates that paintTimeline culls with.
    paintTimeline(p, QRectF(exposed).translated(origin_));
    if (!store) return;
    // Remembered on partial paints too, since this is where the playhead's pixels now stand and
    // what the next move has to erase.
    drawnPlayheadX_ = store->timelineTime() * scale + timelineOriginX;
    // Only a paint that covers the whole widget records a scene. After a partial one the rest of
    // the canvas may still show older state, and recording it would make refreshFromStore take
    // those pixels for current.
    if (exposed.contains(rect()))
        // The scene keeps the project sharing the document's clips and materials (main thread),
        // not a copy of every track.
        drawnScene_ = std::make_unique<DrawnScene>(DrawnScene{
            historyCopy(store->project), store->timelineSelection, store->missingMedia,
            store->exportTimeRange(), selectedTransitionID, L10n::english(), scale, origin_, size()});
}

bool TimelineCanvas::drawnSceneCurrent() const {
    if (!drawnScene_ || !store) return false;
    const DrawnScene& d = *drawnScene_;
    // The plain values are compared first and the project last, so a scroll or zoom is noticed
    // before the costliest comparison is reached.
    return d.scale == scale && d.origin == origin_ && d.size == size() && d.english == L10n::english() &&
           d.transition == selectedTransitionID && d.selection == store->timelineSelection &&
           d.missingMedia == store->missingMedia && d.exportRange == store->exportTimeRange() &&
           d.project == store->project;
}

QRect TimelineCanvas::playheadStrip(double x) const {
    // The head is 10 wide; the antialiased line spreads a pixel beyond its 1.3 width.
    const int left = static_cast<int>(std::floor(x - origin_.x())) - 7;
    // For a playhead at 100.4 and origin 0 the strip covers pixels 93 to 107, while the head spans
    // 95.4 to 105.4. It takes the full height because the line runs almost to the content's
    // bottom.
    return QRect(left, 0, 15, height());
}

// Called when something in the store may have changed. It asks for a full repaint unless the last
// full paint still matches, in which case only the playhead's strips are redrawn, which keeps
// playback cheap.
void TimelineCanvas::refreshFromStore() {
    if (!store || !drawnSceneCurrent() || !drawnPlayheadX_) {
        update();
        return;
    }
    const double x = store->timelineTime() * scale + timelineOriginX;
    if (x == *drawnPlayheadX_) return;
    // Two strips are needed: the first wipes the playhead where it was last painted, the second
    // draws it at the new place. drawnPlayheadX_ is left to paintEvent, so several moves before
    // one paint still erase the right spot.
    update(playheadStrip(*drawnPlayheadX_));
    update(playheadStrip(x));
}

void TimelineCanvas::label(QPainter& p, const QString& text, const QRectF& r, const QColor& color,
                           double size) const {
    // Narrow clips and bands can leave no room for text. Writing the tests as !(x > 0) also
    // rejects NaN sizes.
    if (!(r.width() > 0) || !(r.height() > 0) || !std::isfinite(r.left()) || !std::isfinite(r.top())) return;
    QFont font = Studio::font(size, QFont::Normal, Studio::FontDesign::monospaced);
    QFontMetricsF metrics(font);
    QString shown = metrics.elidedText(text, Qt::ElideRight, r.width());
    // Eliding can leave nothing in a very narrow rectangle; the full text is then drawn and the
    // clip below cuts it off.
    if (shown.isEmpty()) shown = text;
    p.save();
    // Intersecting keeps the caller's clip in force, such as the rounded body of a clip, instead
    // of replacing it.
    p.setClipRect(r, Qt::IntersectClip);
    p.setFont(font);
    p.setPen(color);
    // drawText takes the baseline, not the top: a size 9 label in a rectangle with top 44 sits on
    // baseline 54.
    p.drawText(QPointF(r.left(), r.top() + size + 1), shown);
    p.restore();
}

// `exposed` is in content coordinates and limits which clips are drawn; without it everything
// visible is painted. The order of the calls is the stacking order, so what comes later covers
// what came before.
void TimelineCanvas::paintTimeline(QPainter& p, std::optional<QRectF> exposed) {
    if (!store) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    // From here all drawing uses content coordinates, including the helpers' own. The translation
    // is still on the painter when the method returns.
    p.translate(-origin_);
    const QRectF visible = visibleRect();
    // Clips are the costly part; those outside a partial repaint are not drawn at all (the
    // painter's clip would discard their pixels anyway). The strip is widened by the clips'
    // outlines and shadows.
    const QRectF culled = exposed ? exposed->adjusted(-4, -4, 4, 4).intersected(visible) : visible;
    const TimelineLayout layout = this->layout();
    const int lanes = layout.lanes();
    const double bottom = layout.contentHeight();

    // 1–3: background, title lane, placeholder.
    p.fillRect(visible, QColor::fromRgbF(0.045f, 0.045f, 0.045f));
    // Title lanes are 22 points high and start at y 42, so three lanes fill 42 to 108.
    p.fillRect(QRectF(visible.left(), 42, visible.width(), lanes * 22.0),
               timelineAlpha(systemPurple(), 0.06));
    if (layout.titleLaneCount() == 0 && !titleDropTarget)
        label(p, toQString(L10n::choose("T  タイトルをここに重ねる", "T  Drop titles here")),
              QRectF(visible.left() + 22, 44, 240, 16), Studio::secondaryText(), 9);

    drawRuler(p, layout, visible);

    // 5: the clips that meet the visible rectangle, each with its marker ticks.
    for (const auto& clip : layout.clips()) {
        // The frame is widened just like the culled area, so a clip whose outline alone reaches
        // into the exposed strip is still redrawn.
        if (!clip.frame.adjusted(-4, -4, 4, 4).intersects(culled)) continue;
        drawClip(p, layout, clip);
    }

    // These run after all clips because they lie on top of them. drawTransitions may also drop a
    // stale transition selection, which is why it is not const.
    drawTransitions(p, layout, visible);
    drawBands(p, layout, visible);
    drawExportSelection(p, layout, visible);
    drawBandDuplicateFeedback(p, layout, visible);

    // 9: the playhead.
    const double px = store->timelineTime() * scale + timelineOriginX;
    // The margin of 6 is a little more than half the width of the head, so a playhead just outside
    // the view still shows the part that reaches in.
    if (px >= visible.left() - 6 && px <= visible.right() + 6) {
        p.setPen(QPen(Qt::white, 1.3));
        p.drawLine(QPointF(px, 23), QPointF(px, bottom - 8));
        QPainterPath head;
        head.moveTo(px - 5, 22);
        head.lineTo(px + 5, 22);
        head.lineTo(px, 29);
        head.closeSubpath();
        p.fillPath(head, Qt::white);
    }

    // 10: where moved or dropped clips go.
    if (insertion) {
        // `insertion` is a boundary index, not a time; the layout turns it into the place between
        // two clips.
        const double x = layout.boundaryX(*insertion);
        p.fillRect(QRectF(x - 2, 35, 4, lanes * 22.0 + 95), timelineYellow());
        if (duplicateDrag && dragged) {
            // The text goes to the right of the insertion line but is held inside the view: with
            // the view ending at 400 and the line at 390 it starts at 300.
            const double lx = std::min(std::max(visible.left() + 4, x + 6), visible.right() - 100);
            label(p, toQString(L10n::choose("＋ 複製を追加", "+ Insert copies")),
                  QRectF(lx, lanes * 22.0 + 27, 110, 17), selectionColor(), 10);
        }
    }

    drawTitleDropFeedback(p, layout, visible);
    drawSnapFeedback(p, layout, visible);

    // 12: the invitation of an empty timeline.
    if (store->project.segments.empty() && !titleDropTarget)
        label(p, toQString(L10n::text("映像をここへドラッグして編集を始める")),
              QRectF(visible.left() + 26, lanes * 22.0 + 69, 400, 25), Studio::secondaryText(), 13);

    // 13: the length of the clip being trimmed.
    if (original && edge != 0 && dragged) {
        // While trimming, updateClipDrag keeps the trimmed clip selected, so the store's current
        // segment is the one whose length is shown.
        if (const Segment* s = store->segment()) {
            const Media* m = store->project.mediaFor(*s);
            char buf[64];
            // The translated text is itself the format string, so each translation has to keep one
            // floating-point conversion and no other.
            std::snprintf(buf, sizeof buf, L10n::text("%.2f秒").c_str(), s->duration(m ? m->fps : 0));
            label(p, QString::fromUtf8(buf), QRectF(visible.left() + 20, lanes * 22.0 + 126, 150, 16),
                  timelineYellow(), 10);
        }
    }

    // 14: the marquee.
    if (marqueeRect) {
        p.save();
        p.setClipRect(visible);
        p.fillRect(*marqueeRect, timelineAlpha(selectionColor(), 0.13));
        QPen pen(selectionColor(), 1);
        pen.setDashPattern({4, 3}); // pen width 1: lengths in points
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(*marqueeRect);
        p.restore();
    }
}

void TimelineCanvas::drawRuler(QPainter& p, const TimelineLayout&, const QRectF& visible) const {
    const double step = timelineTickStep(scale);
    // The first tick is the multiple of the step at or before the left edge: with the edge at 7.3
    // s and a step of 2 it is 6. Starting outside the view keeps a label that still reaches into
    // it.
    const double t0 = std::max(0.0, std::floor(((visible.left() - timelineOriginX) / scale) / step) * step);
    const double t1 = std::max((visible.right() - timelineOriginX) / scale, t0);
    p.setPen(QPen(timelineAlpha(Qt::white, 0.13), 1));
    for (long long k = 0;; ++k) {
        // Each time is computed from the index instead of by adding the step repeatedly, so
        // rounding errors do not build up along a long ruler.
        const double t = t0 + double(k) * step;
        // The small tolerance keeps a tick that falls on the right edge but comes out slightly
        // larger through rounding.
        if (t > t1 + 1e-9) break;
        const double x = t * scale + timelineOriginX;
        p.setPen(QPen(timelineAlpha(Qt::white, 0.13), 1));
        p.drawLine(QPointF(x, 23), QPointF(x, 32));
        label(p, toQString(timelineTickLabel(t, step)), QRectF(x + 4, 6, 65, 14), Studio::secondaryText(), 9);
    }
}

// Paints one clip from back to front: body, filmstrip or title text, selection tint, title bar,
// label, outline and markers. A missing source takes precedence over the clip's kind when the
// colour is chosen, while selection changes the bar and outline but not the body's base colour.
void TimelineCanvas::drawClip(QPainter& p, const TimelineLayout& layout,
                              const TimelineLayout::Clip& clip) const {
    const Segment& s = *clip.segment;
    const bool selected = store->timelineSelection.contains(TimelineSelectionID::segment(s.id));
    const bool missing = store->missingMedia.contains(s.mediaID);
    QColor colour;
    if (missing)
        colour = systemRed();
    else if (isTitleCard(s))
        colour = systemPurple();
    else if (s.kind == Segment::Kind::freeze)
        colour = QColor::fromRgbF(1.0f, 0.53f, 0.12f);
    else
        colour = QColor::fromRgbF(0.25f, 0.54f, 0.84f);
    const QRectF r = timelineClipRect(clip.frame);

    p.save();
    QPainterPath body;
    body.addRoundedRect(r, 5, 5);
    // The fills and pictures below are plain rectangles; this clip gives them the rounded corners.
    p.setClipPath(body, Qt::IntersectClip);
    p.fillRect(r, timelineAlpha(colour, 0.3));
    if (isTitleCard(s)) {
        // The strip from 20 to 78 below the top is where other clips show their film pictures. The
        // card shows its first opening title there, or the default word when it has none.
        p.fillRect(QRectF(r.left(), r.top() + 20, r.width(), 58), Qt::black);
        QString title = "TITLE";
        for (const Graphic& g : s.graphics)
            if (g.kind == GraphicKind::openingTitle) {
                title = toQString(g.text);
                break;
            }
        label(p, title, QRectF(r.left() + 10, r.top() + 37, std::max(r.width() - 20, 0.0), 22), Qt::white,
              14);
    } else if (!missing && clip.media) {
        drawFilmstrip(p, clip, r);
    }
    // Drawn after the pictures so that the tint shows over them, and before the title bar so that
    // the bar keeps its own colour.
    if (selected) p.fillRect(r, timelineAlpha(selectionColor(), 0.18));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 20),
               timelineAlpha(selected ? selectionColor() : colour, 0.9));
    if (isTitleCard(s))
        for (const Graphic& g : s.graphics)
            if (hasMaterialOverlay(g)) drawKeyDots(p, g, r);

    if (r.width() > 25) {
        const QColor textColour =
            (s.kind == Segment::Kind::freeze && !missing) ? QColor(Qt::black) : QColor(Qt::white);
        label(p, toQString(timelineClipLabel(s, clip.media, missing)),
              QRectF(r.left() + 7, r.top() + 3, std::max(r.width() - 14, 0.0), 15), textColour, 10);
    }
    // The rounded clip is dropped before the outline, which would otherwise lose part of its
    // stroke at the edges.
    p.restore();

    // Outline and trim handles.
    const QRectF outline =
        r.adjusted(std::min(r.width() * 0.25, 1.0), 1, -std::min(r.width() * 0.25, 1.0), -1);
    p.setBrush(Qt::NoBrush);
    p.setPen(selected ? QPen(selectionColor(), 2) : QPen(timelineAlpha(colour, 0.6), 1));
    p.drawRoundedRect(outline, 4, 4);
    // The white handles need some room; on a clip of 16 points or less they would run into each
    // other.
    if (selected && r.width() > 16) {
        p.fillRect(QRectF(r.left() + 4, r.center().y() - 9, 2, 18), Qt::white);
        p.fillRect(QRectF(r.right() - 5, r.center().y() - 9, 2, 18), Qt::white);
    }

    // Marker ticks, 8 points above the clip row.
    int largestLane = -1;
    for (const auto& t : layout.titleEntries())
        largestLane = std::max(largestLane, t.lane);
    // Markers sit below the lowest title lane: with no titles, or lane 0 alone, y is 60, and with
    // lane 1 in use it is 2 × 22 + 38 = 82.
    const double y = largestLane < 0 ? 60 : std::max(1, largestLane + 1) * 22.0 + 38;
    for (const Marker& m : store->project.markers) {
        if (m.segmentID != s.id) continue;
        // A marker for which the layout finds no time is left out rather than drawn at a false
        // place.
        if (auto t = layout.markerTime(m)) p.fillRect(QRectF(layout.x(*t) - 2, y, 4, 6), selectionColor());
    }
}

void TimelineCanvas::drawFilmstrip(QPainter& p, const TimelineLayout::Clip& clip, const QRectF& body) const {
    // Only tiles that meet the visible part of the body are looked up, so a long clip at a high
    // zoom does not request pictures nobody sees.
    const TileRange tiles = timelineTileRange(body, visibleRect());
    for (int i = tiles.first; i < tiles.last; ++i) {
        // The frame of a tile depends on the scale as well as its index, so zooming asks for other
        // frames.
        const std::int64_t frame = FilmstripCache::tileFrame(*clip.segment, clip.fps, scale, i);
        // The cache's revision is part of the key, so pictures stored under an earlier revision
        // are no longer found and get requested anew.
        const std::string key = FilmstripCache::key(filmstrip_->revision(), *clip.media, frame);
        if (const QImage* picture = filmstrip_->picture(key))
            p.drawImage(QRectF(body.left() + i * timelineTileWidth, body.top() + 20, timelineTileWidth, 58),
                        *picture);
        else
            filmstrip_->request(*clip.media, frame, key);
    }
}

void TimelineCanvas::drawBands(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const {
    for (const auto& band : layout.bands()) {
        const QRectF& b = band.frame;
        // The index is checked because it is used on the store's project directly below.
        if (!b.intersects(visible) || band.index >= store->project.segments.size()) continue;
        const Segment& owner = std::as_const(store->project).segments[band.index];
        const Graphic& g = *band.graphic;
        const bool selected = store->timelineSelection.contains(TimelineSelectionID::graphic(owner.id, g.id));
        const bool title = g.kind == GraphicKind::openingTitle;
        const bool manual = g.ringTrack && g.ringTrack->manualKeys;
        // Selection overrides the band's own colour; otherwise titles come first, then manually
        // keyed tracks, then the rest.
        const QColor colour = selected ? selectionColor()
                              : title  ? systemPurple()
                              : manual ? systemIndigo()
                                       : systemTeal();
        QPainterPath path;
        path.addRoundedRect(b, 4, 4);
        p.fillPath(path, timelineAlpha(colour, 0.85));
        if (selected) {
            p.setPen(QPen(selectionColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 3, 3);
        }
        if (b.width() > 38) {
            const std::string prefix = g.imageMaterial ? "▧ " : title ? "T " : manual ? "◇ " : "◎ ";
            const std::string name = timelineMaterialName(g);
            // White is used on the title and manual colours, black on the selection colour and on
            // the remaining bands, to keep the text readable.
            const QColor text = (!selected && (title || manual)) ? QColor(Qt::white) : QColor(Qt::black);
            label(p, toQString(prefix + name), b.adjusted(6, 2, -6, -2), text, 9);
        }
        if (selected && b.width() > 20) {
            p.fillRect(QRectF(b.left() + 3, b.top() + 5, 1, 8), timelineAlpha(Qt::white, 0.85));
            p.fillRect(QRectF(b.right() - 4, b.top() + 5, 1, 8), timelineAlpha(Qt::white, 0.85));
        }
        drawKeyDots(p, g, b);
        // The key frames of its tracks: diamonds for a manually keyed track, bars otherwise.
        const Media* media = store->project.mediaFor(owner);
        const double fps = media ? media->fps : 0;
        // Without a frame rate and a speed, frames have no place in time, so this band gets no
        // track keys; its overlay key dots are already drawn.
        if (!(fps > 0) || !(owner.speed > 0)) continue;
        const double ownerStart = store->project.offset(band.index);
        // Manual keys travel with a band that is being moved.
        double shift = 0;
        // A band moved from 10 s to 12 s shifts its diamonds by 2 s, ahead of the commit. A trim
        // has a nonzero edge and leaves the keys where they are, and a duplicate leaves the
        // original band alone.
        if (manual && dragged && !duplicateDrag && trackingBandGesture && trackingBandGesture->edge == 0 &&
            trackingBandGesture->graphicID == g.id)
            shift = trackingBandGesture->range.lower - trackingBandGesture->originalRange.lower;
        for (const std::int64_t f : timelineTrackingKeyFrames(g)) {
            // Source frames become timeline seconds: for a clip that starts at 5 s with first
            // frame 100 at 30 fps and speed 2, frame 160 lies at 5 + 60 / 30 / 2 = 6 s.
            const double x = (shift + ownerStart + double(f - owner.startFrame) / fps / owner.speed) * scale +
                             timelineOriginX;
            // Keys outside the band are skipped, as happens when a live trim has made the band
            // shorter than its track.
            if (x < b.left() || x > b.right()) continue;
            const double mid = b.center().y();
            if (manual) {
                QPainterPath diamond;
                diamond.moveTo(x, mid - 4);
                diamond.lineTo(x + 3, mid);
                diamond.lineTo(x, mid + 4);
                diamond.lineTo(x - 3, mid);
                diamond.closeSubpath();
                p.fillPath(diamond, Qt::white);
            } else {
                p.fillRect(QRectF(x - 2, mid - 3, 4, 6), Qt::white);
            }
        }
    }
}

void TimelineCanvas::drawTransitions(QPainter& p, const TimelineLayout&, const QRectF& visible) {
    // Has to come before the blocks are drawn, because the selection is compared with each block's
    // boundary below.
    reconcileTransitionSelection();
    // Boundaries run from 0, before the first clip, to this count, after the last one; the handle
    // dimming below relies on that.
    const std::size_t clips = store->project.segments.size();
    for (const TransitionBlock& block : transitionRects()) {
        const QRectF& r = block.rect;
        if (!r.intersects(visible.adjusted(-40, -40, 40, 40))) continue; // the tag reaches out
        const bool selected =
            selectedTransitionID &&
            *selectedTransitionID == TransitionBoundaryID::at(store->project, block.boundary);
        p.fillRect(r, selected ? selectionColor() : systemPurple());
        if (selected) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            // The outer edge of the first and the last block cannot move: its handle is dimmed.
            p.fillRect(QRectF(r.left() + 3, r.top() + 4, 2, r.height() - 8),
                       timelineAlpha(Qt::white, block.boundary == 0 ? 0.25 : 1));
            p.fillRect(QRectF(r.right() - 5, r.top() + 4, 2, r.height() - 8),
                       timelineAlpha(Qt::white, std::size_t(block.boundary) == clips ? 0.25 : 1));
            const QRectF tag(r.center().x() - 32, r.top() - 20, 64, 18);
            p.fillRect(tag, timelineAlpha(Qt::black, 0.9));
            char text[32];
            std::snprintf(text, sizeof text, "%.2f s", block.duration);
            label(p, QString::fromUtf8(text), tag.adjusted(5, 1, -5, -1), Qt::white, 11);
        }
        label(p, QString::fromUtf8("⋈"), QRectF(r.center().x() - 5, r.top() + 3, 12, 18), Qt::white, 12);
    }
}

void TimelineCanvas::drawExportSelection(QPainter& p, const TimelineLayout& layout,
                                         const QRectF& visible) const {
    const std::optional<TimelineExportRange> range = store->exportTimeRange();
    if (!range) return;
    p.save();
    p.setClipRect(visible);
    p.fillRect(QRectF(layout.x(range->start), 0, (range->end - range->start) * scale, 34),
               timelineAlpha(timelineYellow(), 0.18));
    const double bottom = layout.contentHeight();
    for (int k = 0; k < 2; ++k) {
        const double x = (k == 0 ? range->start : range->end) * scale + timelineOriginX;
        p.setPen(QPen(timelineAlpha(timelineYellow(), 0.85), 1.5));
        p.drawLine(QPointF(x, 0), QPointF(x, bottom));
        // Both flags lie inside the range: the start's flag begins 2 points right of its line, and
        // the end's flag, 14 wide, ends 2 points left of its line.
        const double left = k == 0 ? x + 2 : x - 16;
        p.fillRect(QRectF(left, 23, 14, 12), timelineYellow());
        label(p, k == 0 ? "I" : "O", QRectF(left + 3, 22, 10, 13), Qt::black, 9);
    }
    p.restore();
}

void TimelineCanvas::drawSnapFeedback(QPainter& p, const TimelineLayout& layout,
                                      const QRectF& visible) const {
    if (!titleSnapPoint) return;
    const double x = titleSnapPoint->time * scale + timelineOriginX;
    if (x < visible.left() - 1 || x > visible.right() + 1) return;
    p.save();
    p.setClipRect(visible);
    p.setPen(QPen(systemPurple(), 2));
    p.drawLine(QPointF(x, 20), QPointF(x, layout.contentHeight()));
    // The label is at most 165 wide and shrinks with a narrow view, leaving 8 points free at each
    // side.
    const double w = std::min(std::max(visible.width() - 16, 0.0), 165.0);
    // In a view from 0 to 400 with the guide at 390, the label starts at min(397, 227) = 227 and
    // so stays fully visible.
    const double left = std::min(std::max(visible.left() + 8, x + 7), visible.right() - w - 8);
    QPainterPath box;
    box.addRoundedRect(QRectF(left, 21, w, 18), 4, 4);
    p.fillPath(box, systemPurple());
    label(p, toQString(titleSnapPoint->label()), QRectF(left, 21, w, 18).adjusted(5, 2, -5, -2), Qt::white,
          10);
    p.restore();
}

// ---------------------------------------------------------------- gestures

void TimelineCanvas::beginItemSelection(const TimelineSelectionID& id, bool extending) {
    // Extending toggles the item, so it may be unselected afterwards. Callers have to check the
    // selection before they start a drag.
    if (extending) {
        selectTimelineItem(*store, id, true);
    } else if (store->timelineSelection.contains(id) && store->timelineSelection.size() >= 2) {
        // Pressing one item of a multiple selection keeps the others, so that a drag can act on
        // all of them. Only a release without a drag reduces the selection to this item.
        collapseOnClick = id;
        focusTimelineItem(*store, id);
    } else {
        selectTimelineItem(*store, id, false);
    }
}

void TimelineCanvas::mousePressEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    // On macOS Qt reports the Control key as Meta and Command as Control, so this is a
    // Control-click, which opens the menu there like a secondary click.
    if (e->button() == Qt::LeftButton && (mods & Qt::MetaModifier)) {
        popUpContextMenu(e->position(), e->globalPosition().toPoint());
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->accept(); // the secondary button's menu arrives as a context-menu event
        return;
    }
    if (!store || !allowsTimelineInteraction()) return;
    setFocus(Qt::MouseFocusReason);
    // Leftovers of an earlier gesture whose release did not arrive must be gone before the new one
    // starts, and before liveGesture takes over.
    resetDrag();
    // Whatever the press starts ends, committing nothing more, when the history is restored under it.
    liveGesture.begin(*store, [this] { resetDrag(); });
    bypassSnapping = mods & Qt::AltModifier;
    // Held in content coordinates, so the distance dragged stays right when the timeline scrolls
    // during the gesture.
    anchor = contentPoint(e->position());
    // Taken before the press changes anything: Escape restores it, and a Command marquee adds to
    // it.
    selectionBeforeGesture = store->timelineSelection;

    // Presses with Alt or Command are left out, because these keys start a duplicate or extend the
    // selection, which a marker near the pointer should not prevent.
    if (!(mods & (Qt::AltModifier | Qt::ControlModifier)) && timelineTitleHooks().jumpToOverlayKey) {
        // A key marker within 7 points jumps to its key; the earlier marker wins a tie.
        std::optional<KeyMarker> nearest;
        double distance = 0;
        for (const KeyMarker& m : overlayKeyMarkers()) {
            const double d = QLineF(m.point, anchor).length();
            if (!nearest || d < distance) {
                nearest = m;
                distance = d;
            }
        }
        if (nearest && distance <= 7) {
            timelineTitleHooks().jumpToOverlayKey(*store, nearest->graphicID, nearest->time);
            update();
            return;
        }
    }
    // Tried before the ruler, bands and clips, so a transition block that overlaps a clip gets the
    // press.
    if (beginTransitionSelection(anchor)) return;
    // The strip above y 34 scrubs; it ends above the title lanes, which begin at 42.
    if (anchor.y() < 34) {
        scrubbing = true;
        seekTimeline(anchor.x());
        return;
    }
    const TimelineLayout layout = this->layout();
    const auto& bands = layout.bands();
    // Bands are painted in forward order, so searching backwards finds the one on top where two
    // overlap.
    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        if (it->frame.contains(anchor)) {
            pressBand(layout, *it, mods);
            return;
        }
    if (const auto* clip = layout.clipAt(anchor)) {
        pressClip(*clip, mods);
        return;
    }
    // Empty space: a marquee.
    store->setRate(0);
    // Ends the movement preview together with playback, so neither keeps running under the
    // marquee.
    store->movementPreviewID.reset();
    marqueeActive = true;
    marqueeBase = (mods & Qt::ControlModifier) ? selectionBeforeGesture : std::set<TimelineSelectionID>{};
    // Without Command the base is empty, which means that a click on free space clears the
    // selection.
    setTimelineSelection(*store, marqueeBase);
    update();
}

void TimelineCanvas::pressClip(const TimelineLayout::Clip& clip, Qt::KeyboardModifiers mods) {
    const Segment& s = *clip.segment;
    const TimelineSelectionID id = TimelineSelectionID::segment(s.id);
    beginItemSelection(id, mods & Qt::ControlModifier);
    // A Command-press on a selected clip has just deselected it; there is nothing left to drag,
    // and the playhead stays where it is.
    if (!store->timelineSelection.contains(id)) {
        update();
        return;
    }
    store->setSelectedGraphic(std::nullopt);
    const double last = lastLocalTime(s, clip.fps);
    // A press 150 points into a clip at 50 points per second puts the playhead 3 s into it, held
    // to its last frame.
    store->localTime = std::max(0.0, std::min((anchor.x() - clip.frame.left()) / scale, last));
    store->refresh();
    store->markChanged();
    // Each trim step is computed from this copy and the total distance, not from the last step, so
    // rounding does not add up and dragging back restores the first frames exactly.
    original = s;
    dragID = s.id;
    // The start is tested first, so on a clip so narrow that both zones overlap the left part
    // still trims the start.
    if (anchor.x() - clip.frame.left() < timelineClipEdgeZone)
        edge = -1;
    else if (clip.frame.right() - anchor.x() < timelineClipEdgeZone)
        edge = 1;
    else {
        edge = 0;
        // Alt on the body means duplicate, while on an edge it keeps its other meaning of
        // switching snapping off.
        duplicateDrag = mods & Qt::AltModifier;
    }
    bypassSnapping = bypassSnapping && !duplicateDrag;
}

void TimelineCanvas::pressBand(const TimelineLayout& layout, const TimelineLayout::Band& band,
                               Qt::KeyboardModifiers mods) {
    if (band.index >= store->project.segments.size()) return;
    const TimelineSelectionID id =
        TimelineSelectionID::graphic(std::as_const(store->project).segments[band.index].id, band.graphic->id);
    const bool command = mods & Qt::ControlModifier;
    // Unlike a clip, a selected band stays selected on a Command-press, so it can still be
    // dragged; it is deselected at the release if no drag came of it.
    if (command && store->timelineSelection.contains(id)) {
        deselectTitleOnClick = id;
        focusTimelineItem(*store, id);
    } else {
        beginItemSelection(id, command);
    }
    if (!store->timelineSelection.contains(id)) {
        update();
        return;
    }
    // The playhead goes into the band under the pointer. Tracked bands can then be moved and
    // trimmed, title bands across the whole timeline.
    const double t = std::max(
        band.start, std::min(layout.time(anchor.x()), band.start + band.frame.width() / scale - 0.001));
    // The selection is saved around the seek and put back, so whatever the seek selects cannot
    // replace it.
    const std::set<TimelineSelectionID> kept = store->timelineSelection;
    store->setRate(0);
    store->movementPreviewID.reset();
    store->seekGlobal(t);
    store->timelineSelection = kept;
    store->setSelectedGraphic(band.graphic->id);
    store->refresh();
    store->markChanged();
    if (band.title)
        beginTitleBandDrag(band, mods);
    else
        beginMaterialBandDrag(band, mods);
    update();
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* e) {
    // With no button held this is only hovering; mouse tracking is on so that the cursor can
    // follow the edges and bodies underneath.
    if (!(e->buttons() & Qt::LeftButton)) {
        setCursor(cursorAt(contentPoint(e->position())));
        return;
    }
    // Kept in widget coordinates: the pointer may rest while the content scrolls under it, and
    // autoscrollTick converts it again with the new origin.
    lastDragLocation = e->position();
    if (!store || !allowsTimelineInteraction()) {
        // The trim already applied stays, but it is completed as a release would.
        finishLiveTrim();
        resetDrag();
        return;
    }
    // Read anew on each move, so snapping can be switched off and on while dragging. During a
    // duplicate, Alt already has its meaning.
    bypassSnapping = (e->modifiers() & Qt::AltModifier) && !duplicateDrag;
    updateDrag(contentPoint(e->position()));
    startDragAutoscroll();
}

// Continues whichever gesture is active, from real moves and from autoscroll ticks alike, with
// `pt` in content coordinates. At most one branch runs, and nothing happens when no gesture is
// active.
void TimelineCanvas::updateDrag(QPointF pt) {
    if (!store) return;
    if (transitionTrim) {
        updateTransitionTrim(pt);
        return;
    }
    if (scrubbing) {
        seekTimeline(pt.x());
        return;
    }
    if (marqueeActive) {
        // The threshold counts only until it is first passed; after that, returning near the
        // anchor still updates the rectangle.
        if (!dragged && QLineF(anchor, pt).length() <= timelineDragThreshold) return;
        dragged = true;
        const QRectF rect = timelineSelectionRect(anchor, pt);
        marqueeRect = rect;
        // The hits are found afresh for each rectangle, so shrinking it releases items again,
        // while those in the base selection are always put back.
        std::set<TimelineSelectionID> hits = timelineItemsIn(rect, layout().selectionFrames());
        hits.insert(marqueeBase.begin(), marqueeBase.end());
        setTimelineSelection(*store, hits);
        update();
        return;
    }
    if (trackingBandGesture) {
        updateMaterialBandDrag(pt);
        return;
    }
    if (titleBandGesture) {
        updateTitleBandDrag(pt);
        return;
    }
    if (dragID && original) updateClipDrag(pt);
}

void TimelineCanvas::updateClipDrag(QPointF pt) {
    // A duplicate drag starts at 3 points in any direction, a move or trim at 3 points sideways.
    const double distance = duplicateDrag ? QLineF(anchor, pt).length() : std::abs(pt.x() - anchor.x());
    if (!dragged && distance <= timelineDragThreshold) return;
    dragged = true;
    if (edge == 0) {
        // A black title clip alone over another clip turns into an overlay title there.
        if (original->titleCard == true && !duplicateDrag && store->timelineSelection.size() == 1 &&
            timelineTitleHooks().moveTitleCardToOverlay) {
            // Cleared first, so moving off a clip withdraws the overlay landing unless the pointer
            // finds another one now.
            movingTitleCardTarget.reset();
            titleDropTarget.reset();
            const auto landing = titleDrop(pt);
            if (landing && landing->target.kind == OpeningTitleDropTarget::Kind::overlay &&
                landing->target.segmentID != *dragID) {
                const auto& clips = store->project.segments;
                const auto target = std::ranges::find(clips, landing->target.segmentID, &Segment::id);
                // The landing is accepted only on a different clip that still exists and is not
                // itself a title card.
                if (target != clips.end() && target->titleCard != true) {
                    movingTitleCardTarget = std::pair(target->id, landing->target.localTime);
                    titleDropTarget = landing->target;
                    // With an overlay target the insertion line must go, as the two would show
                    // different results for the same release.
                    insertion.reset();
                    setCursor(Qt::ClosedHandCursor);
                    update();
                    return;
                }
            }
        }
        insertion = layout().boundary(pt.x());
        setCursor(duplicateDrag ? Qt::DragCopyCursor : Qt::ClosedHandCursor);
        update();
        return;
    }
    Project& project = store->project;
    // Looked up by ID on each step, because positions in the list may have changed since the
    // press; a clip that is gone ends the step without an edit.
    const auto it = std::ranges::find(project.segments, *dragID, &Segment::id);
    if (it == project.segments.end()) return;
    const std::size_t k = std::size_t(it - project.segments.begin());
    const double dt = (pt.x() - anchor.x()) / scale;
    Segment trimmed = *original;
    const Media* media = project.mediaFor(*original);
    const double fps = media ? media->fps : 0;
    if (original->kind == Segment::Kind::freeze) {
        // Dragging outwards lengthens the freeze at either edge: a 2 s hold whose start moves by
        // −0.5 s becomes 2.5 s. The result stays between 0.25 and 60 s.
        trimmed.hold = std::clamp(original->hold + (edge < 0 ? -dt : dt), 0.25, 60.0);
    } else {
        if (!(fps > 0)) return;
        // A timeline distance covers more source frames on a faster clip: 0.5 s at 30 fps and
        // speed 2 is 30 frames.
        const std::int64_t f = roundAway(dt * fps * original->speed);
        // Both limits leave at least one frame. The start cannot go below frame 0 and the end
        // cannot pass the media's frame count; with frames 100 to 160, a start drag of +90 stops
        // at 159.
        if (edge < 0)
            trimmed.startFrame =
                std::min(std::max<std::int64_t>(original->startFrame + f, 0), original->endFrame - 1);
        else
            trimmed.endFrame =
                std::max(original->startFrame + 1, std::min(original->endFrame + f, media->frameCount));
    }
    // The undo step has to be taken before the first write, or undo would return to a half-trimmed
    // clip. If it is refused, the project stays untouched.
    if (!liveGesture.checkpoint()) return;
    project.segments.edit(it) = trimmed;
    store->setSelected(int(k));
    // The playhead follows the edge being trimmed, so the viewer shows the new first frame here,
    // or the new last one in the branches below.
    if (edge < 0)
        store->localTime = 0;
    else if (trimmed.kind == Segment::Kind::freeze)
        store->localTime = std::max(trimmed.hold - (fps > 0 ? 1 / fps : 0), 0.0);
    else
        store->localTime = lastLocalTime(trimmed, fps);
    store->refresh();
    store->markChanged();
    update();
}

// Scrolling starts 20 points inside either edge and gets faster further out: 10 points from the
// low edge gives −4.5 per tick, and far outside it is capped at 24. The lower limit of 1 keeps
// slow scrolling from stalling.
double TimelineCanvas::autoscrollSpeed(double value, double low, double high) {
    if (value < low + 20) return -std::clamp((low + 20 - value) * 0.45, 1.0, 24.0);
    if (value > high - 20) return std::clamp((value - high + 20) * 0.45, 1.0, 24.0);
    return 0;
}

void TimelineCanvas::startDragAutoscroll() {
    // Each move calls this, so an existing timer is kept; restarting it would delay its tick.
    if (dragScrollTimer_) return;
    if (!marqueeActive && !scrubbing && !dragID && !trackingBandGesture && !titleBandGesture) return;
    dragScrollTimer_ = new QTimer(this);
    dragScrollTimer_->setInterval(1000 / 30);
    connect(dragScrollTimer_, &QTimer::timeout, this, &TimelineCanvas::autoscrollTick);
    dragScrollTimer_->start();
}

// Scrolls one step when the pointer is near an edge, then repeats the drag, because the same
// widget position now lies over other content.
void TimelineCanvas::autoscrollTick() {
    if (!lastDragLocation) return;
    const QPointF p = contentPoint(*lastDragLocation);
    const QRectF v = visibleRect();
    const double dx = autoscrollSpeed(p.x(), v.left(), v.right());
    const double dy = autoscrollSpeed(p.y(), v.top(), v.bottom());
    QPointF o(std::min(v.left() + dx, std::max(0.0, contentSize_.width() - v.width())),
              std::min(v.top() + dy, std::max(0.0, contentSize_.height() - v.height())));
    o = QPointF(std::max(o.x(), 0.0), std::max(o.y(), 0.0));
    // At the end of the content, or away from the edges, nothing moves and the drag needs no new
    // update.
    if (o == origin_) return;
    // A host that owns the scroll position is asked to move, so that its own state agrees with the
    // canvas; without one the canvas sets its origin directly.
    if (scrollHandler)
        scrollHandler(o);
    else
        setOrigin(o);
    updateDrag(contentPoint(*lastDragLocation));
}

void TimelineCanvas::finishLiveTrim() {
    // All conditions are needed: only an edge drag writes to the project, and only after its
    // checkpoint. Reads dragID and edge, so it has to run before resetDrag.
    if (store && liveGesture.tookCheckpoint() && dragID && edge != 0) finishTrim(*store, *dragID);
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    unsetCursor();
    if (!store) {
        resetDrag();
        return;
    }
    if (!allowsTimelineInteraction()) {
        // Nothing is committed, but a trim that was applied live is completed.
        finishLiveTrim();
        resetDrag();
        return;
    }
    if (dragScrollTimer_) {
        // Stopped before anything is committed, so that no later tick moves the gesture again.
        dragScrollTimer_->stop();
        dragScrollTimer_->deleteLater();
        dragScrollTimer_ = nullptr;
    }
    if (transitionTrim) {
        // Updated once more with the release point, which may differ from the last move, before it
        // is committed.
        updateTransitionTrim(contentPoint(e->position()));
        finishTransitionTrim();
        resetDrag();
        return;
    }
    if (trackingBandGesture && dragged) {
        // The band lands where the release point puts it.
        bypassSnapping = (e->modifiers() & Qt::AltModifier) && !duplicateDrag;
        updateMaterialBandDrag(contentPoint(e->position()));
        commitMaterialBandDrag();
    } else if (titleBandGesture && dragged) {
        bypassSnapping = (e->modifiers() & Qt::AltModifier) && !duplicateDrag;
        updateTitleBandDrag(contentPoint(e->position()));
        commitTitleBandDrag();
    } else if (dragID && dragged) {
        // The order decides the result: a trim first, then a title card landing on a clip, then,
        // with an insertion boundary, a copy or a reorder. Each drag ends in one store command at
        // most.
        if (edge != 0)
            finishTrim(*store, *dragID);
        else if (movingTitleCardTarget && timelineTitleHooks().moveTitleCardToOverlay)
            timelineTitleHooks().moveTitleCardToOverlay(*store, *dragID, movingTitleCardTarget->first,
                                                        movingTitleCardTarget->second);
        else if (!insertion)
            finishTrim(*store, *dragID);
        else if (duplicateDrag)
            duplicateTimelineClips(*store, std::ptrdiff_t(*insertion));
        else
            reorderTimelineSelection(*store, std::ptrdiff_t(*insertion));
    } else if (!dragged) {
        // A press without a drag was a click, so the selection changes held back at the press
        // happen now.
        if (collapseOnClick) setTimelineSelection(*store, {*collapseOnClick});
        if (deselectTitleOnClick) selectTimelineItem(*store, *deselectTitleOnClick, true);
    }
    // Comes last, because the commits above read the gesture state that it clears.
    resetDrag();
}

void TimelineCanvas::keyPressEvent(QKeyEvent* e) {
    if (!allowsTimelineInteraction()) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Escape && selectedTransitionID) {
        // A transition trim changes the project only at release, so it is simply dropped.
        transitionTrim.reset();
        selectedTransitionID.reset();
        resetDrag();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        const bool active = marqueeActive || dragID || trackingBandGesture || titleBandGesture;
        // Read before the cancel, so the test after it does not depend on dragID and edge, which
        // the resetDrag callback given to liveGesture would clear.
        const std::optional<Uuid> trimmed = liveGesture.tookCheckpoint() && edge != 0 ? dragID : std::nullopt;
        // Escape undoes the step this gesture took, and only while it is the newest: after an
        // undo under the gesture there is none, and after another command's step the trim stays,
        // completed as a release would.
        if (!liveGesture.cancel() && trimmed) finishTrim(*store, *trimmed);
        // Done after the cancel, so that it also replaces any selection restored with the project.
        // With no gesture running, Escape leaves the selection alone.
        if (active) setTimelineSelection(*store, selectionBeforeGesture);
        resetDrag();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAllTimelineItems(*store);
        e->accept();
        return;
    }
    // Without a pasteboard service the key falls through to the base class instead of being taken.
    if (e->matches(QKeySequence::Copy) && store->services().pasteboard) {
        copyTimelineSelection(*store, *store->services().pasteboard);
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste) && store->services().pasteboard) {
        pasteTimelineSelection(*store, *store->services().pasteboard);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TimelineCanvas::event(QEvent* e) {
    // The timeline answers the edit shortcuts itself while it has the focus.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a normal key press, which reaches
        // keyPressEvent, instead of triggering a menu shortcut with the same keys.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape || k->matches(QKeySequence::SelectAll) ||
            k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TimelineCanvas::hideEvent(QHideEvent* e) {
    // Leaving the window ends the gesture; a live trim is completed, not left half done.
    finishLiveTrim();
    resetDrag();
    QWidget::hideEvent(e);
}

// Selects the video clip under the content point and builds its speed menu without showing it. The
// result is null for free space, other kinds of clip, or while editing is not allowed; otherwise
// the caller shows the menu and arranges its deletion.
QMenu* TimelineCanvas::contextMenuAt(QPointF point) {
    if (!store || !allowsTimelineInteraction()) return nullptr;
    const TimelineLayout layout = this->layout();
    const TimelineLayout::Clip* hit = nullptr;
    for (const auto& c : layout.clips())
        if (c.segment->kind == Segment::Kind::video && c.frame.contains(point)) {
            hit = &c;
            break;
        }
    if (!hit) return nullptr;
    // ID and speed are copied because hit->segment points into the project, which the calls below
    // may change.
    const Uuid id = hit->segment->id;
    const double speed = hit->segment->speed;
    resetDrag();
    store->setRate(0);
    store->movementPreviewID.reset();
    setFocus(Qt::OtherFocusReason);
    // The clip is chosen only if it is not current already, so the playhead of a current clip is
    // not disturbed.
    if (const Segment* current = store->segment(); !current || current->id != id)
        store->choose(int(hit->index));
    store->setSelectedGraphic(std::nullopt);
    setTimelineSelection(*store, {TimelineSelectionID::segment(id)});
    // Remembered for showSpeedPopover, which opens later at the place of the click.
    speedMenuAnchor = point;
    update();

    auto* menu = new QMenu(this);
    menu->setObjectName("timelineSpeedMenu");
    menu->addAction(toQString(L10n::text("再生速度")))->setEnabled(false);
    const bool enabled = canSetClipSpeed(*store, id);
    bool preset = false;
    for (const double percent : ClipSpeed::presetPercents) {
        QAction* item = menu->addAction(toQString(ClipSpeed::percentLabel(percent)) + "  ·  " +
                                        toQString(ClipSpeedInput::label(percent)));
        // The speed is compared as a percentage with a tolerance, since a factor times 100 need
        // not be exact; 1.5 matches a preset of 150.
        const bool on = std::abs(speed * 100 - percent) < 0.000001;
        preset = preset || on;
        item->setCheckable(true);
        item->setChecked(on);
        item->setEnabled(enabled);
        // The menu can outlive the store, so the action holds a guarded pointer and does nothing
        // once the store is gone.
        QPointer<EditorStore> owner = store;
        connect(item, &QAction::triggered, this, [owner, id, percent] {
            if (owner) setClipSpeed(*owner, percent, id);
        });
    }
    menu->addSeparator();
    QAction* custom = menu->addAction(toQString(L10n::choose("速度を指定…", "Custom speed…")));
    custom->setCheckable(true);
    // A speed that matches no preset is marked as custom, so one entry is always checked.
    custom->setChecked(!preset);
    custom->setEnabled(enabled);
    connect(custom, &QAction::triggered, this, [this, id] { showSpeedPopover(id); });
    return menu;
}

QWidget* TimelineCanvas::showSpeedPopover(const Uuid& segmentID) {
    if (!store) return nullptr;
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setObjectName("timelineSpeedPopover");
    // Closing also deletes the popover, both through the callback given to the controls and when
    // Qt closes the popup on a click outside.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(popover);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(new ClipSpeedControls(
        *store, segmentID, [popover] { popover->close(); }, popover));
    popover->setFixedWidth(290);
    // The width is fixed first, so the height is then computed for it.
    popover->adjustSize();
    // The anchor is in content coordinates; taking off the origin gives the widget position that
    // mapToGlobal expects.
    popover->move(mapToGlobal((speedMenuAnchor - origin_).toPoint()));
    popover->show();
    return popover;
}

void TimelineCanvas::popUpContextMenu(QPointF widgetPoint, QPoint globalPoint) {
    if (QMenu* menu = contextMenuAt(contentPoint(widgetPoint))) {
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPoint);
    }
}

void TimelineCanvas::contextMenuEvent(QContextMenuEvent* e) {
    popUpContextMenu(e->pos(), e->globalPos());
    e->accept();
}

std::optional<Uuid> TimelineCanvas::mediaPayload(const QString& text) {
    static const QString prefix = QStringLiteral("zembrolite-media:");
    // Text without the prefix is no media reference, which keeps ordinary dragged text from being
    // read as an ID.
    if (!text.startsWith(prefix)) return std::nullopt;
    return Uuid::fromString(text.mid(prefix.size()).toStdString());
}

bool TimelineCanvas::hasMediaPayload(const QMimeData& data) {
    // Text counts only if it holds a readable media ID, whereas any URL will do here; acceptDrop
    // sorts the URLs out later.
    if (data.hasText() && mediaPayload(data.text())) return true;
    return data.hasUrls() && !data.urls().isEmpty();
}

bool TimelineCanvas::dragUpdated(const QMimeData& data, QPointF point) {
    // Feedback is rebuilt for each position, so the old marks go first, together with the scroll
    // timer and stored location of the external drag.
    clearExternalDrop();
    if (data.hasText() && transitionStyleFromText(data.text().toStdString())) {
        // A transition lands on the boundary under the pointer anywhere from the clip row down.
        if (!allowsTimelineInteraction() || !visibleRect().contains(point) ||
            point.y() < layout().clipRowTop())
            return false;
        insertion = layout().boundary(point.x());
        update();
        return true;
    }
    const QString titleType = QString::fromLatin1(openingTitleDragType);
    if (data.hasFormat(titleType)) {
        const QByteArray bytes = data.data(titleType);
        if (const auto style = decodeOpeningTitleDrag(std::string_view(bytes.constData(), bytes.size())))
            return updateTitleDrag(*style, point);
        // Data of the title type that cannot be decoded is refused outright, not tried as another
        // kind of drop.
        return false;
    }
    // An image is placed like a title, so it shows the title feedback of the first style.
    if (data.hasUrls() && !splitDrop(data.urls()).images.empty())
        return updateTitleDrag(OpeningTitleStyle::bottomCaption, point);
    if (!allowsTimelineInteraction() || !hasMediaPayload(data)) return false;
    insertion = layout().boundary(point.x());
    update();
    return true;
}

// `index` is the boundary where new clips go. The payloads are tried in turn: transition, media
// ID, then files. The result tells whether the drop was handled, not whether each file was
// imported.
bool TimelineCanvas::acceptDrop(const QMimeData& data, std::size_t index) {
    if (!store || !canEditTimeline(*store)) return false;
    if (data.hasText())
        if (const auto style = transitionStyleFromText(data.text().toStdString())) {
            applyTransitionDrop(*style, index);
            return true;
        }
    if (data.hasText())
        if (const auto id = mediaPayload(data.text())) {
            insertMedia(*store, *id, std::ptrdiff_t(index));
            return true;
        }
    if (!data.hasUrls() || data.urls().isEmpty()) return false;
    SplitDrop drop = splitDrop(data.urls());
    // Files that are not local are named in an error, one per line, while the others in the same
    // drop are still imported.
    if (!drop.refused.isEmpty()) {
        std::string names;
        for (const QUrl& url : drop.refused) {
            if (!names.empty()) names += '\n';
            names += url.toDisplayString().toStdString();
        }
        store->error = names + "\n" +
                       L10n::choose("このコンピューター上のファイルだけを読み込めます。",
                                    "Only files on this computer can be imported.");
        store->markChanged();
    }
    std::size_t at = index;
    if (store->insertImageClips) {
        store->insertImageClips(drop.images, index);
        // Other files follow the images: with index 2 and three images, the rest is imported at 5.
        at += drop.images.size();
    } else {
        drop.rest.insert(drop.rest.end(), drop.images.begin(), drop.images.end()); // the import names them
    }
    if (!drop.rest.empty()) store->importURLs(drop.rest, at);
    return true;
}

bool TimelineCanvas::updateTransitionDrag(QPointF point) {
    insertion.reset();
    const double top = layout().clipRowTop();
    // The pointer must be inside both the content and the view, and within 80 points from the top
    // of the clip row, so a boundary is offered only over the row itself.
    const bool counts = allowsTimelineInteraction() && !store->project.segments.empty() &&
                        QRectF(QPointF(0, 0), contentSize()).contains(point) &&
                        visibleRect().contains(point) && point.y() >= top && point.y() <= top + 80;
    if (counts) insertion = layout().boundary(point.x());
    update();
    return counts;
}

bool TimelineCanvas::finishTransitionDrag(TransitionStyle style, QPointF point) {
    // The target is computed again for the drop point, so an earlier insertion mark is not
    // trusted.
    if (!updateTransitionDrag(point) || !insertion) return false;
    applyTransitionDrop(style, *insertion);
    insertion.reset();
    update();
    return true;
}

void TimelineCanvas::applyTransitionDrop(TransitionStyle style, std::size_t boundary) {
    if (!store) return;
    setTransition(*store, style, std::ptrdiff_t(boundary), 0.6);
    const std::size_t clips = store->project.segments.size();
    // The clip that starts at the boundary, or the last one at the end; also when refused.
    if (clips > 0) store->choose(int(std::min(boundary, clips - 1)));
}

// Also clears `insertion` and the snap guide, which local drags share. Code that still needs the
// insertion point, as dropEvent does, has to read it before calling this.
void TimelineCanvas::clearExternalDrop() {
    if (externalDragScrollTimer_) {
        externalDragScrollTimer_->stop();
        externalDragScrollTimer_->deleteLater();
        externalDragScrollTimer_ = nullptr;
    }
    externalDragLocation.reset();
    externalTitleStyle.reset();
    titleDropTarget.reset();
    titleSnapPoint.reset();
    insertion.reset();
    update();
}

void TimelineCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (dragUpdated(*e->mimeData(), contentPoint(e->position()))) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TimelineCanvas::dragMoveEvent(QDragMoveEvent* e) {
    // dragUpdated clears the stored location and stops the scroll timer, so both are set up again
    // after it, and only for a drag that was accepted.
    if (dragUpdated(*e->mimeData(), contentPoint(e->position()))) {
        // Held near an edge, the timeline scrolls under any accepted drag.
        externalDragLocation = e->position();
        startExternalAutoscroll();
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TimelineCanvas::dragLeaveEvent(QDragLeaveEvent* e) {
    clearExternalDrop();
    e->accept();
}

void TimelineCanvas::dropEvent(QDropEvent* e) {
    const QPointF p = contentPoint(e->position());
    const QMimeData& data = *e->mimeData();
    const QString titleType = QString::fromLatin1(openingTitleDragType);
    bool done = false;
    // Left empty on purpose of the flow: `done` stays false and the drop is ignored below, after
    // its feedback is removed.
    if (!allowsTimelineInteraction()) {
    } else if (data.hasText() && transitionStyleFromText(data.text().toStdString()) && insertion) {
        done = acceptDrop(data, *insertion);
    } else if (data.hasFormat(titleType)) {
        const QByteArray bytes = data.data(titleType);
        const auto style = decodeOpeningTitleDrag(std::string_view(bytes.constData(), bytes.size()));
        // The style must decode and the point must lie in both the content and the visible part
        // before the title is placed.
        done = style && QRectF(QPointF(0, 0), contentSize_).contains(p) && visibleRect().contains(p) &&
               acceptTitleDrop(*style, p);
    } else if (data.hasUrls() && !splitDrop(data.urls()).images.empty()) {
        done = acceptImageDrop(data.urls(), p);
    } else if (!(data.hasText() && transitionStyleFromText(data.text().toStdString()))) {
        // The boundary shown during the drag is used when there is one, so the drop lands where
        // the mark was; otherwise it is found from the drop point.
        const std::size_t index = insertion ? *insertion : layout().boundary(p.x());
        done = acceptDrop(data, index);
    }
    // Runs for accepted and refused drops alike, so no mark or scroll timer remains.
    clearExternalDrop();
    if (done) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TimelineCanvas::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::AltModifier) {
        if (zoomChanged) {
            // Alt turns vertical wheel movement into horizontal on some platforms.
            const double dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            // Zoom is handled as a base-2 logarithm, so equal turns change the scale by equal
            // factors. angleDelta counts eighths of a degree: a notch of 120 lowers the logarithm
            // by 0.025 × 15 = 0.375, which takes a scale of 100 to about 77 before clamping.
            zoomChanged(clampTimelineZoom(std::log2(scale) - 0.025 * dy / 8.0));
        }
        // Accepted even without a zoom handler, so that an Alt-wheel does not scroll the host
        // instead.
        e->accept();
        return;
    }
    e->ignore(); // the scroll host scrolls
}

} // namespace zb
