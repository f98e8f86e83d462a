#pragma once

// A label of one line that ends in "…" where its text is wider than the room it was given,
// instead of being cut through a letter. `text()` stays the whole text (for tool tips and
// readers); only the drawing is shortened.

#include <QLabel>

namespace zb {

class OneLineLabel : public QLabel {
  public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    // The text as drawn in the current width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zb
