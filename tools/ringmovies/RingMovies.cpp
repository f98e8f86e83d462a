// Draws the ring movies the program ships, each a two-second loop on a green screen that the
// program keys away when it plays them:
// - "Rings/<colour>.m4v" for the four palette colours with a rotating ring of their own: a
//   dashed ring lying on the grass that turns once per loop, with two arrowheads riding on it;
//   the black ring is dark grey with lighter edges, so that a tint can recolour all of it;
// - "Rings/FireRing.m4v": a red-orange ring with a hot core and flickering flames;
// - "Rings/ColorRing.m4v": a thick saturated red ring with a white highlight and a pulsing glow;
// - "StarterLibrary.json", listing the colour rings with the orange one first.
//
// Usage: ringmovies RESOURCES_FOLDER

#include "platform/media/MovieWriter.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
constexpr int kFrames = 60;
constexpr int kRate = 30;
const QColor kScreen(0, 190, 40);

using Draw = std::function<void(QPainter&, double phase)>; // phase 0…1 over the loop

void write(const std::filesystem::path& file, int width, int height, const Draw& draw) {
    zb::media::VideoEncoding video;
    video.width = width;
    video.height = height;
    video.bitRate = 900'000;
    video.rateNumerator = kRate;
    video.rateDenominator = 1;
    video.preset = "medium";
    zb::media::MovieWriter writer(file.string(), video, std::nullopt);
    writer.start();
    for (int i = 0; i < kFrames; ++i) {
        QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
        frame.fill(kScreen);
        {
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, double(i) / kFrames);
        }
        writer.appendVideo(writer.picture(frame), i);
    }
    writer.finishVideo();
    writer.finish();
}

// A point of the ring's ellipse at angle `a` (0 at the right, growing towards the viewer).
QPointF onRing(QPointF centre, double rx, double ry, double a) {
    return {centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a)};
}

