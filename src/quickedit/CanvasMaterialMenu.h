#pragma once

// The viewer's right-click menu: the material kinds that can start at the clicked spot, as a grid
// of tiles with each kind's picture and name under the heading "ここから説明をつくる". It only shows
// the kinds and reports the choice; the viewer hosts it in a popup at the click and carries the
// choice out.

#include "model/GraphicKind.h"
#include "quickedit/MaterialTileLabel.h"

#include <QFrame>

#include <functional>

class QLabel;

namespace zb {

class CanvasMaterialMenu : public QFrame {
    Q_OBJECT

  public:
    // `offered` tells which tiles can be chosen now; the others are shown disabled.
    CanvasMaterialMenu(bool video, std::function<void(GraphicKind)> choose,
                       std::function<bool(GraphicKind)> offered = {}, QWidget* parent = nullptr);

    bool video() const { return video_; }
    // The tile of a kind ("canvasMaterialMenu.tile.<raw kind>"), null when not offered.
    QWidget* tile(GraphicKind kind) const;
    // The name as the tile of a kind shows it; empty when the kind is not offered.
    MaterialTileLabel tileLabel(GraphicKind kind) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void retranslate();

    bool video_;
    std::function<void(GraphicKind)> choose_;
    QLabel* heading_ = nullptr;
    QLabel* footer_ = nullptr;
};

// Shows the menu in a popup whose top-left corner lies at `global` (moved to stay on the screen);
// it closes on a choice, on Escape and on a click elsewhere.
QWidget* popUpCanvasMaterialMenu(QWidget* owner, const QPoint& global, bool video,
                                 std::function<void(GraphicKind)> choose,
                                 std::function<bool(GraphicKind)> offered);

} // namespace zb
