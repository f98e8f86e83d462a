// Every opening-title style drawn into a 1920 × 1080 frame, next to the decode of one 1080p H.264
// frame: the median style must cost at most half a decode, the slowest at most one. Each style is
// timed mid-entrance, fully shown and mid-exit (a 5-s title at 0.42 s, 2.5 s and 4.75 s) and
// counts at its slowest moment. Both sides run on one thread; the reference decodes a second of
// the synthetic match, encoded once in memory with libx264 at its default settings.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "model/EnumStrings.h"
#include "titles/OpeningTitleRenderer.h"
// The bench programs link the libraries only; the fixture's one source file is compiled in here.
#include "support/SyntheticMatch.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kClipFrames = zb::bench::referenceFrames;
constexpr double kMoments[] = {0.42, 2.5, 4.75};

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

zb::Graphic title(zb::OpeningTitleStyle style) {
    zb::Graphic g;
    g.id = zb::Uuid::random();
    g.kind = zb::GraphicKind::openingTitle;
    g.points = {zb::OpeningTitleRenderer::defaultAnchor(style)};
    g.size = 1;
    g.text = zb::isCornerTitle(style) ? "ハイプレス攻略" : "MATCH DAY 守備→攻撃";
    zb::OpeningTitleSettings s;
    s.style = style;
    s.subtitle = std::string(zb::defaultSubtitle(style));
    if (s.subtitle.empty()) s.subtitle = "MATCH HIGHLIGHTS";
    s.accentRGB = zb::defaultAccent(style);
    g.openingTitle = s;
    return g;
}

std::string caseName(zb::OpeningTitleStyle style, int moment) {
    return "BM_Title/" + std::string(zb::rawValue(style)) + "/" + std::to_string(moment);
}

void registerStyles() {
    for (const auto& [style, name] : zb::EnumStrings<zb::OpeningTitleStyle>::table)
        for (int m = 0; m < 3; ++m)
            benchmark::RegisterBenchmark(caseName(style, m).c_str(), [style = style,
                                                                      m](benchmark::State& state) {
                QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
                frame.fill(QColor(40, 90, 60));
                QPainter p(&frame);
                p.scale(1920.0 / 1280, 1080.0 / 720);
                const zb::Graphic g = title(style);
                for (auto _ : state)
                    zb::OpeningTitleRenderer::draw(p, g, kMoments[m], 1);
            })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts
    av_log_set_level(AV_LOG_ERROR);
    registerStyles();
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decode = t.at("BM_DecodeH264Frame") / kClipFrames;
        std::vector<double> worst;
        for (const auto& [style, name] : zb::EnumStrings<zb::OpeningTitleStyle>::table) {
            double slowest = 0;
            for (int m = 0; m < 3; ++m)
                slowest = std::max(slowest, t.at(caseName(style, m)));
            std::printf("info title %s %.3f ms (%.3f of a decode)\n", std::string(name).c_str(),
                        slowest * 1e3, slowest / decode);
            worst.push_back(slowest / decode);
        }
        std::sort(worst.begin(), worst.end());
        zb::bench::printRatio("title-style-median-vs-decode", worst[worst.size() / 2], "<=", 0.5);
        zb::bench::printRatio("title-style-worst-vs-decode", worst.back(), "<=", 1.0);
    });
}