QPainterPath arc(QPointF centre, double rx, double ry, double from, double to) {
    QPainterPath path;
    const int steps = std::max(4, int(std::abs(to - from) * 24));
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = onRing(centre, rx, ry, from + (to - from) * i / steps);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

QPen pen(const QColor& c, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPen p(c, width);
    p.setCapStyle(cap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

QColor shade(const QColor& c, double f) {
    const auto scaled = [f](float v) { return static_cast<float>(std::clamp(v * f, 0.0, 1.0)); };
    return QColor::fromRgbF(scaled(c.redF()), scaled(c.greenF()), scaled(c.blueF()));
}

QColor mix(const QColor& a, const QColor& b, double t) {
    const auto between = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(between(a.redF(), b.redF()), between(a.greenF(), b.greenF()),
                            between(a.blueF(), b.blueF()));
}

// The rotating ring of one colour: twelve dashes turning once per loop, the near side wider and
// brighter than the far side, and two arrowheads showing the direction of turn.
Draw rotatingRing(QColor body, QColor light) {
    return [=](QPainter& p, double phase) {
        const QPointF centre(240, 90);
        const double rx = 200, ry = 66;
        // A dark rim under the dashes keeps the ring readable on light grass.
        p.strokePath(arc(centre, rx, ry, 0, 2 * pi), pen(shade(body, 0.45), 5));
        const int dashes = 12;
        const double turn = 2 * pi * phase;
        for (int k = 0; k < dashes; ++k) {
            const double from = turn + 2 * pi * k / dashes;
            const double to = from + 2 * pi / dashes * 0.62;
            const double near = 0.5 + 0.5 * std::sin((from + to) / 2); // 1 in front, 0 behind
            const double width = 9 + 7 * near;
            p.strokePath(arc(centre, rx, ry, from, to), pen(shade(body, 0.75 + 0.25 * near), width));
            p.strokePath(arc(centre, rx, ry - width * 0.18, from + 0.04, to - 0.04),
                         pen(mix(body, light, 0.35 + 0.5 * near), width * 0.32));
        }
        // Arrowheads riding on the ring half a turn apart.
        for (const double offset : {0.0, pi}) {
            const double a = turn + offset + 0.3;
            const QPointF tip = onRing(centre, rx, ry, a + 0.16);
            const QPointF base = onRing(centre, rx, ry, a);
            const QPointF along = tip - base;
            const double len = std::hypot(along.x(), along.y());
            const QPointF n(-along.y() / len, along.x() / len);
            const double near = 0.5 + 0.5 * std::sin(a);
            const double half = 10 + 6 * near;
            QPainterPath head;
            head.moveTo(tip + along / len * 6);
            head.lineTo(base + n * half);
            head.lineTo(base - n * half);
            head.closeSubpath();
            p.fillPath(head, mix(body, light, 0.6));
            p.strokePath(head, pen(shade(body, 0.6), 2));
        }
    };
}

const QColor kFlame = QColor::fromRgbF(1, 0.38, 0.08);
const QColor kFlameBase = QColor::fromRgbF(1, 0.75, 0.18);
const QColor kFireCore = QColor::fromRgbF(1, 0.15, 0.1);

// The fire ring: a red ring with an orange glow and a hot white-yellow core line, and flames
// that rise from it and flicker on their own rhythms (whole periods per loop, so it repeats).
void fireRing(QPainter& p, double phase) {
    const QPointF centre(240, 150);
    const double rx = 196, ry = 64;
    p.strokePath(arc(centre, rx, ry, 0, 2 * pi), pen(shade(kFlame, 0.85), 18));
    p.strokePath(arc(centre, rx, ry, 0, 2 * pi), pen(kFireCore, 10));
    p.strokePath(arc(centre, rx, ry, 0, 2 * pi), pen(QColor::fromRgbF(1, 0.85, 0.55), 3));
    const int flames = 22;
    for (int i = 0; i < flames; ++i) {
        const double a = 2 * pi * (i + 0.5) / flames;
        const QPointF base = onRing(centre, rx, ry, a);
        const double near = 0.5 + 0.5 * std::sin(a);
        const int beats = 1 + i % 3;
        const double flicker = 0.5 + 0.5 * std::sin(2 * pi * (beats * phase + i * 0.37));
        const double height = (34 + 40 * flicker) * (0.7 + 0.3 * near);
        const double sway = 6 * std::sin(2 * pi * (phase * 2 + i * 0.21));
        const double half = 9 + 4 * near;
        QPainterPath flame;
        flame.moveTo(base.x() - half, base.y());
        flame.quadTo(base.x() - half * 1.1, base.y() - height * 0.65, base.x() + sway, base.y() - height);
        flame.quadTo(base.x() + half * 0.1, base.y() - height * 0.3, base.x() + half, base.y());
        flame.closeSubpath();
        QLinearGradient g(base, QPointF(base.x(), base.y() - height));
        g.setColorAt(0, kFlameBase);
        g.setColorAt(0.55, kFlame);
        g.setColorAt(1, kFireCore);
        p.fillPath(flame, g);
        // The hot inner tongue stays almost white.
        QPainterPath core;
        core.moveTo(base.x() - half * 0.35, base.y());
        core.quadTo(base.x() - half * 0.3, base.y() - height * 0.35, base.x() + sway * 0.5,
                    base.y() - height * 0.5);
        core.quadTo(base.x() + half * 0.1, base.y() - height * 0.2, base.x() + half * 0.35, base.y());
        core.closeSubpath();
        p.fillPath(core, QColor::fromRgbF(1, 0.95, 0.8));
    }
    // The front half of the ring passes in front of the flames that rise behind it.
    p.strokePath(arc(centre, rx, ry, 0.15, pi - 0.15), pen(kFireCore, 10));
    p.strokePath(arc(centre, rx, ry, 0.15, pi - 0.15), pen(QColor::fromRgbF(1, 0.85, 0.55), 3));
}

const QColor kColorRing = QColor::fromRgbF(1, 0.18, 0.24);

// The colour ring: a thick saturated ring with a glow that breathes once per loop, a thin white
// highlight along its upper edge and a light running round it.
void colorRing(QPainter& p, double phase) {
    const QPointF centre(240, 90);
    const double rx = 200, ry = 66;
    const double breath = 0.5 + 0.5 * std::sin(2 * pi * phase);
    p.strokePath(arc(centre, rx, ry, 0, 2 * pi),
                 pen(shade(kColorRing, 0.55 + 0.2 * breath), 22 + 6 * breath));
    p.strokePath(arc(centre, rx, ry, 0, 2 * pi), pen(kColorRing, 14));
    p.strokePath(arc(centre, rx, ry - 3, 0, 2 * pi), pen(QColor::fromRgbF(1, 0.92, 0.92), 2.2));
    const double a = 2 * pi * phase;
    p.strokePath(arc(centre, rx, ry, a, a + 0.55), pen(QColor::fromRgbF(1, 0.8, 0.82), 8));
    p.strokePath(arc(centre, rx, ry, a + 0.1, a + 0.45), pen(Qt::white, 4));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ringmovies RESOURCES_FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path root = argv[1];
        const std::filesystem::path rings = root / "Rings";
        std::filesystem::create_directories(rings);
        const struct {
            const char* name;
            QColor body;
            QColor light;
        } colours[] = {
            {"オレンジ", QColor::fromRgbF(1, 0.55, 0.12), QColor::fromRgbF(1, 0.86, 0.55)},
            {"ピンク", QColor::fromRgbF(1, 0.2, 0.42), QColor::fromRgbF(1, 0.7, 0.8)},
            {"青", QColor::fromRgbF(0, 0.58, 1), QColor::fromRgbF(0.6, 0.85, 1)},
            {"黒", QColor::fromRgbF(0.1, 0.1, 0.11), QColor::fromRgbF(0.5, 0.5, 0.52)},
        };
        std::string list = "[\n";
        for (const auto& c : colours) {
            const std::string file = std::string(c.name) + ".m4v";
            write(rings / file, 480, 180, rotatingRing(c.body, c.light));
            list += std::string(list.size() > 2 ? ",\n" : "") + "  \"Rings/" + file + "\"";
        }
        list += "\n]\n";
        write(rings / "FireRing.m4v", 480, 240, fireRing);
        write(rings / "ColorRing.m4v", 480, 180, colorRing);
        std::ofstream(root / "StarterLibrary.json", std::ios::binary) << list;
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ringmovies: %s\n", error.what());
        return 1;
    }
}
