// The selected material's panel, row by row: which section each row holds and when it shows.
// A feature adds its section here with one line; the column (InspectorColumn) needs no change.
// Rows are numbered in the column's order, with gaps where a section is still to come.

#include "inspector/InspectorRows.h"

#include "app/StudioDesign.h"
#include "ghost/GhostReplayInspector.h"
#include "ghost/PlayerMovementInspector.h"
#include "inspector/ArrowStyleSection.h"
#include "inspector/ClosingSections.h"
#include "inspector/GraphicColors.h"
#include "inspector/LightSections.h"
#include "inspector/MaterialHeader.h"
#include "inspector/NameCalloutSection.h"
#include "inspector/RingColors.h"
#include "inspector/ShapeSections.h"
#include "inspector/TeamRingSections.h"
#include "inspector/TextColorPicker.h"
#include "inspector/TextSections.h"
#include "inspector/TrackingStatusSection.h"
#include "inspector/TrailSection.h"
#include "inspector/TransparencyRow.h"
#include "inspector/WallSections.h"
#include "materials/ImageMaterialInspector.h"
#include "materials/MaterialLayerViews.h"
#include "materials/MaterialPreset.h"
#include "materials/MaterialPresetSaveSheet.h"
#include "model/Graphic.h"
#include "pitch/SpaceSectionInspector.h"
#include "repair/PlayerCutoutInspector.h"
#include "rings/RingStyleInspector.h"
#include "rings/TeamRingInspector.h"
#include "scoreboard/ScoreboardInspector.h"
#include "store/EditorStore.h"
#include "titles/OpeningTitleInspector.h"
#include "titles/OverlayAccess.h"
#include "tracking/TwoPointTrackingInspector.h"

#include <QFrame>
#include <QVBoxLayout>

#include <initializer_list>

