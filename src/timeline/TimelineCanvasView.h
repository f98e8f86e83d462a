#pragma once

// The timeline surface: ruler, title lanes, clips, material bands, markers, export range and
// playhead, and the pointer gestures that edit them (select, move, duplicate, trim, marquee,
// ruler scrub, Escape).
//
// The canvas is as wide as the visible area only; the timeline's full (virtual) size and the
// scroll offset are handed in by the scroll host (TimelineScroll), and painting covers just the
// visible rectangle. So a 90-minute match at the closest zoom never makes a widget wider than
// the window system allows, and a paint costs what is visible, not the project's length.
//
// The canvas holds no document state: every paint and every pointer event lays the timeline out
// anew from the store's project. A gesture lives in the fields below from press to release and
// changes the project through one store command at release; only a clip trim is applied live
// (it takes its one undo checkpoint at its first change).

// moc cannot parse the standard library's concepts; it needs only the class below.
#ifndef Q_MOC_RUN
#include "clips/ClipTransition.h"
#include "store/LiveGestures.h"
#include "store/TimelineSelection.h"
#include "timeline/TimelineBandGestures.h"
#include "timeline/TimelineLayout.h"
#include "timeline/TimelineTransitionTrim.h"
#include "titles/TitleDropTarget.h"
#endif

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QPainter;
class QTimer;

namespace zb {

class EditorStore;
class FilmstripCache;
struct KeyboardCommands;

// The text of a clip's header bar: a missing medium's name; a title card's or a freeze's hold;
// or a video clip's speed (unless 100 %), its medium's name and a mark when it holds tracks.
std::string timelineClipLabel(const Segment& segment, const Media* media, bool missing);

// Lets the keyboard map's Delete remove the selected cut's transition while a timeline canvas
// has the focus (otherwise Delete removes the selected items).
void installTimelineTransitionKeys(KeyboardCommands& commands);
// Lets Escape reach the focused timeline while a library title card drags onto it, so the
// timeline ends that drag with its own gesture.
void installTimelineTitleDragKeys(KeyboardCommands& commands);

class TimelineCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit TimelineCanvas(EditorStore& store, QWidget* parent = nullptr);
    ~TimelineCanvas() override;

    // The timeline of a window (the widget itself or the first canvas among its children), which
    // the library's drag cards drive directly; null when there is none.
    static TimelineCanvas* in(QWidget* root);

    // ---- state pushed in by the scroll host
    QPointer<EditorStore> store;
    double scale = 8; // view points per timeline second
    std::int64_t revision = 0;
    std::int64_t fitRequest = 0;
    std::int64_t revealRequest = 0;
    bool fitPending = false;
    std::function<void(double)> zoomChanged;
    // Asked by autoscroll and reveal: scroll so the canvas rectangle is visible / to an origin.
    std::function<void(QPointF origin)> scrollHandler;

    // The timeline's full size and the part of it shown, in canvas coordinates.
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(QSizeF size) { contentSize_ = size; }
    QPointF origin() const { return origin_; }
    void setOrigin(QPointF origin);
    QRectF visibleRect() const { return QRectF(origin_, QSizeF(size())); }
    // The origin that shows `rect` with the least scrolling (clamped to the content).
    QPointF originRevealing(const QRectF& rect) const;
    QPointF clampOrigin(QPointF origin) const;

    // The pictures of the clips' filmstrips.
    FilmstripCache& filmstrip() const { return *filmstrip_; }

    // The layout of the project as it is now, with a band being dragged at its live range.
    TimelineLayout layout() const;

    // Whether the timeline takes gestures, drops and edit commands now.
    bool allowsTimelineInteraction() const;
    // Moves the playhead to the time at a canvas x, snapping within 8 points.
    void seekTimeline(double x);
    // Ends the gesture in progress without committing anything it has not yet applied.
    void resetDrag();

    // The speed menu of the video clip at a canvas point (selecting that clip alone first); null
    // where there is none: freeze clips, bands, the ruler, empty space, or while editing is
    // blocked. The presets set the speed; the custom entry opens the speed popover.
    QMenu* contextMenuAt(QPointF point);
    // The speed controls of a clip in a popover at the menu's anchor; closes once applied.
    QWidget* showSpeedPopover(const Uuid& segmentID);

