#pragma once

// The buttons of a segmented choice side by side while each can show its whole title, else
// one under the other across the column, so that a narrow column cuts no title short. The row
// decides again when its width or a title changes.

#include <QWidget>

#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLayout;

namespace zb {

class SegmentRow : public QWidget {
  public:
    explicit SegmentRow(QWidget* parent = nullptr);

    // Adds `button` after the others; the row becomes its parent.
    void addSegment(QAbstractButton* button);
    // Side by side the buttons stand as far apart as `layout` spaces its items (the row standing
    // in it); without one they touch.
    void spaceAs(const QLayout* layout);
    // Chooses side by side or one under the other for the titles and width the row has now.
    void arrange();
    bool stacked() const;

    QSize sizeHint() const override;
    // As narrow as one stacked button: the row stacks its buttons rather than widen the column.
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QBoxLayout* layout_ = nullptr;
    const QLayout* spacingSource_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace zb
