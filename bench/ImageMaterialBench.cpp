// Image materials must not slow the film down. Drawing a 4,096 × 2,731 picture into a 1080p
// frame after its first draw (the cache holds it decoded and scaled), plain and turned 15°,
// cropped and multiplied, against decoding one 1080p H.264 frame on one thread
// (bench/DecodeReference.h); and loading a 6,000 × 4,000 JPEG as a material against a plain
// QImageReader read of the same file.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "materials/ImageMaterial.h"
#include "materials/ImageMaterialRenderer.h"
#include "support/TestPictures.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

namespace {

constexpr int kClipFrames = zb::bench::referenceFrames;

// A photo-like picture: smooth gradients with some detail, so PNG and JPEG do real work.
QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(40, 140, 60));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        QRadialGradient blob(QPointF((i * 7919) % size.width(), (i * 104729) % size.height()),
                             size.width() / 20.0);
        blob.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
        blob.setColorAt(1, Qt::transparent);
        p.fillRect(image.rect(), blob);
    }
    return image;
}

zb::Graphic pictureGraphic(bool turned) {
    static const QByteArray png = zb::test::pngBytes(photo({4096, 2731}));
    zb::Graphic g;
    g.kind = zb::GraphicKind::openingTitle;
    g.points = {{0.5, 0.5}};
    zb::ImageMaterial m;
    m.png = zb::Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
    m.width = 4096;
    m.height = 2731;
    if (turned) {
        g.rotation = 15;
        m.cropLeft = 0.1;
        m.cropTop = 0.05;
        m.blend = zb::ImageComposite::multiply;
    }
    g.imageMaterial = m;
    return g;
}

void drawInto1080p(benchmark::State& state, bool turned) {
    const zb::Graphic g = pictureGraphic(turned);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(60, 130, 50));
    const auto draw = [&] {
        QPainter painter(&frame);
        painter.scale(1.5, 1.5); // the 1280 × 720 canvas onto 1080p
        zb::ImageMaterialRenderer::draw(painter, g, 1, 1);
    };
    draw(); // the first draw decodes and scales
    for (auto _ : state)
        draw();
    benchmark::DoNotOptimize(frame.constBits());
}

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_DrawImage(benchmark::State& state) {
    drawInto1080p(state, false);
}
BENCHMARK(BM_DrawImage)->Unit(benchmark::kMillisecond);

void BM_DrawImageTurned(benchmark::State& state) {
    drawInto1080p(state, true);
}
BENCHMARK(BM_DrawImageTurned)->Unit(benchmark::kMillisecond);

// A crest keyed to grow and turn over ten seconds, multiplied, as a coach keys one: a new size
// and turn on every frame, drawn frame after frame of its motion.
void BM_DrawImageKeyedTurn(benchmark::State& state) {
    zb::Graphic g = pictureGraphic(false);
    zb::OpeningTitleSettings timing;
    timing.duration = 10;
    timing.animationEnabled = false;
    g.openingTitle = timing;
    g.imageMaterial->blend = zb::ImageComposite::multiply;
    g.imageMaterial->keys = {{0, {0.75, 0.3}, 0.3, 10}, {10, {0.8, 0.35}, 0.45, 40}};
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(60, 130, 50));
    int i = 0;
    const auto draw = [&] {
        QPainter painter(&frame);
        painter.scale(1.5, 1.5);
        zb::ImageMaterialRenderer::draw(painter, g, (i++ % 300) / 30.0, 1);
    };
    draw();
    for (auto _ : state)
        draw();
    benchmark::DoNotOptimize(frame.constBits());
}
BENCHMARK(BM_DrawImageKeyedTurn)->Unit(benchmark::kMillisecond);

const std::filesystem::path& bigPhoto() {
    static QTemporaryDir dir;
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::path(dir.path().toStdString()) / "photo.jpg";
        zb::test::writeBytes(p, zb::test::jpegWithOrientation(photo({6000, 4000}), 1));
        return p;
    }();
    return path;
}

void BM_ReadPhoto(benchmark::State& state) {
    const QString path = QString::fromStdString(bigPhoto().string());
    for (auto _ : state) {
        QImageReader reader(path);
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ReadPhoto)->Unit(benchmark::kMillisecond);

void BM_LoadImageMaterial(benchmark::State& state) {
    for (auto _ : state) {
        const zb::ImageMaterial m = zb::ImageMaterial::load(bigPhoto());
        benchmark::DoNotOptimize(m.png.data());
    }
}
BENCHMARK(BM_LoadImageMaterial)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / kClipFrames;
        zb::bench::printRatio("image-draw-vs-decode", t.at("BM_DrawImage") / decodePerFrame, "<=", 0.25);
        zb::bench::printRatio("image-draw-turned-vs-decode", t.at("BM_DrawImageTurned") / decodePerFrame,
                              "<=", 0.5);
        zb::bench::printRatio("image-load-vs-decode", t.at("BM_LoadImageMaterial") / t.at("BM_ReadPhoto"),
                              "<=", 2);
    });
}
