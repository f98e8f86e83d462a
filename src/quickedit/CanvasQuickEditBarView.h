#pragma once

// The small dark bar that floats over the viewer beside the material just clicked: its name, a
// colour button with a palette (or an opacity control when the material has no quick colour), the
// grass-picking shortcut, a text-size control, the connecting-line switch of team rings and a
// close button. It keeps no document state: every value is read from the store through the
// quick-edit functions, keyed by the target it was opened for, and every change is written back
// through them. Its popovers lie over the viewer beside their button.

#include <QFrame>
#include <QPointer>

#include <functional>

#include "quickedit/CanvasQuickEditTarget.h"

class QAbstractButton;
class QLabel;
class QSlider;
class QColorDialog;

namespace zb {

class EditorStore;

class CanvasQuickEditBar : public QFrame {
    Q_OBJECT

  public:
    // `dismiss` asks the host to remove the bar.
    CanvasQuickEditBar(EditorStore& store, const CanvasQuickEditTarget& target, std::function<void()> dismiss,
                       QWidget* parent);
    ~CanvasQuickEditBar() override;

    const CanvasQuickEditTarget& target() const { return target_; }
    // The material label: the kind's name, "Ring 2" for a team-ring member, "Main text" or
    // "Subtitle" for a title.
    QString title() const;

    // The open popovers (null when closed); they lie over the bar's parent.
    QWidget* palettePopover() const { return palette_; }
    QWidget* opacityPopover() const { return opacity_; }
    QWidget* sizePopover() const { return size_; }
    void setPalettePresented(bool presented);
    void setOpacityPresented(bool presented);
    void setSizePresented(bool presented);

    // Re-reads the store and the display language.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* makePopover(const char* name, int width);
    void placePopover(QWidget* popover, QWidget* button);
    void buildPalette();
    void buildOpacity();
    void buildSize();
    void closePopovers();

    QPointer<EditorStore> store_;
    CanvasQuickEditTarget target_;
    std::function<void()> dismiss_;

    QLabel* title_ = nullptr;
    QAbstractButton* color_ = nullptr;
    QAbstractButton* opacityButton_ = nullptr;
    QAbstractButton* protect_ = nullptr;
    QAbstractButton* textSize_ = nullptr;
    QAbstractButton* line_ = nullptr;
    QAbstractButton* close_ = nullptr;

    QPointer<QWidget> palette_;
    QPointer<QWidget> opacity_;
    QPointer<QWidget> size_;
    QPointer<QColorDialog> picker_;
};

} // namespace zb
