// Erasing a person who stands on a painted line, from a chest click: two stills of a wide shot in
// tests/fixtures/erase-on-painted-line (a real pitch's grass with a bright touchline 4 pixels
// wide, one real person about 82 pixels tall pasted with the shoes on it, and the same picture
// without the person). The cut-out once took the line along the whole width of a box grown at his
// feet, and the erase cut a gap into the touchline; the fair-haired woman kept a light arc of her
// hair on the grass.

#include "support/BuildPaths.h"
#include "support/PeopleFootage.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "render/RendererGeometry.h"
#include "repair/StoredPng.h"

#include <gtest/gtest.h>

#include <QImage>

#include <opencv2/imgproc.hpp>

namespace zb {
namespace painted_line_erase_test {

// The fixture's picture `name`.png as BGR.
cv::Mat fixture(const std::string& name) {
    const QImage read(
        QString::fromStdString(test::sourceDir() + "/tests/fixtures/erase-on-painted-line/" + name + ".png"));
    return read.isNull() ? cv::Mat() : test::bgrOf(read);
}

struct Case {
    const char* still;
    double x, y; // the chest click, a unit point of the canvas
    // The most of the line's difference the erase may leave, against the same with the person on
    // it. Her dark sole on the line is still partly left out of the cut-out and stays as a few dark
    // pixels on the line, which weigh much against the little of the line she hides.
    double line;
};

TEST(PaintedLineErase, TheLineRunsOnThroughThePatchAndNothingOfThePersonStays) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    ASSERT_TRUE(footage) << "the people footage is not installed (Debian package opencv-doc, scripts/setup)";
    const cv::Mat ground = fixture("ground");
    ASSERT_FALSE(ground.empty());
    // The touchline: the bright paint across the grass near the picture's foot.
    cv::Mat line = cv::Mat::zeros(ground.size(), CV_8UC1);
    for (int y = ground.rows * 3 / 4; y < ground.rows; ++y)
        for (int x = 0; x < ground.cols; ++x) {
            const cv::Vec3b c = ground.at<cv::Vec3b>(y, x);
            if (c[0] > 190 && c[1] > 190 && c[2] > 190) line.at<std::uint8_t>(y, x) = 255;
        }
    ASSERT_GT(cv::countNonZero(line), 1000);
    int frame = 0;
    // The man also clicked a pixel or two lower: his box then ends inside the line, where his dark
    // shoe parts it on every row the box holds.
    for (const Case& c : {Case{"man-red-jacket", 0.09609, 0.85097, 0.35},
                          Case{"man-red-jacket", 0.09609, 0.85097 + 1.0 / 720, 0.35},
                          Case{"man-red-jacket", 0.09609 - 1.0 / 1280, 0.85097 + 2.0 / 720, 0.35},
                          Case{"woman-fair-hair", 0.33203, 0.85792, 0.8}}) {
        SCOPED_TRACE(testing::Message() << c.still << " at " << c.x << ", " << c.y);
        const cv::Mat picture = fixture(c.still);
        ASSERT_EQ(picture.size(), ground.size());
        cv::Mat difference, truth;
        cv::absdiff(picture, ground, difference);
        cv::cvtColor(difference, truth, cv::COLOR_BGR2GRAY);
        truth = truth > 0;
        const cv::Rect him = cv::boundingRect(truth);
        // The picture is the canvas's size: a unit point is a pixel's centre at that share.
        test::FootagePerson person{++frame, cv::Point(int(c.x * picture.cols), int(c.y * picture.rows)),
                                   false,   c.still,
                                   picture, ground,
                                   truth,   line};
        const test::ErasedPerson erased = test::erasePerson(*footage, person);
        ASSERT_TRUE(erased.patched) << "the click was refused";
        // Along the line over his bounds and the erase area, the difference to the empty ground
        // is a small part of what it was with him on it: the patch does not cut a gap into it.
        EXPECT_LE(erased.line, c.line);
        // Every pixel of the person, his hair included, is ground.
        EXPECT_LE(erased.left, 0.02);
        // The cut-out holds his shoes but not the line beside them.
        const auto cut = StoredPng::decode(*erased.material.playerCutoutPNG);
        ASSERT_TRUE(cut);
        const QImage image = test::imageOf(picture);
        const QRect at = PlayerMovement::sourcePixels(erased.material, image);
        ASSERT_EQ(cut->size(), at.size());
        int taken = 0, beside = 0;
        for (int y = 0; y < at.height(); ++y)
            for (int x = 0; x < at.width(); ++x) {
                const cv::Point p(at.x() + x, at.y() + y);
                if (!line.at<std::uint8_t>(p) || (p.x >= him.x - 2 && p.x < him.br().x + 2)) continue;
                ++beside;
                taken += qAlpha(cut->pixel(x, y)) > 127;
            }
        EXPECT_GT(beside, 0);
        EXPECT_LE(taken, beside / 20) << "the cut-out takes the line beside his shoes";
    }
}

} // namespace painted_line_erase_test
} // namespace zb
