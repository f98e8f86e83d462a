#pragma once

// The path a tracked ring or a trail leaves behind its player: whether a ring draws it, its
// colour, and whether the whole path stays or only its last seconds.

#include "inspector/MaterialSection.h"

class QLabel;
class QPushButton;

namespace zb {

class SectionSlider;
class StudioColorWell;
class WrappingToggle;

class TrailSection : public SectionRule<TrailSection> {
  public:
    // The seconds the presets and switching "keep the whole trail" off store.
    static constexpr double presets[] = {0.5, 1, 2, 3, 5};
    static constexpr double durationDefault = 2.0;

    explicit TrailSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    WrappingToggle* enabled_ = nullptr;
    QWidget* details_ = nullptr;
    StudioColorWell* color_ = nullptr;
    WrappingToggle* keepAll_ = nullptr;
    QWidget* durationRows_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLabel* durationValue_ = nullptr;
    SectionSlider* duration_ = nullptr;
    QPushButton* presetButtons_[5] = {};
};

} // namespace zb
