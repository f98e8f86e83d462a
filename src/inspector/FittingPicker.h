#pragma once

// A picker of the inspector column that shows its whole choice where the column is narrow: the
// choice is drawn a little smaller, down to four fifths of the picker's font, before it is cut.

#include <QComboBox>

namespace zb {

class FittingPicker : public QComboBox {
  public:
    using QComboBox::QComboBox;

    // The font the current choice is drawn in at the picker's present width.
    QFont shownFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zb
