#pragma once

// The one- or two-value rows of lights and markers: light intensity, the circle of a tracked
// light, the darkness around a colour spot, the height of a lofted arc, the spread of a vision
// cone, and the magnification of a zoom lens.

#include "inspector/MaterialSection.h"

class QLabel;
class QPushButton;

namespace zb {

class SectionSlider;

class LightIntensitySection : public SectionRule<LightIntensitySection> {
  public:
    explicit LightIntensitySection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* label_ = nullptr;
    SectionSlider* intensity_ = nullptr;
};

// Where the light circle of a tracked spotlight stands from the tracked feet, on video clips.
class TrackedLightCircleSection : public SectionRule<TrackedLightCircleSection> {
  public:
    explicit TrackedLightCircleSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);
    // The value texts: the offset in reference-canvas pixels, truncated toward zero.
    static long long horizontalPixels(const Graphic& material);
    static long long verticalPixels(const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* heading_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* horizontalLabel_ = nullptr;
    SectionSlider* horizontal_ = nullptr;
    QLabel* verticalLabel_ = nullptr;
    SectionSlider* vertical_ = nullptr;
    QPushButton* reset_ = nullptr;
};

class OutsideDarknessSection : public SectionRule<OutsideDarknessSection> {
  public:
    explicit OutsideDarknessSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* label_ = nullptr;
    SectionSlider* darkness_ = nullptr;
    QLabel* meaning_ = nullptr;
    QLabel* howTo_ = nullptr;
};

// The second arc-height row of a lofted arc, under the text rows (an absent height reads 173
// here, the drawn default, where the bend presets read their curve height).
class ArcHeightSection : public SectionRule<ArcHeightSection> {
  public:
    static constexpr double heightDefault = 173;

    explicit ArcHeightSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* label_ = nullptr;
    SectionSlider* height_ = nullptr;
};

class FanAngleSection : public SectionRule<FanAngleSection> {
  public:
    explicit FanAngleSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* label_ = nullptr;
    SectionSlider* angle_ = nullptr;
};

class ZoomLensSection : public SectionRule<ZoomLensSection> {
  public:
    explicit ZoomLensSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* factorLabel_ = nullptr;
    SectionSlider* factor_ = nullptr;
    QLabel* radiusLabel_ = nullptr;
    SectionSlider* radius_ = nullptr;
};

} // namespace zb
