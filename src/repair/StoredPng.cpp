#include "repair/StoredPng.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <limits>

namespace zb::StoredPng {

namespace {

constexpr int kMaxStoredSide = 16'384;

} // namespace

bool decodableSize(QSize size) {
    if (size.width() < 1 || size.height() < 1) return false;
    if (size.width() > kMaxStoredSide || size.height() > kMaxStoredSide) return false;
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limitBytes <= 0 || qint64(size.width()) * size.height() * 4 <= limitBytes;
}

std::optional<QImage> decode(const Blob& png) {
    return decode(png, std::numeric_limits<qint64>::max());
}

std::optional<QImage> decode(const Blob& png, qint64 maxBytes) {
    if (png.empty()) return std::nullopt;
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, "png");
    // PNG only: left to sniff the content, the reader would decode other formats, whose header
    // can announce a smaller picture than the one they decode to.
    reader.setAutoDetectImageFormat(false);
    const auto withinBounds = [&](QSize size) {
        return decodableSize(size) && qint64(size.width()) * size.height() * 4 <= maxBytes;
    };
    if (!withinBounds(reader.canRead() ? reader.size() : QSize())) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || !withinBounds(image.size())) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
