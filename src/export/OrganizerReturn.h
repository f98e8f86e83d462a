#pragma once

// Returning edited clips to the organizer application: every requested clip's timeline exported
// at 720p with its sound as "<result ID>.mp4", its project as "<result ID>.json", the summary
// "result.json" with the clips in request order, then the organizer is started again.

#include "export/Exporter.h"
#include "export/OrganizerHandoffFiles.h"
#include "model/Model.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class EditorStore;

// What one requested clip returns: its timeline, narrowed to the clip's own clips, markers and
// media, without the handoff data.
struct OrganizerReturnItem {
    OrganizerHandoff::Item item;
    std::size_t index = 0; // position in the request's item list
    Project project;
};

// The clips to return from a project made from a request, in request order; items whose
// timeline has no clips are left out.
std::vector<OrganizerReturnItem> organizerReturnItems(const Project& project);

struct OrganizerReturnJob {
    Project project; // the open project as the return started
    std::filesystem::path root;
    Uuid batch = Uuid::random();
    // The overall progress 0…1 over all items (items without clips count too). Any thread.
    std::function<void(double)> progress;
    const ExportCancellation* cancellation = nullptr;
    // The movie export; replaceable so tests can stop or fail it.
    std::function<ExportReport(const Project&, const ExportRequest&)> exportMovie = Exporter::exportMovie;
};

// Checks the request file again, writes each clip's project file and movie, then "result.json".
// Runs on the calling thread. Throws ModelError (request missing or refused), RenderError ("no
// clips to return", export and write failures) and ExportCancelled. Files written before a
// failure stay; "result.json" is written only once every clip is back.
OrganizerReturnSummary runOrganizerReturn(const OrganizerReturnJob& job);

// The desktop entries that may start the organizer: ids beginning "com.brontavelix.ostrevin".
inline constexpr std::string_view organizerApplicationPrefix = "com.brontavelix.ostrevin";
// Starts the organizer from its registered desktop entry, if there is one. Never runs anything
// named by the request. Returns why the start failed; none when it started or none is installed.
std::optional<std::string> reopenOrganizer();

// What the return uses of the outside world; tests replace parts of it.
struct OrganizerReturnServices {
    std::function<ExportReport(const Project&, const ExportRequest&)> exportMovie = Exporter::exportMovie;
    std::function<std::optional<std::string>()> reopen = reopenOrganizer;
    std::filesystem::path root = OrganizerHandoffFiles::root();
};

// The header button's command: starts the return of the open project (ignored without a request,
// while exporting or busy; missing media open the relink sheet instead).
void returnToOrganizer(EditorStore& store, const OrganizerReturnServices& services = {});

} // namespace zb
