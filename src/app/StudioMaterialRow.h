#pragma once

#include "model/GraphicKind.h"

#include <QAbstractButton>

namespace zb {

// The library row of one material kind: its swatch, its name (two lines at most) and, when the
// kind is the armed placement tool, the selection look (selection fill and outline, bold
// selection-coloured name, highlighted swatch, a dot at the right). Hovering an unselected row
// lightens it. The tooltip is the kind's placement hint. A click emits clicked(); the library
// decides what it does and sets `selected` from the store.
class StudioMaterialRow : public QAbstractButton {
    Q_OBJECT

  public:
    explicit StudioMaterialRow(GraphicKind kind, QWidget* parent = nullptr);

    GraphicKind kind() const { return kind_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool hovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void showLanguage();

    GraphicKind kind_;
    bool selected_ = false;
    bool hovering_ = false;
};

} // namespace zb
