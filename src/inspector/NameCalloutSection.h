#pragma once

// Everything that makes up a player's name label: its layout style, the player image, shirt
// number, club, name text, the plate behind it, text colour, outline and the height above the
// player's head.

#include "inspector/MaterialSection.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zb {

class SectionLineEdit;
class SectionSlider;
class StudioColorWell;
class WrappingToggle;

class NameCalloutSection : public SectionRule<NameCalloutSection> {
  public:
    // Characters the number and the club keep (user-perceived characters).
    static constexpr int numberLimit = 16;
    static constexpr int teamLimit = 100;

    explicit NameCalloutSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* styleHeading_ = nullptr;
    QComboBox* style_ = nullptr;
    QPushButton* choosePlayer_ = nullptr;
    QPushButton* removeImage_ = nullptr;
    SectionLineEdit* number_ = nullptr;
    SectionLineEdit* team_ = nullptr;
    QLabel* dragHint_ = nullptr;
    SectionLineEdit* name_ = nullptr;
    WrappingToggle* plate_ = nullptr;
    QWidget* plateRows_ = nullptr;
    StudioColorWell* plateColor_ = nullptr;
    QLabel* plateWidthLabel_ = nullptr;
    SectionSlider* plateWidth_ = nullptr;
    StudioColorWell* textColor_ = nullptr;
    WrappingToggle* outline_ = nullptr;
    StudioColorWell* outlineColor_ = nullptr;
    QLabel* liftLabel_ = nullptr;
    SectionSlider* lift_ = nullptr;
};

} // namespace zb