    // ---- drops (from the file manager or any drag carrying a project medium)
    // "zembrolite-media:<uuid>" names a project medium.
    static std::optional<Uuid> mediaPayload(const QString& text);
    // A project medium or file URLs.
    static bool hasMediaPayload(const QMimeData& data);
    // Shows where a drag at a canvas point would land; false (and no marker) when it cannot.
    bool dragUpdated(const QMimeData& data, QPointF point);
    // Inserts the medium, or imports the files (local files only), at the insertion index.
    bool acceptDrop(const QMimeData& data, std::size_t index);
    // Removes the drop feedback and stops the drop autoscroll.
    void clearExternalDrop();
    // Set by a title card dragged from the library while it targets this canvas: ending the
    // canvas's gesture ends that drag too (taken and called once, after the feedback is gone).
    std::function<void()> localTitleDragCancellation;

    // ---- titles and images (placed like a title) dropped on the timeline
    struct TitleLanding {
        OpeningTitleDropTarget target;
        std::optional<TimelineSnapPoint> snap;
    };
    // Where a title at a canvas point lands, an overlay snapped to the snap points within 8
    // points unless snapping is off or Alt is held.
    std::optional<TitleLanding> titleDrop(QPointF point) const;
    // Shows where a title would land; false (and no feedback) when it cannot be added there.
    bool updateTitleDrag(OpeningTitleStyle style, QPointF point);
    // Adds the title at the point; true when the project gained a material.
    bool acceptTitleDrop(OpeningTitleStyle style, QPointF point);
    // Adds every image at the point (overlays stack on one clip time, inserted clips follow one
    // another); refused when any file is not an image.
    bool acceptImageDrop(const QList<QUrl>& urls, QPointF point);
    // One step of the drop autoscroll (every 1/30 s while a drag is held near an edge).
    void externalAutoscrollTick();
    static double externalAutoscrollStep(double x, double low, double high);
    QTimer* externalDragScrollTimer() const { return externalDragScrollTimer_; }

    // ---- key markers of moving materials (clicked to jump to the key)
    struct KeyMarker {
        Uuid graphicID;
        double time = 0;
        QPointF point;
    };
    std::vector<KeyMarker> overlayKeyMarkers() const;

    // ---- transition cards dragged from the library (they drive the canvas directly)
    // Marks the boundary under a canvas point in the clip row; false (no marker) elsewhere.
    bool updateTransitionDrag(QPointF point);
    // Puts a 0.6 s transition of the style on that boundary and selects the clip there.
    bool finishTransitionDrag(TransitionStyle style, QPointF point);
    void applyTransitionDrop(TransitionStyle style, std::size_t boundary);

    // ---- transitions on the cuts: a press on a block selects its cut, dragging an edge trims it
    std::optional<TransitionBoundaryID> selectedTransitionID;
    std::optional<TransitionTrimGesture> transitionTrim;
    std::vector<TransitionBlock> transitionRects() const;
    // A cut is selected and still carries a transition.
    bool hasSelectedTransition() const;
    // True when a block took the press; any other press clears the cut's selection.
    bool beginTransitionSelection(QPointF point);
    void updateTransitionTrim(QPointF point);
    // Commits a trim that changed the duration (one undo step); the cut stays selected.
    void finishTransitionTrim();
    // Removes the selected cut's transition (the Delete key while the timeline has the focus).
    void deleteSelectedTransition();
    // Drops a selection or trim that no longer applies (items selected, cut or transition gone,
    // the project edited under the trim).
    void reconcileTransitionSelection();

    // The pointer's shape over a canvas point: resize over clip, band and block edges, an open
    // hand over bands that can be dragged, a pointing hand over transition blocks.
    Qt::CursorShape cursorAt(QPointF point) const;

    // Paints the visible rectangle (the painter in widget coordinates); what lies wholly outside
    // `exposed` (canvas coordinates) may be left out.
    void paintTimeline(QPainter& painter, std::optional<QRectF> exposed = std::nullopt);

    // Repaints after a change in the store: the whole canvas when anything it draws besides the
    // playhead changed, otherwise only the playhead's old and new strips. During playback only
    // the playhead moves, and repainting every clip, band and label 30 times a second kept the
    // main thread busy.
    void refreshFromStore();
    // The part of the canvas (widget coordinates) that the playhead at canvas x covers.
    QRect playheadStrip(double x) const;

