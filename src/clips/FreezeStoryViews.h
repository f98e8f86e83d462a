#pragma once

// The freeze-story controls of the transport (Next step, and the Steps button that opens the
// strip of the story's steps in a popover), the strip itself and the thumbnail of one step.
// Everything is rebuilt from the store on its signals; nothing keeps document data. Main
// thread only.

#include "model/Model.h"
#include "render/Renderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zb {

class EditorStore;

// One step drawn with the frame composition: the step's clip on the given picture at local time
// max(hold, 1) s, at the widget's size. Takes no part in hit testing.
class StoryThumbnailView : public QWidget {
  public:
    explicit StoryThumbnailView(QWidget* parent = nullptr);

    std::optional<Segment> segment;
    std::optional<QImage> base;
    Renderer::SpriteMap sprites;
    Renderer::RepairMap repairs;
    double sourceFPS = 30;
    std::optional<std::vector<RenderedTimelineTitle>> spanningTitles;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class FreezeStoryStrip : public QWidget {
    Q_OBJECT

  public:
    explicit FreezeStoryStrip(EditorStore& store, QWidget* parent = nullptr);

    // One button per step, in story order.
    const std::vector<QPushButton*>& stepButtons() const { return steps_; }
    QPushButton* nextButton() const { return next_; }
    QScrollArea* scrollArea() const { return scroll_; }

  private:
    void showStore();

    EditorStore& store_;
    QLabel* heading_ = nullptr;
    QLabel* subheading_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    std::vector<QPushButton*> steps_;
    QPushButton* next_ = nullptr;
    std::optional<Uuid> scrolledTo_;
};

class FreezeStoryControls : public QWidget {
    Q_OBJECT

  public:
    explicit FreezeStoryControls(EditorStore& store, QWidget* parent = nullptr);

    QToolButton* nextButton() const { return next_; }
    QToolButton* stepsButton() const { return steps_; }
    // The open strip popover, if any.
    QWidget* popover() const { return popover_; }
    void setShowingSteps(bool showing);
    bool showingSteps() const { return popover_ && popover_->isVisible(); }

  private:
    void showStore();

    EditorStore& store_;
    QToolButton* next_ = nullptr;
    QToolButton* steps_ = nullptr;
    QPointer<QWidget> popover_;
};

} // namespace zb
