// Turning an image file the user chose or dropped into the picture an image material carries.
// The file comes from anywhere: a few hundred bytes can claim a picture of billions of pixels, so
// the stored size is read from the header and checked before a single pixel is decoded, and the
// reader's allocation limit is raised for this read only, and only as far as the checked size
// needs.

#include "materials/ImageMaterial.h"

#include "render/ImageReadLimit.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr int kLoadMaxStoredSide = 32'768;
constexpr double kLoadMaxStoredPixels = 100'000'000;
constexpr int kLoadLongestSide = 4096;
// zlib level 1: a photo of 4,096 pixels encodes in a fraction of the time the default level
// takes, for a file barely larger. (The writer maps quality 100 … 0 onto levels 0 … 9.)
constexpr int kLoadPngQuality = 80;

// The reader on the file: with no format given, the one its content shows; with one, that
// format and no other, so the decoding reads the format that was measured.
QImageReader* openImageReader(QImageReader& reader, QFile& file, const std::filesystem::path& path,
                              const QByteArray& format = {}) {
    file.setFileName(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    reader.setDevice(&file);
    if (format.isEmpty()) {
        reader.setDecideFormatFromContent(true);
    } else {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    return &reader;
}

// A GIF decodes to its logical screen, whatever size its first frame states: the screen is read
// from the file's header, so that its size is checked before decoding as well.
QSize gifScreen(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(10);
    if (head.size() < 10) return {};
    const auto word = [&](int at) {
        return int(std::uint8_t(head[at])) | int(std::uint8_t(head[at + 1])) << 8;
    };
    return {word(6), word(8)};
}

// Bytes one decoded pixel of the stored format takes; 16-bit and float pictures take more.
int decodedBytesPerPixel(QImage::Format format) {
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return std::max(4, (bits + 7) / 8);
}

QSize fittedToLongestSide(QSize stored) {
    const int longest = std::max(stored.width(), stored.height());
    if (longest <= kLoadLongestSide) return stored;
    const double k = double(kLoadLongestSide) / longest;
    return {std::clamp(int(std::lround(stored.width() * k)), 1, kLoadLongestSide),
            std::clamp(int(std::lround(stored.height() * k)), 1, kLoadLongestSide)};
}

} // namespace

ImageMaterial ImageMaterial::load(const std::filesystem::path& path) {
    QFile file;
    QImageReader reader;
    if (!openImageReader(reader, file, path) || !reader.canRead()) throw ModelError();
    // Animated pictures and multi-page documents are not one still image. Counting frames decodes
    // no pixels; the reader is then opened afresh so that image 0 is read from the start.
    if (reader.imageCount() != 1) throw ModelError();
    const QByteArray storedFormat = reader.format();
    QSize stored = reader.size();
    if (storedFormat == "gif") stored = stored.expandedTo(gifScreen(path));
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1) throw ModelError();
    if (stored.width() > kLoadMaxStoredSide || stored.height() > kLoadMaxStoredSide) throw ModelError();
    const double pixels = double(stored.width()) * double(stored.height());
    if (pixels > kLoadMaxStoredPixels) throw ModelError();
    const QImage::Format format = reader.imageFormat();

    QFile again;
    QImageReader decoder;
    if (storedFormat.isEmpty() || !openImageReader(decoder, again, path, storedFormat)) throw ModelError();
    decoder.setAutoTransform(true);
    // Decoders that cannot scale while decoding allocate the whole stored picture first.
    const double needed = pixels * decodedBytesPerPixel(format) / (1024.0 * 1024.0);
    const QSize target = fittedToLongestSide(stored);
    if (target != stored) decoder.setScaledSize(target);
    QImage image = withImageAllocationLimit(int(std::ceil(needed)) + 1, [&] { return decoder.read(); });
    // The header is all that was checked before decoding; the picture, turned upright or not,
    // must agree with it.
    if (image.isNull() || !(image.size().boundedTo(stored) == image.size() ||
                            image.size().boundedTo(stored.transposed()) == image.size()))
        throw ModelError();
    // A reader that ignores the scaled size, or rounds it its own way, is brought to the limit
    // here; nothing is ever enlarged.
    const QSize upright = image.size();
    const QSize limited = fittedToLongestSide(upright);
    if (limited != upright) image = image.scaled(limited, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly)) throw ModelError();
    QImageWriter writer(&out, "png");
    writer.setQuality(kLoadPngQuality);
    if (!writer.write(image)) throw ModelError();

    ImageMaterial material;
    material.png = Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
    material.width = image.width();
    material.height = image.height();
    if (!material.valid()) throw ModelError();
    return material;
}

} // namespace zb
