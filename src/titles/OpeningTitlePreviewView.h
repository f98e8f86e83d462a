#pragma once

// The animated miniature of one title style on a library card: a sample title drawn by the same
// renderer that draws titles into the video, on the whole frame or, for a corner style, on the
// enlarged upper-right strip. Only an animated preview repaints on its own (at most 24 times a
// second); a paused one keeps its still frame in a pixmap.

#include "model/Graphic.h"
#include "titles/OpeningTitleStyle.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace zb {

class OpeningTitlePreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr double loopSeconds = 5.0;
    static constexpr double stillSeconds = 1.5;

    explicit OpeningTitlePreview(OpeningTitleStyle style, bool animate = false, QWidget* parent = nullptr);

    OpeningTitleStyle style() const { return style_; }
    bool animating() const { return animate_; }
    void setStyle(OpeningTitleStyle style);
    void setAnimate(bool animate);
    // The title time shown now: the loop position while animated, the still time otherwise.
    double titleTime() const;

    // Draws the frame at title time `time` into a canvas of `size`.
    static void drawFrame(QPainter& p, OpeningTitleStyle style, QSizeF size, double time);
    // The sample graphic the miniature draws.
    static Graphic sampleGraphic(OpeningTitleStyle style);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void restart();

    OpeningTitleStyle style_;
    bool animate_;
    QElapsedTimer start_;
    QTimer clock_;
    QPixmap still_;
};

} // namespace zb
