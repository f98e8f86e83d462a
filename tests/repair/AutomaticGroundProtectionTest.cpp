#include "repair/AutomaticGroundProtection.h"
#include "repair/EllipseDilation.h"

#include "support/SyntheticMatch.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace zb {
namespace automatic_ground_protection_test {

using GroundKey::Color;

const QColor pitch(70, 140, 55);

QImage plain(QSize size, QColor c) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

Color colorOf(QColor c) {
    return {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

// A red close-up with `grass` pixels of pitch, row by row from the top.
QImage closeUp(int grass) {
    QImage image = plain({100, 100}, QColor(190, 40, 40));
    for (int i = 0; i < grass; ++i)
        image.setPixelColor(i % 100, i / 100, pitch);
    return image;
}

TEST(AutomaticPitchColors, NoneWithoutEnoughPitch) {
    struct Case {
        const char* what;
        QImage image;
        std::optional<std::size_t> colours;
    };
    // Pitch only in odd columns: found only when every pixel is sampled.
    QImage oddColumns = plain({200, 79}, QColor(128, 128, 128));
    for (int x = 1; x < 200; x += 2)
        for (int y = 0; y < 79; ++y)
            oddColumns.setPixelColor(x, y, pitch);
    const Case cases[] = {
        {"dark", plain({640, 360}, QColor(5, 15, 5)), std::nullopt},
        {"grey", plain({640, 360}, QColor(120, 120, 120)), std::nullopt},
        {"close-up, pitch a fifth", closeUp(2000), std::nullopt},
        {"close-up, pitch just over a fifth", closeUp(2001), 2},
        {"tiny uniform pitch", plain({3, 2}, pitch), 2},
        {"shorter side below 80: every pixel", oddColumns, 2},
        {"uniform 1080p pitch", plain({1920, 1080}, pitch), 2},
    };
    for (const Case& c : cases) {
        const auto colours = GroundKey::automaticPitchColors(c.image);
        ASSERT_EQ(colours.has_value(), c.colours.has_value()) << c.what;
        if (!colours) continue;
        EXPECT_EQ(colours->size(), *c.colours) << c.what;
        for (const Color& k : *colours)
            EXPECT_EQ(k, colorOf(pitch)) << c.what;
    }
    EXPECT_FALSE(GroundKey::automaticForeground(plain({640, 360}, QColor(5, 15, 5))));
    EXPECT_FALSE(GroundKey::automaticForeground(plain({640, 360}, QColor(120, 120, 120))));
}

TEST(AutomaticPitchColors, MainColourFirstThenTheFullestShades) {
    // Three shades of grass in bands: 50 %, 30 % and 20 % of the frame, each its own bin.
    QImage image = plain({400, 400}, QColor(60, 150, 40));
    QPainter p(&image);
    p.fillRect(QRect(0, 200, 400, 120), QColor(80, 140, 60));
    p.fillRect(QRect(0, 320, 400, 80), QColor(75, 125, 65));
    p.end();
    const auto colours = GroundKey::automaticPitchColors(image);
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->size(), 4u);
    EXPECT_EQ((*colours)[1], colorOf(QColor(60, 150, 40))) << "the fullest bin first";
    EXPECT_EQ((*colours)[2], colorOf(QColor(80, 140, 60)));
    EXPECT_EQ((*colours)[3], colorOf(QColor(75, 125, 65)));
}

TEST(AutomaticPitchColors, UpperMedianOfEachChannel) {
    // One shade of grass whose green varies: 3000 pixels at 138, 2000 at 139, one at 140 and the
    // rest at 141. Every pixel is a sample; the upper of the two middle values is 140.
    QImage image = plain({100, 100}, QColor(70, 141, 55));
    for (int i = 0; i < 5001; ++i)
        image.setPixelColor(i % 100, i / 100, QColor(70, i < 3000 ? 138 : i < 5000 ? 139 : 140, 55));
    const auto colours = GroundKey::automaticPitchColors(image);
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->front(), colorOf(QColor(70, 140, 55)));
}

// A frame large enough for its samples to be tallied by two threads: its colours are those of an
// image of its samples alone (every pixel of which is a sample), tallied by one.
TEST(AutomaticPitchColors, ALargeFrameHasTheColoursOfItsSamplesAlone) {
    test::SyntheticMatchOptions options;
    options.width = 960;
    options.height = 540;
    options.stadiumShade = true;
    const QImage frame = test::SyntheticMatch(options).frame(3);
    const int step = 540 / 80;
    QImage samples(960 / step, 540 / step, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < samples.height(); ++y)
        for (int x = 0; x < samples.width(); ++x)
            samples.setPixel(x, y, frame.pixel(x * step, y * step));
    const auto colours = GroundKey::automaticPitchColors(frame);
    ASSERT_TRUE(colours);
    EXPECT_GE(colours->size(), 2u);
    EXPECT_EQ(colours, GroundKey::automaticPitchColors(samples));
}

TEST(AutomaticForeground, AnalysesAtMost960PixelsWide) {
    struct Case {
        QSize frame, analysed;
    };
    const Case cases[] = {
        {{1920, 1080}, {960, 540}}, {{1280, 720}, {960, 540}}, {{640, 360}, {640, 360}},
        {{960, 1}, {960, 1}},       {{3000, 1}, {960, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundKey::automaticAnalysisSize(c.frame), c.analysed) << c.frame.width();

    QImage frame = plain({1920, 1080}, pitch);
    QPainter(&frame).fillRect(QRect(900, 400, 60, 200), QColor(200, 30, 30));
    const auto layer = GroundKey::automaticForeground(frame);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->size(), frame.size());
    EXPECT_EQ(layer->pixel(930, 500), frame.pixel(930, 500)) << "the player";
    EXPECT_EQ(qAlpha(layer->pixel(200, 200)), 0) << "the pitch";
}

TEST(AutomaticForeground, ReducesAFrameByteForByteAsOpenCVsAreaResize) {
    // The analysis frame feeds the pitch colours and the key: the quick 4:3 path must not change
    // a byte, ties included (sums of sixteenths ending in a half, which round to even).
    QImage noise(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(37);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            const int a = int(random.bounded(256));
            noise.setPixel(x, y,
                           qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                              int(random.bounded(256)), a)));
        }
    test::SyntheticMatchOptions options;
    options.width = 1280;
    options.height = 720;
    const QImage match =
        test::SyntheticMatch(options).frame(3).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const char* what;
        QImage frame;
        QSize reduced;
    };
    for (const Case& c : {Case{"noise", noise, {960, 540}}, Case{"match", match, {960, 540}},
                          Case{"a 4:3 crop", noise.copy(0, 0, 12, 9), {9, 6}},
                          Case{"one quick group a row", noise.copy(0, 0, 4, 4), {3, 3}},
                          Case{"an odd count of quick groups", noise.copy(8, 4, 20, 12), {15, 9}},
                          Case{"another ratio", noise.copy(0, 0, 1000, 600), {960, 576}}}) {
        SCOPED_TRACE(c.what);
        QImage ours(c.reduced, QImage::Format_ARGB32_Premultiplied);
        GroundKey::reduceForAnalysis(c.frame, ours);
        const cv::Mat in(c.frame.height(), c.frame.width(), CV_8UC4, const_cast<uchar*>(c.frame.constBits()),
                         std::size_t(c.frame.bytesPerLine()));
        cv::Mat expected;
        cv::resize(in, expected, cv::Size(c.reduced.width(), c.reduced.height()), 0, 0, cv::INTER_AREA);
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y)
            differing +=
                std::memcmp(ours.constScanLine(y), expected.ptr(y), std::size_t(ours.width()) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows";
    }
}

