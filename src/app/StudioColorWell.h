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
// delivered colour is passed on, so a drag in the panel writes as it goes. A press in the panel
// and its release are reported to the gesture hooks, so the owner can make the drag between
// them one undo step. The well's object name is the row's name + "Well". The title wraps where
// the row is too narrow for it on one line (the inspector column at its narrowest).
class StudioColorWell : public QWidget {
  public:
    StudioColorWell(const char* name, std::function<void(const QColor&)> picked, QWidget* parent,
                    Studio::TextStyle titleStyle = Studio::TextStyle::body, bool wrapTitle = true);

    void setTitle(const QString& title);
    // Shows `color` without passing it on.
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // Called when a pointer gesture in the colour panel begins and ends.
    void setGestureHooks(std::function<void()> began, std::function<void()> ended);
    // The colour panel, once the well has opened it.
    QColorDialog* panel() const { return panel_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void openPanel();

    std::function<void(const QColor&)> picked_;
    std::function<void()> gestureBegan_;
    std::function<void()> gestureEnded_;
    bool pressed_ = false;
    QLabel* title_ = nullptr;
    QToolButton* well_ = nullptr;
    QColorDialog* panel_ = nullptr;
    QColor color_;
};

} // namespace zb