namespace zb {

namespace inspector_sections {

// The kinds are copied into a vector that the returned condition owns. An initializer_list only
// points to an array that is gone after the call, while the condition is asked much later, at
// store changes.
InspectorCondition kindIs(std::initializer_list<GraphicKind> kinds) {
    return [list = std::vector<GraphicKind>(kinds)](const Graphic& g, const EditorStore&) {
        return std::ranges::find(list, g.kind) != list.end();
    };
}

// For the rows that show with every material: header, layer order, usage hint and delete.
bool always(const Graphic&, const EditorStore&) {
    return true;
}

// Each instantiation is a plain function that fits InspectorFactory. The section is made without a
// parent, since the column takes ownership, so its constructor must be callable with the store
// alone.
template <typename Section> QWidget* make(EditorStore& store) {
    return new Section(store);
}

// A section that knows its own rule shows in its row exactly when the rule holds.
template <typename Section> bool ruleOf(const Graphic& g, const EditorStore& store) {
    // The arguments change places here: a condition gets the material first, a section's rule gets
    // the store first.
    return Section::rule(store, g);
}

// The layer-order buttons between two dividers.
QWidget* makeLayerBlock(EditorStore& store) {
    // The block has no parent until the column takes it. The dividers and the layer controls are
    // its children, so they show, hide and die together with it.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(Studio::divider(block));
    column->addWidget(new MaterialLayerInspector(store, block));
    column->addWidget(Studio::divider(block));
    return block;
}

} // namespace inspector_sections

// The conditions are independent of each other, so several rows can show for one material: a
// spotlight gets row 30, and also row 31 once it has a ring track and the selected clip is a
// video. The order of the add calls matters only between rows of one number, which here are 7 and
// 10.
InspectorRows materialPanelRows() {
    using namespace inspector_sections;
    using K = GraphicKind;
    InspectorRows rows;
    rows.add(1, "headerRow", always, make<MaterialHeader>);
    // Wrapped in a lambda because the preset check takes only the kind, while a condition is
    // called with the material and the store.
    rows.add(
        2, "presetSaveRow",
        [](const Graphic& g, const EditorStore&) { return supportsMaterialPreset(g.kind); },
        make<MaterialPresetSaveControl>);
    rows.add(3, "layerRow", always, makeLayerBlock);
    // make<> passes nothing but the store, and this inspector also needs the list of styles to
    // offer, so it has its own factory.
    rows.add(
        4, "ringStyleRow", [](const Graphic& g, const EditorStore&) { return supportsRingStyle(g.kind); },
        [](EditorStore& s) { return new RingStyleInspector(s, RingStyleInspector::offeredStyles()); });
    rows.add(
        5, "teamRingRow", [](const Graphic& g, const EditorStore&) { return isTeamRingMaterial(g.kind); },
        make<TeamRingInspector>);
    // The order of the tests matters: teamTracks is read only after it is known to hold a value. A
    // ring track with exactly one team track passes; an empty list or one with two tracks keeps
    // the row hidden.
    rows.add(
        6, "twoPointTrackingRow",
        [](const Graphic& g, const EditorStore&) {
            // Until both ends are tracked the section has nothing to show.
            return isTwoPointTracking(g.kind) && g.ringTrack.has_value() && g.teamTracks &&
                   g.teamTracks->size() == 1;
        },
        make<TwoPointTrackingInspector>);
    rows.add(7, "ghostReplayRow", kindIs({K::ghostReplay}), make<GhostReplayInspector>);
    // Shares number 7 with the ghost replay row, but the two never show together, as this
    // condition rules that kind out.
    rows.add(
        7, "transparencyRow",
        [](const Graphic& g, const EditorStore&) {
            // A material with a transform overlay gets row 10, the overlay row, and not this one.
            return g.kind != K::ghostReplay && !hasTransformOverlay(g);
        },
        make<TransparencyRow>);
    rows.add(8, "graphicColorsRow", ruleOf<GraphicColors>, make<GraphicColors>);
    rows.add(9, "scoreboardRow", kindIs({K::scoreboard}), make<ScoreboardInspector>);
    rows.add(
        10, "overlayRow", [](const Graphic& g, const EditorStore&) { return hasTransformOverlay(g); },
        make<ImageMaterialInspector>);
    // Added between the overlay and opening title rows, so it stands between them in the column,
    // as all three have number 10. Moving this call past a neighbour would change the order on
    // screen.
    rows.add(10, "textBackgroundColorRow", ruleOf<TextBackgroundColorSection>,
             make<TextBackgroundColorSection>);
    rows.add(
        10, "openingTitleRow",
        [](const Graphic& g, const EditorStore&) {
            // An opening title that has a transform overlay is handled by the overlay row above,
            // so the two rows exclude each other.
            return !hasTransformOverlay(g) && g.kind == K::openingTitle;
        },
        make<OpeningTitleInspector>);
    // From here on every number is used once, so the number alone decides a row's place, whatever
    // the order of the calls.
    rows.add(11, "playerGlowRow", kindIs({K::playerGlow}), make<PlayerGlowControls>);
    rows.add(12, "playerEraseRow", kindIs({K::playerErase}), make<PlayerEraseControls>);
    rows.add(13, "laserWallRow", ruleOf<LaserWallSection>, make<LaserWallSection>);
    rows.add(14, "lineAndSpaceRow", ruleOf<LineAndSpaceSection>, make<LineAndSpaceSection>);
    rows.add(15, "arcBendRow", ruleOf<ArcBendSection>, make<ArcBendSection>);
    rows.add(16, "lightShapeRow", ruleOf<LightShapeSection>, make<LightShapeSection>);
    rows.add(17, "lineRow", ruleOf<LineSection>, make<LineSection>);
    rows.add(18, "simpleArrowRow", ruleOf<SimpleArrowSection>, make<SimpleArrowSection>);
    rows.add(19, "zoomLensRow", ruleOf<ZoomLensSection>, make<ZoomLensSection>);
    rows.add(20, "trackingStatusRow", ruleOf<TrackingStatusSection>, make<TrackingStatusSection>);
    rows.add(21, "ringColorsRow", kindIs({K::ring}), make<RingColors>);
    rows.add(22, "trailRow", ruleOf<TrailSection>, make<TrailSection>);
    rows.add(23, "arrowStyleRow", ruleOf<ArrowStyleSection>, make<ArrowStyleSection>);
    rows.add(24, "arrowBendRow", ruleOf<ArrowBendSection>, make<ArrowBendSection>);
    rows.add(25, "playerMovementRow", kindIs({K::playerMove}), make<PlayerMovementInspector>);
    rows.add(26, "teamRingPartsRow", ruleOf<TeamRingPartsSection>, make<TeamRingPartsSection>);
    rows.add(27, "entranceRow", ruleOf<EntranceSection>, make<EntranceSection>);
    rows.add(28, "nameCalloutRow", ruleOf<NameCalloutSection>, make<NameCalloutSection>);
    rows.add(29, "textStyleRow", ruleOf<TextStyleSection>, make<TextStyleSection>);
    rows.add(30, "lightIntensityRow", ruleOf<LightIntensitySection>, make<LightIntensitySection>);
    rows.add(31, "trackedLightCircleRow", ruleOf<TrackedLightCircleSection>, make<TrackedLightCircleSection>);
    rows.add(32, "outsideDarknessRow", ruleOf<OutsideDarknessSection>, make<OutsideDarknessSection>);
    rows.add(33, "spaceRow", kindIs({K::space}), make<SpaceSectionInspector>);
    rows.add(34, "textContentRow", ruleOf<TextContentSection>, make<TextContentSection>);
    rows.add(35, "arcHeightRow", ruleOf<ArcHeightSection>, make<ArcHeightSection>);
    rows.add(36, "fanAngleRow", ruleOf<FanAngleSection>, make<FanAngleSection>);
    rows.add(37, "sizeRow", ruleOf<SizeSection>, make<SizeSection>);
    rows.add(38, "rotationRow", ruleOf<RotationSection>, make<RotationSection>);
    // This row and the delete row show with every material and so come after all the rows that
    // depend on its kind or state, except the protection row.
    rows.add(39, "usageHintRow", always, make<UsageHintSection>);
    rows.add(40, "deleteRow", always, make<DeleteSection>);
    // The highest number, which puts this section below the delete button when its rule holds.
    rows.add(41, "playerProtectionRow", ruleOf<PlayerProtectionSection>, make<PlayerProtectionSection>);
    return rows;
}

} // namespace zb
