#pragma once

// The handoff folder the organizer application shares with the editor: where requests lie, the
// checked read of a request file and the summary a return writes.
//
//   <data folder>/BRONTAVELIX/Handoff/<request ID>/request.zembrolitehandoff   the request
//                                                 /source[-<item ID>].mp4        its movies
//                                                 /edit-<ID>.zembroliteproject   received edits
//                                                 /<result ID>.mp4, .json        returned clips
//                                                 /result.json                   the summary

#include "export/OrganizerHandoff.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

namespace OrganizerHandoffFiles {

inline constexpr std::string_view requestFileName = "request.zembrolitehandoff";
inline constexpr std::string_view resultFileName = "result.json";

// "BRONTAVELIX/Handoff" in the user's data folder. Only named here: the organizer makes it.
std::filesystem::path root();
// A request's folder: the root, then the request id in upper-case text. Not checked or made.
std::filesystem::path directory(const OrganizerHandoff& request, const std::filesystem::path& root);

// Reads and checks a request file. The file must be a regular file (a FIFO or device is refused
// without waiting on it) of fewer than OrganizerHandoff::maxRequestBytes, checked before its
// bytes are read; it must decode and be valid(); and, with symbolic links resolved, it must be
// `root/<ID>/request.zembrolitehandoff` for its own id. Refusals throw ModelError; an unreadable
// file throws std::system_error, malformed content json::DecodeError.
OrganizerHandoff read(const std::filesystem::path& file, const std::filesystem::path& root);

} // namespace OrganizerHandoffFiles

// The summary a return writes as "result.json" into the request folder: one entry per returned
// clip, in request order.
struct OrganizerReturnSummary {
    struct Entry {
        Uuid resultID; // names the clip's "<ID>.mp4" and "<ID>.json"
        std::string itemID;
        std::string rowID;
        double duration = 0; // seconds of the returned timeline
        bool operator==(const Entry&) const = default;
    };
    Uuid requestID;
    Uuid batch; // new for every return
    std::vector<Entry> items;

    // The compact JSON text of the file ("version" 2).
    std::string toJsonText() const;
    bool operator==(const OrganizerReturnSummary&) const = default;
};

} // namespace zb
