/*
 * Draws small full-screen passes on a GlThread and checks the images that come back. Most passes
 * come from one helper, which joins the gradient shader, a size and a uniform block; a second
 * helper works out the expected colour at five points and compares. Region passes are compared
 * with a cut from the whole image instead. Passes that cannot be drawn must give an empty result,
 * and after a failed pass the same thread must still draw. Each test creates its own GlThread, so
 * no context state passes between tests.
 */
#include "platform/gpu/GlThread.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zb::gpu {
namespace gl_thread_test {

// Red and green encode the pixel's top-left position, blue and alpha come from a uniform block:
// a wrong row order, a half-pixel offset or a misbound block all show.
const FragmentProgram kGradient{"gradient", R"glsl(
layout(std140) uniform Probe { vec4 tint; };
uniform vec2 targetSize;
out vec4 fragColor;
void main() {
    vec2 p = vec2(gl_FragCoord.x, targetSize.y - gl_FragCoord.y);
    fragColor = vec4(p.x / targetSize.x, p.y / targetSize.y, tint.b, 1.0) * tint.a;
}
)glsl"};

// The undeclared name makes this shader fail to compile.
const FragmentProgram kBroken{"broken", "out vec4 fragColor; void main() { fragColor = undefinedThing; }"};

// Must match the shader's std140 block of the same name, here a single vec4.
struct Probe {
    Vec4 tint;
};

// The pass holds a pointer to the program, which is a namespace constant and so outlives it.
FullScreenPass gradientPass(QSize size, Vec4 tint) {
    return {&kGradient, size, {UniformBlock::of("Probe", Probe{tint})}};
}

// Expected byte of a channel at value v, premultiplied by alpha a (both 0…1).
int expectedByte(double v, double a) {
    // For example, 0.75 at alpha 0.5 gives 95.6, rounded to 96.
    return int(std::lround(v * a * 255.0));
}

// The format ASSERT leaves this helper alone; the calling test carries on.
void expectGradient(const QImage& image, double blue, double alpha) {
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    for (QPoint at :
         {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w / 2, h / 3), QPoint(w - 1, h - 1)}) {
        const QRgb px = image.pixel(at);
        // Half is added because a fragment is shaded at its pixel's centre. At width 64 the first
        // column is 0.5 / 64 of 255, about 2, so a half-pixel shift exceeds the tolerance of 1.
        EXPECT_NEAR(qRed(px), expectedByte((at.x() + 0.5) / w, alpha), 1) << at.x() << "," << at.y();
        EXPECT_NEAR(qGreen(px), expectedByte((at.y() + 0.5) / h, alpha), 1) << at.x() << "," << at.y();
        EXPECT_NEAR(qBlue(px), expectedByte(blue, alpha), 1);
        EXPECT_NEAR(qAlpha(px), expectedByte(1, alpha), 1);
    }
}

TEST(GlThread, HasAContextUnderTheDisplayServer) {
    GlThread gl;
    ASSERT_TRUE(gl.available());
    const auto version = gl.glslVersion();
    ASSERT_TRUE(version);
    EXPECT_TRUE(*version == "330 core" || *version == "300 es") << *version;
}

TEST(GlThread, DrawsUprightPixelCentresAndReadsUniformBlocks) {
    GlThread gl;
    // A second, smaller pass reuses the grown framebuffer and must read only its own corner.
    for (auto [size, tint] : std::vector<std::pair<QSize, Vec4>>{{QSize(64, 48), {0, 0, 0.25f, 1}},
                                                                 {QSize(37, 11), {0, 0, 0.75f, 0.5f}},
                                                                 {QSize(200, 90), {0, 0, 1, 1}}}) {
        const auto image = gl.render(gradientPass(size, tint));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), size);
        expectGradient(*image, tint[2], tint[3]);
    }
}