// A 1080p frame goes through its own halving, keying and doubling a row at a time: its layer
// must be the layer of its reduced frame (whose alpha, the frame being opaque, is the coverage)
// enlarged bilinearly as OpenCV does and applied to the frame.
TEST(AutomaticForeground, FullHdLayerIsTheReducedFramesCoverageEnlarged) {
    test::SyntheticMatchOptions options;
    options.width = 1920;
    options.height = 1080;
    options.panPerFrame = 3;
    options.stadiumShade = true;
    const test::SyntheticMatch match(options);
    for (const int index : {4, 12}) {
        const QImage frame = match.frame(index).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage reduced(GroundKey::automaticAnalysisSize(frame.size()), QImage::Format_ARGB32_Premultiplied);
        GroundKey::reduceForAnalysis(frame, reduced);
        const auto small = GroundKey::automaticForeground(reduced);
        ASSERT_TRUE(small);
        cv::Mat coverage(reduced.height(), reduced.width(), CV_8UC1), enlarged;
        for (int y = 0; y < reduced.height(); ++y)
            for (int x = 0; x < reduced.width(); ++x)
                coverage.at<std::uint8_t>(y, x) = std::uint8_t(qAlpha(small->pixel(x, y)));
        cv::resize(coverage, enlarged, cv::Size(frame.width(), frame.height()), 0, 0, cv::INTER_LINEAR);
        QImage mask(frame.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                mask.setPixel(x, y, qRgba(0, 0, 0, enlarged.at<std::uint8_t>(y, x)));
        const QImage expected = GroundKey::combinedForeground(frame, mask, mask);

        const auto layer = GroundKey::automaticForeground(frame);
        ASSERT_TRUE(layer);
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            differing += std::memcmp(layer->constScanLine(y), expected.constScanLine(y),
                                     std::size_t(frame.width()) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows of frame " << index;
    }
}

TEST(AutomaticForeground, AKeptAreaClearsTheRestAndChangesNothingInIt) {
    // Each way the mask is enlarged (doubled, 4:3, none, another ratio, and doubled from a given
    // halving): kept in a few boxes and ragged edges down both sides of the frame, given as
    // bytes or as runs, the layer is the whole layer there, byte for byte, and transparent
    // elsewhere.
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(640, 360), QSize(1000, 600)}) {
        SCOPED_TRACE(size.width());
        test::SyntheticMatchOptions options;
        options.width = size.width();
        options.height = size.height();
        const QImage frame =
            test::SyntheticMatch(options).frame(5).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cv::Mat kept = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
        QRandomGenerator random(51);
        for (int i = 0; i < 12; ++i) {
            const int w = 1 + int(random.bounded(size.width() / 6)),
                      h = 1 + int(random.bounded(size.height() / 4));
            cv::rectangle(
                kept,
                cv::Rect(int(random.bounded(size.width() - w)), int(random.bounded(size.height() - h)), w, h),
                cv::Scalar(255), cv::FILLED);
        }
        for (int y = 0; y < size.height(); y += 3) {
            kept.at<std::uint8_t>(y, size.width() - 1 - y % 17) = 255;
            kept.at<std::uint8_t>(y, y % 13) = 255;
        }
        RowRuns runs;
        nonzeroRuns(kept.ptr<std::uint8_t>(0), kept.step, size.width(), size.height(), runs);
        QImage halved(size / 2, QImage::Format_ARGB32_Premultiplied);
        const cv::Mat in(frame.height(), frame.width(), CV_8UC4, const_cast<uchar*>(frame.constBits()),
                         std::size_t(frame.bytesPerLine()));
        cv::Mat halvedRows(halved.height(), halved.width(), CV_8UC4, halved.bits(),
                           std::size_t(halved.bytesPerLine()));
        cv::resize(in, halvedRows, halvedRows.size(), 0, 0, cv::INTER_AREA);

        struct Form {
            const char* name;
            GroundKey::KeptArea area;
            bool halved;
        };
        for (const Form& form : {Form{"bytes", {kept.ptr<std::uint8_t>(0), kept.step}, false},
                                 Form{"runs", {nullptr, 0, &runs}, false},
                                 Form{"runs, given halving", {nullptr, 0, &runs}, true}}) {
            SCOPED_TRACE(form.name);
            const auto whole = form.halved ? GroundKey::automaticForeground(frame, {}, halved)
                                           : GroundKey::automaticForeground(frame);
            const auto within = form.halved ? GroundKey::automaticForeground(frame, form.area, halved)
                                            : GroundKey::automaticForeground(frame, form.area);
            ASSERT_TRUE(whole && within);
            ASSERT_EQ(within->size(), size);
            int differing = 0, keptPixels = 0, shown = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const bool inside = kept.at<std::uint8_t>(y, x) != 0;
                    const QRgb expected = inside ? whole->pixel(x, y) : 0;
                    differing += within->pixel(x, y) != expected;
                    keptPixels += inside;
                    shown += inside && qAlpha(expected) > 0;
                }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(shown, 0) << "the boxes hold players or lines";
            EXPECT_LT(keptPixels, size.width() * size.height() / 2);
        }
    }
}

