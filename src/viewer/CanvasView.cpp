/*
 * Paints the store's current clip into a widget and turns mouse, wheel, pinch and inline typing
 * back into changes of the store. Painting runs from a cached composition of the clip through the
 * viewport transform to overlays and handles. A press goes through a fixed order of modes; those
 * that drag leave an optional state behind, which moves read and the release clears. Store signals
 * bring the viewport, the text field and the quick-edit bar back in line before the repaint. Typed
 * text stays in a draft, painted from a copy of the project, until it is committed.
 */
#include "viewer/CanvasView.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasCommit.h"
#include "canvas/CanvasDrag.h"
#include "canvas/CanvasTools.h"
#include "canvas/ProtectionBrush.h"
#include "clips/ClipTransform.h"
#include "ghost/PlayerMovementRoute.h"
#include "inspector/TypedField.h"
#include "materials/FrontmostMaterial.h"
#include "materials/ImageMaterialEditing.h"
#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "model/TextLayout.h"
#include "quickedit/CanvasMaterialChoice.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "quickedit/CanvasQuickEdit.h"
#include "quickedit/CanvasQuickEditBarView.h"
#include "render/NameCallout.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "repair/PitchCoverGeometry.h"
#include "rings/TeamRingBadgeDrawing.h"
#include "rings/TeamRingEditing.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/OverlayAccess.h"
#include "titles/TimelineTitleRendering.h"
#include "tracking/TrackingEvaluation.h"
#include "tracking/TrackingPickMode.h"
#include "viewer/CanvasQuickEditGeometry.h"
#include "viewer/GraphicDrag.h"
#include "viewer/GraphicInteraction.h"

#include <QFocusEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zb {

// The field is a transparent typing layer. The visible letters come from the canvas, which paints
// the draft through inlinePreviewProject in the material's own style; the field adds the selection
// tint and the caret.
CanvasTextField::CanvasTextField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("canvasTextEditor");
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet("QLineEdit { background: transparent; color: transparent; border: none;"
                  " selection-color: transparent; selection-background-color: rgba(61, 133, 245, 64); }");
    setAccessibleName(QString::fromStdString(L10n::text("映像上のテキスト編集")));
}

void CanvasTextField::inputMethodEvent(QInputMethodEvent* event) {
    QLineEdit::inputMethodEvent(event);
    // Non-empty preedit text means that an input method is still composing. keyPressEvent reads
    // this flag to decide who owns Return and Escape.
    composing_ = !event->preeditString().isEmpty();
}

void CanvasTextField::keyPressEvent(QKeyEvent* event) {
    // During a composition Return confirms the candidate and Escape drops it, so both go on to
    // QLineEdit; taking them here would end the edit in the middle of a word. Otherwise they
    // become signals and QLineEdit does not see them.
    if (!composing_) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit applyRequested();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            emit cancelRequested();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Losing the focus commits the text: placeTextEditor connects focusLost to
// finishTextEditing(true).
void CanvasTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the input method's candidate list) takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason) emit focusLost();
}

void CanvasTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus()) return;
    // The text colour is clear, and Qt draws the caret in it: draw a white one.
    QPainter painter(this);
    const QRect caret = cursorRect();
    // Nothing here follows Qt's blink state, so the white caret stays lit for as long as the field
    // has the focus.
    painter.fillRect(QRectF(caret.center().x(), caret.top() + 1, 1.5, caret.height() - 2), Qt::white);
}

namespace {

// Sizes of materials are given in these canvas units; content.width() / canvasW turns them into
// points of the unzoomed picture.
constexpr double canvasW = Renderer::canvasWidth;
constexpr double canvasH = Renderer::canvasHeight;

const QColor systemOrange(255, 149, 0);
const QColor canvasYellow(255, 204, 0);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QPointF scaled(Point p, const QSizeF& size) {
    // Nothing is clamped, so a point such as x = 1.2 lands beyond the picture's right edge. Margin
    // placement and off-view handles depend on that.
    return QPointF(p.x * size.width(), p.y * size.height());
}

std::optional<std::size_t> indexOf(const Project& project, const Uuid& segmentID) {
    // An index, unlike a pointer, can be applied to a copy of the project, which is how
    // inlinePreviewProject uses it.
    for (std::size_t i = 0; i < project.segments.size(); ++i)
        if (project.segments[i].id == segmentID) return i;
    return std::nullopt;
}

Graphic* findGraphic(Segment& segment, const Uuid& id) {
    const auto it = std::ranges::find(segment.graphics, id, &Graphic::id);
    // Write access is requested through edit just for the material that was found; a miss returns
    // null.
    return it == segment.graphics.end() ? nullptr : &segment.graphics.edit(it);
}

// The clip transform as a painter transform: source-normalised × content size → displayed.
QTransform clipTransformMap(const std::optional<ClipTransform>& t, const QSizeF& content) {
    if (!t) return {};
    const double s = t->scale;
    // Scales about the picture's centre and then shifts. With s = 0.5, x = 0.1 and a width of
    // 1000, the left edge lands at (0.25 + 0.1) × 1000 = 350 and the right edge at 850. A clip
    // without a transform gets the identity, so callers need no branch.
    return QTransform(s, 0, 0, s, ((1 - s) / 2 + t->x) * content.width(),
                      ((1 - s) / 2 + t->y) * content.height());
}

// A normalised point of the displayed (transformed) picture in output coordinates, where the
// output-coordinate materials and title lines live.
Point outputPoint(Point q, const Segment* clip) {
    if (!clip || !clip->clipTransform) return q;
    // This is clipTransformMap in normalised units, and the two must change together. With s = 2
    // and no shift, q.x = 0.75 goes to 1.5 - 0.5 = 1, the right edge of the output.
    const ClipTransform& t = *clip->clipTransform;
    const double s = t.scale;
    return {s * q.x + (1 - s) / 2 + t.x, s * q.y + (1 - s) / 2 + t.y};
}

// The last drawn line of a title whose rectangle, grown by `grow` canvas units, holds the
// normalised output point `q`.
std::optional<OpeningTitleRenderer::TextRegion>
titleLineAt(const std::vector<OpeningTitleRenderer::TextRegion>& regions, Point q, double grow) {
    // The regions are measured on a 1280 × 720 canvas, so the point is brought there first: (0.5,
    // 0.5) becomes (640, 360). The backward walk lets the line drawn on top win where grown
    // rectangles overlap.
    const QPointF at(q.x * 1280, q.y * 720);
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (it->rect.adjusted(-grow, -grow, grow, grow).contains(at)) return *it;
    return std::nullopt;
}

} // namespace

// The last composed picture together with the inputs it is compared by. paintFrame fills a new
// key, compares it field by field and composes again on a difference. An input that can change the
// picture by itself needs a field here and a term in that comparison, or the view goes on showing
// the old picture.
struct CanvasView::Composed {
    QImage image;
    Segment segment;
    std::optional<Segment> previous;
    // QImage::cacheKey values stand in for the pixels: Qt gives a modified image a new key, so the
    // comparison reads no pixels. Zero means that there is no such image.
    qint64 baseKey = 0;
    qint64 foregroundKey = 0;
    std::vector<std::pair<Uuid, qint64>> sprites;
    // The ground patches of erased players arrive with the preview; on a medium without a file
    // nothing else changes when they do.
    std::vector<std::pair<Uuid, qint64>> repairs;
    double localTime = 0;
    std::int64_t frame = 0;
    bool hidden = false;
    // Filled only while playback is stopped, so starting playback with a material selected changes
    // the key.
    std::optional<Uuid> editingTitle;
    double animationTime = 0;
    // Titles running on into this clip from earlier ones, as drawn.
    std::vector<RenderedTimelineTitle> spanningTitles;
    QSize pixels;
};