TEST(GlThread, ARegionIsACutOutOfTheWholePass) {
    GlThread gl;
    const Vec4 tint{0, 0, 0.5f, 1};
    const auto whole = gl.render(gradientPass(QSize(200, 90), tint));
    ASSERT_TRUE(whole);
    // Odd and even edges, corners, one pixel and the whole target.
    for (QRect region : {QRect(13, 7, 50, 21), QRect(150, 80, 50, 10), QRect(0, 0, 1, 1),
                         QRect(199, 0, 1, 90), QRect(0, 0, 200, 90)}) {
        FullScreenPass pass = gradientPass(QSize(200, 90), tint);
        pass.region = region;
        const auto image = gl.render(pass);
        ASSERT_TRUE(image) << region.x() << "," << region.y();
        // Compared exactly, with no tolerance: a region must keep the coordinates of the whole
        // target, not start its own gradient.
        EXPECT_EQ(*image, whole->copy(region)) << region.x() << "," << region.y();
    }
    // The scissor of a region pass does not limit the next whole pass.
    EXPECT_EQ(*gl.render(gradientPass(QSize(200, 90), tint)), *whole);

    FullScreenPass outside = gradientPass(QSize(200, 90), tint);
    // Reaches 210 by 100 on a 200 by 90 target; a region partly outside is refused, not clipped.
    outside.region = QRect(190, 80, 20, 20);
    EXPECT_FALSE(gl.render(outside));
}

TEST(GlThread, FailuresGiveNoImageAndLeaveTheThreadUsable) {
    GlThread gl;
    struct TooSmall {
        float x;
    };
    // In turn: a shader that does not compile, a block of one float where the shader wants four, a
    // target too wide, an empty one, and no program.
    const std::vector<FullScreenPass> failing{
        {&kBroken, QSize(8, 8), {}},
        {&kBroken, QSize(8, 8), {}}, // stays failed without a second compile
        {&kGradient, QSize(8, 8), {UniformBlock::of("Probe", TooSmall{1})}},
        {&kGradient, QSize(100000, 4), {UniformBlock::of("Probe", Probe{{0, 0, 0, 1}})}},
        {&kGradient, QSize(0, 4), {UniformBlock::of("Probe", Probe{{0, 0, 0, 1}})}},
        {nullptr, QSize(8, 8), {}},
    };
    for (const auto& pass : failing)
        EXPECT_FALSE(gl.render(pass));
    const auto image = gl.render(gradientPass(QSize(16, 16), {0, 0, 0.5f, 1}));
    ASSERT_TRUE(image);
    expectGradient(*image, 0.5, 1);
}

TEST(GlThread, ServesSeveralCallingThreadsAtOnce) {
    GlThread gl;
    // Sized before the threads start, so each writes its own element and nothing is reallocated
    // under them.
    std::vector<std::optional<QImage>> results(6);
    std::vector<std::thread> callers;
    for (int i = 0; i < int(results.size()); ++i)
        callers.emplace_back([&, i] {
            // Width and blue both depend on the index, so an image handed to the wrong caller is
            // noticed.
            results[i] = gl.render(gradientPass(QSize(40 + i, 30), {0, 0, i / 8.0f, 1}));
        });
    for (auto& t : callers)
        t.join();
    for (int i = 0; i < int(results.size()); ++i) {
        ASSERT_TRUE(results[i]);
        EXPECT_EQ(results[i]->width(), 40 + i);
        expectGradient(*results[i], i / 8.0, 1);
    }
}

TEST(GlThread, RefusingAContextOrStoppingGivesNoImage) {
    GlThread refusing({.refuseContext = true});
    EXPECT_FALSE(refusing.available());
    EXPECT_FALSE(refusing.render(gradientPass(QSize(8, 8), {0, 0, 0, 1})));

    GlThread stopped;
    // Drawing once first shows that the later empty result comes from stopping.
    ASSERT_TRUE(stopped.render(gradientPass(QSize(8, 8), {0, 0, 0, 1})));
    stopped.stop();
    EXPECT_FALSE(stopped.render(gradientPass(QSize(8, 8), {0, 0, 0, 1})));
}

} // namespace gl_thread_test
} // namespace zb::gpu
