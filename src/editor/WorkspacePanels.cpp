/*
 * Builds the workspace's panels, hands them to the EditorView and connects them. EditorViewState
 * holds the layout: the bar and the library send their requests to its setters, and its changed
 * signal runs showState(), which writes the result back into the widgets. Requests for video
 * output go to the view's handleViewShortcut() instead. The panels share the view's store and do
 * not call each other, apart from the analysis overlay, which cancels through the viewer.
 */
#include "editor/WorkspacePanels.h"
#include "clips/ClipSettingsPanel.h"
#include "clips/FreezeStoryViews.h"
#include "clips/TransitionLibraryView.h"

#include "editor/ClipRangeRow.h"
#include "editor/EditorView.h"
#include "editor/EditorViewState.h"
#include "editor/LibrarySidebar.h"
#include "editor/PendingPointsRow.h"
#include "editor/ShortcutHintRow.h"
#include "editor/TrackingAnalysisOverlay.h"
#include "editor/TransportRow.h"
#include "editor/VideoOutput.h"
#include "editor/ViewerArea.h"
#include "editor/WorkspaceTopBar.h"
#include "materials/MaterialLayerViews.h"
#include "materials/MaterialPresetViews.h"
#include "materials/NameMaterialPanel.h"
#include "store/EditorStore.h"
#include "titles/OpeningTitleLibraryPanel.h"
#include "viewer/CanvasView.h"

#include <QVBoxLayout>
#include <QVariantMap>

namespace zb {

void installWorkspacePanels(EditorView& view) {
    EditorStore& store = view.store();
    EditorViewState& state = view.viewState();

    auto* library = new LibrarySidebar(store);
    auto* bar = new WorkspaceTopBar(store);
    auto* viewer = new ViewerArea(store);
    viewer->setCanvas(new CanvasView(&store));
    // The overlay is placed inside the viewer and destroyed with it, so the captured pointer stays
    // valid for as long as the overlay can call it.
    viewer->setAnalysisOverlay(new TrackingAnalysisOverlay(store, [viewer] { viewer->cancelAnalysis(); }));
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("transportRows"));
    // The view takes a single transport widget, so the rows are gathered in one; the order of the
    // addWidget() calls is their order from top to bottom.
    auto* rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    auto* transport = new TransportRow(store, rows);
    transport->setStoryControls(new FreezeStoryControls(store));
    rowLayout->addWidget(transport);
    rowLayout->addWidget(new ClipRangeRow(store, rows));
    auto* pending = new PendingPointsRow(store, rows);
    rowLayout->addWidget(pending);
    auto* hints = new ShortcutHintRow(store, rows);
    rowLayout->addWidget(hints);

    // Each host must already have a layout when it is asked for here, since the result is used
    // without a check.
    library->transitionsHost()->layout()->addWidget(new TransitionLibrary(store));
    library->titlesHost()->layout()->addWidget(new OpeningTitleLibrary(store));
    library->layersHost()->layout()->addWidget(new MaterialLayerLibraryView(store));
    library->presetsHost()->layout()->addWidget(new MaterialPresetLibraryView(store));
    library->namesHost()->layout()->addWidget(new NameMaterialLibrary(store));
    view.setLibraryWidget(library);
    view.setWorkspaceBarWidget(bar);
    view.setViewerWidget(viewer);
    view.setTransportWidget(rows);

    // Panel and output requests go the way the keyboard's view shortcuts go.
    const auto post = [&view](const char* key, QVariant value) {
        // Builds a map with a single entry: display index 1 becomes "display" = 1, the second
        // screen, as indices start at 0.
        view.handleViewShortcut(&view.store(), QVariantMap{{QString::fromLatin1(key), value}});
    };
    // The new value is the opposite of what the state holds, not of what the button shows. With
    // the state as context object the connection ends with it, so the captured reference is not
    // used afterwards.
    QObject::connect(bar, &WorkspaceTopBar::focusModeToggled, &state,
                     [&state] { state.setFocusMode(!state.focusMode()); });
    QObject::connect(bar, &WorkspaceTopBar::libraryHiddenChanged, &state, &EditorViewState::setLibraryHidden);
    QObject::connect(bar, &WorkspaceTopBar::inspectorHiddenChanged, &state,
                     &EditorViewState::setInspectorHidden);
    QObject::connect(bar, &WorkspaceTopBar::timelineHiddenChanged, &state,
                     &EditorViewState::setTimelineHidden);
    QObject::connect(bar, &WorkspaceTopBar::resetLayoutRequested, &state, &EditorViewState::resetLayout);
    QObject::connect(bar, &WorkspaceTopBar::videoFullScreenRequested, &view,
                     [post] { post("action", QStringLiteral("fullscreen")); });
    QObject::connect(bar, &WorkspaceTopBar::videoWindowRequested, &view,
                     [post] { post("action", QStringLiteral("window")); });
    QObject::connect(bar, &WorkspaceTopBar::videoDisplayRequested, &view,
                     [post](int index) { post("display", index); });
    QObject::connect(viewer, &ViewerArea::fullScreenRequested, &view,
                     [post] { post("action", QStringLiteral("fullscreen")); });
    // The panel closes itself through the state, so showState() also updates the bar's open mark.
    bar->setClipEditor(new ClipSettingsPanel(store, [&state] { state.setClipSettings(false); }));
    QObject::connect(bar, &WorkspaceTopBar::clipSettingsRequested, &state, &EditorViewState::setClipSettings);
    // showState() writes the tab back into the library, so this round trip ends only if one of the
    // two setters stays silent on an unchanged value.
    QObject::connect(library, &LibrarySidebar::libraryTabChanged, &state, &EditorViewState::setLibraryTab);

    const auto showState = [&state, library, bar, hints, pending] {
        library->setLibraryTab(state.libraryTab());
        bar->setFocusMode(state.focusMode());
        bar->setPanelsHidden(state.libraryHidden(), state.inspectorHidden(), state.timelineHidden());
        bar->setClipSettingsOpen(state.clipSettings());
        // The hints need both conditions: focus mode or a compact layout is enough to hide them.
        // The pending row depends on the compact layout alone.
        hints->setVisible(!state.focusMode() && !state.compact());
        pending->setKeepsRoom(!state.compact());
    };
    // The connection ends with the library, but the lambda also uses the bar, the hints and the
    // pending row, so these must live as long.
    QObject::connect(&state, &EditorViewState::changed, library, showState);
    // Brings the new widgets in line with the present state, which may differ from their defaults
    // before the first change is announced.
    showState();
}

} // namespace zb
