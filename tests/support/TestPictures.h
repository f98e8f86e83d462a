#pragma once

// Image files made in-process for the image-material tests: photos tagged with an EXIF
// orientation, animated GIFs and PNGs whose header claims a size their data does not hold.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zb::test {

// A picture whose top-left quarter is red and the rest blue, so a test can tell which way up
// it came out.
QImage markedPicture(QSize size);
// `picture` as a JPEG carrying an EXIF orientation tag (1 … 8; 6 = shown turned a quarter
// clockwise).
QByteArray jpegWithOrientation(const QImage& picture, int orientation);
QByteArray pngBytes(const QImage& picture);
// A GIF of `frames` frames of one pixel each.
QByteArray animatedGif(int frames);
// A GIF whose first frame states a size of 6,144 × 137 pixels while the picture decodes to its
// screen of `screenWidth` × 137 pixels.
QByteArray gifLargerThanItsFrame(int screenWidth = 17'488);
// `picture` in formats other than PNG that the image reader knows (BMP, JPEG, PPM, GIF), with
// the format's name; the lying GIF above is among them.
std::vector<std::pair<std::string, QByteArray>> nonPngPictures(const QImage& picture);
// A PNG of one pixel whose header claims `claimed` pixels.
QByteArray pngClaiming(QSize claimed);
// Writes the bytes to a file; throws std::runtime_error when it cannot.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes);

// An opaque picture with every channel varying across it, so darkening or a shift shows in each.
QImage patternPicture(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
// The largest difference of any channel of any pixel of two pictures of one size.
int largestDifference(const QImage& a, const QImage& b);

} // namespace zb::test
