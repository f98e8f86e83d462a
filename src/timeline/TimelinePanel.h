#pragma once

// The timeline strip of the editor window: a header row of timeline commands, the scrollable
// timeline (TimelineScroll around one TimelineCanvas) and a row of key hints. The panel owns the
// zoom (log2 of points per second, −5…7) and is the only place that pushes store state into the
// canvas: zoom, the media revision, fit and reveal requests and following the playhead.

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;
class QToolButton;

namespace zb {

class EditorStore;
class TimelineCanvas;

// The scroll host: the canvas with a horizontal and a vertical scroll bar over the timeline's
// virtual size.
class TimelineScroll : public QWidget {
    Q_OBJECT

  public:
    TimelineScroll(EditorStore& store, QWidget* parent = nullptr);

    TimelineCanvas& canvas() const { return *canvas_; }
    QScrollBar& horizontalBar() const { return *hbar_; }
    QScrollBar& verticalBar() const { return *vbar_; }

    // Copies what the canvas needs from the store and the zoom, sizes and scrolls it.
    void synchronize(double zoom);
    void scrollTo(QPointF origin);
    // The width and height of the timeline for the current project and zoom.
    QSizeF contentSize() const;

    // Called with a new zoom level (pinch, Alt-wheel, fit).
    std::function<void(double)> zoomRequested;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void updateBars();

    EditorStore& store_;
    TimelineCanvas* canvas_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    bool adjusting_ = false;
};

class TimelinePanel : public QWidget {
    Q_OBJECT

  public:
    explicit TimelinePanel(EditorStore& store, QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    TimelineScroll& scroll() const { return *scroll_; }
    TimelineCanvas& canvas() const;

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateFromStore();
    void updateTexts();

    EditorStore& store_;
    double zoom_ = 3;
    bool hadClips_ = false;
    bool shownOnce_ = false;
    TimelineScroll* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* split_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QPushButton* snap_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QPushButton* fit_ = nullptr;
    QPushButton* marker_ = nullptr;
    QWidget* hints_ = nullptr;
    QLabel* hintLeft_ = nullptr;
    QLabel* hintRight_ = nullptr;
};

} // namespace zb
