#pragma once

// A label of one line of plain text that ends in "…" where its text is wider than the room the
// layout gives it, rather than being cut off inside a letter. Where the text fits it is drawn as
// any label draws it.

#include <QLabel>

namespace zb {

class OneLineLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zb
