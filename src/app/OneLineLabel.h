#pragma once

// A label of one line that ends in "…" where its text is wider than the room it was given,
// instead of being cut through a letter. `text()` stays the whole text (for tool tips and
// readers); only the drawing is shortened. It asks for no width of its own as a least: a layout
// may give it less than its text.

#include <QLabel>

namespace zb {

class OneLineLabel : public QLabel {
  public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    // The text as drawn in the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zb
