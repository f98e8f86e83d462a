/*
 * Tests the record of a placed PNG image with its crop, blend mode and timed transform keys.
 * sample() gives a valid material that the tests encode, damage or edit. Decoding and validity are
 * separate steps: decoding refuses missing keys and unknown blend strings, while valid() checks
 * sizes, crops and the order of the keys on a finished value.
 */
#include "materials/ImageMaterial.h"

#include "model/JsonCodec.h"
#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace image_material_test {

using test::decoded;
using test::encoded;

// A plain centred key, so that a list of these can only be refused for its times.
ImageTransformKey key(double time) {
    return {time, {0.5, 0.5}, 1, std::nullopt};
}

ImageMaterial sample() {
    ImageMaterial m;
    m.png = Blob({0x89, 'P', 'N', 'G', 1, 2, 3});
    m.width = 640;
    m.height = 480;
    m.cropLeft = 0.1;
    m.cropRight = 0.2;
    m.cropTop = 0.05;
    m.cropBottom = 0;
    m.blend = ImageComposite::overlay;
    m.autoKeyframe = true;
    // One key has no rotation and the other has one, so the round trip covers both forms.
    m.keys = {{0, {0.5, 0.5}, 1, std::nullopt}, {1.5, {-2, 3}, 0.2, -360.0}};
    return m;
}

TEST(ImageComposite, RawStringsAreTheJapaneseWordsByteForByte) {
    // The escapes fix the exact UTF-8 bytes, whatever encoding the compiler assumes for the
    // source.
    const std::pair<ImageComposite, const char*> expected[] = {
        {ImageComposite::normal, "\xE9\x80\x9A\xE5\xB8\xB8"},
        {ImageComposite::multiply, "\xE4\xB9\x97\xE7\xAE\x97"},
        {ImageComposite::screen, "\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\xB3"},
        {ImageComposite::overlay, "\xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\xE3\x83\xAC\xE3\x82\xA4"},
        {ImageComposite::plus, "\xE5\x8A\xA0\xE7\xAE\x97"},
    };
    const auto cases = allCases<ImageComposite>();
    // An added blend case stops the test here, before the loop would read past the end of
    // expected.
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
    }
}

TEST(ImageMaterial, RoundTrip) {
    const auto m = sample();
    const auto j = json::parse(json::dump(encoded(m)));
    EXPECT_EQ(j["blend"], "\xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\xE3\x83\xAC\xE3\x82\xA4");
    EXPECT_EQ(decoded<ImageMaterial>(j), m);
    // A key without rotation is written without the key and reads back without rotation.
    EXPECT_FALSE(j["keys"][0].contains("rotation"));
    EXPECT_EQ(j["keys"][1]["rotation"], -360.0);
}

TEST(ImageMaterial, EveryKeyIsRequired) {
    const auto full = encoded(sample());
    for (const auto& [key, value] : full.items()) {
        auto j = full;
        j.erase(key);
        EXPECT_THROW(decoded<ImageMaterial>(j), json::DecodeError) << key;
    }
    // rotation isn't in this list because a key may lack it.
    for (const char* key : {"time", "position", "scale"}) {
        auto j = encoded(sample().keys[1]);
        j.erase(key);
        EXPECT_THROW(decoded<ImageTransformKey>(j), json::DecodeError) << key;
    }
}

TEST(ImageMaterial, BlendMustBeOneOfTheRawStrings) {
    auto j = encoded(sample());
    // The stored words are the only accepted form; even the enum's own case name, normal, is
    // refused.
    for (const char* raw : {"Normal", "normal", ""}) {
        j["blend"] = raw;
        EXPECT_THROW(decoded<ImageMaterial>(j), json::DecodeError) << raw;
    }
    j["blend"] = "\xE9\x80\x9A\xE5\xB8\xB8";
    EXPECT_EQ(decoded<ImageMaterial>(j).blend, ImageComposite::normal);
}

