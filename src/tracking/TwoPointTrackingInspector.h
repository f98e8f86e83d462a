#pragma once

// The inspector section of a material whose two ends follow two players (simple arrow, arrow,
// lofted arc, man-to-man pair): which end the next correction applies to, how to correct, and
// for each end whether it is tracked at the playhead, lost, or outside its tracked range.
// The chosen end is the store's member selection (`selectedTeamRingIndex`: 0 for A, 1 for B).
// Choosing one changes no document data. Main thread only.

#include <QWidget>

#include <array>

class QLabel;
class QAbstractButton;

namespace zb {

class EditorStore;

class TwoPointTrackingInspector : public QWidget {
    Q_OBJECT

  public:
    explicit TwoPointTrackingInspector(EditorStore& store, QWidget* parent = nullptr);
    ~TwoPointTrackingInspector() override;

    // A two-point material with both tracks is selected.
    static bool shows(const EditorStore& store);

  private:
    void build();
    void showStore();
    void choose(int endpoint);

    EditorStore& store_;
    QLabel* title_ = nullptr;
    QWidget* endpoints_ = nullptr;
    std::array<QAbstractButton*, 2> buttons_{};
    QLabel* help_ = nullptr;
    std::array<QLabel*, 2> states_{};
};

} // namespace zb
