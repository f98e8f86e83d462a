#pragma once

// The pitch rows of a selected space on a video clip: how long a recording analyses, recording
// the pitch from this space, anchoring it to the clip's recording, the state of its track and,
// after tracking stopped early, the way to correct the last position. Empty for any other
// selection. Reads the store on every change; main thread only.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace zb {

class EditorStore;

class PitchSpaceInspector : public QWidget {
    Q_OBJECT

  public:
    explicit PitchSpaceInspector(EditorStore& store, QWidget* parent = nullptr);

    // The seconds a recording may analyse, in the order of the picker.
    static constexpr double durations[] = {3, 5, 7, 10, 15};

    // Records the pitch from the selected space for the chosen duration from the playhead.
    static void record(EditorStore& store);

    // A button of the space section whose title wraps onto further lines where the column is
    // narrower than it, so that a long label in either language never widens the column.
    static QPushButton* sectionButton(QWidget* parent, const char* name);

  private:
    void showStore();

    EditorStore& store_;
    QWidget* body_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* bandHint_ = nullptr;
    QLabel* groundHint_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QComboBox* duration_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* anchor_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* repair_ = nullptr;
    QLabel* moveHint_ = nullptr;
};

} // namespace zb
