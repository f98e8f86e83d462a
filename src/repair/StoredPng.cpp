/*
 * Decodes and encodes PNG bytes held in blobs, checking the dimensions on both sides of the
 * decoding. Both decode() overloads end in read(), which measures the header through PngReader,
 * decodes, and measures the result again; decode() then converts the pixels. Failures come back as
 * an empty optional, not as an exception.
 */
#include "repair/StoredPng.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <limits>

namespace zb::StoredPng {

namespace {

constexpr int kMaxStoredSide = 16'384;

// A reader of the bytes as PNG and nothing else; the buffer it reads from lives beside it.
struct PngReader {
    // fromRawData() does not copy, so the blob must outlive this reader.
    explicit PngReader(const Blob& png)
        : data(QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()))) {
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat("png");
        reader.setAutoDetectImageFormat(false);
    }
    // The size the header states; an invalid size when the bytes are no PNG.
    QSize size() { return reader.canRead() ? reader.size() : QSize(); }

    // Declared in order of dependence: members are destroyed in reverse, so the reader goes before
    // its buffer, and the buffer before its bytes.
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

bool decodableSize(QSize size) {
    if (size.width() < 1 || size.height() < 1) return false;
    if (size.width() > kMaxStoredSide || size.height() > kMaxStoredSide) return false;
    // The limit is in megabytes, and 0 means no limit. At 256, a picture of 8192 by 8192 takes
    // 268,435,456 bytes and just passes.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limitBytes <= 0 || qint64(size.width()) * size.height() * 4 <= limitBytes;
}

std::optional<QSize> storedSize(const Blob& png) {
    if (png.empty()) return std::nullopt;
    PngReader stored(png);
    const QSize size = stored.size();
    if (!size.isValid()) return std::nullopt;
    return size;
}

std::optional<QImage> read(const Blob& png, int maxSide, qint64 maxBytes) {
    if (png.empty()) return std::nullopt;
    // A caller can lower the side limit but not raise it above the module's own.
    const int side = std::min(maxSide, kMaxStoredSide);
    const auto withinBounds = [&](QSize size) {
        return decodableSize(size) && size.width() <= side && size.height() <= side &&
               qint64(size.width()) * size.height() * 4 <= maxBytes;
    };
    PngReader stored(png);
    if (!withinBounds(stored.size())) return std::nullopt;
    QImage image = stored.reader.read();
    // The header is all that was checked before decoding; the picture must agree with it.
    if (image.isNull() || !withinBounds(image.size())) return std::nullopt;
    return image;
}

std::optional<QImage> decode(const Blob& png) {
    return decode(png, std::numeric_limits<qint64>::max());
}

std::optional<QImage> decode(const Blob& png, qint64 maxBytes) {
    auto image = read(png, kMaxStoredSide, maxBytes);
    if (!image) return std::nullopt;
    return image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<Blob> encode(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
    return Blob(std::vector<std::uint8_t>(data.begin(), data.end()));
}

} // namespace zb::StoredPng
