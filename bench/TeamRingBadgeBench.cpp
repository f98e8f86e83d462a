// The viewer lays out the badges of a selected team ring on every redraw and on every press, with
// no cache. For a full team of 64 tracked members that layout must stay a small part of
// composing the frame it is drawn over: at most a tenth of one 720p frame with that team ring.

#include "BenchSupport.h"

#include "model/Model.h"
#include "render/Renderer.h"
#include "rings/TeamRingBadgeGeometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using namespace zb;

constexpr std::int64_t kFrame = 40;

// 64 tracked members spread over the pitch, each moving a little from frame to frame.
const Segment& clip() {
    static const Segment segment = [] {
        Segment s;
        s.id = Uuid::random();
        s.kind = Segment::Kind::video;
        s.endFrame = 300;
        Graphic team = Graphic::make(GraphicKind::teamRing, 1);
        team.points.clear();
        std::vector<RingTrack> tracks;
        for (int i = 0; i < 64; ++i) {
            const Point p{0.08 + 0.84 * (i % 8) / 7.0, 0.15 + 0.75 * (i / 8) / 7.0};
            RingTrack t;
            for (std::int64_t f = 0; f < 300; ++f)
                t.samples.push_back({f, {p.x + 0.0002 * static_cast<double>(f), p.y}, std::nullopt});
            t.requestedEnd = 299;
            team.points.push_back(p);
            tracks.push_back(std::move(t));
        }
        team.ringTrack = tracks.front();
        team.teamTracks = std::vector<RingTrack>(tracks.begin() + 1, tracks.end());
        s.graphics = {team};
        return s;
    }();
    return segment;
}

void BM_BadgeLayout64(benchmark::State& state) {
    const Graphic& team = clip().graphics.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(TeamRingBadgeGeometry::layouts(team, clip(), kFrame, QSizeF(1280, 720),
                                                                QRectF(0.005, 0.01, 0.99, 0.98)));
}
BENCHMARK(BM_BadgeLayout64)->Unit(benchmark::kMicrosecond);

// The reference: the 720p frame with the same team ring composed over a source picture.
void BM_ComposeTeamRing720(benchmark::State& state) {
    QImage base(1280, 720, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(40, 140, 60));
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    Renderer::FrameInputs in;
    in.localTime = kFrame / 30.0;
    in.sourceFrame = kFrame;
    in.base = &base;
    in.animationTime = in.localTime;
    const auto once = [&] {
        QPainter painter(&target);
        Renderer::draw(painter, QSizeF(1280, 720), clip(), in);
    };
    once();
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ComposeTeamRing720)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        if (t.contains("BM_BadgeLayout64") && t.contains("BM_ComposeTeamRing720"))
            zb::bench::printRatio("team-ring-badges-vs-compose",
                                  t.at("BM_BadgeLayout64") / t.at("BM_ComposeTeamRing720"), "<=", 0.1);
    });
}
