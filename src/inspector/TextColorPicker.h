#pragma once

// A colour row bound to one optional colour field of the selected material: its label, and a
// well showing the stored colour or, while the field is absent, a fallback that is shown but
// never stored. A picked colour is stored through studioRGB; one the conversion refuses is
// ignored. Main thread only.

#include "app/StudioColorWell.h"
#include "inspector/MaterialSection.h"
#include "model/Primitives.h"

#include <optional>

namespace zb {

class TextColorPicker : public StudioColorWell {
  public:
    using Field = std::optional<RGB> Graphic::*;

    // `label` is a table text, shown in the display language.
    TextColorPicker(EditorStore& store, const char* name, const char* label, Field key, RGB fallback,
                    QWidget* parent);

    // Shows the label and the colour of `material` (the fallback without one).
    void showMaterial(const Graphic* material);
    // The colour shown for `material`, by the same rule.
    RGB shownRGB(const Graphic* material) const;

  private:
    const char* label_;
    Field key_;
    RGB fallback_;
};

// The background colour of a timeline text whose background plate is switched on, under the
// overlay inspector.
class TextBackgroundColorSection : public SectionRule<TextBackgroundColorSection> {
  public:
    static inline const RGB fallback{0.03, 0.03, 0.03};

    explicit TextBackgroundColorSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    TextColorPicker* picker_ = nullptr;
};

} // namespace zb