CanvasView::CanvasView(EditorStore* store, bool displayOnly, QWidget* parent)
    : QWidget(parent), store_(store), displayOnly_(displayOnly) {
    setObjectName(displayOnly ? "videoOutputCanvas" : "viewerCanvas");
    setFocusPolicy(displayOnly ? Qt::NoFocus : Qt::StrongFocus);
    setMouseTracking(!displayOnly);
    // Qt does not clear the background of an opaque widget, so with a store paintEvent has to fill
    // the whole rectangle on each of its paths, including those that return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setMinimumSize(160, 90);
    if (store) {
        // A change of the document or the playhead can make the open text field or the bar
        // outdated, so both go through synchronize. A newly published preview changes just the
        // picture and needs no more than a repaint.
        connect(store, &EditorStore::changed, this, &CanvasView::synchronize);
        connect(store, &EditorStore::playheadMoved, this, &CanvasView::synchronize);
        connect(store, &EditorStore::previewPublished, this, qOverload<>(&QWidget::update));
        // These are the numbers of the last requests acted on. synchronizeViewport compares them
        // with the store's and acts when they differ, so a request is carried out once however
        // many signals follow it.
        resetRequest_ = 0;
        marginRequest_ = 0;
    }
}

CanvasView::~CanvasView() {
    // This runs in the destructor body, while the members still exist. A text field that loses its
    // focus reports back to finishTextEditing, which reads them.
    dropFocusQuietly(*this);
}

EditorStore* CanvasView::store() const {
    return store_;
}

// ------------------------------------------------------------------------------------------------
// Geometry

QRectF CanvasView::contentRect() const {
    return ViewerCanvasGeometry::fittedContentRect(QRectF(rect()));
}

ViewerViewport CanvasView::editingViewport() const {
    const Segment* segment = store_ ? store_->segment() : nullptr;
    // Joins the user's zoom and pan with the clip's own transform, so that pointer positions map
    // to the source picture, where most material coordinates live. Output-coordinate materials use
    // viewport_ alone. The zb:: prefix is needed because this member hides the free function of
    // the same name.
    return zb::editingViewport(viewport_, contentRect().size(),
                               segment ? segment->clipTransform : std::nullopt);
}

QSizeF CanvasView::magnifiedSize() const {
    // The size in view points at which the source picture appears: a content width of 800 at an
    // editing scale of 2 gives 1600. Hit tests receive it so that their reach can be judged on
    // screen.
    return contentRect().size() * editingViewport().scale;
}

Point CanvasView::normalizedPointer(const QPointF& view) const {
    // The result can lie outside the picture, and press also allows for a non-finite one. Callers
    // that need a point on the picture test it with isInsideVideo.
    return ViewerCanvasGeometry(QRectF(rect())).normalizedPoint(view, editingViewport(), false);
}

// Painting, the hover cursor and press all ask here, so the square that is drawn is the one that
// can be grabbed. Hidden materials, clips other than video, team rings and two-point tracking have
// no such handle.
std::optional<ManualTrackingResizeHandle> CanvasView::resizeHandle() const {
    if (!store_ || store_->hiddenGraphics) return std::nullopt;
    const Segment* segment = store_->segment();
    if (!segment || segment->kind != Segment::Kind::video) return std::nullopt;
    const auto graphic = store_->graphic();
    if (!graphic || isTeamRingMaterial(graphic->kind) || isTwoPointTracking(graphic->kind))
        return std::nullopt;
    const QRectF content = contentRect();
    return ManualTrackingResizeHandle::make(*graphic, store_->frame(), content.size(), editingViewport(),
                                            content.topLeft(), QRectF(rect()));
}

// ------------------------------------------------------------------------------------------------
// Synchronisation with the store

void CanvasView::synchronize() {
    // The viewport goes first because a reset or margin request closes the text field and the bar.
    // The bar goes last because it has to disappear when a text field is open.
    synchronizeViewport();
    synchronizeTextEditor();
    synchronizeQuickEdit();
    update();
}

void CanvasView::synchronizeViewport() {
    // The output view drops any zoom at each synchronisation and so returns to the whole picture.
    if (displayOnly_) {
        viewport_.reset();
        return;
    }
    if (!store_) return;
    if (store_->viewerResetRequest != resetRequest_) {
        // The number is noted before open edits end: committing them can signal a change and lead
        // back here, and the request would then count as new again.
        resetRequest_ = store_->viewerResetRequest;
        finishViewportManipulation();
        viewport_.reset();
        update();
    }
    if (store_->viewerMarginRequest != marginRequest_) {
        marginRequest_ = store_->viewerMarginRequest;
        finishViewportManipulation();
        viewport_.toggleMargins(contentRect().size());
        update();
    }
}

// Ends what depends on the present mapping from view points to the picture, since a start position
// recorded before a zoom would afterwards mean another place. Typed text is committed, not
// dropped, and a brush stroke that has points is completed.
void CanvasView::finishViewportManipulation() {
    hideQuickEdit();
    finishTextEditing(true);
    if (materialPopover_) materialPopover_->close();
    endMaterialDrag();
    dragStart_.reset();
    resizeDrag_.reset();
    if (store_ && store_->protectionEditing && !store_->brushDraft.empty()) endProtectionStroke(*store_);
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize old = event->oldSize();
    // The first resize of a widget has an invalid old size and is passed on as an empty old
    // content size.
    const QSizeF oldContent =
        old.isValid() ? ViewerCanvasGeometry::fittedContentRect(QRectF(QPointF(), QSizeF(old))).size()
                      : QSizeF();
    viewport_.resize(oldContent, contentRect().size());
    // The text field and the bar were placed in points of the old size. The text is therefore
    // committed and the bar removed, not moved along.
    if (old != event->size()) {
        finishTextEditing(true);
        hideQuickEdit();
        update();
    }
}

// ------------------------------------------------------------------------------------------------
// Zoom and pan

void CanvasView::wheelEvent(QWheelEvent* event) {
    const QSizeF content = contentRect().size();
    if (!displayOnly_ && (event->modifiers() & Qt::ControlModifier) && store_ && store_->segment()) {
        // Ctrl+wheel zooms about the pointer: the pinch of a mouse without a touchpad.
        hideQuickEdit();
        finishViewportManipulation();
        // One notch of a common wheel is 120 units, hence one step. A step up passes 1.1 - 1 = 0.1
        // and a step down 1 / 1.1 - 1 = -0.091; the factors 1.1 and 0.909 multiply to 1, so the
        // two cancel out.
        const double steps = event->angleDelta().y() / 120.0;
        viewport_.magnify(std::pow(1.1, steps) - 1, event->position() - contentRect().topLeft(), content);
        update();
        return;
    }
    // The wheel pans just while the picture is magnified. At scale 1 or below the event is
    // ignored, which lets a parent widget take it.
    if (viewport_.scale > 1) {
        hideQuickEdit();
        // A touchpad scroll arrives as a long run of events, so open edits are ended once, at its
        // beginning.
        if (event->phase() == Qt::ScrollBegin) finishViewportManipulation();
        // Touchpads report exact pixels, which are used as they are. A plain wheel reports angles,
        // and a notch of 120 becomes 12 points.
        const bool precise = !event->pixelDelta().isNull();
        const QPointF delta =
            precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * 12;
        if (std::isfinite(delta.x()) && std::isfinite(delta.y())) {
            viewport_.offset += delta;
            // The new offset is limited after the addition, so a long scroll cannot build up a
            // hidden distance that would have to be scrolled back.
            viewport_.constrain(content);
        }
        update();
        return;
    }
    event->ignore();
}

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (!store_ || !store_->segment()) return true;
        // Edits end when the pinch begins. The zoom steps that follow then just rescale the view.
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            hideQuickEdit();
            finishViewportManipulation();
            return true;
        }
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            hideQuickEdit();
            // The gesture's value is already a relative change, like the number wheelEvent
            // computes. In both places the position is measured from the picture's corner.
            viewport_.magnify(gesture->value(), gesture->position() - contentRect().topLeft(),
                              contentRect().size());
            update();
            return true;
        }
    }
    return QWidget::event(event);
}

// ------------------------------------------------------------------------------------------------
// Drawing

