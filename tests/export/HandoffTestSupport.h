#pragma once

// Request folders of the organizer application written the way it writes them, inside the
// handoff root of a temporary data home.

#include "export/OrganizerHandoffFiles.h"
#include "model/JsonCodec.h"
#include "support/TestMovies.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zb::test {

struct HandoffRequestFolder {
    OrganizerHandoff request;
    std::filesystem::path root;

    std::filesystem::path folder() const { return OrganizerHandoffFiles::directory(request, root); }
    std::filesystem::path requestFile() const { return folder() / OrganizerHandoffFiles::requestFileName; }
    std::filesystem::path movie(const OrganizerHandoff::Item& item) const {
        return folder() /
               (request.version == 1 ? std::string("source.mp4") : "source-" + item.id.toString() + ".mp4");
    }

    void writeRequest() const {
        std::filesystem::create_directories(folder());
        Json j;
        toJson(j, request);
        std::ofstream(requestFile()) << j.dump();
    }
    // Writes every item's movie (items without an earlier edit): an index movie with a tone.
    void writeMovies(const TestMovieOptions& options) const {
        std::filesystem::create_directories(folder());
        for (const auto& item : request.itemList())
            if (!item.projectPath) writeIndexMovie(movie(item).string(), options);
    }
};

// A request of `names.size()` clips (version 2), or of one clip without a list (version 1).
inline HandoffRequestFolder handoffRequest(const std::filesystem::path& root, int version,
                                           const std::vector<std::string>& names) {
    HandoffRequestFolder folder;
    folder.root = root;
    folder.request.version = version;
    folder.request.id = Uuid::random();
    folder.request.name = "Matchday 14";
    folder.request.senderApp = "/opt/organizer/organizer";
    if (version == 2) {
        folder.request.items.emplace();
        for (std::size_t i = 0; i < names.size(); ++i)
            folder.request.items->push_back({Uuid::random(), "item-" + std::to_string(i),
                                             "row-" + std::to_string(i), names[i], std::nullopt});
    }
    return folder;
}

// A short movie with sound, quick to write and to export.
inline TestMovieOptions shortMovie(int frames = 25) {
    TestMovieOptions options;
    options.width = 160;
    options.height = 90;
    options.frames = frames;
    options.toneHz = 440;
    return options;
}

} // namespace zb::test
