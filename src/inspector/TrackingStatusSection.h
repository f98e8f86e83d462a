#pragma once

// How a tracked material follows its player. A manual track shows whether the playhead stands
// on one of its keyframes and how many there are; an automatic track whether the player was
// lost, with the two re-tracking actions (from the playhead, or on from the end of the track),
// which wait while a tracking job runs.

#include "inspector/MaterialSection.h"

#include <cstdint>
#include <set>

class QLabel;
class QPushButton;

namespace zb {

class TrackingStatusSection : public SectionRule<TrackingStatusSection> {
  public:
    explicit TrackingStatusSection(EditorStore& store, QWidget* parent = nullptr);

    // A tracked material; a ghost replay only on a video clip (its ghosts are built there).
    static bool rule(const EditorStore& store, const Graphic& material);
    // The source frames the user keyed: manual keys of every track, size keys and the size keys
    // of every team member, as one set.
    static std::set<std::int64_t> keyframes(const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* status_ = nullptr;
    QWidget* manual_ = nullptr;
    QLabel* atKeyframe_ = nullptr;
    QLabel* keyframeCount_ = nullptr;
    QLabel* outsideRange_ = nullptr;
    QLabel* manualHint_ = nullptr;
    QWidget* automatic_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* review_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* continue_ = nullptr;
};

} // namespace zb
