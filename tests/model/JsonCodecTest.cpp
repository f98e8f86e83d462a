#include "model/JsonCodec.h"
#include "model/Primitives.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <optional>
#include <string>
#include <vector>

namespace zb {
namespace json_codec_test {

TEST(JsonCodec, Base64RoundTrip) {
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i * 37 + 200));
        const auto text = json::base64Encode(bytes);
        EXPECT_EQ(json::base64Decode(text), bytes) << text;
    }
}

TEST(JsonCodec, Base64IsStrict) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"A", std::nullopt},
        {"QUJ", std::nullopt},
        {"QQ=A", std::nullopt},
        {"Q===", std::nullopt},
        {"====", std::nullopt},
        {"QQ==QUJD", std::nullopt},
        {"QU\nJ", std::nullopt},
        {"QUJ-", std::nullopt},
        {"QUJDQU_D", std::nullopt},
        {"QUJ\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bytes = json::base64Decode(c.text);
        if (!c.decoded) {
            EXPECT_FALSE(bytes) << c.text;
            continue;
        }
        ASSERT_TRUE(bytes) << c.text;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.decoded) << c.text;
    }
}

// Nesting is counted as the text is parsed; brackets inside strings, after escaped quotes and
// backslashes, do not count.
TEST(JsonCodec, NestingLimitIgnoresBracketsInStrings) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::string three = R"({"a":[{"b":1}]})";
    const Case cases[] = {
        {three, true},
        {R"([[[[1]]]])", false},
        {R"(["[[[[", "]]]]"])", true},
        {R"(["\"[[[[\"", {"k\\": [["\\"]]}])", false},
        {R"(["\\", [["x"]]])", true},
        {R"(["\\\"[[[[", 1])", true},
        {R"([{"a": "unterminated [[[[)", false},
        {R"({"s": "\u005b\u005b", "t": [[]]})", true},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            json::parse(c.text, 3);
        } catch (const json::DecodeError& e) {
            accepted = false;
            if (c.accepted) ADD_FAILURE() << c.text << ": " << e.what();
        }
        EXPECT_EQ(accepted, c.accepted) << c.text;
    }
}

// What a parse may build is bounded by the text's size and by fixed counts; beyond them the text
// is refused at the place where the bound was met, before anything further is built.
TEST(JsonCodec, ParseRefusesBeyondItsBoundsAtThePlace) {
    const auto zeros = [](std::size_t n) {
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i)
            list += i ? ",0" : "0";
        return list + "]";
    };
    // Eight bytes an item, so that the text's size allows more values than one list may hold.
    const auto numbers = [](std::size_t n) {
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i)
            list += i ? ",1234567" : "1234567";
        return list + "]";
    };
    const auto emptyTexts = [](std::size_t n) {
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i)
            list += i ? ",\"\"" : "\"\"";
        return list + "]";
    };
    const auto tenLists = [](const auto& list) {
        std::string lists = list(500'000);
        for (int i = 1; i < 10; ++i)
            lists += "," + list(500'000);
        return lists;
    };
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    std::string deepest = "m[0].k";
    for (int i = 0; i < 125; ++i)
        deepest += "[0]";
    struct Case {
        std::string text;
        std::string path; // where the refusal is told, or how it begins; empty: accepted
        json::DecodeError::Kind kind = json::DecodeError::Kind::tooLarge;
    };
    const Case cases[] = {
        {R"({"a": {"b": )" + numbers(json::maxArrayItems) + "}}", ""},
        {R"({"a": {"b": )" + numbers(json::maxArrayItems + 1) + "}}", "a.b[2000000]"},
        // Lists each within their bound, together heavier than the text's size allows; numbers
        // earn the weight the records that hold them take.
        {R"({"x": [)" + tenLists(emptyTexts) + "]}", "x[3]["},
        {R"({"x": [)" + tenLists(zeros) + "]}", ""},
        {R"({"s": [")" + std::string(20'000'000, 'A') + R"("]})", ""},
        {R"({"m": [{"k": )" + deep + "}]}", deepest, json::DecodeError::Kind::malformed},
        {std::string(128, '[') + std::string(128, ']'), ""},
    };
    for (const auto& c : cases) {
        try {
            (void)json::parse(c.text);
            EXPECT_TRUE(c.path.empty()) << "accepted, expected a refusal at " << c.path;
        } catch (const json::DecodeError& e) {
            EXPECT_TRUE(!c.path.empty() && e.path().starts_with(c.path)) << e.what();
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
}

// A refusal quotes at most a few dozen bytes of any key or token of the file, and the whole
// message stays a few hundred bytes long, however long what the file holds (a 9 MB key and a
// 10 MB number were quoted whole, and the window took a minute and a half to lay them out).
TEST(JsonCodec, ARefusalQuotesLittleOfTheFile) {
    const std::string key(9'000'000, 'k');
    std::string padding = "[{}";
    for (int i = 0; i < 3'000'000; ++i)
        padding += ",{}";
    padding += "]";
    std::string deep;
    for (int i = 0; i < 130; ++i)
        deep += "{\"" + std::string(1'000, 'd') + "\":";
    struct Case {
        const char* name;
        std::string text;
        std::string says; // what the message holds, cut
    };
    const Case cases[] = {
        {"a long key over heavy padding", "{\"" + key + "\": " + padding + "}",
         std::string(json::maxQuotedBytes, 'k') + "…["},
        {"a long number", R"({"n": )" + std::string(10'000'000, '1') + "}",
         "'" + std::string(json::maxQuotedBytes, '1') + "…'"},
        {"a long text with a control character", R"({"n": ")" + std::string(10'000'000, 't') + "\x01\"}",
         "'\"" + std::string(json::maxQuotedBytes - 1, 't') + "…'"},
        {"a long key left open", "{\"" + key, "'\"" + std::string(json::maxQuotedBytes - 1, 'k') + "…'"},
        {"nested deep under long keys", deep, std::string(json::maxQuotedBytes, 'd') + "…"},
    };
    for (const auto& c : cases) {
        try {
            (void)json::parse(c.text);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const json::DecodeError& e) {
            const std::string what = e.what();
            EXPECT_LE(what.size(), json::maxMessageBytes) << c.name << ": " << what;
            EXPECT_LE(e.path().size(), json::maxPathBytes) << c.name << ": " << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
        }
    }
}

// The parse weighs a text by what building it takes from the heap: here against the allocator's
// own count of what the built tree holds, for shapes light and heavy for their bytes.
TEST(JsonCodec, WeightIsWhatTheBuiltTreeHolds) {
    const auto allocated = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    {
        const double before = allocated();
        const std::vector<char> probe(1 << 20, 1);
        if (allocated() - before < probe.size())
            GTEST_SKIP() << "this allocator keeps no count (a sanitizer's)";
    }
    const auto repeated = [](const std::string& item, int n) {
        std::string list = "[";
        for (int i = 0; i < n; ++i)
            list += (i ? "," : "") + item;
        return list + "]";
    };
    const std::string cases[] = {
        repeated("{}", 100'000),
        repeated(R"({"a":1})", 100'000),
        repeated(R"({"a key longer than inline":[1,2.5,true,null]})", 50'000),
        repeated(R"("a")", 100'000),
        repeated(R"("")", 100'000),
        repeated(R"("a text longer than a string keeps inline")", 100'000),
        repeated("[]", 100'000),
        repeated("[[0,1],[2]]", 100'000),
        repeated("0.125", 100'000),
        R"({"one": ")" + std::string(3'000'000, 'x') + R"("})",
        test::longTracksProjectText(2, 2'000),
    };
    for (const auto& text : cases) {
        const double before = allocated();
        const Json tree = Json::parse(text);
        const double measured = allocated() - before;
        EXPECT_NEAR(double(json::weigh(text)) / measured, 1, 0.05) << text.substr(0, 60);
    }
}

// The reader skips the tree walk for keys it can tell are absent: every key present must still
// be found, whatever its length or characters, and absent or null optional keys read as absent.
TEST(JsonCodec, ReaderFindsEveryKeyPresentAndNoOther) {
    std::vector<std::string> present;
    for (int i = 0; i < 400; ++i)
        present.push_back(std::string(static_cast<std::size_t>(i % 23), static_cast<char>('a' + i % 26)) +
                          std::to_string(i * 7919));
    present.push_back("");
    present.push_back(std::string("nul\0inside", 10));
    Json object = Json::object();
    for (std::size_t i = 0; i < present.size(); ++i)
        object[present[i]] = static_cast<std::int64_t>(i);
    object["nullValue"] = nullptr;
    const json::Reader r(object, "Probe");
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i].find('\0') != std::string::npos) continue; // keys in code are C strings
        std::int64_t value = -1;
        r.required(present[i].c_str(), value);
        EXPECT_EQ(value, static_cast<std::int64_t>(i)) << present[i];
        EXPECT_TRUE(r.has(present[i].c_str())) << present[i];
    }
    for (const char* absent : {"nul", "a", "missing", "nullValu", "ullValue", "b7919x"}) {
        std::optional<std::int64_t> value = 1;
        r.optional(absent, value);
        EXPECT_FALSE(value) << absent;
        EXPECT_FALSE(r.has(absent)) << absent;
        std::int64_t required = 0;
        EXPECT_THROW(r.required(absent, required), json::DecodeError) << absent;
    }
    std::optional<std::int64_t> nulled = 1;
    r.optional("nullValue", nulled);
    EXPECT_FALSE(nulled);
}

} // namespace json_codec_test
} // namespace zb