std::string CanvasView::zoomBadgeText(double scale, bool english) {
    // Rounds to whole percent: a scale of 1.256 shows as 126%. The language comes in as an
    // argument, so the result depends on the arguments alone.
    const long percent = std::lround(scale * 100);
    std::string hint;
    if (scale < 1)
        hint = english ? "Place in the margin  ·  N to fit" : "余白に素材を配置  ·  Nで全体";
    else
        hint = english ? "Two fingers to pan  ·  N to fit" : "2本指で移動  ·  Nで全体";
    return std::to_string(percent) + "%  ·  " + hint;
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!store_) return;
    // During inline editing the whole paint works on a copy of the project that holds the typed
    // text. The copy has to live as long as the reference below, which may point into it.
    const std::optional<Project> preview = inlinePreviewProject();
    const Project& shown = preview ? *preview : store_->project;
    const int index = store_->selected();
    if (index < 0 || static_cast<std::size_t>(index) >= shown.segments.size()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const Segment& displayed = shown.segments[static_cast<std::size_t>(index)];
    if (!store_->segment()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const Media* medium = store_->media();
    // A medium that has a file but no decoded picture yet gets a message instead of a composition:
    // first the missing file, then a decoding error, else loading. A medium without a file goes on
    // to the renderer with no base picture.
    if (medium && medium->path && !store_->base) {
        painter.fillRect(rect(), Qt::black);
        std::string message;
        if (store_->missingMedia.contains(medium->id))
            message = L10n::text("映像が見つかりません。「映像を再接続」で場所を指定してください。");
        else if (store_->previewError)
            message = L10n::text("映像を表示できません：") + *store_->previewError;
        else
            message = L10n::text("フレームを読み込み中…");
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(20, 54), QString::fromStdString(message));
        return;
    }
    painter.fillRect(rect(), QColor::fromRgbF(0.035f, 0.035f, 0.035f));

    painter.save(); // state A
    painter.setClipRect(rect());
    const QRectF content = contentRect();
    // Translating before scaling lets the code below draw in unzoomed content coordinates. With a
    // corner at 0, an offset of -100 and a scale of 2, x = 300 appears at 2 × 300 - 100 = 500.
    painter.translate(content.topLeft() + viewport_.offset);
    painter.scale(viewport_.scale, viewport_.scale);
    paintFrame(painter, displayed, shown);
    // The output window ends here and shows the bare picture, without handles, hints or the zoom
    // badge.
    if (displayOnly_) {
        painter.restore();
        return;
    }
    paintOverlays(painter, displayed);
    painter.restore(); // state A

    // The painter is back in view points from here on, so the hint, the resize handle and the
    // badge keep their size at any zoom.
    if (const auto hint = canvasPlacementHint(*store_)) {
        painter.save();
        const double w = std::max(0.0, std::min(650.0, width() - 24.0));
        painter.fillRect(QRectF(12, 12, w, 38), QColor::fromRgbF(0, 0, 0, 0.85f));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(22, 35), QString::fromStdString(*hint));
        painter.restore();
    }

    if (const auto handle = resizeHandle(); handle && !store_->trackingPicking) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(withAlpha(systemOrange, 0.7), 1);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.drawLine(handle->anchor, handle->center);
        const QRectF square(handle->center - QPointF(5, 5), QSizeF(10, 10));
        painter.fillRect(square, systemOrange);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(square);
        painter.restore();
    }

    // The tolerance hides the badge when a zoom back to 1 leaves a small rounding remainder.
    if (std::abs(viewport_.scale - 1) > 0.001) {
        const double w = width();
        // A width of 1000 gives x = 710 and a badge 282 wide, ending 8 points from the right edge.
        // A width of 200 gives x = 8 and 184, which again leaves 8 on both sides.
        const double x = std::max(8.0, w - 290);
        const double bw = std::min(282.0, w - 16);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath badge;
        badge.addRoundedRect(QRectF(x, 10, bw, 28), 7, 7);
        painter.fillPath(badge, QColor::fromRgbF(0, 0, 0, 0.8f));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(x + 10, 29),
                         QString::fromStdString(zoomBadgeText(viewport_.scale, L10n::english())));
        painter.restore();
    }
}

// Composes the clip at the resolution of the unzoomed content and keeps the result. Zooming and
// panning then merely draw the kept image through the painter's transform, without running the
// renderer again.
void CanvasView::paintFrame(QPainter& painter, const Segment& displayedIn, const Project& shown) {
    const QSizeF content = contentRect().size();
    // The content size is a divisor further down, so an empty view has to leave here.
    if (!(content.width() > 0 && content.height() > 0)) return;
    // The clip is copied only to draw a brush stroke in progress: a clip's tracks may hold
    // hundreds of thousands of samples, and a copy per paint would cost their memory anew.
    std::optional<Segment> withDraft;
    if (!store_->brushDraft.empty()) {
        withDraft = displayedIn;
        std::vector<ProtectionStroke> strokes =
            withDraft->protectionStrokes.value_or(std::vector<ProtectionStroke>{});
        strokes.push_back({store_->brushDraft, store_->brushWidth, store_->brushMode});
        withDraft->protectionStrokes = strokes;
    }
    const Segment& displayed = withDraft ? *withDraft : displayedIn;
    // Inside a transition the preview worker has already mixed the two clips as the export
    // does; the picture is only scaled here.
    if (store_->transitionPicture && !store_->transitionPicture->isNull()) {
        painter.save();
        painter.setClipRect(QRectF(QPointF(), content));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(), content), *store_->transitionPicture);
        painter.restore();
        // The kept composition stays as it is, and it can be drawn again after the transition if
        // its inputs still match.
        return;
    }
    const std::size_t index = static_cast<std::size_t>(store_->selected());
    const Segment* previous = shown.previousFreeze(index);

    const qreal dpr = devicePixelRatioF();
    // Rounded up to whole device pixels: 853.3 points at a ratio of 1.5 are 1279.95 and so 1280
    // pixels. At least one pixel is kept, because an image without pixels cannot be painted on.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(content.width() * dpr))),
                       std::max(1, static_cast<int>(std::ceil(content.height() * dpr))));
    Composed key;
    // The kept key shares the document's materials rather than copying them (main thread).
    key.segment = historyCopy(displayed);
    if (previous) key.previous = historyCopy(*previous);
    key.baseKey = store_->base ? store_->base->cacheKey() : 0;
    key.foregroundKey = store_->foreground ? store_->foreground->cacheKey() : 0;
    for (const auto& [id, image] : store_->sprites)
        key.sprites.emplace_back(id, image.cacheKey());
    // The entries are sorted by id because the container's own order carries no meaning here; two
    // equal sets could otherwise compare as different.
    std::sort(key.sprites.begin(), key.sprites.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, patch] : store_->playerRepairs)
        key.repairs.emplace_back(id, patch.image.cacheKey());
    std::sort(key.repairs.begin(), key.repairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    key.localTime = store_->localTime;
    key.frame = store_->frame();
    key.hidden = store_->hiddenGraphics || store_->pitchCoverCropping;
    if (store_->rate() == 0) key.editingTitle = store_->selectedGraphic();
    key.animationTime = store_->project.storyTime(index, store_->localTime);
    // From the shown project: a title being edited in place runs with its typed text.
    key.spanningTitles = renderedTimelineTitles(shown, store_->timelineTime());
    key.pixels = pixels;

    // Plain numbers are compared before whole clips. The chain stops at the first difference, so a
    // new frame during playback is noticed without comparing the clips' contents.
    const bool same = composed_ && composed_->pixels == key.pixels && composed_->baseKey == key.baseKey &&
                      composed_->foregroundKey == key.foregroundKey && composed_->sprites == key.sprites &&
                      composed_->repairs == key.repairs && composed_->localTime == key.localTime &&
                      composed_->frame == key.frame && composed_->hidden == key.hidden &&
                      composed_->editingTitle == key.editingTitle &&
                      composed_->animationTime == key.animationTime && composed_->segment == key.segment &&
                      composed_->previous == key.previous && composed_->spanningTitles == key.spanningTitles;
    if (!same) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner scope ends this painter before the image is moved into the cache. An image
            // must not be handed on while a painter is still active on it.
            QPainter p(&image);
            // The renderer works in content points, and this maps them to pixels. The axes have
            // separate factors because rounding up can stretch them by slightly different amounts.
            p.scale(pixels.width() / content.width(), pixels.height() / content.height());
            Renderer::FrameInputs inputs;
            inputs.previous = previous;
            inputs.localTime = store_->localTime;
            inputs.sourceFrame = key.frame;
            // The inputs point into the store, the shown project and the key. They hold for this
            // one draw call, and the key may be moved only after it.
            inputs.base = store_->base ? &*store_->base : nullptr;
            inputs.foreground = store_->foreground ? &*store_->foreground : nullptr;
            inputs.hidden = key.hidden;
            inputs.animationTime = key.animationTime;
            inputs.sprites = &store_->sprites;
            inputs.repairs = &store_->playerRepairs;
            if (store_->pitchCoverAdjusting) inputs.editingRepair = store_->selectedGraphic();
            const Media* medium = store_->media();
            inputs.sourceFPS = medium ? medium->fps : 30;
            inputs.editingTitle = key.editingTitle;
            inputs.spanningTitles = &key.spanningTitles;
            Renderer::draw(p, content, displayed, inputs);
        }
        key.image = std::move(image);
        // Moving the key keeps the picture and its inputs together. The counter rises just for a
        // real composition, so paints served from the cache leave it alone.
        composed_ = std::make_unique<Composed>(std::move(key));
        ++compositionCount_;
    }
    painter.save();
    painter.setClipRect(QRectF(QPointF(), content));
    if (viewport_.scale != 1) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), content), composed_->image);
    painter.restore();
}

