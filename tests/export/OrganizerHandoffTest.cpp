/*
 * Checks how a handoff request is read from disk and how a return summary becomes JSON text. The
 * read tests build a request as JSON, change one detail, write it below the handoff root and pass
 * its path to the reader together with that root. A refusal comes back through refusalOf as its
 * English cause, with an empty text for an accepted file, so tables of contents and locations
 * compare plain strings. Decoding errors and a missing file are expected as other exception types.
 */
#include "export/OrganizerHandoffFiles.h"

#include "model/JsonCodec.h"
#include "model/Primitives.h"
#include "store/StoreTasks.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <system_error>

namespace zb {
namespace organizer_handoff_test {

namespace fs = std::filesystem;

// An absent count leaves the items key out, while 0 writes an empty array; the tables need both
// forms. Ids are random, but the other clip fields count from 0, so the second clip has itemID
// item-1.
Json requestJson(const Uuid& id, int version, std::optional<int> items) {
    Json j{{"version", version}, {"id", id.toString()}, {"name", "Match 7"}, {"senderApp", "/opt/organizer"}};
    if (items) {
        j["items"] = Json::array();
        for (int i = 0; i < *items; ++i)
            j["items"].push_back(Json{{"id", Uuid::random().toString()},
                                      {"itemID", "item-" + std::to_string(i)},
                                      {"rowID", "row-" + std::to_string(i)},
                                      {"name", "Clip " + std::to_string(i)}});
    }
    return j;
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is in the file before a
    // reader opens it. Binary mode keeps the byte count equal to the string's length, on which the
    // size cases rely.
    std::ofstream(file, std::ios::binary) << text;
}

// A request file of exactly `size` bytes: the JSON text padded with spaces.
std::string padded(const Json& j, std::size_t size) {
    std::string text = j.dump();
    // Spaces after the closing brace are legal JSON whitespace, so the padded text decodes as
    // before. A text already longer than the size is not cut.
    if (text.size() < size) text.append(size - text.size(), ' ');
    return text;
}

class OrganizerHandoffRead : public ::testing::Test {
  protected:
    // Declared before root because members are initialised in order, and root() must run with this
    // scope in place to lie under data.home().
    test::DataHomeScope data;
    fs::path root = OrganizerHandoffFiles::root();
    Uuid id = Uuid::random();

