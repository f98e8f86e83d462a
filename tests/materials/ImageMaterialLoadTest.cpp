#include "materials/ImageMaterial.h"

#include "support/TestPictures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace image_material_load_test {

QImage decoded(const ImageMaterial& m) {
    return QImage::fromData(m.png.data(), int(m.png.size()), "png");
}

struct Files {
    QTemporaryDir dir;
    std::filesystem::path write(const char* name, const QByteArray& bytes) {
        const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
        test::writeBytes(path, bytes);
        return path;
    }
};

TEST(ImageMaterialLoad, TurnedPhotoComesOutUprightWithinTheLongestSide) {
    Files files;
    // Stored 4800 × 3200, shown turned a quarter clockwise: upright it is 3200 wide, 4800 high.
    const auto path =
        files.write("photo.jpg", test::jpegWithOrientation(test::markedPicture({4800, 3200}), 6));
    const ImageMaterial m = ImageMaterial::load(path);
    EXPECT_EQ(m.width, 2731);
    EXPECT_EQ(m.height, 4096);
    const QImage image = decoded(m);
    ASSERT_EQ(image.size(), QSize(2731, 4096));
    // The red quarter was top left as stored; turned clockwise it lies top right.
    EXPECT_GT(qRed(image.pixel(2500, 200)), 200);
    EXPECT_GT(qBlue(image.pixel(200, 200)), 200);
    EXPECT_EQ(m.cropLeft + m.cropRight + m.cropTop + m.cropBottom, 0);
    EXPECT_EQ(m.blend, ImageComposite::normal);
    EXPECT_FALSE(m.autoKeyframe);
    EXPECT_TRUE(m.keys.empty());
    EXPECT_TRUE(m.valid());
}

TEST(ImageMaterialLoad, SmallPicturesKeepTheirSize) {
    Files files;
    for (const QSize size : {QSize(100, 50), QSize(4096, 10), QSize(1, 1)}) {
        const auto path = files.write("small.png", test::pngBytes(test::markedPicture(size)));
        const ImageMaterial m = ImageMaterial::load(path);
        EXPECT_EQ(QSize(int(m.width), int(m.height)), size);
        EXPECT_EQ(decoded(m).size(), size);
    }
}

TEST(ImageMaterialLoad, RefusesWhatIsNotOneStillPictureOfAllowedSize) {
    Files files;
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"animated.gif", test::animatedGif(3)},
        {"wide.png", test::pngClaiming({40'000, 10})},     // a side above 32,768
        {"many.png", test::pngClaiming({12'000, 9'000})},  // 108 million pixels
        {"huge.png", test::pngClaiming({30'000, 30'000})}, // would take 3.6 GB decoded
        {"empty.png", QByteArray()},
        {"text.png", QByteArray("not a picture")},
        {"screen.gif", test::gifLargerThanItsFrame(40'000)}, // its screen, not its frame, is too wide
    };
    for (const auto& file : refused)
        EXPECT_THROW(ImageMaterial::load(files.write(file.name, file.bytes)), ModelError) << file.name;
    EXPECT_THROW(ImageMaterial::load(files.write("x", {}).parent_path() / "missing.png"), ModelError);
    // One frame of the same kind of file is a still picture.
    EXPECT_NO_THROW(ImageMaterial::load(files.write("still.gif", test::animatedGif(1))));
}

} // namespace image_material_load_test
} // namespace zb
