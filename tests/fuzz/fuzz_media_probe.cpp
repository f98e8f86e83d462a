// Feeds mutated small movies to the movie probe, the decoder and the reading of sample times. Whatever the bytes, opening,
// probing and decoding a few frames either works or fails with a MediaError: no crash, no hang,
// no leak. The seeds are made at start-up (no movie files live in the repository): an mp4 with
// B-frames and rotation, a Matroska file and an mp4 with its index in front, and movies cut short
// after 60 % of their bytes (Matroska, a transport stream, an mp4 whose index was to follow its
// data), written into the first corpus folder named on the command line.
#include "../support/TestMovies.cpp"

#include "platform/media/FrameGenerator.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/MovieProbe.h"
#include "platform/media/SampleTimes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> workDir;
std::string inputPath;

void writeSeeds(const QString& folder) {
    const auto seed = [&](const char* name, auto&& adjust, bool cutShort = false) {
        zb::test::TestMovieOptions o;
        o.width = 64;
        o.height = 36;
        o.frames = 8;
        o.keyframeInterval = 4;
        adjust(o);
        const std::string path = QDir(folder).filePath(name).toStdString();
        zb::test::writeIndexMovie(path, o);
        if (cutShort) zb::test::cutShort(path, 0.6);
    };
    seed("seed-bframes-rotated.mp4", [](auto& o) {
        o.bFrames = 2;
        o.rotation = 90;
    });
    seed("seed-2997.mkv", [](auto& o) {
        o.rateNumerator = 30000;
        o.rateDenominator = 1001;
        o.format = "matroska";
    });
    seed("seed-faststart.mp4", [](auto& o) {
        o.faststart = true;
        o.startSeconds = 0.5;
    });
    seed("seed-cut.mkv", [](auto& o) { o.format = "matroska"; }, true);
    seed("seed-cut.ts", [](auto& o) {
        o.format = "mpegts";
        o.bFrames = 2;
    }, true);
    seed("seed-cut-index-last.mp4", [](auto&) {}, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    workDir = std::make_unique<QTemporaryDir>();
    inputPath = workDir->filePath("input").toStdString();
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit((*argv)[i]);
        if (arg.startsWith('-') || !QFileInfo(arg).isDir()) continue;
        writeSeeds(arg);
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
    // Each input takes one of the program's four ways into a movie, chosen by its last byte:
    // the import's probe, sequential decoding as playback and export read, random access as
    // thumbnails and analysis read, or the sample times of a stretch as an export starts its
    // decoders. Opening a movie is most of the cost of an input (the decoder's context is
    // allocated afresh each time), so one opening per input lets the fuzzer try four times as
    // many inputs as doing all of them would.
    try {
        // One thread: each input opens new decoders, and thread start-up would dominate.
        const zb::media::DecoderOptions options{1};
        switch (size > 0 ? data[size - 1] % 4 : 0) {
        case 0:
            zb::media::probeMovie(inputPath);
            break;
        case 1: {
            zb::media::MovieDecoder decoder(inputPath, options);
            const double fps = decoder.info().fps > 0 ? decoder.info().fps : 25;
            decoder.start(0);
            for (int n = 0; n < 12; ++n)
                decoder.advance(n / fps);
            break;
        }
        case 3:
            zb::media::readSampleTimes(inputPath, 0.1, 0.2);
            break;
        default: {
            zb::media::FrameGenerator generator(inputPath, options);
            generator.image(generator.info().duration, {48, 48});
            generator.image(0, {48, 48});
        }
        }
    } catch (const zb::media::MediaError&) {
    }
    return 0;
}
