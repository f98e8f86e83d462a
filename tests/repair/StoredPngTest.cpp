#include "repair/StoredPng.h"

#include "support/TestPictures.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace zb {
namespace stored_png_test {

Blob blobOf(const QByteArray& bytes) {
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Only PNG is decoded: another format's header may announce a smaller picture than the one it
// decodes to (a GIF's screen against its frame), so its size could not be bounded before
// decoding. The bytes of the last case once decoded to a picture past the side limit.
TEST(StoredPng, DecodesPngOnly) {
    const QImage picture = test::markedPicture(QSize(8, 6));
    const auto png = StoredPng::decode(blobOf(encoded(picture, "png")));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), picture.size());
    EXPECT_EQ(png->format(), QImage::Format_ARGB32_Premultiplied);
    for (const QByteArray& other : {encoded(picture, "bmp"), encoded(picture, "jpeg"), test::animatedGif(2),
                                    QByteArray::fromBase64("R0lGODlhUESJAE5HUiwAGAAAAAAAAAAACAAAREFUeJw=")})
        EXPECT_FALSE(StoredPng::decode(blobOf(other))) << other.left(6).toStdString();
}

// The header's size and the side limit of a read, as every stored picture's reader uses them.
TEST(StoredPng, SizeFromTheHeaderAndReadsWithinASide) {
    const Blob picture = blobOf(encoded(test::markedPicture(QSize(40, 30)), "png"));
    EXPECT_EQ(StoredPng::storedSize(picture), QSize(40, 30));
    EXPECT_EQ(StoredPng::storedSize(blobOf(test::pngClaiming({60'000, 60'000}))), QSize(60'000, 60'000));
    for (const auto& [format, bytes] : test::nonPngPictures(test::markedPicture(QSize(8, 6))))
        EXPECT_FALSE(StoredPng::storedSize(blobOf(bytes))) << format;
    const struct {
        int maxSide;
        qint64 maxBytes;
        bool reads;
    } cases[] = {{40, 40 * 30 * 4, true},
                 {39, 40 * 30 * 4, false},
                 {40, 40 * 30 * 4 - 1, false},
                 {100'000, 1 << 30, true}};
    for (const auto& c : cases) {
        const auto image = StoredPng::read(picture, c.maxSide, c.maxBytes);
        EXPECT_EQ(image.has_value(), c.reads) << c.maxSide << " " << c.maxBytes;
        if (image) {
            EXPECT_EQ(image->size(), QSize(40, 30));
        }
    }
}

} // namespace stored_png_test
} // namespace zb
