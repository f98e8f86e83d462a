// Portraits of the player library: any image the user or a pack hands in becomes one small
// upright PNG. The bytes come from outside, and a file of a few hundred bytes can claim a
// picture of billions of pixels, so the size the header claims is checked before any pixel is
// decoded, and JPEGs are decoded straight at the reduced size.
#include "materials/SquadLibraryFiles.h"

#include "model/Localization.h"
#include "platform/media/HeifImage.h"
#include "render/RenderError.h"
#include "repair/StoredPng.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr int kPortraitSide = 512;
constexpr std::size_t kMaxPortraitPNGBytes = 2'000'000;

RenderError unreadableImage() {
    return RenderError(L10n::choose("画像を読み込めませんでした。PNG・JPEG画像を選んでください。",
                                    "Choose a readable PNG or JPEG image."));
}

// The size with its longer side brought down to 512 pixels; smaller pictures keep theirs.
QSize portraitSize(QSize size) {
    const int longest = std::max(size.width(), size.height());
    if (longest <= kPortraitSide) return size;
    const double scale = double(kPortraitSide) / longest;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

// PNG and JPEG, told apart by their content and decoded as that format only: the header of
// another format can announce a smaller picture than the one it decodes to (a GIF's frame against
// its screen), so its size could not be checked before decoding.
QImage decodedWithReader(const Blob& bytes) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "png" && format != "jpeg") return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return {};
    // The size as stored: a rotation turns the picture after decoding, and the longer side stays
    // the longer side.
    const QSize stored = reader.size();
    if (!StoredPng::decodableSize(stored)) return {};
    reader.setScaledSize(portraitSize(stored));
    QImage image = reader.read();
    if (!StoredPng::decodableSize(image.size())) return {};
    return image;
}

QImage decodedHeif(const Blob& bytes) {
    auto image = media::decodeHeif(bytes.data(), bytes.size(), StoredPng::decodableSize);
    return image ? *image : QImage();
}

} // namespace

Blob SquadLibrary::normalizedPNG(const Blob& bytes) {
    if (bytes.size() > maxImageBytes) throw unreadableImage();
    QImage image =
        media::looksLikeHeif(bytes.data(), bytes.size()) ? decodedHeif(bytes) : decodedWithReader(bytes);
    if (image.isNull()) throw unreadableImage();
    // Decoders that cannot scale while decoding leave it to this step; it never enlarges.
    const QSize fitted = portraitSize(image.size());
    if (fitted != image.size()) image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly)) throw ModelError();
    QImageWriter writer(&out, "png");
    if (!writer.write(image)) throw ModelError();
    if (static_cast<std::size_t>(png.size()) > kMaxPortraitPNGBytes) throw ModelError();
    return Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
}

} // namespace zb