// Draws the editing aids over the picture. The painter arrives in content coordinates and is then
// taken into the clip's source coordinates. Parts that belong to the output picture undo that step
// with the inverted map.
void CanvasView::paintOverlays(QPainter& painter, const Segment& displayed) {
    const QSizeF content = contentRect().size();
    // Widths multiplied by k keep their size on screen: at an editing scale of 4, k is 0.25, and a
    // pen that wide comes out as 0.25 × 4 = 1 point.
    const double k = 1 / editingViewport().scale;
    const QTransform clipMap = clipTransformMap(displayed.clipTransform, content);
    painter.setTransform(clipMap, true);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto tool = store_->tool();

    // Points placed so far.
    {
        painter.save();
        if (tool && usesOutputCoordinates(*tool)) painter.setTransform(clipMap.inverted(), true);
        // Points for these tools and modes are taken as picture coordinates. For the others, a
        // clip with perspective sends them through Renderer::project first, so that the dots
        // appear where the projected material will.
        const bool unprojected = store_->calibration() || store_->protecting() ||
                                 (tool && (*tool == GraphicKind::text || *tool == GraphicKind::spotlight ||
                                           *tool == GraphicKind::colorSpot || *tool == GraphicKind::zoom ||
                                           hasPlayerCutout(*tool)));
        std::vector<QPointF> points;
        for (const Point& p : store_->pendingPoints) {
            const Point mapped =
                displayed.perspective && !unprojected ? Renderer::project(p, displayed.pitch) : p;
            points.push_back(scaled(mapped, content));
        }
        std::optional<Graphic> preview;
        // A live preview of the space takes the place of the dashed outline. The dots of the
        // pending points are drawn in both cases.
        if (store_->canvasServices.spaceDragPreview)
            preview = store_->canvasServices.spaceDragPreview(*store_);
        if (preview) {
            painter.save();
            // drawGraphic expects canvas units, so the painter is scaled to them for this one
            // call.
            painter.scale(content.width() / canvasW, content.height() / canvasH);
            Renderer::drawGraphic(*preview, displayed, painter, 1, 1, 1, nullptr);
            painter.restore();
        }
        QPen pen(Qt::white, k);
        if (points.size() >= 2 && !preview) {
            pen.setDashPattern({5, 4});
            painter.setPen(pen);
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            pen.setStyle(Qt::SolidLine);
            painter.setPen(pen);
            if (tool == GraphicKind::lineAndSpace) painter.drawLine(points[0], points[1]);
        }
        painter.setPen(QPen(Qt::white, k));
        for (const QPointF& p : points)
            painter.drawEllipse(p, 5 * k, 5 * k);
        painter.restore();
    }

    // The protection brush under the pointer.
    if (store_->protectionEditing && brushCursor_) {
        const Point n =
            ViewerCanvasGeometry(QRectF(rect())).normalizedPoint(*brushCursor_, editingViewport(), false);
        if (ViewerCanvasGeometry::isInsideVideo(n)) {
            // The brush width is in canvas units and is not multiplied by k, so the ring grows
            // with the zoom and shows the area the stroke covers. On content half as wide as the
            // canvas, a width of 40 gives a ring 20 across before zooming. Just the ring's line
            // keeps its thickness.
            const double d = store_->brushWidth * content.width() / canvasW;
            const QColor colour =
                store_->brushMode == ProtectionStroke::Mode::erase ? systemOrange : Qt::cyan;
            painter.setPen(QPen(colour, 1.5 * k));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(scaled(n, content), d / 2, d / 2);
        }
    }

    const std::optional<Graphic> selected = store_->graphic();

    // The box of the selected text.
    if (selected && selected->kind == GraphicKind::text && !store_->hiddenGraphics &&
        !selected->points.empty()) {
        painter.save();
        painter.setTransform(clipMap.inverted(), true);
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.4f), k);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double unit = content.width() / canvasW;
        // The layout sizes are in canvas units, and the box leaves 4 of them free on each side: a
        // text of 200 × 40 gets a box of 208 × 48. The factor unit then turns this into content
        // points.
        const double w = TextLayout::wrapWidth(*selected);
        const double h = TextLayout::height(*selected);
        const QPointF origin(selected->points[0].x * canvasW - 4, selected->points[0].y * canvasH - 4);
        painter.drawRect(QRectF(origin * unit, QSizeF(w + 8, h + 8) * unit));
        painter.restore();
    }

    // Players picked for a team so far.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(canvasYellow, 2 * k));
    for (const Point& p : store_->teamPickingPoints)
        painter.drawEllipse(QRectF(scaled(p, content) + QPointF(-12, -5), QSizeF(24, 10)));

    // Where the selected material's tracked players are.
    if (selected && selected->ringTrack && !isTeamRingMaterial(selected->kind) && !store_->hiddenGraphics) {
        const std::int64_t frame = store_->frame();
        const std::vector<RingTrack> tracks = selected->tracks();
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(11);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const auto position = tracks[i].position(frame);
            // A track need not have a position at this frame. The other player's marker and its
            // letter are drawn regardless, because the letter depends on the index and not on the
            // number drawn.
            if (!position) continue;
            const QPointF c = scaled(*position, content);
            painter.setPen(QPen(Qt::white, 1.5 * k));
            painter.drawEllipse(c, 7 * k, 7 * k);
            if (isTwoPointTracking(selected->kind)) {
                // Labels keep their size on screen: drawn in view points beside the marker.
                const QPointF at = painter.transform().map(c) + QPointF(10, 19);
                painter.save();
                painter.resetTransform();
                painter.setFont(font);
                painter.drawText(at, i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
                painter.restore();
            }
        }
    }

    paintHandles(painter, displayed, k);

    // The pitch cover being cut or adjusted, over the material it covers.
    PitchCoverGeometry::draw(painter, *store_, content, k,
                             brushCursor_ ? std::optional<Point>(normalizedPointer(*brushCursor_))
                                          : std::nullopt);

    // The labelled badges of the selected team ring's members.
    if (selected && isTeamRingMaterial(selected->kind) && !store_->hiddenGraphics) {
        // The visible part of the picture, found with a margin of 8, is handed to the layout so
        // that badges can be arranged within the view.
        const QRectF visible =
            ViewerCanvasGeometry(QRectF(rect())).visibleNormalizedRect(editingViewport(), 8);
        const auto chosen = selectedTeamRing(*store_);
        for (const TeamRingBadge& badge :
             TeamRingBadgeGeometry::layouts(*selected, displayed, store_->frame(), magnifiedSize(), visible))
            TeamRingBadgeDrawing::draw(painter, badge, teamRingMemberLabel(selected, badge.memberIndex),
                                       chosen == badge.memberIndex, contentRect().size(), k);
    }
}

