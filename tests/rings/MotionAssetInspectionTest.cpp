#include "rings/MotionAssetInspection.h"
#include "render/RenderError.h"
#include "rings/ManToManMotionAssets.h"
#include "support/LanguageScope.h"
#include "support/TestMovies.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zb {
namespace motion_asset_inspection_test {

namespace fs = std::filesystem;

const QColor kGreen(0, 200, 40);

// A green-screen movie of `frames` frames at `fps` whose frame i shows `box(i)` in red (an
// empty rectangle shows nothing).
void writeKeyedMovie(const fs::path& file, int frames, int fps, const std::function<QRect(int)>& box) {
    test::TestMovieOptions options;
    options.width = 320;
    options.height = 180;
    options.rateNumerator = fps;
    options.frames = frames;
    test::TestMovieWriter writer(file.string(), options);
    for (int i = 0; i < frames; ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(kGreen);
        QPainter(&picture).fillRect(box(i), QColor(220, 30, 30));
        writer.add(picture);
    }
    writer.finish();
}

struct MotionAssetInspection : ::testing::Test {
    QTemporaryDir dir;
    fs::path file(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }
};

TEST_F(MotionAssetInspection, MeasuresWhatShowsOnceKeyed) {
    // 75 frames at 30 fps (2.5 s); a 100 × 60 box at (110, 60) on every frame. The crop is the box
    // grown by 4 pixels; compression may smear its edge by a pixel or two.
    writeKeyedMovie(file("box.mp4"), 75, 30, [](int) { return QRect(110, 60, 100, 60); });
    const MotionAsset asset = MotionAssets::inspect(file("box.mp4"), true);
    EXPECT_EQ(asset.name, "box");
    EXPECT_EQ(asset.path, file("box.mp4").string());
    EXPECT_DOUBLE_EQ(asset.fps, 30);
    EXPECT_EQ(asset.frameCount, 75);
    EXPECT_TRUE(asset.removeGreen);
    ASSERT_EQ(asset.crop.size(), 4u);
    // Inspection fits frames to 960 × 540: 320 × 180 is left as it is.
    EXPECT_NEAR(asset.crop[0] * 320, 106, 2);
    EXPECT_NEAR(asset.crop[1] * 180, 56, 2);
    EXPECT_NEAR(asset.crop[2] * 320, 108, 4);
    EXPECT_NEAR(asset.crop[3] * 180, 68, 4);
    EXPECT_TRUE(asset.valid());
    EXPECT_NE(MotionAssets::inspect(file("box.mp4"), true).id, asset.id);

    // Without keying the opaque frame is all there is.
    EXPECT_EQ(MotionAssets::inspect(file("box.mp4"), false).crop, (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(MotionAssetInspection, EmptySamplesDoNotCountOrFail) {
    // 100 frames; samples at 0, 15, 40, 65, 85 %. A box moving right appears only from frame 60,
    // so the crop spans the boxes of the 65 % and 85 % samples (frames 65 and 85).
    writeKeyedMovie(file("late.mp4"), 100, 25,
                    [](int i) { return i >= 60 ? QRect(i * 2, 20, 20, 20) : QRect(); });
    const MotionAsset asset = MotionAssets::inspect(file("late.mp4"), true);
    EXPECT_NEAR(asset.crop[0] * 320, 130 - 4, 2);
    EXPECT_NEAR((asset.crop[0] + asset.crop[2]) * 320, 170 + 20 + 4, 3);
    EXPECT_NEAR(asset.crop[1] * 180, 16, 2);
}

TEST_F(MotionAssetInspection, RefusesWhatItCannotPlay) {
    writeKeyedMovie(file("green.mp4"), 10, 25, [](int) { return QRect(); });
    {
        test::LanguageScope english(DisplayLanguage::en);
        try {
            MotionAssets::inspect(file("green.mp4"), true);
            FAIL() << "an all-green movie was accepted";
        } catch (const RenderError& error) {
            EXPECT_EQ(error.message(),
                      "Could not detect the asset outline. Choose an asset that is not green.");
        }
    }
    QImage still(32, 32, QImage::Format_RGB32);
    still.fill(Qt::red);
    still.save(QString::fromStdString(file("still.png").string()));
    try {
        MotionAssets::inspect(file("still.png"), true);
        FAIL() << "a still image was accepted";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.message(), "動画素材を選んでください");
    }
    EXPECT_THROW(MotionAssets::inspect(file("missing.mp4"), true), RenderError);
}

TEST_F(MotionAssetInspection, FrameRateBounds) {
    const struct {
        int fps;
        bool accepted;
    } cases[] = {{240, true}, {250, false}};
    for (const auto& c : cases) {
        const fs::path movie = file("rate" + std::to_string(c.fps) + ".mp4");
        writeKeyedMovie(movie, 12, c.fps, [](int) { return QRect(10, 10, 30, 30); });
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(MotionAssets::inspect(movie, true).fps, c.fps);
        } else {
            EXPECT_THROW(MotionAssets::inspect(movie, true), ModelError) << c.fps;
        }
    }
}

MotionAsset fakeAsset(const fs::path& path) {
    MotionAsset a;
    a.id = Uuid::random();
    a.name = path.stem().string();
    a.path = path.string();
    a.fps = 30;
    a.frameCount = 10;
    a.crop = {0, 0, 1, 1};
    return a;
}

TEST(MotionAssetLoadCache, ConcurrentLoadsShareOneInspectionAndFailuresAreNotKept) {
    std::atomic<int> inspections = 0;
    std::atomic<bool> release = false;
    std::atomic<bool> fail = true;
    MotionAssetLoadCache cache([&](const fs::path& path) {
        ++inspections;
        while (!release)
            std::this_thread::yield();
        if (fail) throw RenderError("unreadable");
        return fakeAsset(path);
    });

    // Two loads in flight, the first failing: both see the failure, and it is not remembered.
    std::atomic<int> failures = 0;
    std::thread a([&] {
        try {
            cache.load("/rings/a.m4v");
        } catch (const RenderError&) {
            ++failures;
        }
    });
    while (inspections == 0)
        std::this_thread::yield();
    std::thread b([&] {
        try {
            cache.load("/rings/./a.m4v"); // the same movie, written another way
        } catch (const RenderError&) {
            ++failures;
        }
    });
    // Released only once the second load waits on the first: a loaded machine may start it late.
    while (cache.waitingFor("/rings/a.m4v") == 0)
        std::this_thread::yield();
    release = true;
    a.join();
    b.join();
    EXPECT_EQ(inspections, 1);
    EXPECT_EQ(failures, 2);

    fail = false;
    MotionAsset first, second;
    release = false;
    std::thread c([&] { first = cache.load("/rings/a.m4v"); });
    while (inspections == 1)
        std::this_thread::yield();
    std::thread d([&] { second = cache.load("/rings/a.m4v"); });
    while (cache.waitingFor("/rings/a.m4v") == 0)
        std::this_thread::yield();
    release = true;
    c.join();
    d.join();
    EXPECT_EQ(inspections, 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.load("/rings/a.m4v"), first);
    EXPECT_EQ(inspections, 2);
}

} // namespace motion_asset_inspection_test
} // namespace zb
