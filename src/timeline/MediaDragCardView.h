#pragma once

// One medium of the project in the library's video list. The card is dragged onto the timeline
// to insert a clip of its medium between two clips, or double-clicked to append one at the end.
// It starts no system drag: it follows the mouse itself, finds the timeline canvas in its window
// and drives the canvas's insertion marker directly.

#include "timeline/TimelineCanvasView.h"

#include <QFrame>
#include <QPointer>

#include <optional>

namespace zb {

class EditorStore;

class MediaDragCard : public QFrame {
    Q_OBJECT

  public:
    MediaDragCard(EditorStore& store, const Media& media, QWidget* parent = nullptr);

    // The medium shown; none draws the generic name.
    void setMedia(std::optional<Media> media);
    const std::optional<Media>& media() const { return media_; }
    bool dragging() const { return dragging_; }
    TimelineCanvas* destination() const { return destination_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<Media> media_;
    QPointer<EditorStore> store_;
    QPointer<TimelineCanvas> destination_;
    bool dragging_ = false;
};

} // namespace zb
