#pragma once

// The small drawn picture of a material kind, shown wherever the user picks a kind (the
// library's list, the canvas material menu, inspector pickers). Each kind has its own drawing
// in one ink colour: the Studio selection colour when highlighted, a soft grey-green otherwise.

#include "model/GraphicKind.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace zb {

// Draws the kind's picture into the rectangle (0, 0, size) of the painter's coordinates, without
// the backdrop. The painter's state is left as it was.
void drawMaterialSwatch(QPainter& painter, const QSizeF& size, GraphicKind kind, bool highlighted);

// The swatch with its backdrop (a black 0.2 rounded rectangle) at `size` logical pixels and the
// given device pixel ratio, drawn at device resolution. Cached: repeated calls are cheap.
QPixmap materialSwatchPixmap(GraphicKind kind, bool highlighted, QSize size, double devicePixelRatio);

class MaterialSwatch : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialSwatch(GraphicKind kind, QWidget* parent = nullptr);

    GraphicKind kind() const { return kind_; }
    void setKind(GraphicKind kind);
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    QSize sizeHint() const override { return {36, 28}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    GraphicKind kind_;
    bool highlighted_ = false;
};

} // namespace zb
