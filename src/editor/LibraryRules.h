#pragma once

// What the library sidebar lists and allows, as plain functions of the document and the store,
// so the rules are tested without widgets.

#include "editor/ClipFacts.h"
#include "materials/MaterialLayerEditing.h"
#include "model/GraphicKind.h"
#include "store/AnalysisJob.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

class EditorStore;
struct Media;
struct Project;

// The library's tabs by their stored number, in the order the picker shows them.
enum class LibraryTab { materials = 0, video = 1, titles = 2, transitions = 3 };
inline constexpr int libraryTabOrder[4] = {0, 2, 1, 3};
// The segment label of a tab in the current display language.
std::string libraryTabTitle(int tab);

// The four material sections by their Japanese titles, in order.
inline constexpr std::string_view librarySectionTitles[4] = {"リング", "矢印・線", "エリア", "光・文字"};
// The kinds of a section title; any unknown title gives the last section's kinds.
std::vector<GraphicKind> kinds(std::string_view sectionTitle);

// The kinds that can follow a tracked player on moving video.
const std::vector<GraphicKind>& trackingMaterials();
bool isTrackingMaterial(GraphicKind kind);

// Whether a kind has a row in the material sections for the selected clip. Names are never
// listed (they come from the name library); freeze clips list all but trails and ghost replays;
// video clips and no clip list spaces, text and the tracking materials.
bool isListedInLibrary(GraphicKind kind, const ClipFacts& clip);
// Whether a kind's row can be picked on the selected clip.
bool isUsableInLibrary(GraphicKind kind, const ClipFacts& clip);

// The instruction above the material sections.
std::string libraryPrompt(const ClipFacts& clip);

// Materials can be added to the selected clip: the layer editing test
// (materials/MaterialLayerEditing.h), which the material rows share.

// The prompt of a running tracking pick.
struct TrackingPickState {
    GraphicKind kind = GraphicKind::ring;
    bool repairing = false;        // a tracked material's track is being repaired
    bool firstPointPicked = false; // a two-point pick already holds player A
    TrackingTarget target = TrackingTarget::player;
};
std::string trackingPickPrompt(const TrackingPickState& state);
// The hint under the pitch button of the tracking block.
std::string trackingHint(bool picking, GraphicKind kind);

// The tracking durations offered, in seconds, and their labels.
inline constexpr double trackingDurations[5] = {3, 5, 7, 10, 15};
std::string trackingDurationLabel(double seconds);

// The media the video tab lists, in project order: every medium except the generated
// backgrounds of title clips (marked as such or used by a title card).
std::vector<const Media*> libraryMedia(const Project& project);

} // namespace zb
