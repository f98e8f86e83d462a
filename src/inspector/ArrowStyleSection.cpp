/*
 * Builds the arrow's style and bend sections and keeps them in step with the selected material.
 * The constructors create the widgets once, and show() rewrites texts, choices and visibility from
 * the material it is given. Edits travel the other way, through callbacks that change a Graphic.
 * The style callback and show() share offersNoStyle_, which says whether row 0 of the picker is a
 * prompt or the first style, so both must apply the same offset.
 */
#include "inspector/ArrowStyleSection.h"

#include "inspector/SectionControls.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/ArrowCurveInspector.h"
#include "render/MovingArrowEffect.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// The order here is the order of the picker rows: show() lists the names in it and the style
// callback indexes it by row.
constexpr ArrowStyle kMovingArrowStyles[] = {ArrowStyle::passing, ArrowStyle::flowing, ArrowStyle::drawPass};

} // namespace

bool ArrowStyleSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::arrow;
}

ArrowStyleSection::ArrowStyleSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "arrowStyleSection", parent) {
    legacyNote_ = secondaryLabel(this, "arrowLegacyNote", Studio::TextStyle::caption2);
    rows()->addWidget(legacyNote_);
    styleLabel_ = sectionLabel(this, "arrowStyleLabel", Studio::TextStyle::caption);
    rows()->addWidget(styleLabel_);
    style_ = sectionPicker(store_, this, "arrowStyle", [this](Graphic& g, int index) {
        // With the prompt row present, row 2 becomes 2 - 1 = 1, flowing; without it row 2 is
        // drawPass. The prompt itself becomes -1, which the test below keeps from indexing the
        // array.
        const int style = offersNoStyle_ ? index - 1 : index;
        if (style >= 0) g.arrowStyle = kMovingArrowStyles[style]; // the no-style row stores nothing
    });
    rows()->addWidget(style_);
    patternLabel_ = sectionLabel(this, "arrowPatternLabel", Studio::TextStyle::caption);
    rows()->addWidget(patternLabel_);
    pattern_ = sectionPicker(store_, this, "arrowPattern", [](Graphic& g, int index) {
        // The row is used directly as an index, so the picker has to list the patterns in the
        // order of linePatternChoices().
        g.linePattern = linePatternChoices()[index].first;
    });
    rows()->addWidget(pattern_);
    drawPassNote_ = secondaryLabel(this, "arrowDrawPassNote", Studio::TextStyle::caption2);
    rows()->addWidget(drawPassNote_);
    preview_ = sectionButton(this, "arrowPreviewMotion", [this] { store_.previewMovement(); });
    rows()->addWidget(preview_, 0, Qt::AlignLeft);
    refresh();
}

void ArrowStyleSection::show(const Graphic& material) {
    const bool moving = MovingArrowEffect::handles(material);
    legacyNote_->setText(toQString(L10n::choose(
        "旧版の見た目を保持しています。下の見た目を選ぶと新しい矢印に変更します。",
        "The legacy appearance is preserved. Choose a style below to switch to an editable moving arrow.")));
    legacyNote_->setVisible(!moving);
    styleLabel_->setText(toQString(L10n::text("見た目")));
    // Has to change together with the rows built below, because the style callback reads it at the
    // next pick.
    offersNoStyle_ = !moving;
    QStringList styles;
    if (offersNoStyle_) styles << toQString(L10n::choose("見た目を選ぶ", "Choose a style"));
    for (ArrowStyle style : kMovingArrowStyles)
        styles << toQString(MovingArrowEffect::styleName(style));
    // An arrow without a stored style counts as passing. A style outside the three is not found
    // and selects row 0; flowing, at index 1, selects row 1, or row 2 below the prompt.
    const ArrowStyle stored = material.arrowStyle.value_or(ArrowStyle::passing);
    const auto* at = std::ranges::find(kMovingArrowStyles, stored);
    showChoices(style_, styles,
                at == std::end(kMovingArrowStyles)
                    ? 0
                    : int(at - std::begin(kMovingArrowStyles)) + (offersNoStyle_ ? 1 : 0));
    patternLabel_->setText(toQString(L10n::text("線の種類")));
    patternLabel_->setVisible(moving);
    pattern_->setVisible(moving);
    showPatternChoices(pattern_, MovingArrowEffect::pattern(&material));
    drawPassNote_->setText(toQString(
        L10n::choose("先端が進みながら線を描き、描き終わるとそのまま残ります。",
                     "The tip leads the drawing motion, then the completed route stays in place.")));
    // An empty optional never equals a value, so an arrow without a stored style hides this note.
    drawPassNote_->setVisible(material.arrowStyle == ArrowStyle::drawPass);
    preview_->setText(toQString(L10n::text("動きを確認 ▶")));
}

bool ArrowBendSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::arrow || material.kind == GraphicKind::simpleArrow;
}

ArrowBendSection::ArrowBendSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "arrowBendSection", parent) {
    bend_ = new ArrowCurveInspector(this);
    rows()->addWidget(bend_);
    // A drag of the bend slider is one undo step through the column's binding of its sliders.
    connect(bend_, &ArrowCurveInspector::edited, this, [this](const Graphic& edited) {
        // Only the bend is taken from the edited copy, so the other fields of the stored material
        // stay as they are.
        store_.editGraphic([bend = edited.arrowBend](Graphic& g) { g.arrowBend = bend; });
    });
    refresh();
}

void ArrowBendSection::show(const Graphic& material) {
    bend_->setGraphic(material);
}

} // namespace zb
