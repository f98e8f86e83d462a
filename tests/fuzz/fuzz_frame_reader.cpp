// Plays random sequences of clips through the frame reader, as the preview, the export and the
// analyses read them: playback streams across clips of different media (one stream per medium,
// and streams of their own), exact frames at random, person masks of the frames, sequential
// readers of clip stretches scaled to random output sizes (also in the encoder's form), random
// access with a frame generator, and rotation and scaling of decoded pictures by the converter.
// The movies are small, made once at start-up, and of the shapes that break size arithmetic:
// widths that are no multiple of 16, heights that are no multiple of 8, 4:3, portrait, a
// rotated phone movie, one and two frames, 10 to 60 frames per second, and movies cut short after
// 60 % of their bytes (an mp4 with its index in front, Matroska, a transport stream) whose media
// still count the frames of the whole files.
//
// The input is only the sequence of operations; every answer must be a picture of the size the
// reader promises, or a RenderError or MediaError. Each input starts from a new reader, so that it
// alone decides what the reader does; opening the decoders is most of an input's cost.
#include "../support/TestMovies.cpp"

#include "platform/media/FrameConverter.h"
#include "platform/media/FrameGenerator.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieProbe.h"
#include "platform/vision/PersonSegmenter.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "render/SequentialFrames.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct Shape {
    int width, height, rateNumerator, rateDenominator, frames, rotation, bFrames;
    bool cutShort = false; // the file's last 40 % gone (an mp4 keeps its index at the front)
    const char* format = "mp4";
};

// Small, so that an input plays many of them; each breaks a different rule of thumb.
constexpr std::array<Shape, 11> shapes{{
    {1096 / 8, 684 / 8, 25, 1, 12, 0, 2}, // 137 is odd: 138 × 86
    {98, 58, 30000, 1001, 10, 0, 0},      // 29.97 fps, no multiple of 16 either way
    {64, 48, 10, 1, 8, 0, 0},             // 4:3 at 10 fps
    {36, 64, 60, 1, 14, 0, 2},            // portrait 9:16 at 60 fps
    {72, 40, 30, 1, 9, 90, 0},            // a phone movie, turned on display
    {50, 30, 25, 1, 1, 0, 0},             // one frame
    {42, 26, 24, 1, 2, 270, 0},           // two frames, turned the other way
    {160, 90, 50, 1, 6, 180, 0},          // upside down
    {80, 46, 25, 1, 30, 0, 2, true},      // damaged: its later pictures' data is missing
    {80, 46, 25, 1, 30, 0, 2, true, "matroska"}, // damaged: its header still declares the whole length
    {80, 46, 25, 1, 30, 0, 2, true, "mpegts"},   // damaged: a transport stream cut short
}};

std::unique_ptr<QTemporaryDir> folder;
std::vector<zb::Media> media;

zb::Media writeMovie(const Shape& shape, int index) {
    zb::test::TestMovieOptions o;
    o.width = shape.width + shape.width % 2;
    o.height = shape.height + shape.height % 2;
    o.rateNumerator = shape.rateNumerator;
    o.rateDenominator = shape.rateDenominator;
    o.frames = shape.frames;
    o.rotation = shape.rotation;
    o.bFrames = shape.bFrames;
    o.keyframeInterval = 5;
    o.format = shape.format;
    o.faststart = shape.cutShort && o.format == "mp4";
    const std::string path = folder->filePath(QString("movie-%1").arg(index)).toStdString();
    zb::test::writeIndexMovie(path, o);
    const auto info = zb::media::probeMovie(path);
    if (shape.cutShort) zb::test::cutShort(path, 0.6);
    zb::Media m;
    m.id = zb::Uuid::random();
    m.name = path;
    m.path = path;
    m.fps = info.fps;
    m.frameCount = info.frameCount;
    return m;
}

QSize someSize(FuzzedDataProvider& input) {
    return {input.ConsumeIntegralInRange(1, 200), input.ConsumeIntegralInRange(1, 120)};
}

// A time around a medium's length, now and then before its start or past its end.
double someTime(FuzzedDataProvider& input, const zb::Media& m) {
    const double length = double(m.frameCount) / m.fps;
    return input.ConsumeFloatingPointInRange(-0.2, length + 0.2);
}