TEST(AutomaticForeground, LayersMadeOneAfterAnotherShowNothingOfTheLastOnes) {
    // Kept layers reuse the buffers of the layers let go before them, clearing only where those
    // were kept: each one must still be the whole layer in its own area and transparent
    // elsewhere, whatever came before it, even a layer written over by its holder.
    const QSize size(640, 360);
    test::SyntheticMatchOptions options;
    options.width = size.width();
    options.height = size.height();
    options.players = 20;
    const QImage frame =
        test::SyntheticMatch(options).frame(3).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage halved(size / 2, QImage::Format_ARGB32_Premultiplied);
    const cv::Mat in(frame.height(), frame.width(), CV_8UC4, const_cast<uchar*>(frame.constBits()),
                     std::size_t(frame.bytesPerLine()));
    cv::Mat halvedRows(halved.height(), halved.width(), CV_8UC4, halved.bits(), std::size_t(halved.bytesPerLine()));
    cv::resize(in, halvedRows, halvedRows.size(), 0, 0, cv::INTER_AREA);
    const auto whole = GroundKey::automaticForeground(frame, {}, halved);
    ASSERT_TRUE(whole);

    const auto boxes = [&](std::vector<cv::Rect> rects) {
        cv::Mat kept = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
        for (const cv::Rect& r : rects)
            kept(r & cv::Rect(0, 0, size.width(), size.height())).setTo(255);
        return kept;
    };
    const cv::Mat everywhere = boxes({{0, 0, 640, 360}}), left = boxes({{0, 0, 300, 360}}),
                  spots = boxes({{5, 5, 30, 40}, {400, 100, 3, 200}, {639, 0, 1, 360}}), nowhere = boxes({});
    struct Step {
        const char* name;
        const cv::Mat* kept;
        bool overwrite; // the holder writes over its copy before letting it go
    };
    for (const Step& step : {Step{"everywhere", &everywhere, false}, Step{"spots", &spots, false},
                             Step{"left", &left, true}, Step{"nowhere", &nowhere, false},
                             Step{"spots again", &spots, false}, Step{"everywhere again", &everywhere, false}}) {
        SCOPED_TRACE(step.name);
        RowRuns runs;
        nonzeroRuns(step.kept->data, step.kept->step, size.width(), size.height(), runs);
        auto layer = GroundKey::automaticForeground(frame, {nullptr, 0, &runs}, halved);
        ASSERT_TRUE(layer);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += layer->pixel(x, y) != (step.kept->at<std::uint8_t>(y, x) ? whole->pixel(x, y) : 0u);
        EXPECT_EQ(differing, 0);
        if (step.overwrite) {
            const QImage shared = *layer;
            layer->fill(Qt::white);
            EXPECT_EQ(shared.pixel(320, 180), whole->pixel(320, 180)) << "a copy written over keeps the layer";
        }
    }
}