TEST(ImageMaterial, Validity) {
    using Edit = void (*)(ImageMaterial&);
    // Crops are limited both singly and in opposite pairs: 0.95 + 0.03 = 0.98 passes and 0.5 +
    // 0.49 = 0.99 fails, while 0.96 on one side fails although its total is lower. The large PNG
    // rows use zero-filled blobs, so valid() goes by their size and does not ask for a signature.
    // Negative zero passes because it compares equal to 0.
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"sample", [](ImageMaterial&) {}, true},
        {"png 32,000,000 bytes",
         [](ImageMaterial& m) { m.png = Blob(std::vector<std::uint8_t>(32'000'000)); }, true},
        {"png 32,000,001 bytes",
         [](ImageMaterial& m) { m.png = Blob(std::vector<std::uint8_t>(32'000'001)); }, false},
        {"empty png", [](ImageMaterial& m) { m.png = Blob(); }, false},
        {"width 4096", [](ImageMaterial& m) { m.width = 4096; }, true},
        {"width 4097", [](ImageMaterial& m) { m.width = 4097; }, false},
        {"width 0", [](ImageMaterial& m) { m.width = 0; }, false},
        {"height -5", [](ImageMaterial& m) { m.height = -5; }, false},
        {"crop 0.95 + 0.03", [](ImageMaterial& m) { m.cropLeft = 0.95, m.cropRight = 0.03; }, true},
        {"crop 0.5 + 0.49", [](ImageMaterial& m) { m.cropLeft = 0.5, m.cropRight = 0.49; }, false},
        {"crop 0.96", [](ImageMaterial& m) { m.cropBottom = 0.96, m.cropTop = 0; }, false},
        {"cropTop -0.01", [](ImageMaterial& m) { m.cropTop = -0.01; }, false},
        {"cropTop -0", [](ImageMaterial& m) { m.cropTop = -0.0; }, true},
        {"crop NaN", [](ImageMaterial& m) { m.cropRight = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"no keys", [](ImageMaterial& m) { m.keys.clear(); }, true},
        {"key time -0", [](ImageMaterial& m) { m.keys[0].time = -0.0; }, true},
        {"key time -0.001", [](ImageMaterial& m) { m.keys[0].time = -0.001; }, false},
        {"key x 3", [](ImageMaterial& m) { m.keys[0].position.x = 3; }, true},
        {"key x 3.0001", [](ImageMaterial& m) { m.keys[0].position.x = 3.0001; }, false},
        {"key scale 0.19", [](ImageMaterial& m) { m.keys[0].scale = 0.19; }, false},
        {"key rotation 360.5", [](ImageMaterial& m) { m.keys[0].rotation = 360.5; }, false},
        {"keys 0, 1, 1",
         [](ImageMaterial& m) {
             // Times must strictly increase, so an equal time is refused just as a step back is.
             m.keys = {key(0), key(1), key(1)};
         },
         false},
        {"keys 0, 1, 0.5",
         [](ImageMaterial& m) {
             m.keys = {key(0), key(1), key(0.5)};
         },
         false},
        {"one key", [](ImageMaterial& m) { m.keys = {key(7)}; }, true},
    };
    for (const auto& c : cases) {
        auto m = sample();
        c.edit(m);
        EXPECT_EQ(m.valid(), c.valid) << c.name;
    }
}

TEST(ImageMaterial, AtMostTenThousandKeys) {
    // Default-made keys already hold an accepted position and scale, so only the times need
    // filling in.
    std::vector<ImageTransformKey> keys(10'000);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i].time = static_cast<double>(i);
    EXPECT_TRUE(validTransformKeys(keys));
    // The extra key's time still follows the order, so the refusal comes from the count of 10,001.
    keys.push_back({10'000.0, {}, 1, std::nullopt});
    EXPECT_FALSE(validTransformKeys(keys));
}

} // namespace image_material_test
} // namespace zb
