// A ghost replay's poses cut out of real footage of people (support/PeopleFootage.h), with the
// standard engines: the same help a click gets, the frame around the crop and the tracked height.

#include "support/PeopleFootage.h"

#include "ghost/GhostReplayBuilder.h"
#include "render/RendererGeometry.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace zb {
namespace ghost_cutout_footage_test {

using test::PeopleFootage;

// Without the frame around the crop and his height, the walker in the dark jacket came out with
// under half of him.
TEST(GhostCutoutFootage, WalkersAreCutOutFromTheirTrackedFeetAndHeight) {
    const PeopleFootage* f = PeopleFootage::shared();
    ASSERT_TRUE(f) << "the people footage is not installed (Debian package opencv-doc, scripts/setup)";
    const auto engines = GhostReplayBuilder::standardEngines(f->media());
    const struct {
        const char* name;
        int frame, x, y;
        double least = 0.6; // overlap with the truth
    } cases[] = {
        {"dark jacket", 80, 272, 193},
        {"walker by the tape", 260, 499, 197},
        {"walker far off", 200, 501, 166},
        // Light clothing on light tarmac, which the ground key takes for ground: refused before
        // ("Could not detect the player"), cut out now, most of them.
        {"light jacket and white hood", 170, 298, 189, 0.45},
        {"white hood and light coat", 140, 536, 212, 0.45},
    };
    for (const auto& c : cases) {
        const QImage image = f->frame(c.frame);
        const cv::Mat truth = f->personMask(test::bgrOf(image), {c.x, c.y});
        const cv::Rect him = cv::boundingRect(truth);
        const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
        const Point foot{(fit.left() + (him.x + him.width / 2.0) * fit.width() / image.width()) / 1280,
                         (fit.top() + him.br().y * fit.height() / image.height()) / 720};
        RingTrack track;
        track.samples.push_back({.frame = c.frame,
                                 .foot = foot,
                                 .bodyBox = NormalizedRect{0, 0, 0, double(him.height) / image.height()}});
        track.requestedEnd = c.frame;
        try {
            const GhostReplaySample s =
                GhostReplayBuilder::cutout(image, track, c.frame, foot, 0, engines.cutouts);
            QImage sprite;
            ASSERT_TRUE(sprite.loadFromData(s.png.data(), int(s.png.size()), "png")) << c.name;
            // The sprite over the frame: how much of him it holds, and how much else.
            int both = 0, either = 0;
            for (int y = him.y - him.height / 2; y < him.br().y + him.height / 4; ++y)
                for (int x = him.x - him.width; x < him.br().x + him.width; ++x) {
                    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
                    const double cx = (fit.left() + (x + 0.5) * fit.width() / image.width()) / 1280;
                    const double cy = (fit.top() + (y + 0.5) * fit.height() / image.height()) / 720;
                    const double u = (cx - s.rect[0].x) / (s.rect[1].x - s.rect[0].x);
                    const double v = (cy - s.rect[0].y) / (s.rect[1].y - s.rect[0].y);
                    const bool kept =
                        u >= 0 && v >= 0 && u < 1 && v < 1 &&
                        qAlpha(sprite.pixel(int(u * sprite.width()), int(v * sprite.height()))) > 127;
                    const bool person = truth.at<std::uint8_t>(y, x) != 0;
                    both += kept && person;
                    either += kept || person;
                }
            EXPECT_GE(double(both) / either, c.least) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

} // namespace ghost_cutout_footage_test
} // namespace zb