TEST(AutomaticForeground, AGivenHalvingIsAnalysedInPlaceOfTheFrameOwn) {
    // A full HD frame is analysed at half its size anyway: given OpenCV's halving (the bytes its
    // own halving makes), its layer is the same. A 720p frame is then analysed at half its size
    // instead of 960 wide: the same players stand out, kept in the same area.
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        test::SyntheticMatchOptions options;
        options.width = size.width();
        options.height = size.height();
        options.panPerFrame = 3;
        const QImage frame =
            test::SyntheticMatch(options).frame(7).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cv::Mat kept = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
        kept(cv::Rect(0, size.height() / 3, size.width(), size.height() / 2)).setTo(255);
        const GroundKey::KeptArea area{kept.ptr<std::uint8_t>(0), kept.step};
        const cv::Mat in(frame.height(), frame.width(), CV_8UC4, const_cast<uchar*>(frame.constBits()),
                         std::size_t(frame.bytesPerLine()));
        QImage halved(size / 2, QImage::Format_ARGB32_Premultiplied);
        cv::Mat out(halved.height(), halved.width(), CV_8UC4, halved.bits(),
                    std::size_t(halved.bytesPerLine()));
        cv::resize(in, out, out.size(), 0, 0, cv::INTER_AREA);

        const auto own = GroundKey::automaticForeground(frame, area);
        const auto given = GroundKey::automaticForeground(frame, area, halved);
        ASSERT_TRUE(own && given);
        ASSERT_EQ(given->size(), size);
        std::int64_t differing = 0, shown = 0, far = 0, outside = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = own->pixel(x, y), b = given->pixel(x, y);
                differing += a != b;
                shown += qAlpha(a) > 0;
                far += std::abs(qAlpha(a) - qAlpha(b)) > 128;
                outside += !kept.at<std::uint8_t>(y, x) && b != 0;
            }
        EXPECT_GT(shown, 2000);
        EXPECT_EQ(outside, 0);
        if (size.width() == 1920)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_LT(far, shown / 10) << "pixels the two analyses disagree on";
        // A halving that does not fit the frame is not read.
        const auto unfit = GroundKey::automaticForeground(frame, area, halved.copy(0, 0, 10, 10));
        ASSERT_TRUE(unfit);
        EXPECT_EQ(*unfit, *own);
    }
}

TEST(CombinedForeground, UnionOfTheTwoMasks) {
    const QImage frame = plain({8, 4}, QColor(200, 100, 50));
    QImage first = plain({8, 4}, Qt::transparent);
    QPainter(&first).fillRect(QRect(0, 0, 4, 4), QColor(255, 255, 255));
    const QImage clear = plain({8, 4}, Qt::transparent);
    const QImage opaque = plain({8, 4}, Qt::white);

    const QImage alone = GroundKey::combinedForeground(frame, first, clear);
    EXPECT_EQ(alone.pixel(1, 1), frame.pixel(1, 1));
    EXPECT_EQ(alone.pixel(6, 1), 0u);
    EXPECT_EQ(GroundKey::combinedForeground(frame, clear, first), alone) << "either way round";
    EXPECT_EQ(GroundKey::combinedForeground(frame, opaque, opaque), frame);
}

} // namespace automatic_ground_protection_test
} // namespace zb
