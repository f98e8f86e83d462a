#pragma once

#include "model/InvalidAt.h"
#include "model/Primitives.h"
#include "model/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// A clip request written by the organizer application into its handoff folder. A project made
// from a request keeps it, so that the edited clips can later be returned to the same folder.
struct OrganizerHandoff {
    // One requested clip.
    struct Item {
        Uuid id;            // names the clip file and identifies the clip's per-clip timeline
        std::string itemID; // the organizer's keys, echoed back uninterpreted
        std::string rowID;
        std::string name;                       // becomes the name of the clip's medium
        std::optional<std::string> projectPath; // an earlier edit to reuse instead of the movie
        bool operator==(const Item&) const = default;
    };

    // A request file this large is refused before it is decoded.
    static constexpr std::size_t maxRequestBytes = 100'000;
    static constexpr std::size_t maxItems = 200;

    std::int64_t version = 1; // 1: one clip, no item list; 2: the clips of `items`
    Uuid id;                  // names the request folder
    std::string name;
    std::string senderApp; // path of the sending application, reopened after a return
    std::optional<std::vector<Item>> items;

    // Version 1, or version 2 with 1…200 items whose ids are pairwise distinct. Where the
    // request file lies is checked by the reader, not here.
    bool valid() const;

    // The requested clips: `items`, or for a request without a list the one clip the request
    // itself stands for (its id and name, empty organizer keys).
    std::vector<Item> itemList() const;

    // The refusal of a request file of maxRequestBytes or more, telling the limit.
    static RefusedBecause tooLarge();

    // The request in the bytes of a request file: refuses (ModelError) a file of
    // maxRequestBytes or more before decoding it, passes on json::DecodeError for malformed
    // content and refuses (ModelError) a request that is not valid().
    static OrganizerHandoff decode(std::string_view bytes);

    bool operator==(const OrganizerHandoff&) const = default;
};
void toJson(Json& out, const OrganizerHandoff::Item& v);
void fromJson(const Json& in, OrganizerHandoff::Item& v);
void toJson(Json& out, const OrganizerHandoff& v);
void fromJson(const Json& in, OrganizerHandoff& v);

} // namespace zb