void requireFitting(const QImage& image, QSize maximum) {
    if (image.isNull() || image.width() > maximum.width() || image.height() > maximum.height() ||
        image.format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QGuiApplication app(*argc, *argv);
    folder = std::make_unique<QTemporaryDir>();
    for (std::size_t i = 0; i < shapes.size(); ++i)
        media.push_back(writeMovie(shapes[i], int(i)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    zb::FrameReader reader(input.ConsumeBool(), zb::vision::defaultPersonSegmenter());
    std::unique_ptr<zb::SequentialFrames> stretch;
    QSize stretchMaximum;
    std::optional<zb::media::FrameGenerator> generator;
    zb::media::FrameConverter converter(1);
    const zb::Uuid streams[] = {zb::Uuid::random(), zb::Uuid::random()};

    for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
        const zb::Media& m = media[input.ConsumeIntegralInRange<std::size_t>(0, media.size() - 1)];
        try {
            switch (input.ConsumeIntegralInRange(0, 6)) {
            case 0: { // the preview's playback stream, shared by clips of one medium or its own
                std::optional<zb::Uuid> stream;
                if (input.ConsumeBool()) stream = streams[input.ConsumeIntegralInRange(0, 1)];
                if (const auto image = reader.playbackFrame(m, someTime(input, m), stream))
                    requireFitting(*image, reader.playbackSize());
                break;
            }
            case 1: { // an exact frame, as a freeze or an analysis asks
                const bool detail = input.ConsumeBool();
                const auto frame = input.ConsumeIntegralInRange<std::int64_t>(-1, m.frameCount);
                if (const auto image = reader.frame(m, frame, detail)) {
                    requireFitting(*image, reader.frameSize(detail));
                    // The players in front of that frame, as the preview keeps them.
                    const QImage mask = reader.personMask(m, frame, *image);
                    if (mask.size() != image->size()) std::abort();
                }
                break;
            }
            case 2: { // a clip's stretch read forward, as the export reads it
                zb::Segment clip;
                clip.id = zb::Uuid::random();
                clip.mediaID = m.id;
                clip.startFrame = input.ConsumeIntegralInRange<std::int64_t>(0, m.frameCount - 1);
                clip.endFrame = input.ConsumeIntegralInRange<std::int64_t>(clip.startFrame + 1, m.frameCount);
                clip.speed = 1;
                stretchMaximum = someSize(input);
                stretch = std::make_unique<zb::SequentialFrames>(m, clip, stretchMaximum, nullptr,
                                                                 zb::media::DecoderOptions{1});
                [[fallthrough]];
            }
            case 3: { // the next frames of that stretch, in full colour or the encoder's form
                if (!stretch) break;
                const double at = someTime(input, m);
                if (input.ConsumeBool()) {
                    requireFitting(stretch->frame(at), stretchMaximum);
                } else if (const auto picture = stretch->encoderFrame(at, someSize(input))) {
                    if (picture->width > stretchMaximum.width() || picture->height > stretchMaximum.height())
                        std::abort();
                }
                break;
            }
            case 4: { // random access, as thumbnails and analyses read
                if (!generator || input.ConsumeBool())
                    generator.emplace(*m.path, zb::media::DecoderOptions{1});
                const QSize maximum = someSize(input);
                requireFitting(generator->image(input.ConsumeFloatingPointInRange(-1.0, 3.0), maximum),
                               maximum);
                break;
            }
            case 5: { // a decoded picture turned and scaled by a converter that outlives its sources
                if (!stretch) break;
                int rotation = 0;
                const AVFrame& picture = stretch->picture(someTime(input, m), rotation);
                const int turned = input.ConsumeBool() ? rotation : 90 * input.ConsumeIntegralInRange(-1, 4);
                const QSize maximum = someSize(input);
                requireFitting(converter.convert(picture, turned, maximum), maximum);
                break;
            }
            default: // the reader's decoders and caches let go, as a new project does
                reader.keepMasks(input.ConsumeIntegralInRange<std::size_t>(0, 3));
                stretch.reset();
            }
        } catch (const zb::RenderError&) {
        } catch (const zb::ModelError&) {
        } catch (const zb::media::MediaError&) {
        }
    }
    return 0;
}
