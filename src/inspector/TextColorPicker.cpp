/*
 * Binds a colour well to an optional field through a member pointer, so one class serves any such
 * colour. Picks go out through the base class's callback into editGraphic, while showMaterial()
 * brings the stored colour back.
 */
#include "inspector/TextColorPicker.h"

#include "app/StudioRGB.h"
#include "inspector/SectionControls.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "titles/OverlayAccess.h"

namespace zb {

TextColorPicker::TextColorPicker(EditorStore& store, const char* name, const char* label, Field key,
                                 RGB fallback, QWidget* parent)
    : StudioColorWell(
          name,
          [&store, key](const QColor& c) {
              // A refused conversion leaves the field untouched, so an absent colour stays absent.
              if (const auto rgb = studioRGB(c)) store.editGraphic([&](Graphic& g) { g.*key = *rgb; });
          },
          parent),
      label_(label), key_(key), fallback_(std::move(fallback)) {}

RGB TextColorPicker::shownRGB(const Graphic* material) const {
    // The fallback also covers a stored colour that does not have exactly three components.
    if (material && material->*key_ && (material->*key_)->size() == 3) return *(material->*key_);
    return fallback_;
}

void TextColorPicker::showMaterial(const Graphic* material) {
    setTitle(toQString(L10n::text(label_)));
    setColor(shownColor(shownRGB(material)));
}

TextBackgroundColorSection::TextBackgroundColorSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "textBackgroundColorSection", parent) {
    picker_ = new TextColorPicker(store_, "overlayBackgroundColor", "背景色", &Graphic::backgroundRGB,
                                  fallback, this);
    rows()->addWidget(picker_);
}

bool TextBackgroundColorSection::rule(const EditorStore&, const Graphic& material) {
    // An absent textBackground counts as off here, whereas TextStyleSection treats it as on.
    return hasTransformOverlay(material) && material.timelineText && material.textBackground.value_or(false);
}

void TextBackgroundColorSection::show(const Graphic& material) {
    picker_->showMaterial(&material);
}

} // namespace zb
