#pragma once

// The two sections of a text box: its style (alignment, box width, background plate, outline)
// and, further down the column, its content.

#include "inspector/MaterialSection.h"

class QButtonGroup;
class QLabel;

namespace zb {

class SectionSlider;
class SectionTextEdit;
class StudioColorWell;
class WrappingToggle;

class TextStyleSection : public SectionRule<TextStyleSection> {
  public:
    explicit TextStyleSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);
    // The box width the slider shows: the stored width, else the width the text would take
    // (300…1100 for its character count at its size).
    static double shownWidth(const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* alignmentLabel_ = nullptr;
    QButtonGroup* alignment_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    SectionSlider* width_ = nullptr;
    WrappingToggle* plate_ = nullptr;
    StudioColorWell* plateColor_ = nullptr;
    WrappingToggle* outline_ = nullptr;
    StudioColorWell* outlineColor_ = nullptr;
};

class TextContentSection : public SectionRule<TextContentSection> {
  public:
    // Characters a text box keeps (user-perceived characters).
    static constexpr int textLimit = 120;

    explicit TextContentSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* hint_ = nullptr;
    SectionTextEdit* text_ = nullptr;
};

} // namespace zb
