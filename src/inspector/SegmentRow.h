#pragma once

// The buttons of a segmented choice side by side while each can show its whole title, else
// one under the other across the column, so that a narrow column cuts no title short. The row
// decides again when its width or a title changes.

#include <QWidget>

#include <vector>

class QAbstractButton;
class QBoxLayout;

namespace zb {

class SegmentRow : public QWidget {
  public:
    explicit SegmentRow(QWidget* parent = nullptr);

    // Adds `button` after the others; the row becomes its parent.
    void addSegment(QAbstractButton* button);
    // Chooses side by side or one under the other for the titles and width the row has now.
    void arrange();
    bool stacked() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QBoxLayout* layout_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace zb
