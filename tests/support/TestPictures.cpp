/*
 * Builds encoded pictures in memory, either by letting Qt write an ordinary file and patching its
 * bytes or by assembling the bytes by hand. The patches rely on fixed offsets in the PNG, JPEG and
 * GIF layouts, so the lengths and checksums around them must stay consistent. Results are byte
 * arrays, which writeBytes can put on disk; the pixel helpers at the end work on decoded pictures
 * instead.
 */
#include "support/TestPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zb::test {

namespace {

// Bitwise CRC-32 in the reflected form PNG uses: it starts from all ones and is inverted at the
// end. Negating the low bit gives a mask of all ones or zero, so the polynomial is applied only
// when a one is shifted out.
std::uint32_t pngCrc32(const char* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= static_cast<std::uint8_t>(data[i]);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putPngBigEndian(QByteArray& bytes, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

QByteArray encodedPicture(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // An image format without a writer plugin ends here too, so callers never get an empty array
    // in place of a picture.
    if (!writer.write(picture)) throw std::runtime_error("cannot encode test picture");
    return bytes;
}

} // namespace

QImage markedPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    // The halves are rounded down: a 1 × 1 picture has an empty red rectangle and stays blue.
    p.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), Qt::red);
    return image;
}

QByteArray pngBytes(const QImage& picture) {
    return encodedPicture(picture, "png");
}

QByteArray jpegWithOrientation(const QImage& picture, int orientation) {
    const QByteArray jpeg = encodedPicture(picture, "jpeg");
    // APP1 "Exif": a little-endian TIFF header and one IFD holding the orientation (a SHORT).
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Entry count 1, then tag 0x0112, type 3, count 1 and the value, low bytes first; the last
    // four zeros say that no further IFD follows.
    const std::array<char, 18> ifd{1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation),
                                   0, 0, 0,    0,    0, 0, 0};
    tiff.append(ifd.data(), int(ifd.size()));
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    // The segment length counts its own two bytes but not the marker: 6 + 8 + 18 + 2 = 34, stored
    // high byte first, unlike the TIFF part.
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    segment.append(app1);
    // The segment goes right behind the two-byte start marker, ahead of whatever Qt wrote next.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray animatedGif(int frames) {
    // Header, a 1 × 1 screen with a two-colour table, then per frame an image descriptor with
    // the LZW codes clear, 0, end.
    QByteArray gif("GIF89a\x01\0\x01\0\x80\0\0", 13);
    gif.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
    for (int i = 0; i < frames; ++i) {
        gif.append(QByteArray("\x21\xF9\x04\0\x0A\0\0\0", 8)); // graphic control: 0.1 s
        gif.append(QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0", 10));
        // Codes are three bits wide, packed from the low bit up: 4 (clear), 0 and 5 (end) give
        // 0x44 0x01.
        gif.append(QByteArray("\x02\x02\x44\x01\0", 5));
    }
    gif.append(';');
    return gif;
}

QByteArray gifLargerThanItsFrame(int screenWidth) {
    QByteArray gif = QByteArray::fromBase64("R0lGODlhUESJAE5HUiwAGAAAAAAAAAAACAAAREFUeJw=");
    // The width is patched low byte first: 17,488 is 0x4450, so byte 6 becomes 0x50 and byte 7
    // 0x44.
    gif[6] = char(screenWidth & 0xFF);
    gif[7] = char(screenWidth >> 8 & 0xFF);
    return gif;
}

std::vector<std::pair<std::string, QByteArray>> nonPngPictures(const QImage& picture) {
    std::vector<std::pair<std::string, QByteArray>> pictures;
    for (const char* format : {"bmp", "jpeg", "ppm", "gif"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A format Qt cannot write is left out instead of failing, so the list may be shorter than
        // the formats named.
        if (QImageWriter(&buffer, format).write(picture)) pictures.emplace_back(format, bytes);
    }
    pictures.emplace_back("animated gif", animatedGif(2));
    pictures.emplace_back("gif larger than its frame", gifLargerThanItsFrame());
    return pictures;
}

QByteArray pngClaiming(QSize claimed) {
    QByteArray png = pngBytes(markedPicture(QSize(1, 1)));
    // IHDR: length at 8, type at 12, width at 16, height at 20, CRC over type and data at 29.
    putPngBigEndian(png, 16, std::uint32_t(claimed.width()));
    putPngBigEndian(png, 20, std::uint32_t(claimed.height()));
    // Must come after both sizes are written, as the sum covers them: 4 type bytes plus 13 data
    // bytes. With a stale sum a reader could reject the file as corrupt before looking at the
    // claimed size.
    putPngBigEndian(png, 29, pngCrc32(png.constData() + 12, 17));
    return png;
}

void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    // A failed open leaves the stream in a failed state as well, so this one check covers it.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

QImage patternPicture(QSize size, QImage::Format format) {
    QImage image(size, format);
    // Each channel wraps at its own pace: the pixel at (40, 10) is red 280 % 256 = 24, green 50,
    // blue 60.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + 2 * y) % 256));
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    // The bounds come from `a` alone, so `b` must be at least as large. An empty `a` gives 0.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace zb::test
