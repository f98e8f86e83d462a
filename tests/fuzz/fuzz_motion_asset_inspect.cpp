// Feeds mutated small movies to the inspection of motion movies (the files a user picks as ring
// or motion movies). Whatever the bytes, the inspection returns an asset whose values a document
// accepts, or fails with a RenderError or ModelError: no crash, no hang. The seeds are made at
// start-up: two short green-screen movies with a red box, one of them all green.
#include "../support/TestMovies.cpp"

#include "model/Primitives.h"
#include "render/RenderError.h"
#include "rings/MotionAssetInspection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> workDir;
std::string inputPath;

void writeSeed(const QString& path, bool box) {
    zb::test::TestMovieOptions o;
    o.width = 64;
    o.height = 36;
    o.frames = 6;
    o.keyframeInterval = 3;
    zb::test::TestMovieWriter writer(path.toStdString(), o);
    for (int i = 0; i < o.frames; ++i) {
        QImage picture(o.width, o.height, QImage::Format_RGB32);
        picture.fill(QColor(0, 200, 40));
        if (box) QPainter(&picture).fillRect(QRect(10 + i, 8, 20, 12), QColor(220, 30, 30));
        writer.add(picture);
    }
    writer.finish();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    workDir = std::make_unique<QTemporaryDir>();
    inputPath = workDir->filePath("input.mp4").toStdString();
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit((*argv)[i]);
        if (arg.startsWith('-') || !QFileInfo(arg).isDir()) continue;
        writeSeed(QDir(arg).filePath("seed-box.mp4"), true);
        writeSeed(QDir(arg).filePath("seed-green.mp4"), false);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile file(QString::fromStdString(inputPath));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const zb::MotionAsset asset = zb::MotionAssets::inspect(inputPath, true);
        if (!asset.valid()) std::abort();
    } catch (const zb::RenderError&) {
    } catch (const zb::ModelError&) {
    }
    return 0;
}