void CanvasView::paintHandles(QPainter& painter, const Segment& displayedIn, double k) {
    // While a pitch cover is edited its own handles are the ones the pointer grabs.
    if (store_->hiddenGraphics || store_->pitchCoverCropping || store_->pitchCoverAdjusting) return;
    // This is a copy. The branches below replace its points with those valid at the playhead, and
    // the material in the document stays untouched.
    std::optional<Graphic> g = store_->graphic();
    if (!g) return;
    Segment displayed = displayedIn;
    if (hasTransformOverlay(*g)) {
        // Where the overlay stands at the playhead, through its keys.
        g = evaluatedImage(*g, imageTime(*store_, *g));
    } else if (g->ringTrack) {
        std::vector<Point> positions;
        for (const RingTrack& track : g->tracks())
            if (const auto p = track.position(store_->frame())) positions.push_back(*p);
        // A tracked material follows its player and shows no handles here. The exception is a name
        // label detached from the player, provided that a track has a position at this frame.
        if (g->kind != GraphicKind::name || !NameCalloutGeometry::isDetached(*g) || positions.empty()) return;
        Graphic evaluated = evaluatedTrackingGraphic(*g, store_->frame());
        evaluated.points = positions;
        g = evaluated;
        // Track positions are already picture points. With perspective left on they would be taken
        // for pitch points and projected once more.
        displayed.perspective = false;
    } else if (g->pitchTrack) {
        // Without tracked points for this frame there is nothing to attach handles to. Otherwise
        // the points become the outline of a free polygon, whatever shape the space was created
        // with.
        const auto points = g->pitchTrack->points(store_->frame());
        if (!points) return;
        g->points = *points;
        g->spaceShape = SpaceShape::polygon;
        displayed.perspective = false;
    }

    const QSizeF content = contentRect().size();
    painter.save();
    const bool output = usesOutputCoordinates(g->kind);
    ViewerViewport viewport = editingViewport();
    double unit = k;
    if (output) {
        // Output-coordinate materials do not follow the clip's transform. The map is undone, and
        // the viewport and line unit come from the user's zoom alone; mixing the two would shift
        // or resize the handles.
        painter.setTransform(clipTransformMap(displayed.clipTransform, content).inverted(), true);
        viewport = viewport_;
        unit = 1 / viewport_.scale;
    }
    const QRectF visible = ViewerCanvasGeometry(QRectF(rect())).visibleNormalizedRect(viewport, 8);
    // raw holds the handles where they really are, and shown holds them in the same order but
    // moved into the visible part where needed. A difference at an index marks a handle that lies
    // out of view.
    const std::vector<Point> raw = GraphicInteraction::rawCanvasHandles(*g, displayed);
    const std::vector<Point> shown = GraphicInteraction::canvasHandles(*g, displayed, visible);
    // A shaped route shows its course and numbered points under the handles while paused.
    if (store_->rate() == 0) PlayerMovementPath::drawEditingGuide(painter, *g, content, unit);
    painter.setBrush(Qt::NoBrush);

    bool offView = false;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!ViewerCanvasGeometry::isInsideVideo(raw[i]) || !(shown[i] == raw[i])) offView = true;
    if (offView) {
        QPen pen(withAlpha(systemOrange, 0.65), unit);
        pen.setDashPattern({4, 4});
        painter.setPen(pen);
        std::vector<Point> outline = raw;
        // An image has four corners and a fifth handle that is no corner, so the outline closes
        // after the fourth. The corners of a laser wall come in pairs and are joined as 0, 1, 3,
        // 2, since the plain order would cross itself.
        if (g->imageMaterial && raw.size() == 5)
            outline = {raw[0], raw[1], raw[2], raw[3], raw[0]};
        else if (g->kind == GraphicKind::laserWall && raw.size() == 4)
            outline = {raw[0], raw[1], raw[3], raw[2], raw[0]};
        if (outline.size() >= 2) {
            std::vector<QPointF> line;
            for (const Point& p : outline)
                line.push_back(scaled(p, content));
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
        }
        // A dashed line ties a moved handle to its real position, which shows what it belongs to.
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(shown[i] == raw[i])) painter.drawLine(scaled(raw[i], content), scaled(shown[i], content));
    }

    if (g->imageMaterial && raw.size() == 5) {
        painter.setPen(QPen(Qt::white, unit));
        const std::vector<QPointF> frame{scaled(raw[0], content), scaled(raw[1], content),
                                         scaled(raw[2], content), scaled(raw[3], content),
                                         scaled(raw[0], content)};
        painter.drawPolyline(frame.data(), static_cast<int>(frame.size()));
        // The line from the centre leads to the fifth handle. An image without points counts as
        // centred on the picture.
        const Point centre = g->points.empty() ? Point{0.5, 0.5} : g->points[0];
        painter.drawLine(scaled(centre, content), scaled(raw[4], content));
    }

    // Team rings get their labelled badges from paintOverlays instead of these marks. For the
    // others a mark measures 8 points on screen at any zoom.
    if (g->kind != GraphicKind::teamRing && g->kind != GraphicKind::manToMan) {
        const double side = 8 * unit;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const bool outside = GraphicInteraction::handleIsOutside(*g, displayed, i, visible) ||
                                 !ViewerCanvasGeometry::isInsideVideo(shown[i]);
            bool square = false;
            QColor colour = Qt::white;
            if (g->kind == GraphicKind::name || g->kind == GraphicKind::playerMove) {
                // For names and player moves just the first handle is round and white, and only
                // while it is inside. The rest are orange squares, as is a first handle that lies
                // outside.
                square = !(i == 0 && !outside);
                colour = square ? systemOrange : QColor(Qt::white);
            } else if (outside) {
                square = true;
                colour = systemOrange;
            } else {
                colour = g->imageMaterial && i == 4 ? systemOrange : QColor(Qt::white);
                square = g->kind == GraphicKind::lineAndSpace || g->kind == GraphicKind::line ||
                         g->kind == GraphicKind::qvrSpotlight;
            }
            painter.setPen(QPen(colour, unit));
            const QRectF mark(scaled(shown[i], content) - QPointF(side / 2, side / 2), QSizeF(side, side));
            if (square)
                painter.drawRect(mark);
            else
                painter.drawEllipse(mark);
        }
    }
    painter.restore();
    // The pitch cover is drawn here once its feature provides it.
}

// ------------------------------------------------------------------------------------------------
// Pointer input

void CanvasView::rejectOutsideImageClick() {
    if (!store_) return;
    store_->status = L10n::text("映像内の対象をクリックしてください");
    store_->markChanged();
    // With both drag states cleared, the moves that follow this press find nothing to go on with.
    dragStart_.reset();
    resizeDrag_.reset();
    update();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The output window shows the match to an audience: a right-click there must neither
        // pause playback nor add anything.
        if (!displayOnly_) openMaterialMenu(event->position(), event->modifiers() & Qt::ControlModifier);
        return;
    }
    if (event->button() == Qt::LeftButton) press(event, 1);
}

// The count of 2 lets press open a text in place. If it opens none, the press goes on like a
// single one, so a quick second press can still start a drag.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click here instead of as a press.
    if (event->button() == Qt::LeftButton) press(event, 2);
}

