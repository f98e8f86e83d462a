#pragma once

// The transition library: a card per style, dragged straight onto a cut of the timeline (the
// card keeps the mouse and drives the timeline canvas itself; nothing goes on a clipboard), and
// the two transitions of the selected clip with their length, effective length and Remove.
// Holds no document data; re-reads the store on every change. Main thread only.

#include "clips/ClipTransition.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zb {

class EditorStore;
class TimelineCanvas;

class TransitionDragCard : public QWidget {
    Q_OBJECT

  public:
    explicit TransitionDragCard(TransitionStyle style, QWidget* parent = nullptr);

    TransitionStyle style() const { return style_; }
    void setStyle(TransitionStyle style);
    bool dragging() const { return dragging_; }
    QSize sizeHint() const override { return {200, 34}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPointF canvasPoint(QPointF globalPoint) const;

    TransitionStyle style_;
    QPointer<TimelineCanvas> destination_;
    bool dragging_ = false;
};

class TransitionLibrary : public QWidget {
    Q_OBJECT

  public:
    explicit TransitionLibrary(EditorStore& store, QWidget* parent = nullptr);

    const std::vector<TransitionDragCard*>& cards() const { return cards_; }
    // The duration picker of the start (0) or end (1) group.
    QComboBox* durationPicker(int side) const { return groups_[side].duration; }
    QLabel* effectiveLabel(int side) const { return groups_[side].effective; }
    QPushButton* removeButton(int side) const { return groups_[side].remove; }
    // The durations a picker offers for a stored length: the presets and the stored one, sorted.
    static std::vector<double> durationChoices(double stored);

  private:
    struct Group {
        QWidget* box = nullptr;
        QLabel* title = nullptr;
        QLabel* name = nullptr;
        QWidget* details = nullptr;
        QLabel* durationTitle = nullptr;
        QComboBox* duration = nullptr;
        QLabel* effective = nullptr;
        QPushButton* remove = nullptr;
    };
    void showStore();
    void showGroup(int side, std::ptrdiff_t boundary);

    EditorStore& store_;
    QLabel* hint_ = nullptr;
    std::vector<TransitionDragCard*> cards_;
    QWidget* selected_ = nullptr;
    QLabel* selectedTitle_ = nullptr;
    Group groups_[2];
    QLabel* footer_ = nullptr;
    bool showing_ = false;
};

} // namespace zb
