#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace zb {

class EditorStore;

// The transport under the viewer: step back, preview audio, play and pause (Space), step
// forward, a scrub slider over the selected clip, the timeline timecode, the freeze-story
// controls, CUT and FREEZE. It keeps no state: it shows the store's values on the store's
// signals and sends each action as one store command.
class TransportRow : public QWidget {
    Q_OBJECT

  public:
    explicit TransportRow(EditorStore& store, QWidget* parent = nullptr);

    // The freeze-story controls come from the clip-story feature; until then the place is empty.
    void setStoryControls(QWidget* controls);

    // The scrub slider counts in steps of this many per second.
    static constexpr int sliderStepsPerSecond = 1000;

  private:
    void showState();
    void showPlayhead();
    void showLanguage();
    void scrubTo(int value);

    EditorStore& store_;
    QToolButton* stepBack_;
    QToolButton* previewAudio_;
    QToolButton* play_;
    QToolButton* stepForward_;
    QSlider* scrub_;
    QLabel* timecode_;
    QWidget* storyHost_;
    QPushButton* cut_;
    QPushButton* freeze_;
};

} // namespace zb