    fs::path place(const Json& j) { return place(j.dump()); }
    // The folder comes from the fixture's id whatever the text says, so broken requests can be
    // placed too. A second call in the same test overwrites the first file.
    fs::path place(const std::string& text) {
        const fs::path file = root / id.toString() / "request.zembrolitehandoff";
        writeText(file, text);
        return file;
    }
};

TEST_F(OrganizerHandoffRead, RootIsTheHandoffFolderInTheDataHome) {
    EXPECT_EQ(root, data.home() / "BRONTAVELIX" / "Handoff");
    OrganizerHandoff request;
    request.id = id;
    EXPECT_EQ(OrganizerHandoffFiles::directory(request, root), root / id.toString());
}

// What a refusal says under the document message: the cause, in the display language.
std::string refusalOf(const std::function<void()>& read) {
    const test::LanguageScope english(DisplayLanguage::en);
    try {
        read();
    } catch (const ModelError& e) {
        const std::string text = StoreTasks::describe(e);
        // The document message is taken from a default ModelError, so its wording is not repeated
        // here. That first line and its line break are cut off, and the cause is what remains.
        const std::string first = std::string(ModelError().what()) + "\n";
        // A message without a cause gets a visible prefix, so it cannot pass for an accepted file.
        return text.starts_with(first) ? text.substr(first.size()) : "no detail: " + text;
    }
    return "";
}

const std::string kTooLarge = "The request file is too large (under 100,000 bytes).";
const std::string kList = "The request's version or clip list is invalid.";
const std::string kNoItems = "\nitems: none (a request of version 2 lists 1 to 200 clips)";
const std::string kFolder = "The request is not in the folder named by its own id.";
const std::string kSpecial = "The request is not a regular file.";

TEST_F(OrganizerHandoffRead, ContentTable) {
    struct Case {
        const char* name;
        std::function<std::string()> text;
        std::string refusal; // empty: accepted
    };
    // Items 0 and 2 share an id but not a name, which shows that the id alone makes a duplicate.
    // Built outside the table because the text and the expected message need the same random id.
    const Json withDuplicate = [&] {
        Json j = requestJson(id, 2, 3);
        j["items"][2]["id"] = j["items"][0]["id"];
        j["items"][2]["name"] = "different";
        return j;
    }();
    // Limits are tried on both sides: 99,999 bytes pass and 100,000 do not, 200 clips pass and 201
    // do not. Version 1 passes without a list or with an empty one, while version 2 needs at least
    // one clip.
    const std::vector<Case> cases = {
        {"99,999 bytes", [&] { return padded(requestJson(id, 2, 2), 99'999); }, ""},
        {"100,000 bytes", [&] { return padded(requestJson(id, 2, 2), 100'000); }, kTooLarge},
        {"version 1 without items", [&] { return requestJson(id, 1, std::nullopt).dump(); }, ""},
        {"version 1 with an unchecked item list", [&] { return requestJson(id, 1, 0).dump(); }, ""},
        {"version 0", [&] { return requestJson(id, 0, std::nullopt).dump(); },
         kList + "\nversion: 0 (this program reads requests of version 1 and 2)"},
        {"version 3", [&] { return requestJson(id, 3, 2).dump(); },
         kList + "\nversion: 3 (this program reads requests of version 1 and 2)"},
        {"version 2 with 1 item", [&] { return requestJson(id, 2, 1).dump(); }, ""},
        {"version 2 with 200 items", [&] { return requestJson(id, 2, 200).dump(); }, ""},
        {"version 2 with 201 items", [&] { return requestJson(id, 2, 201).dump(); },
         "The request holds too many clips (200 at most)."},
        {"version 2 with 0 items", [&] { return requestJson(id, 2, 0).dump(); }, kList + kNoItems},
        {"version 2 without items", [&] { return requestJson(id, 2, std::nullopt).dump(); }, kList + kNoItems},
        {"version 2 with null items",
         [&] {
             Json j = requestJson(id, 2, std::nullopt);
             // An explicit null is a different input from a missing key, yet it must give the same
             // refusal.
             j["items"] = nullptr;
             return j.dump();
         },
         kList + kNoItems},
        {"duplicate item ids", [&] { return withDuplicate.dump(); },
         kList + "\nitems[2].id: " + withDuplicate["items"][0]["id"].get<std::string>() +
             " (the same as items[0].id; each clip has an id of its own)"},
    };
    for (const auto& c : cases) {
        // The rows share the fixture's id and so overwrite one file in a valid place, which leaves
        // the content as the cause of a refusal.
        const fs::path file = place(c.text());
        EXPECT_EQ(refusalOf([&] { OrganizerHandoffFiles::read(file, root); }), c.refusal) << c.name;
    }
}

TEST_F(OrganizerHandoffRead, MalformedContentIsTheDecodersError) {
    // The texts are cut-off JSON, an array instead of an object, a first key whose opening quote
    // became X, an id that is no UUID, and an object without senderApp.
    for (const std::string& text :
         {std::string("{"), std::string("[]"), requestJson(id, 2, 1).dump().replace(1, 1, "X"),
          Json{{"version", 1}, {"id", "not-a-uuid"}, {"name", ""}, {"senderApp", ""}}.dump(),
          Json{{"version", 1}, {"id", id.toString()}, {"name", ""}}.dump()})
        EXPECT_THROW(OrganizerHandoffFiles::read(place(text), root), json::DecodeError) << text;
}

TEST_F(OrganizerHandoffRead, ExtraKeysAreDroppedAndItemsKeptInOrder) {
    Json j = requestJson(id, 2, 3);
    j["colour"] = "blue";
    j["items"][1]["extra"] = 1;
    j["items"][2]["projectPath"] = "/somewhere/edit.json";
    const OrganizerHandoff request = OrganizerHandoffFiles::read(place(j), root);
    ASSERT_EQ(request.items->size(), 3u);
    EXPECT_EQ(request.items->at(1).itemID, "item-1");
    EXPECT_EQ(request.items->at(2).projectPath, "/somewhere/edit.json");
    // Writing the request back shows what the struct kept: unknown keys are gone at both levels,
    // and an item without a projectPath gets no such key, not even a null.
    Json back;
    toJson(back, request);
    EXPECT_FALSE(back.contains("colour"));
    EXPECT_FALSE(back["items"][1].contains("extra"));
    EXPECT_FALSE(back["items"][0].contains("projectPath"));
}

TEST_F(OrganizerHandoffRead, LocationTable) {
    const std::string text = requestJson(id, 1, std::nullopt).dump();
    const fs::path real = place(text);
    const fs::path desktop = data.elsewhere();
    struct Case {
        const char* name;
        std::function<fs::path()> file;
        std::string refusal; // empty: accepted
    };
    // The path is judged by where it leads once links are followed: to the request's file name, in
    // the folder named by its id, below the root. Rows run in order and leave their files behind,
    // so new files and links need paths of their own.
    const std::vector<Case> cases = {
        {"its own folder", [&] { return real; }, ""},
        {"a copy in another folder",
         [&] {
             writeText(desktop / "request.zembrolitehandoff", text);
             return desktop / "request.zembrolitehandoff";
         },
         kFolder},
        {"the folder of another request",
         [&] {
             const fs::path other = root / Uuid::random().toString() / "request.zembrolitehandoff";
             writeText(other, text);
             return other;
         },
         kFolder},
        {"another name in its own folder",
         [&] {
             writeText(real.parent_path() / "request.json", text);
             return real.parent_path() / "request.json";
         },
         kFolder},
        {"a link outside pointing in",
         [&] {
             fs::create_symlink(real, desktop / "link-in.zembrolitehandoff");
             return desktop / "link-in.zembrolitehandoff";
         },
         ""},
        {"a link inside pointing out to a copy",
         [&] {
             writeText(desktop / "copy" / "request.zembrolitehandoff", text);
             const fs::path link = root / Uuid::random().toString() / "request.zembrolitehandoff";
             fs::create_directories(link.parent_path());
             fs::create_symlink(desktop / "copy" / "request.zembrolitehandoff", link);
             return link;
         },
         kFolder},
        {"through a linked root folder",
         [&] {
             // The path text does not start with the root here, but it resolves to the same file
             // and must pass.
             fs::create_directory_symlink(root, desktop / "linked-root");
             return desktop / "linked-root" / id.toString() / "request.zembrolitehandoff";
         },
         ""},
    };
    for (const auto& c : cases) {
        const fs::path file = c.file();
        EXPECT_EQ(refusalOf([&] { OrganizerHandoffFiles::read(file, root); }), c.refusal) << c.name;
    }
}

TEST_F(OrganizerHandoffRead, SpecialAndMissingFiles) {
    const fs::path folder = root / id.toString();
    fs::create_directories(folder);
    // One path is used as a FIFO, then as a folder, then with nothing there. Its name and folder
    // are valid throughout, so the location is not what gets refused.
    const fs::path fifo = folder / "request.zembrolitehandoff";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Refused at once: no writer ever opens the FIFO, so a blocking read would hang here.
    EXPECT_EQ(refusalOf([&] { OrganizerHandoffFiles::read(fifo, root); }), kSpecial);
    fs::remove(fifo);

    fs::create_directory(fifo); // a folder under the request's name
    EXPECT_EQ(refusalOf([&] { OrganizerHandoffFiles::read(fifo, root); }), kSpecial);
    fs::remove(fifo);

    // A missing file surfaces as a system error, not as a refusal of the request.
    EXPECT_THROW(OrganizerHandoffFiles::read(fifo, root), std::system_error);
}

TEST(OrganizerReturnSummary, CompactTextWithItemsInOrder) {
    OrganizerReturnSummary summary{.requestID = Uuid::random(), .batch = Uuid::random(), .items = {}};
    summary.items.push_back({Uuid::random(), "item-a", "row-a", 10});
    summary.items.push_back({Uuid::random(), "", "", 2.5});
    const std::string text = summary.toJsonText();
    // The check for a colon and space works because no value in this summary contains that pair.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    const Json j = Json::parse(text);
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["id"], summary.requestID.toString());
    EXPECT_EQ(j["batch"], summary.batch.toString());
    ASSERT_EQ(j["items"].size(), 2u);
    // Comparing the whole object also catches an extra or a missing key.
    EXPECT_EQ(j["items"][0], (Json{{"resultID", summary.items[0].resultID.toString()},
                                   {"itemID", "item-a"},
                                   {"rowID", "row-a"},
                                   {"duration", 10.0}}));
    EXPECT_EQ(j["items"][1]["itemID"], "");
    EXPECT_EQ(j["items"][1]["duration"], 2.5);
}

} // namespace organizer_handoff_test
} // namespace zb