// The order of the tests decides who gets the press: clip transform, drawing a space, text
// editing, the picking and brush modes, the placing tools, the resize handle and last the material
// drag. A branch that takes the press returns, so that no second mode starts from it.
void CanvasView::press(QMouseEvent* event, int clickCount) {
    if (displayOnly_ || !store_) return;
    gesture_.finish(); // a press whose release never came
    EditorStore& store = *store_;
    const QPointF pointer = event->position();
    const bool alt = event->modifiers() & Qt::AltModifier;
    hideQuickEdit();
    // If the text field still has the focus, this makes it report focusLost, and its text is
    // committed before the press acts.
    setFocus(Qt::MouseFocusReason);

    if (store.clipTransformEditing && store.segment()) {
        store.setRate(0);
        store.movementPreviewID.reset();
        // The checkpoint waits for the first change: a press without movement writes nothing.
        const Segment* segment = store.segment();
        // The pointer and the transform at the start are kept, and later moves are computed from
        // them, not from the previous move. Rounding therefore does not add up over a long drag.
        clipTransformDrag_ =
            ClipTransformDrag{segment->id, pointer, segment->clipTransform.value_or(ClipTransform{})};
        beginGesture();
        store.markChanged();
        return;
    }

    const Point p = normalizedPointer(pointer);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const bool inside = ViewerCanvasGeometry::isInsideVideo(p);
    const auto tool = store.tool();
    // These modes need a point on the picture itself. A press in the margin is turned down for
    // them, while other tools may place material there.
    if (!inside && (store.pitchCoverCropping || store.trackingPicking || store.playerRepairPicking ||
                    store.pickingGround() || store.protectionEditing || store.protecting() ||
                    store.calibration() || (tool && hasPlayerCutout(*tool)))) {
        rejectOutsideImageClick();
        return;
    }

    // Spaces with a fixed shape are drawn by dragging. They must be caught before the general tool
    // branch, which places a point with each click and still serves polygon spaces.
    if (tool == GraphicKind::space && store.spaceShape != SpaceShape::polygon && !store.calibration() &&
        !store.pickingGround()) {
        spaceCreationStart_ = p;
        beginGesture();
        if (store.canvasServices.previewSpaceDrag) store.canvasServices.previewSpaceDrag(store, p, p);
        dragStart_.reset();
        update();
        return;
    }

    // Editing in place needs a plain double click with no tool or picking mode active. Alt is
    // excluded because it stands for copying.
    if (clickCount == 2 && !alt && !store.pitchCoverCropping && !store.pitchCoverAdjusting &&
        !store.playerRepairPicking && !tool && !store.hiddenGraphics && !store.protectionEditing &&
        !store.protecting() && !store.calibration()) {
        const auto g = frontmostMaterial(store, p, magnifiedSize());
        if (g && g->kind == GraphicKind::openingTitle && store.canvasServices.titleTextRegions) {
            // A title edits the line double-clicked; off its lines the press drags the title.
            const Point q = usesOutputCoordinates(g->kind) ? outputPoint(p, store.segment()) : p;
            // The press may miss the line by up to 3 canvas units: a rectangle from 100 to 140
            // accepts 97 to 143. release picks the selected line without such a margin.
            if (const auto line = titleLineAt(store.canvasServices.titleTextRegions(store, *g), q, 3)) {
                endMaterialDrag();
                dragStart_.reset();
                beginTextEditing(*g, line->rect, line->subtitle);
                return;
            }
        } else if (g && g->kind == GraphicKind::text) {
            endMaterialDrag();
            dragStart_.reset();
            beginTextEditing(*g, std::nullopt, false);
            return;
        }
    }

    if (store.pitchCoverCropping) {
        canvasClick(store, p);
        // The click above can end the cropping, so the flag is read again. If cropping goes on,
        // this press may turn into a drag whose release places the next corner.
        pitchCropDragOrigin_ = store.pitchCoverCropping ? std::optional<QPointF>(pointer) : std::nullopt;
        dragStart_.reset();
        resizeDrag_.reset();
        if (pitchCropDragOrigin_) beginGesture();
        update();
        return;
    }
    if (store.trackingPicking) {
        // Ctrl held keys the player by hand instead of tracking it.
        pickTrackingPoint(store, p, event->modifiers() & Qt::ControlModifier);
        dragStart_.reset();
        resizeDrag_.reset();
        update();
        return;
    }
    if (store.playerRepairPicking || store.pickingGround()) {
        canvasClick(store, p);
        dragStart_.reset();
        update();
        return;
    }
    if (store.protectionEditing) {
        beginProtectionStroke(store, p);
        dragStart_.reset();
        update();
        return;
    }
    // These place points on the press, and no drag state is left for the moves that follow. Below
    // this branch no tool is active.
    if (tool || store.calibration() || store.protecting()) {
        canvasClick(store, p);
        dragStart_.reset();
        update();
        return;
    }

    if (!alt) {
        // The handle comes before the materials because it may lie over one. beginTrackingResize
        // stands last in the condition since it acts on the store and must run only after a hit.
        // Alt skips the handle, so that an Alt-drag copies there too.
        if (const auto handle = resizeHandle();
            handle && handle->hit(pointer) && beginTrackingResize(store)) {
            resizeDrag_ = ResizeDrag{*handle, pointer};
            dragStart_.reset();
            beginGesture();
            update();
            return;
        }
    }
    resizeDrag_.reset();
    // Set whether or not a material lies under the pointer, so the release goes through its
    // closing steps and the quick-edit check in both cases.
    dragStart_ = pointer;
    beginGesture();
    beginMaterialDrag(p, duplicatesOnDrag(event->modifiers()));
    update();
}

