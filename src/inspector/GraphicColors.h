#pragma once

// The material colour row: a heading named after what the colour paints, six fixed swatches and
// a custom colour, all writing the material's colour. A material without a colour of its own
// shows its kind's default colour in the custom well; showing it never stores it.
// Main thread only.

#include "inspector/MaterialSection.h"
#include "model/Primitives.h"

#include <array>

class QAbstractButton;
class QLabel;

namespace zb {

class StudioColorWell;

class GraphicColors : public SectionRule<GraphicColors> {
  public:
    static const std::array<RGB, 6>& swatches();

    // Its parts are named after `prefix`: `prefix` + "Colors" (the row), "ColorsHeading",
    // "ColorSwatch0"…"ColorSwatch5" and "CustomColor".
    explicit GraphicColors(EditorStore& store, QWidget* parent = nullptr, const char* prefix = "graphic");

    // Which materials the shared part of the inspector gives this row.
    static bool rule(const EditorStore& store, const Graphic& material);
    // The colour shown for a material without one of its own (nothing selected: white).
    static RGB defaultRGB(const Graphic* material);
    // The heading in the display language.
    static QString heading(const Graphic* material);

    StudioColorWell* custom() const { return custom_; }

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* heading_ = nullptr;
    std::array<QAbstractButton*, 6> swatchButtons_{};
    StudioColorWell* custom_ = nullptr;
};

// The same row in the player movement section, for the colour of its arrow.
class MovementArrowColors : public GraphicColors {
  public:
    explicit MovementArrowColors(EditorStore& store, QWidget* parent = nullptr)
        : GraphicColors(store, parent, "movementArrow") {}

  protected:
    bool applies(const Graphic& material) const override { return material.kind == GraphicKind::playerMove; }
};

} // namespace zb
