/*
 * Stacks the material sections in one column and answers whether any of them has something to
 * show. ColumnSections is the single list behind both: make builds the widgets in its order, and
 * anyApplies asks the same classes for their static rules. A section added to that list therefore
 * joins the column and the test together.
 */
#include "inspector/MaterialSectionsPage.h"

#include "inspector/ArrowStyleSection.h"
#include "inspector/LightSections.h"
#include "inspector/NameCalloutSection.h"
#include "inspector/ShapeSections.h"
#include "inspector/TeamRingSections.h"
#include "inspector/TextSections.h"
#include "inspector/TrackingStatusSection.h"
#include "inspector/TrailSection.h"
#include "inspector/WallSections.h"

#include <QVBoxLayout>

namespace zb {

namespace {

// The sections in their column order.
template <class... Sections> struct SectionList {
    // A braced list is evaluated left to right, so sections are built and stored in the order of
    // the template arguments. The parent is passed to each; the vector holds plain pointers.
    static std::vector<MaterialSection*> make(EditorStore& store, QWidget* parent) {
        return {new Sections(store, parent)...};
    }
    static bool anyApplies(const EditorStore& store, const Graphic& material) {
        // Stops at the first rule that holds and needs no section to be built.
        return (Sections::rule(store, material) || ...);
    }
};

using ColumnSections =
    SectionList<LaserWallSection, LineAndSpaceSection, ArcBendSection, LightShapeSection, LineSection,
                SimpleArrowSection, ZoomLensSection, TrackingStatusSection, TrailSection, ArrowStyleSection,
                ArrowBendSection, TeamRingPartsSection, EntranceSection, NameCalloutSection, TextStyleSection,
                LightIntensitySection, TrackedLightCircleSection, OutsideDarknessSection, TextContentSection,
                ArcHeightSection, FanAngleSection>;

} // namespace

MaterialSectionsPage::MaterialSectionsPage(EditorStore& store, QWidget* parent) : QWidget(parent) {
    setObjectName("materialSectionsPage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    sections_ = ColumnSections::make(store, this);
    for (MaterialSection* section : sections_)
        column->addWidget(section);
    column->addStretch(1);
}

QWidget* withMaterialSections(EditorStore& store, QWidget* page) {
    auto* column = qobject_cast<QBoxLayout*>(page->layout());
    // A page without a box layout is returned unchanged, with no sections added.
    if (!column) return page;
    int at = column->count();
    // Steps in front of a closing stretch: with five items, the last a spacer, the index goes from
    // 5 to 4.
    if (at > 0 && column->itemAt(at - 1)->spacerItem()) --at;
    column->insertWidget(at, new MaterialSectionsPage(store, page));
    return page;
}

bool MaterialSectionsPage::shows(const EditorStore& store) {
    const auto material = store.graphic();
    return material && ColumnSections::anyApplies(store, *material);
}

// Sections may have let store changes pass while hidden, so they are brought up to date before the
// page appears.
void MaterialSectionsPage::showEvent(QShowEvent* event) {
    for (MaterialSection* section : sections_)
        section->refresh();
    QWidget::showEvent(event);
}

} // namespace zb
