// The selected material's panel, row by row: which section each row holds and when it shows.
// A feature adds its section here with one line; the column (InspectorColumn) needs no change.
// Rows are numbered in the column's order, with gaps where a section is still to come.

#include "inspector/InspectorRows.h"

#include "app/StudioDesign.h"
#include "ghost/GhostReplayInspector.h"
#include "ghost/PlayerMovementInspector.h"
#include "inspector/MaterialHeader.h"
#include "inspector/TransparencyRow.h"
#include "materials/ImageMaterialInspector.h"
#include "materials/MaterialLayerViews.h"
#include "materials/MaterialPreset.h"
#include "materials/MaterialPresetSaveSheet.h"
#include "materials/NameMaterialInspector.h"
#include "model/Graphic.h"
#include "pitch/SpaceSectionInspector.h"
#include "render/ArrowCurveInspector.h"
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

InspectorCondition kindIs(std::initializer_list<GraphicKind> kinds) {
    return [list = std::vector<GraphicKind>(kinds)](const Graphic& g, const EditorStore&) {
        return std::ranges::find(list, g.kind) != list.end();
    };
}

bool always(const Graphic&, const EditorStore&) {
    return true;
}

template <typename Section> QWidget* make(EditorStore& store) {
    return new Section(store);
}

// The layer-order buttons between two dividers.
QWidget* makeLayerBlock(EditorStore& store) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(Studio::divider(block));
    column->addWidget(new MaterialLayerInspector(store, block));
    column->addWidget(Studio::divider(block));
    return block;
}

// The bend controls show a copy of the material and hand back the edited copy.
QWidget* makeArrowBend(EditorStore& store) {
    auto* bend = new ArrowCurveInspector;
    const auto show = [&store, bend] {
        if (const auto g = store.graphic()) bend->setGraphic(*g);
    };
    QObject::connect(&store, &EditorStore::changed, bend, show);
    QObject::connect(bend, &ArrowCurveInspector::edited, bend, [&store](const Graphic& edited) {
        store.editGraphic([&](Graphic& g) { g.arrowBend = edited.arrowBend; });
    });
    show();
    return bend;
}

} // namespace inspector_sections

InspectorRows materialPanelRows() {
    using namespace inspector_sections;
    using K = GraphicKind;
    InspectorRows rows;
    rows.add(1, "headerRow", always, make<MaterialHeader>);
    rows.add(
        2, "presetSaveRow",
        [](const Graphic& g, const EditorStore&) { return supportsMaterialPreset(g.kind); },
        make<MaterialPresetSaveControl>);
    rows.add(3, "layerRow", always, makeLayerBlock);
    rows.add(
        4, "ringStyleRow", [](const Graphic& g, const EditorStore&) { return supportsRingStyle(g.kind); },
        [](EditorStore& s) { return new RingStyleInspector(s, RingStyleInspector::offeredStyles()); });
    rows.add(
        5, "teamRingRow", [](const Graphic& g, const EditorStore&) { return isTeamRingMaterial(g.kind); },
        make<TeamRingInspector>);
    rows.add(
        6, "twoPointTrackingRow",
        [](const Graphic& g, const EditorStore&) {
            return isTwoPointTracking(g.kind) && g.ringTrack.has_value();
        },
        make<TwoPointTrackingInspector>);
    rows.add(7, "ghostReplayRow", kindIs({K::ghostReplay}), make<GhostReplayInspector>);
    rows.add(
        7, "transparencyRow",
        [](const Graphic& g, const EditorStore&) {
            return g.kind != K::ghostReplay && !hasTransformOverlay(g);
        },
        make<TransparencyRow>);
    rows.add(9, "scoreboardRow", kindIs({K::scoreboard}), make<ScoreboardInspector>);
    rows.add(
        10, "overlayRow", [](const Graphic& g, const EditorStore&) { return hasTransformOverlay(g); },
        make<ImageMaterialInspector>);
    rows.add(
        10, "openingTitleRow",
        [](const Graphic& g, const EditorStore&) {
            return !hasTransformOverlay(g) && g.kind == K::openingTitle;
        },
        make<OpeningTitleInspector>);
    rows.add(11, "playerGlowRow", kindIs({K::playerGlow}), make<PlayerGlowControls>);
    rows.add(12, "playerEraseRow", kindIs({K::playerErase}), make<PlayerEraseControls>);
    rows.add(24, "arrowBendRow", kindIs({K::arrow, K::simpleArrow}), makeArrowBend);
    rows.add(25, "playerMovementRow", kindIs({K::playerMove}), make<PlayerMovementInspector>);
    rows.add(28, "nameCalloutRow", kindIs({K::name}), make<NameMaterialInspector>);
    rows.add(33, "spaceRow", kindIs({K::space}), make<SpaceSectionInspector>);
    return rows;
}

} // namespace zb