void CanvasView::beginGesture() {
    if (!store_) return;
    // The callback clears the pointer states that press can leave behind, so a gesture ended from
    // outside cannot be continued by later moves. A drag state added to press has to be cleared
    // here too.
    gesture_.begin(*store_, [this] {
        spaceCreationStart_.reset();
        clipTransformDrag_.reset();
        pitchCropDragOrigin_.reset();
        resizeDrag_.reset();
        dragStart_.reset();
        update();
    });
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (displayOnly_ || !store_) return;
    const QPointF pointer = event->position();
    // Without the left button this is hovering. It sets the cursor shape and repaints only in the
    // modes that draw something at the pointer.
    if (!(event->buttons() & Qt::LeftButton)) {
        brushCursor_ = pointer;
        const auto handle = resizeHandle();
        const bool cross =
            store_->playerRepairPicking || store_->pitchCoverCropping || (handle && handle->hit(pointer));
        setCursor(cross ? Qt::CrossCursor : Qt::ArrowCursor);
        if (store_->protectionEditing || store_->pitchCoverCropping || store_->pitchCoverAdjusting) update();
        return;
    }
    const Point p = normalizedPointer(pointer);
    if (spaceCreationStart_) {
        if (store_->canvasServices.previewSpaceDrag)
            store_->canvasServices.previewSpaceDrag(*store_, *spaceCreationStart_, p);
        // repaint draws at once, whereas update would merge several moves into one later paint.
        // The preview thus keeps up with the pointer.
        repaint();
    } else if (clipTransformDrag_) {
        updateClipTransformDrag(pointer);
    } else if (store_->pitchCoverCropping) {
        brushCursor_ = pointer;
        update();
    } else if (resizeDrag_) {
        // The size is computed from where the drag started, not added up from move to move, so
        // repeated or lost moves do no harm.
        updateTrackingResize(*store_, resizeDrag_->handle.draggedSize(resizeDrag_->start, pointer));
        repaint();
    } else if (store_->protectionEditing) {
        brushCursor_ = pointer;
        // Points outside the picture are left out, but the stroke stays open and goes on when the
        // pointer comes back.
        if (!store_->brushDraft.empty() && ViewerCanvasGeometry::isInsideVideo(p))
            extendProtectionStroke(*store_, p);
        update();
    } else if (dragStart_) {
        updateMaterialDrag(p);
        repaint();
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (displayOnly_ || !store_ || event->button() != Qt::LeftButton) return;
    release(event->position());
    // The gesture is closed after release has run: the last step of a clip transform drag may
    // still need its checkpoint.
    gesture_.finish();
}

void CanvasView::release(const QPointF& pointer) {
    const Point p = normalizedPointer(pointer);
    if (spaceCreationStart_) {
        const Point start = *spaceCreationStart_;
        spaceCreationStart_.reset();
        const QSizeF fit = contentRect().size();
        // Both sides must reach 3 points of the unzoomed picture. On a fit width of 1000, a
        // normalised width of 0.002 is 2 points and does not count. When zoomed to 2, the pointer
        // has to travel 6 points on screen.
        const bool counts =
            std::abs(p.x - start.x) * fit.width() >= 3 && std::abs(p.y - start.y) * fit.height() >= 3;
        // A drag that counts leaves the space's corners pending and commits them; one that does
        // not count places nothing.
        if (counts) {
            if (store_->canvasServices.previewSpaceDrag)
                store_->canvasServices.previewSpaceDrag(*store_, start, p);
            // The preview call leaves the corners pending, and they are what gets committed. The
            // tool and shape are checked again because they may have changed during the drag.
            if (store_->tool() == GraphicKind::space && store_->spaceShape != SpaceShape::polygon &&
                !store_->pendingPoints.empty())
                commitGraphic(*store_);
        } else {
            // The preview may already have left corners behind, and without this they would count
            // as the first points of the next space.
            store_->pendingPoints.clear();
            store_->markChanged();
        }
        update();
        return;
    }
    if (clipTransformDrag_) {
        // The release can come at another position than the last move, so it is applied as a final
        // step before the state goes.
        updateClipTransformDrag(pointer);
        clipTransformDrag_.reset();
        return;
    }
    if (pitchCropDragOrigin_) {
        const QPointF origin = *pitchCropDragOrigin_;
        pitchCropDragOrigin_.reset();
        // Up to 5 view points count as a click, whose corner was already placed on the press. A
        // longer way counts as a drag, and its end places the next corner.
        if (store_->pitchCoverCropping && QLineF(origin, pointer).length() > 5 &&
            store_->canvasServices.pickPitchCoverCorner)
            store_->canvasServices.pickPitchCoverCorner(*store_, p);
        update();
        return;
    }
    if (resizeDrag_) {
        const ResizeDrag resize = *resizeDrag_;
        resizeDrag_.reset();
        updateTrackingResize(*store_, resize.handle.draggedSize(resize.start, pointer));
        endGraphicDrag(*store_);
        update();
        return;
    }
    if (store_->protectionEditing) {
        if (!store_->brushDraft.empty() && std::isfinite(p.x) && std::isfinite(p.y) &&
            ViewerCanvasGeometry::isInsideVideo(p))
            extendProtectionStroke(*store_, p);
        // The stroke is closed even when the button is released outside the picture; just the last
        // point is then left out.
        endProtectionStroke(*store_);
        update();
        return;
    }
    if (dragStart_) {
        updateMaterialDrag(p);
        endGraphicDrag(*store_);
        dragStart_.reset();
        // The line under the pointer decides which part of the title is selected. Released beside
        // its lines, the main title counts as selected.
        if (const auto g = store_->graphic(); g && g->kind == GraphicKind::openingTitle) {
            std::optional<OpeningTitleRenderer::TextRegion> line;
            if (store_->canvasServices.titleTextRegions)
                line = titleLineAt(store_->canvasServices.titleTextRegions(*store_, *g),
                                   outputPoint(p, store_->segment()), 0);
            store_->selectedTitleSubtitle = line && line->subtitle;
        }
        update();
        // The bar comes last, when the drag has ended and the selection is settled, because its
        // target is read from the store.
        showQuickEdit(pointer);
        return;
    }
    update();
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Without a pointer position the brush ring disappears instead of staying where the pointer
    // left the view.
    brushCursor_.reset();
    unsetCursor();
    update();
}

void CanvasView::updateClipTransformDrag(const QPointF& pointer) {
    if (!clipTransformDrag_ || !store_) return;
    Segment* segment = store_->mutableSegment();
    // The drag belongs to the clip it started on. If another clip is shown by now, the movement
    // must not reach it.
    if (!segment || segment->id != clipTransformDrag_->id) return;
    const QSizeF fit = contentRect().size();
    if (!(fit.width() > 0 && fit.height() > 0)) return;
    const QPointF d = pointer - clipTransformDrag_->start;
    const ClipTransform& o = clipTransformDrag_->original;
    // View points become shares of the picture: 100 points on a fit width of 1000 at a zoom of 2
    // are 100 / 2000 = 0.05. The shift stays within 4 picture widths or heights to either side.
    ClipTransform t{o.scale, std::clamp(o.x + d.x() / (fit.width() * viewport_.scale), -4.0, 4.0),
                    std::clamp(o.y + d.y() / (fit.height() * viewport_.scale), -4.0, 4.0)};
    // Without a change nothing is written, and no checkpoint is taken for a mere click.
    if (segment->clipTransform.value_or(ClipTransform{}) == t) return;
    // When no checkpoint can be taken, the change is dropped. The clip is looked up again
    // afterwards, since the earlier pointer need not survive the checkpoint.
    if (!gesture_.checkpoint()) return;
    segment = store_->mutableSegment();
    if (t == ClipTransform{})
        segment->clipTransform.reset(); // the identity is never stored
    else
        segment->clipTransform = t;
    store_->refresh();
    store_->markChanged();
    update();
}

// ------------------------------------------------------------------------------------------------
// Material drags: the store's canvas drag commands

bool CanvasView::duplicatesOnDrag(Qt::KeyboardModifiers modifiers) {
    // Alt-drag copies; where the window manager keeps Alt-drag for moving windows, Ctrl+Shift-drag
    // does the same (no other viewer gesture uses Ctrl+Shift).
    return (modifiers & Qt::AltModifier) ||
           ((modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier));
}

void CanvasView::beginMaterialDrag(Point p, bool duplicate) {
    if (!store_) return;
    // The margin of 8 has to match the one in paintHandles. Otherwise handles moved into view
    // would be grabbed at another place than where they are drawn.
    const QRectF visible = ViewerCanvasGeometry(QRectF(rect())).visibleNormalizedRect(editingViewport(), 8);
    beginGraphicDrag(*store_, p, magnifiedSize(), visible, duplicate);
}

void CanvasView::updateMaterialDrag(Point p) {
    if (store_) updateGraphicDrag(*store_, p);
}

void CanvasView::endMaterialDrag() {
    if (!store_) return;
    // Acts only if the store has such an operation open, so callers can end a drag without knowing
    // whether one is running.
    if (store_->activeDrag || store_->canvasDuplicateDrag || store_->pitchCoverAdjusting)
        endGraphicDrag(*store_);
}

// ------------------------------------------------------------------------------------------------
// Right-click material menu

void CanvasView::openMaterialMenu(const QPointF& at, bool command) {
    if (!store_) return;
    EditorStore& store = *store_;
    if (!store.segment() || store.cutoutEditing() || store.exporting || store.projectBusy()) return;
    hideQuickEdit();
    // Text, drags and playback are ended before the menu opens. The material chosen later then
    // belongs to the frame that was clicked.
    finishTextEditing(true);
    endMaterialDrag();
    dragStart_.reset();
    resizeDrag_.reset();
    store.setRate(0);
    store.movementPreviewID.reset();
    if (materialPopover_) materialPopover_->close();
    const Point p = normalizedPointer(at);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // For a video clip the point must lie on the picture. Other kinds of clip also accept the
    // margin.
    const bool video = store.segment()->kind == Segment::Kind::video;
    if (video && !ViewerCanvasGeometry::isInsideVideo(p)) {
        rejectOutsideImageClick();
        return;
    }
    // The choice is made after this function has returned. The menu therefore keeps the clip's id
    // instead of a pointer to it, and a guarded pointer that turns null if the store is deleted.
    // The state of Ctrl is the one at the click, not at the choice.
    const Uuid clipID = store.segment()->id;
    const QPointer<EditorStore> weak(&store);
    materialPopover_ = popUpCanvasMaterialMenu(
        this, mapToGlobal(at.toPoint()), video,
        [weak, clipID, p, command](GraphicKind kind) {
            if (weak) chooseCanvasMaterial(*weak, clipID, kind, p, command);
        },
        [weak, video](GraphicKind kind) { return weak && canvasMaterialMenuOffers(*weak, kind, video); });
    store.markChanged();
}

// ------------------------------------------------------------------------------------------------
// Inline text editing

void CanvasView::beginTextEditing(const Graphic& graphic, std::optional<QRectF> region, bool subtitle) {
    if (!store_ || !store_->segment()) return;
    EditorStore& store = *store_;
    hideQuickEdit();
    // An edit still open is committed first, because the members set below are the only record of
    // which text it belonged to.
    finishTextEditing(true);

    store.setRate(0);
    store.movementPreviewID.reset();
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    selectGraphicForEditing(store, graphic.id);

    // The material can be stored in another clip than the one shown, as with a title running on
    // from an earlier clip. The owner's id is kept for the commit and the shown clip's id for
    // synchronizeTextEditor. Without a location the shown clip counts as the owner.
    const auto location = store.selectedGraphicLocation();
    textSegmentID_ = location && location->segmentIndex < store.project.segments.size()
                         ? std::as_const(store.project).segments[location->segmentIndex].id
                         : store.segment()->id;
    textGraphicID_ = graphic.id;
    textViewingSegmentID_ = store.segment()->id;
    textSubtitle_ = subtitle;
    // The draft has to be set before placeTextEditor, which fills the field from it. A subtitle
    // without title data leaves no draft, so the field starts empty.
    if (subtitle)
        textDraft_ =
            graphic.openingTitle ? std::optional<std::string>(graphic.openingTitle->subtitle) : std::nullopt;
    else
        textDraft_ = graphic.text;
    store.selectedTitleSubtitle = subtitle;

    placeTextEditor(graphic, region, subtitle);

    QPointer<CanvasView> self(this);
    QPointer<CanvasTextField> field(textEditor_);
    // The focus waits for the next turn of the event loop, when the press that opened the field
    // has been handled. The field may have been closed or replaced by then, hence the guarded
    // pointers and the comparison with textEditor_.
    QTimer::singleShot(0, this, [self, field] {
        if (!self || !field || self->textEditor_ != field) return;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
    store.status = L10n::text("その場で文字を編集 · Enterで確定 · Escで取消");
    store.markChanged();
}

void CanvasView::placeTextEditor(const Graphic& graphic, std::optional<QRectF> region, bool subtitle) {
    const ViewerViewport v = usesOutputCoordinates(graphic.kind) ? viewport_ : editingViewport();
    const double W = width(), H = height();
    // s is the number of view points per canvas unit. The font follows from it: a size of 1 at s =
    // 0.5 gives 30 × 0.5 = 15 pixels, and it does not go below 10, so small text stays readable
    // while typing.
    const double s = contentRect().width() / canvasW * v.scale;
    const double f = std::max(30 * graphic.size * s, 10.0);
    const ViewerCanvasGeometry geometry{QRectF(rect())};

    auto* field = new CanvasTextField(this);
    QRectF frame;
    if (region) {
        // A title line brings its drawn rectangle, and the field covers it with some room to
        // spare. A region of 400 × 50 at s = 0.5 gives 216 × 37 if the view is wide enough. The
        // least size is 100 × 36.
        const QPointF q = geometry.viewPoint({region->left() / canvasW, region->top() / canvasH}, v);
        const double x = std::max(0.0, std::min(q.x(), W - 100));
        const double y = std::max(0.0, std::min(q.y(), H - 42));
        frame = QRectF(x, y, std::max(100.0, std::min(region->width() * s + 16, W - std::max(q.x(), 0.0))),
                       std::max(36.0, std::min(region->height() * s + 12, 100.0)));
    } else {
        const Point first = graphic.points.empty() ? Point{} : graphic.points[0];
        const QPointF p = geometry.viewPoint(first, v);
        const double b = TextLayout::wrapWidth(graphic);
        // The offset of 4 units lines the field up with the selection box, which starts as far to
        // the left of the text. The limits keep a field of the least width inside the view, with
        // the left edge taking precedence in a very narrow one.
        const double x = std::max(0.0, std::min(p.x() - 4 * s, W - 100));
        const double y = std::max(0.0, std::min(p.y() - 5 * s, H - f - 16));
        frame = QRectF(x, y, std::max(100.0, std::min(b * s + 8, W - x)), f + 16);
    }
    field->setGeometry(frame.toAlignedRect());
    QFont font = field->font();
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f))));
    field->setFont(font);
    switch (graphic.textAlignment.value_or(TextAlignment::left)) {
    case TextAlignment::center:
        field->setAlignment(Qt::AlignCenter);
        break;
    case TextAlignment::right:
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    // The text is set before textChanged is connected, so filling the field does not count as
    // typing.
    field->setText(QString::fromStdString(textDraft_.value_or(std::string())));
    (void)subtitle;
    connect(field, &QLineEdit::textChanged, this, &CanvasView::textEdited);
    // After Return or Escape the canvas takes the focus back, so that it receives the keys again.
    // The focusLost handler below does not do this, because the user has then gone to another
    // widget.
    connect(field, &CanvasTextField::applyRequested, this, [this] {
        finishTextEditing(true);
        setFocus(Qt::OtherFocusReason);
    });
    connect(field, &CanvasTextField::cancelRequested, this, [this] {
        finishTextEditing(false);
        setFocus(Qt::OtherFocusReason);
    });
    connect(field, &CanvasTextField::focusLost, this, [this] { finishTextEditing(true); });
    field->show();
    textEditor_ = field;
}

