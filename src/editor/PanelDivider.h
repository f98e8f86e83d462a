#pragma once

// The thin divider between two panels of the editor window. Dragging it resizes one panel:
// the new size is measured from where the drag began (in screen coordinates), so updates of
// the size arriving during the drag do not disturb it, and is clamped to the panel's range.

#include <QWidget>

#include <functional>
#include <optional>

namespace zb {

struct DividerDrag {
    bool horizontal = false; // lies between stacked panels and moves up and down
    bool reversed = false;   // the panel grows left (vertical) or up (horizontal)
    double initialValue = 0;
    double lower = 0, upper = 1000;

    // The panel size for a pointer at `current` after a press at `origin`, both in screen
    // coordinates with y growing downwards.
    double sizeAt(QPointF origin, QPointF current) const;
};

class PanelDivider : public QWidget {
    Q_OBJECT

  public:
    static constexpr int thickness = 10;

    PanelDivider(bool horizontal, bool reversed, double lower, double upper, QWidget* parent = nullptr);

    // The panel size the divider starts a drag from; the window sets it on every change.
    void setValue(double value) { value_ = value; }
    double value() const { return value_; }
    bool hovered() const { return hovered_; }
    bool dragging() const { return dragOrigin_.has_value(); }

    QSize sizeHint() const override;

  signals:
    // A new size, already clamped to the range.
    void resized(double value);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateTexts();

    bool horizontal_;
    bool reversed_;
    double lower_, upper_;
    double value_ = 0;
    double initialValue_ = 0;
    std::optional<QPointF> dragOrigin_;
    bool hovered_ = false;
};

} // namespace zb
