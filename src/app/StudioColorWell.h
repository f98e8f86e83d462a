#pragma once

#include "app/StudioDesign.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QColorDialog;
class QLabel;
class QToolButton;

namespace zb {

// A titled colour well. Clicking the well opens a colour panel without opacity, with OK and
// Cancel, whose every delivered colour is passed on, so a drag in the panel writes as it goes.
// OK keeps what was picked; Cancel, Escape and the panel's close button put back the colour the
// well showed when the panel opened. The panel closes, keeping what was picked, when the well
// hides. The well's object name is the row's name + "Well". The title wraps where the row is too
// narrow for it on one line (the inspector column at its narrowest).
class StudioColorWell : public QWidget {
  public:
    StudioColorWell(const char* name, std::function<void(const QColor&)> picked, QWidget* parent,
                    Studio::TextStyle titleStyle = Studio::TextStyle::body, bool wrapTitle = true);
    ~StudioColorWell() override;

    void setTitle(const QString& title);
    // Shows `color` without passing it on.
    void setColor(const QColor& color);
    QColor color() const { return color_; }

    // What an open panel tells its owner, so that the colours picked while it is open can be one
    // undo step of what they were picked for. Each may be empty.
    struct PanelHooks {
        std::function<void()> opened;
        // The user works in the panel (a press or a key in it) or a colour is picked: false when
        // the panel no longer belongs to what is selected; it then closes and passes nothing on.
        std::function<bool()> working;
        // The user works elsewhere in the program while the panel stays open.
        std::function<void()> away;
        // Cancel: true when the owner took back what was picked; otherwise the well passes the
        // colour of the panel's opening on again.
        std::function<bool()> cancelled;
        // The panel closed keeping what was picked.
        std::function<void()> closed;
    };
    void setPanelHooks(PanelHooks hooks);
    // The colour panel, once the well has opened it.
    QColorDialog* panel() const { return panel_; }
    bool panelOpen() const;
    // Closes an open panel, keeping what was picked.
    void closePanel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void openPanel();
    // Moves the panel beside the editor's inspector, off the picture, when the well is in it.
    void placePanel();
    void pick(const QColor& color);
    void panelFinished(int result);

    std::function<void(const QColor&)> picked_;
    PanelHooks hooks_;
    QLabel* title_ = nullptr;
    QToolButton* well_ = nullptr;
    QColorDialog* panel_ = nullptr;
    QColor color_;
    QColor opening_; // shown when the panel opened
    bool pickedSinceOpening_ = false;
};

// Where a colour panel of `panel`'s size opens (its frame, in screen coordinates) so that the
// change shows in the picture while it is picked: beside the inspector column where the screen
// has room, else over the column, wherever it covers least of the picture and the timeline;
// always inside the screen.
QRect colorPanelPlace(QSize panel, const QRect& inspector, const QRect& picture, const QRect& timeline,
                      const QRect& screen);
// Moves a colour panel of the editor window `top` to `colorPanelPlace`, a colour dialog down to
// its colour field when the whole of it covers the picture or the timeline wherever it goes;
// elsewhere it stays put.
void placeColorPanel(QWidget& panel, const QWidget& top);

} // namespace zb