    // ---- gesture state (read by drawing and tests)
    std::optional<Uuid> dragID;
    std::optional<Segment> original;
    QPointF anchor;
    int edge = 0;
    bool dragged = false;
    // The gesture of the last press; a live trim's one checkpoint is taken through it.
    LiveGesture liveGesture;
    bool scrubbing = false;
    bool bypassSnapping = false;
    bool duplicateDrag = false;
    std::optional<std::size_t> insertion;
    std::set<TimelineSelectionID> selectionBeforeGesture;
    std::set<TimelineSelectionID> marqueeBase;
    bool marqueeActive = false;
    std::optional<QRectF> marqueeRect;
    std::optional<TimelineSelectionID> collapseOnClick;
    std::optional<TimelineSelectionID> deselectTitleOnClick;
    std::optional<QPointF> lastDragLocation; // widget coordinates
    std::optional<TimelineSnapPoint> titleSnapPoint;
    // A title or image dragged over the canvas: where it would land, its style and the pointer
    // (widget coordinates, so it follows the autoscroll).
    std::optional<OpeningTitleDropTarget> titleDropTarget;
    std::optional<OpeningTitleStyle> externalTitleStyle;
    std::optional<QPointF> externalDragLocation;
    // A black title clip dragged over another clip: that clip and the time its title would start.
    std::optional<std::pair<Uuid, double>> movingTitleCardTarget;
    // The band of a tracked material (or pitch-anchored space) being moved or trimmed.
    std::optional<TimelineBandGesture> trackingBandGesture;
    // A title's band being moved or stretched, over the whole timeline.
    std::optional<TimelineBandGesture> titleBandGesture;
    QPointF speedMenuAnchor;

    // One autoscroll step (the timer calls it every 1/30 s while dragging near an edge).
    void autoscrollTick();
    // Points per tick for a pointer at `value` in a visible span low…high.
    static double autoscrollSpeed(double value, double low, double high);
    QTimer* dragScrollTimer() const { return dragScrollTimer_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void label(QPainter& p, const QString& text, const QRectF& rect, const QColor& color, double size) const;
    void drawRuler(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    void drawClip(QPainter& p, const TimelineLayout& layout, const TimelineLayout::Clip& clip) const;
    void drawFilmstrip(QPainter& p, const TimelineLayout::Clip& clip, const QRectF& body) const;
    void drawBands(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    void drawExportSelection(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    void drawSnapFeedback(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    void drawTransitions(QPainter& p, const TimelineLayout& layout, const QRectF& visible);
    void drawTitleDropFeedback(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    void drawKeyDots(QPainter& p, const Graphic& graphic, const QRectF& within) const;
    void startExternalAutoscroll();

    void pressClip(const TimelineLayout::Clip& clip, Qt::KeyboardModifiers mods);
    void pressBand(const TimelineLayout& layout, const TimelineLayout::Band& band,
                   Qt::KeyboardModifiers mods);
    void beginItemSelection(const TimelineSelectionID& id, bool extending);
    void updateDrag(QPointF point);
    void updateClipDrag(QPointF point);
    void startDragAutoscroll();
    // Band gestures of timed materials (TimelineBandDragView.cpp): the press on a material band's
    // body or edge, the live range while dragging, and the commit at release.
    void beginMaterialBandDrag(const TimelineLayout::Band& band, Qt::KeyboardModifiers mods);
    void updateMaterialBandDrag(QPointF point);
    void commitMaterialBandDrag();
    // The same for a title's band (TimelineTitleBandDragView.cpp), released through the title
    // commands.
    void beginTitleBandDrag(const TimelineLayout::Band& band, Qt::KeyboardModifiers mods);
    void updateTitleBandDrag(QPointF point);
    void commitTitleBandDrag();
    // Where the selected bands' copies land during a band duplicate drag.
    std::vector<QRectF> duplicatePreviewFrames(const TimelineLayout& layout) const;
    void drawBandDuplicateFeedback(QPainter& p, const TimelineLayout& layout, const QRectF& visible) const;
    // A gesture that applied a trim and ended other than by Escape leaves the project as a
    // finished trim would (markers inside the clip, playhead in range).
    void finishLiveTrim();

    void popUpContextMenu(QPointF widgetPoint, QPoint globalPoint);
    QPointF contentPoint(QPointF widgetPoint) const { return widgetPoint + origin_; }

    // What the last full paint drew from the store, and where it drew the playhead.
    struct DrawnScene;
    std::unique_ptr<DrawnScene> drawnScene_;
    std::optional<double> drawnPlayheadX_;
    bool drawnSceneCurrent() const;

    QSizeF contentSize_;
    QPointF origin_;
    QTimer* dragScrollTimer_ = nullptr;
    QTimer* externalDragScrollTimer_ = nullptr;
    FilmstripCache* filmstrip_ = nullptr;
};

} // namespace zb
