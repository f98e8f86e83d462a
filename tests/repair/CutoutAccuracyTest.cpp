// How closely a chest click cuts a synthetic player out: the cut-out (alpha above one half)
// against the player's own drawn silhouette inside the material's box.

#include "support/SyntheticMatch.h"

#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>

namespace zb {
namespace cutout_accuracy_test {

struct Scene {
    const char* name;
    test::SyntheticMatchOptions options;
};

// The mask of runner `index` alone, minus whatever the players drawn after him hide.
QImage ownSilhouette(const test::SyntheticMatch& match, int index, int frame) {
    test::SyntheticMatch alone(match.options());
    alone.setRunners({match.runners()[std::size_t(index)]});
    QImage own = alone.playerMask(frame);
    if (std::size_t(index) + 1 < match.runners().size()) {
        test::SyntheticMatch front(match.options());
        front.setRunners({match.runners().begin() + index + 1, match.runners().end()});
        const QImage hiding = front.playerMask(frame);
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (hiding.constScanLine(y)[x] > 127) own.scanLine(y)[x] = 0;
    }
    return own;
}

// Where a coach clicks the player: his chest, or where a player in front hides it, the middle of
// the stretch of his shirt that shows on the chest's row nearest to it.
QPointF visibleChest(const QImage& silhouette, const test::SyntheticPlayer& player) {
    const QRectF& box = player.box;
    const int y = int(box.top() + 0.3 * box.height());
    const int x = int(player.feet.x());
    const auto shows = [&](int at) {
        return at >= 0 && at < silhouette.width() && silhouette.constScanLine(y)[at] > 127;
    };
    if (shows(x)) return {player.feet.x(), double(y)};
    for (int d = 1; d < silhouette.width(); ++d)
        for (const int from : {x - d, x + d}) {
            if (!shows(from)) continue;
            const int step = from < x ? -1 : 1;
            int to = from;
            while (shows(to + step))
                to += step;
            return {(from + to) / 2.0 + 0.5, double(y)};
        }
    return {player.feet.x(), double(y)};
}

double iou(const QImage& cutout, const QImage& silhouette, const QRect& crop) {
    int both = 0, either = 0;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const bool cut = qAlpha(cutout.pixel(x, y)) > 127;
            const bool truth = silhouette.constScanLine(crop.y() + y)[crop.x() + x] > 127;
            both += cut && truth;
            either += cut || truth;
        }
    return either == 0 ? 1 : double(both) / either;
}

TEST(CutoutAccuracy, ChestClicksCutSyntheticPlayersOutClosely) {
    std::vector<Scene> scenes;
    for (const int height : {720, 1080}) {
        test::SyntheticMatchOptions o;
        o.width = height * 16 / 9;
        o.height = height;
        o.players = 8;
        o.stripes = true;
        o.shadows = true;
        o.stadiumShade = true;
        o.seed = std::uint32_t(height);
        scenes.push_back({height == 720 ? "720p" : "1080p", o});
    }
    // Two players side by side, a little apart.
    test::SyntheticMatchOptions close;
    close.players = 0;
    scenes.push_back({"close pair", close});

    std::vector<double> scores;
    std::map<std::string, int> answered;
    for (const Scene& scene : scenes) {
        test::SyntheticMatch match(scene.options);
        if (std::string(scene.name) == "close pair")
            match.setRunners({test::SyntheticMatch::straightRunner({600, 430}, {1, 0}, true),
                              test::SyntheticMatch::straightRunner({650, 440}, {-1, 0}, false)});
        for (const int frame : {0, 20}) {
            const QImage image = match.frame(frame);
            const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
            const auto players = match.players(frame);
            for (std::size_t i = 0; i < players.size(); ++i) {
                const QRectF box = players[i].box;
                // Players too small for a click or cut by the frame's edge are not clicked.
                if (box.height() < 0.06 * image.height() || !QRectF(image.rect()).contains(box)) continue;
                const QImage truth = ownSilhouette(match, int(i), frame);
                const QPointF chest = visibleChest(truth, players[i]);
                const Point click{
                    (fit.left() + chest.x() / image.width() * fit.width()) / Renderer::canvasWidth,
                    (fit.top() + chest.y() / image.height() * fit.height()) / Renderer::canvasHeight};
                for (const bool withColour : {false, true}) {
                    std::optional<RGB> colour;
                    if (withColour) {
                        const QColor g = scene.options.grass;
                        colour = RGB{g.redF(), g.greenF(), g.blueF()};
                    }
                    CutoutMethod method = CutoutMethod::manual;
                    const Graphic g = ClickPlayerCutout::make(
                        image, click, colour, 0.085, ClickPlayerCutout::standardStrategies(), &method);
                    ASSERT_TRUE(g.playerCutoutPNG);
                    const auto cut = StoredPng::decode(*g.playerCutoutPNG);
                    ASSERT_TRUE(cut);
                    // The crop the cut-out was made of, in frame pixels.
                    const double sx = image.width() / fit.width(), sy = image.height() / fit.height();
                    const QRect crop = QRectF((g.points[0].x * 1280 - fit.left()) * sx,
                                              (g.points[0].y * 720 - fit.top()) * sy,
                                              (g.points[1].x - g.points[0].x) * 1280 * sx,
                                              (g.points[1].y - g.points[0].y) * 720 * sy)
                                           .toAlignedRect()
                                           .intersected(image.rect());
                    ASSERT_EQ(crop.size(), cut->size());
                    const double score = iou(*cut, truth, crop);
                    scores.push_back(score);
                    ++answered[std::string(cutoutMethodName(method))];
                    std::printf("%-10s frame %2d player %zu %-6s IoU %.3f (%s)\n", scene.name, frame, i,
                                withColour ? "colour" : "none", score, cutoutMethodName(method).data());
                }
            }
        }
    }
    ASSERT_GE(scores.size(), 20u);
    double sum = 0;
    for (const double s : scores)
        sum += s;
    const double mean = sum / double(scores.size());
    std::printf("clicks %zu, mean IoU %.3f, lowest %.3f;", scores.size(), mean,
                *std::ranges::min_element(scores));
    for (const auto& [method, count] : answered)
        std::printf(" %s %d", method.c_str(), count);
    std::printf("\n");
    EXPECT_GE(mean, 0.85);
    // The lowest is the player half hidden behind another in the close pair: the box grown to
    // his feet also takes in a little more of the other's legs.
    EXPECT_GE(*std::ranges::min_element(scores), 0.59);
}

} // namespace cutout_accuracy_test
} // namespace zb