void CanvasView::textEdited() {
    if (!textEditor_) return;
    // Typing changes the draft alone. The repaint shows it through inlinePreviewProject, and the
    // document stays as it was until finishTextEditing commits.
    textDraft_ = textEditor_->text().toStdString();
    update();
}

void CanvasView::finishTextEditing(bool commit) {
    if (!textEditor_) return;
    const auto segmentID = textSegmentID_;
    const auto graphicID = textGraphicID_;
    const std::string text = textEditor_->text().toStdString();
    CanvasTextField* field = textEditor_;
    // The members are cleared before the field is hidden. Hiding takes its focus away, and the
    // focusLost that follows would otherwise enter here again and commit twice.
    textEditor_ = nullptr;
    textSegmentID_.reset();
    textGraphicID_.reset();
    textDraft_.reset();
    field->disconnect(this);
    field->hide();
    // This function may be running inside a signal of that very field, so it is deleted later,
    // from the event loop.
    field->deleteLater();
    // The commit comes last because it can signal a change and bring synchronize back here; by
    // then no editor is open. Cancelling skips it, and the document shows its old text again.
    if (commit && segmentID && graphicID && store_)
        commitCanvasText(*store_, text, *segmentID, *graphicID, textSubtitle_);
    update();
}

void CanvasView::synchronizeTextEditor() {
    if (!textEditor_) return;
    const Segment* segment = store_ ? store_->segment() : nullptr;
    const std::optional<Uuid> shownClip = segment ? std::optional<Uuid>(segment->id) : std::nullopt;
    const auto selected = store_ ? store_->graphic() : std::nullopt;
    const std::optional<Uuid> selectedID = selected ? std::optional<Uuid>(selected->id) : std::nullopt;
    // Showing another clip or selecting another material ends the edit and keeps the text. It goes
    // to the ids noted at the start, not to the new selection.
    if (shownClip != textViewingSegmentID_ || selectedID != textGraphicID_) finishTextEditing(true);
}

std::optional<Project> CanvasView::inlinePreviewProject() const {
    // Without an open edit there is nothing to replace, and paintEvent uses the document directly
    // without copying it.
    if (!store_ || !textDraft_ || !textSegmentID_ || !textGraphicID_) return std::nullopt;
    Project project = store_->project;
    const auto index = indexOf(project, *textSegmentID_);
    // If the clip or material is no longer there, the copy goes back unchanged, and the picture is
    // drawn without the draft.
    if (!index) return project;
    Graphic* g = findGraphic(project.segments[*index], *textGraphicID_);
    if (!g) return project;
    if (textSubtitle_) {
        if (g->openingTitle) g->openingTitle->subtitle = *textDraft_;
    } else {
        g->text = *textDraft_;
    }
    return project;
}

// ------------------------------------------------------------------------------------------------
// Quick-edit bar

QWidget* CanvasView::quickEditHost() const {
    return quickEditHost_;
}

std::optional<CanvasQuickEditTarget> CanvasView::quickEditTargetNow() const {
    if (!store_) return std::nullopt;
    return canvasQuickEditTarget(*store_);
}

QSizeF CanvasView::quickEditBarSize() const {
    if (!store_ || !quickEditTarget_) return {224, 50};
    // The width is asked for anew at each synchronisation, so the bar can change its length while
    // its target stays the same.
    return {quickEditBarWidth(*store_, *quickEditTarget_), 50};
}

void CanvasView::showQuickEdit(const QPointF& near) {
    hideQuickEdit();
    if (!store_) return;
    const auto target = quickEditTargetNow();
    // The bar and the text field exclude each other: no bar appears during typing, and
    // beginTextEditing removes one that is there.
    if (!target || textEditor_) return;
    quickEditTarget_ = target;
    quickEditAnchor_ = near;
    // The clip time is kept so that synchronizeQuickEdit can tell when the playhead has moved on.
    quickEditTime_ = store_->localTime;
    quickEditHost_ = new CanvasQuickEditBar(
        *store_, *target, [this] { hideQuickEdit(); }, this);
    quickEditHost_->show();
    // This gives the new bar its place, through the same path that later changes use.
    synchronizeQuickEdit();
}

void CanvasView::hideQuickEdit() {
    quickEditTarget_.reset();
    if (quickEditHost_) {
        quickEditHost_->hide();
        // The bar's own callback can lead here, so the bar has to outlive this call and is deleted
        // from the event loop.
        quickEditHost_->deleteLater();
        quickEditHost_ = nullptr;
    }
}

void CanvasView::synchronizeQuickEdit() {
    if (!quickEditHost_ || !quickEditTarget_) return;
    const auto now = quickEditTargetNow();
    // The bar is tied to one target at one moment. The time is compared exactly, so even a step of
    // one frame removes the bar, as does a changed selection or an open text field.
    if (!store_ || !now || !(*now == *quickEditTarget_) || !(store_->localTime == quickEditTime_) ||
        textEditor_) {
        hideQuickEdit();
        return;
    }
    quickEditHost_->setGeometry(
        CanvasQuickEditGeometry::frame(quickEditAnchor_, QRectF(rect()), quickEditBarSize()).toAlignedRect());
}

} // namespace zb
