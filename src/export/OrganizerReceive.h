#pragma once

// Receiving a clip request of the organizer application: the request file opened with the
// program becomes an edit project (one clip per requested movie, or the clips of an earlier edit
// of that item), split into one timeline per item, saved as a new package in the request folder
// and opened in place of the current project.

#include "model/Model.h"
#include "platform/media/MovieProbe.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zb {

class EditorStore;

// What building the project reads from outside; both run on the receiving thread and throw to
// fail the receive.
struct HandoffSources {
    std::function<media::MovieInfo(const std::string& path)> probe; // throws media::MediaError
    std::function<Project(const std::filesystem::path&)> readProject;
};

// The checked edit project of a request read from `root`, not yet saved. Throws ModelError for a
// movie without a video track, a frame rate outside 0…240, a duration outside 0…864,000 s, an
// earlier edit outside the handoff root, or a project that does not validate; RenderError for a
// movie that cannot be read; and passes on what `readProject` throws.
Project makeHandoffProject(const OrganizerHandoff& request, const std::filesystem::path& root,
                           const HandoffSources& sources);

// The name of the package a receive saves: "edit-<new UUID>.zembroliteproject".
std::string handoffPackageName();

// Whether the user has already agreed to leave unsaved changes behind (the Open dialog asks
// before it shows the files), so a receive must not ask again.
enum class DiscardQuestion { ask, alreadyAnswered };

// Starts receiving the request file `url` (ignored while the project is busy or exporting, or
// when the user keeps unsaved changes). The store's handoff receiver.
void receiveHandoff(EditorStore& store, const std::filesystem::path& url,
                    DiscardQuestion question = DiscardQuestion::ask);

} // namespace zb
