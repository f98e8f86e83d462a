/*
 * Checks how a handoff request is written to and read from JSON, when it counts as valid, and how
 * the text of a request file is decoded. item() and request() build the values, the tests vary
 * them, and padded() stretches the encoded text to an exact byte size. The struct's own valid() is
 * tested apart from decode(), which is expected to join a size limit, JSON reading and the
 * validity check in one call.
 */
#include "export/OrganizerHandoff.h"

#include "support/RecordTestSupport.h"

namespace zb {
namespace organizer_handoff_test {

using test::decoded;
using test::encoded;

// Each call draws a fresh id, so two items with the same name still differ. The path starts out
// absent.
OrganizerHandoff::Item item(std::string name = "Clip") {
    return {Uuid::random(), "item-" + name, "row-" + name, name, std::nullopt};
}

OrganizerHandoff request(std::int64_t version, std::optional<std::vector<OrganizerHandoff::Item>> items) {
    return {version, Uuid::random(), "Match 12", "/opt/organizer/bin/organizer", std::move(items)};
}

TEST(OrganizerHandoff, JsonRoundTripAndRequiredKeys) {
    auto withPath = item("二本目");
    withPath.projectPath = "/home/coach/Handoff/A/edit.json";
    // One item lacks a path and the other has one, so a single encoding shows both forms: the key
    // is left out at index 0 and written at index 1.
    const auto r = request(2, std::vector{item(), withPath});
    const auto j = encoded(r);
    EXPECT_EQ(test::roundTrip(r), r);
    EXPECT_EQ(j["id"], r.id.toString());
    EXPECT_FALSE(j["items"][0].contains("projectPath"));
    EXPECT_EQ(j["items"][1]["projectPath"], "/home/coach/Handoff/A/edit.json");
    test::expectRequired<OrganizerHandoff>(j, {"version", "id", "name", "senderApp"});
    test::expectRequired<OrganizerHandoff::Item>(j["items"][0], {"id", "itemID", "rowID", "name"});

    const auto v1 = request(1, std::nullopt);
    EXPECT_FALSE(encoded(v1).contains("items"));
    EXPECT_EQ(test::roundTrip(v1), v1);
}

TEST(OrganizerHandoff, NullOptionalsReadAsAbsentAndExtraKeysAreDropped) {
    // The request id is in lower case here and has to come back in upper case, so the spelling of
    // an id is not kept. Empty itemID and rowID strings are accepted.
    const auto j = Json::parse(R"({
        "version": 2, "id": "0b2c4a9e-1f3d-4c5b-8a7e-6d5c4b3a2f10", "name": "N", "senderApp": "/a",
        "items": [{"id": "1B2C4A9E-1F3D-4C5B-8A7E-6D5C4B3A2F10", "itemID": "", "rowID": "",
                   "name": "x", "projectPath": null, "colour": "red"}],
        "createdBy": "organizer"})");
    const auto r = decoded<OrganizerHandoff>(j);
    ASSERT_TRUE(r.items);
    EXPECT_EQ((*r.items)[0].projectPath, std::nullopt);
    EXPECT_EQ(encoded(r)["id"], "0B2C4A9E-1F3D-4C5B-8A7E-6D5C4B3A2F10");
    EXPECT_FALSE(encoded(r).contains("createdBy"));
    EXPECT_FALSE(encoded(r)["items"][0].contains("colour"));

    auto noItems = j;
    noItems["items"] = nullptr;
    EXPECT_EQ(decoded<OrganizerHandoff>(noItems).items, std::nullopt);
    auto badId = j;
    badId["id"] = "not-a-uuid";
    EXPECT_THROW(decoded<OrganizerHandoff>(badId), json::DecodeError);
    auto floatVersion = j;
    // A fraction has to fail instead of being cut to 2, which would pass as a supported version.
    floatVersion["version"] = 2.5;
    EXPECT_THROW(decoded<OrganizerHandoff>(floatVersion), json::DecodeError);
}

TEST(OrganizerHandoff, Validity) {
    const auto items = [](std::size_t n) {
        std::vector<OrganizerHandoff::Item> list;
        for (std::size_t i = 0; i < n; ++i)
            list.push_back(item(std::to_string(i)));
        return list;
    };
    // The same twins list passes under version 1 and fails under version 2: the item rules apply
    // only to version 2.
    auto twins = items(2);
    twins[1].id = twins[0].id; // every other field differs
    const struct {
        const char* what;
        OrganizerHandoff r;
        bool valid;
    } cases[] = {
        {"v1", request(1, std::nullopt), true},
        {"v1 with unchecked items", request(1, twins), true},
        {"v2 one item", request(2, items(1)), true},
        {"v2 200 items", request(2, items(200)), true},
        {"v2 201 items", request(2, items(201)), false},
        {"v2 no items", request(2, items(0)), false},
        {"v2 without list", request(2, std::nullopt), false},
        {"v2 duplicate ids", request(2, twins), false},
        {"v0", request(0, std::nullopt), false},
        {"v3", request(3, items(1)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.r.valid(), c.valid) << c.what;
}

TEST(OrganizerHandoff, ItemListOfARequestWithoutItems) {
    // Without a list, the request itself stands in as the single item: its id and name, empty
    // itemID and rowID, no path.
    const auto v1 = request(1, std::nullopt);
    const auto list = v1.itemList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (OrganizerHandoff::Item{v1.id, "", "", v1.name, std::nullopt}));
    const auto v2 = request(2, std::vector{item("a"), item("b")});
    EXPECT_EQ(v2.itemList(), *v2.items);
}

// The request text padded with trailing spaces (still valid JSON) to an exact byte size.
std::string padded(const OrganizerHandoff& r, std::size_t size) {
    auto text = encoded(r).dump();
    // resize() would also cut a longer text, so size has to be at least the length of the encoded
    // request.
    text.resize(size, ' ');
    return text;
}

TEST(OrganizerHandoff, DecodeRequestFile) {
    const auto r = request(2, std::vector{item()});
    // The limit is exclusive: 99'999 bytes decode and 100'000 fail, with the same request inside
    // both texts.
    EXPECT_EQ(OrganizerHandoff::decode(padded(r, 99'999)), r);
    EXPECT_THROW(OrganizerHandoff::decode(padded(r, 100'000)), ModelError);
    // The size is refused before decoding: oversized garbage is a model error, not a JSON one.
    EXPECT_THROW(OrganizerHandoff::decode(std::string(100'000, '{')), ModelError);
    EXPECT_THROW(OrganizerHandoff::decode("{\"version\": 2"), json::DecodeError);
    // Both texts are well-formed JSON of a small size, so what refuses them is validity: version 3
    // is not supported, and version 2 needs a list.
    EXPECT_THROW(OrganizerHandoff::decode(encoded(request(3, std::nullopt)).dump()), ModelError);
    EXPECT_THROW(OrganizerHandoff::decode(encoded(request(2, std::nullopt)).dump()), ModelError);
}

} // namespace organizer_handoff_test
} // namespace zb
