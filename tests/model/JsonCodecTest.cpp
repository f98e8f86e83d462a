#include "model/JsonCodec.h"
#include "model/Primitives.h"

#include <gtest/gtest.h>

namespace zb {
namespace json_codec_test {

TEST(JsonCodec, Base64RoundTrip) {
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 200));
        const auto text = json::base64Encode(bytes);
        EXPECT_EQ(json::base64Decode(text), bytes) << text;
    }
}

} // namespace json_codec_test
} // namespace zb
