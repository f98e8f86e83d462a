#pragma once

// The brand logo: a dark rounded tile with two slanted white bars, a lime arrow that draws in
// from left to right, and three dashes under it. Drawn as vectors, so it is sharp at any size and
// pixel ratio.

#include <QWidget>

class QPainter;
class QRectF;

namespace zb {

namespace BrandGlyph {
// Draws the logo stretched into `rect` (a non-square rectangle stretches it). `progress` 0…1 is
// how much of the arrow shows, from the left. The painter's state is restored before returning.
void draw(QPainter& painter, const QRectF& rect, double progress);
} // namespace BrandGlyph

// The logo as a widget: the splash shows it large and animates `progress`, the start screen and
// the editor header show it fully drawn. `scale` shrinks the drawing about the centre (the
// splash's zoom-in).
class BrandMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress)

  public:
    explicit BrandMark(double progress = 1, QWidget* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);
    double scale() const { return scale_; }
    void setScale(double scale);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showLanguage();

    double progress_;
    double scale_ = 1;
};

} // namespace zb
