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

} // namespace stored_png_test
} // namespace zb
