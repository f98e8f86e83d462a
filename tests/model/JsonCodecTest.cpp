#include "model/JsonCodec.h"
#include "model/Primitives.h"

#include <gtest/gtest.h>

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

// Nesting is counted before parsing; brackets inside strings, after escaped quotes and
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
