#pragma once

// The kind-specific rows of lofted arcs, light shapes, lines and simple arrows.

#include "inspector/MaterialSection.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace zb {

class ArrowEndSelector;
class SectionSlider;
class WrappingToggle;

// Straight or curved flight, its height and the shadow of a lofted arc.
class ArcBendSection : public SectionRule<ArcBendSection> {
  public:
    static constexpr double curveHeight = 175;
    static constexpr double shadowDefault = 0.4;

    explicit ArcBendSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QPushButton* straight_ = nullptr;
    QPushButton* curve_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    SectionSlider* height_ = nullptr;
    QLabel* shadowLabel_ = nullptr;
    SectionSlider* shadow_ = nullptr;
};

// Width and height of a light; absent sizes follow the material's size.
class LightShapeSection : public SectionRule<LightShapeSection> {
  public:
    explicit LightShapeSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* widthLabel_ = nullptr;
    SectionSlider* width_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    SectionSlider* height_ = nullptr;
};

// A line's end cap (with its arrowhead size while it has one), drawing animation, width and
// dash pattern.
class LineSection : public SectionRule<LineSection> {
  public:
    explicit LineSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    ArrowEndSelector* end_ = nullptr;
    QLabel* headLabel_ = nullptr;
    SectionSlider* head_ = nullptr;
    WrappingToggle* animated_ = nullptr;
    QPushButton* preview_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    SectionSlider* width_ = nullptr;
    QLabel* patternLabel_ = nullptr;
    QComboBox* pattern_ = nullptr;
};

// A simple arrow's two end caps, solid or dotted line and arrowhead size.
class SimpleArrowSection : public SectionRule<SimpleArrowSection> {
  public:
    explicit SimpleArrowSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    ArrowEndSelector* start_ = nullptr;
    ArrowEndSelector* end_ = nullptr;
    QLabel* dashLabel_ = nullptr;
    QButtonGroup* dash_ = nullptr;
    QLabel* headLabel_ = nullptr;
    SectionSlider* head_ = nullptr;
};

} // namespace zb
