#pragma once

// The viewer: the composed frame of the playhead with the editing overlays of the selected
// material, zoomed and panned by the user, and the place where presses, drags, double clicks,
// the right-click menu and inline text entry become editor-store commands.
//
// The same widget, display-only, fills the video output window: the frame only, at the whole
// frame, with no input.
//
// The view holds no document state: it reads the store on every paint and keeps only the gesture
// in progress, its viewport and the frame it composed last (reused while zooming and panning
// until the store publishes a new preview or the shown state changes).

#include "model/Model.h"
#include "quickedit/CanvasQuickEditTarget.h"
#include "store/LiveGestures.h"
#include "viewer/ManualTrackingResizeHandle.h"
#include "viewer/ViewerViewport.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QFrame;
class QMenu;

namespace zb {

class EditorStore;

// The inline text field: invisible itself (the viewer draws the material with the typed text),
// except for its caret and a faint selection. While an input method composes (Japanese input),
// Enter and Escape belong to the composition.
class CanvasTextField : public QLineEdit {
    Q_OBJECT

  public:
    explicit CanvasTextField(QWidget* parent);
    bool composing() const { return composing_; }

  signals:
    void applyRequested();
    void cancelRequested();
    void focusLost();

  protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool composing_ = false;
};

struct GraphicDrag;

class CanvasView : public QWidget {
    Q_OBJECT

  public:
    explicit CanvasView(EditorStore* store, bool displayOnly = false, QWidget* parent = nullptr);
    ~CanvasView() override;

    EditorStore* store() const;
    bool displayOnly() const { return displayOnly_; }

    const ViewerViewport& viewport() const { return viewport_; }
    // The 16:9 rectangle the frame fills at zoom 1, in widget coordinates.
    QRectF contentRect() const;
    // The user viewport combined with the displayed clip's zoom and position.
    ViewerViewport editingViewport() const;
    // The frame's on-screen size: content size × editing-viewport scale.
    QSizeF magnifiedSize() const;
    // The resize handle of the selected manually tracked material, when it shows.
    std::optional<ManualTrackingResizeHandle> resizeHandle() const;

    // Re-reads the store: viewport requests, the open text field, the quick-edit bar; redraws.
    void synchronize();
    // Ends everything a change of the viewport would leave behind (bar, text field, menu, drags,
    // brush stroke).
    void finishViewportManipulation();

    // Inline text editing of a text material or one line of an opening title.
    void beginTextEditing(const Graphic& graphic, std::optional<QRectF> region, bool subtitle);
    void finishTextEditing(bool commit);
    bool isEditingText() const { return textEditor_ != nullptr; }
    // The store's project with the text being typed applied; the store's own project when no
    // edit is open.
    std::optional<Project> inlinePreviewProject() const;

    // The floating quick-edit bar beside the material just clicked.
    void showQuickEdit(const QPointF& near);
    void hideQuickEdit();
    QWidget* quickEditHost() const;

    // How many times the frame was composed; zoom and pan must not raise it.
    std::int64_t compositionCount() const { return compositionCount_; }

    // The badge text shown while zoomed, e.g. "150%  ·  Two fingers to pan  ·  N to fit".
    static std::string zoomBadgeText(double scale, bool english);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct ClipTransformDrag {
        Uuid id;
        QPointF start;
        ClipTransform original;
    };
    struct ResizeDrag {
        ManualTrackingResizeHandle handle;
        QPointF start;
    };
    void synchronizeViewport();
    void synchronizeTextEditor();
    void synchronizeQuickEdit();

    void press(QMouseEvent* event, int clickCount);
    void release(const QPointF& pointer);
    // The press set one of the gesture fields below: they are dropped if the history is restored
    // before the release.
    void beginGesture();
    void rejectOutsideImageClick();
    Point normalizedPointer(const QPointF& view) const;
    void openMaterialMenu(const QPointF& at, bool command);

    // Whether a drag started with these modifiers copies the material.
    static bool duplicatesOnDrag(Qt::KeyboardModifiers modifiers);
    void beginMaterialDrag(Point p, bool duplicate);
    void updateMaterialDrag(Point p);
    void endMaterialDrag();
    void updateClipTransformDrag(const QPointF& pointer);

    void placeTextEditor(const Graphic& graphic, std::optional<QRectF> region, bool subtitle);
    void textEdited();

    void paintFrame(QPainter& painter, const Segment& displayed, const Project& shown);
    void paintOverlays(QPainter& painter, const Segment& displayed);
    void paintHandles(QPainter& painter, const Segment& displayed, double k);
    std::optional<CanvasQuickEditTarget> quickEditTargetNow() const;
    QSizeF quickEditBarSize() const;

    QPointer<EditorStore> store_;
    bool displayOnly_ = false;
    ViewerViewport viewport_;

    std::optional<Point> spaceCreationStart_;
    std::optional<ClipTransformDrag> clipTransformDrag_;
    std::int64_t resetRequest_ = 0;
    std::int64_t marginRequest_ = 0;

    QFrame* quickEditHost_ = nullptr;
    std::optional<CanvasQuickEditTarget> quickEditTarget_;
    QPointF quickEditAnchor_;
    double quickEditTime_ = 0;

    CanvasTextField* textEditor_ = nullptr;
    std::optional<Uuid> textSegmentID_;
    std::optional<Uuid> textGraphicID_;
    bool textSubtitle_ = false;
    std::optional<std::string> textDraft_;
    std::optional<Uuid> textViewingSegmentID_;

    QPointer<QWidget> materialPopover_;
    std::optional<QPointF> pitchCropDragOrigin_;
    std::optional<QPointF> dragStart_;
    std::optional<ResizeDrag> resizeDrag_;
    std::optional<QPointF> brushCursor_;
    LiveGesture gesture_;

    // The composed frame and what it was composed from.
    struct Composed;
    std::unique_ptr<Composed> composed_;
    std::int64_t compositionCount_ = 0;
};

} // namespace zb
