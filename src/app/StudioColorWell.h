#pragma once

#include "app/StudioDesign.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QColorDialog;
class QLabel;
class QToolButton;

namespace zb {

// A titled colour well. Clicking the well opens a colour panel without opacity whose every
// delivered colour is passed on, so a drag in the panel writes as it goes. The well's object
// name is the row's name + "Well".
class StudioColorWell : public QWidget {
  public:
    StudioColorWell(const char* name, std::function<void(const QColor&)> picked, QWidget* parent,
                    Studio::TextStyle titleStyle = Studio::TextStyle::body, bool wrapTitle = false);

    void setTitle(const QString& title);
    // Shows `color` without passing it on.
    void setColor(const QColor& color);
    QColor color() const { return color_; }

  private:
    void openPanel();

    std::function<void(const QColor&)> picked_;
    QLabel* title_ = nullptr;
    QToolButton* well_ = nullptr;
    QColorDialog* panel_ = nullptr;
    QColor color_;
};

} // namespace zb
