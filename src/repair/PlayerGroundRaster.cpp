#include "repair/PlayerGroundRaster.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

namespace zb::PlayerGroundRepair {

namespace {

constexpr float kDiagonal = 1.4142135f;
// The ground estimate: a sampling grid of about 48 steps across its window, the colours that are
// neither near black nor near white, and 12 × 12 × 12 chromaticity bins.
constexpr double kEstimateSteps = 48;
constexpr double kDarkest = 0.035;
constexpr double kBrightest = 0.95;
constexpr int kBins = 12;
// Relaxation of the lighting grid: over-relaxed Gauss-Seidel, stopped once it has settled.
constexpr int kMostPasses = 96;
constexpr double kOverRelaxation = 1.5;
constexpr double kSettled = 0.025;
constexpr std::int64_t kMostNodes = 96;
// An anchor agrees with the boundary around it when it is within this many byte units of the
// median of its nearest anchors, itself among them, on every channel.
constexpr std::size_t kNeighbourAnchors = 7;
// The ground across the hole: the directions tried (radians from level), what turning from
// level and a pixel of run cost against the sum of the channels' differences of the two sides
// (byte units), and where the sides are read (the nearest this many pixels deep of those up to
// this far out, on this many rows each way, of a colour within this much of the nearest's).
constexpr std::array<double, 18> kAcrossAngles{0,    0.1,  -0.1,  0.2,  -0.2,  0.3,  -0.3,  0.35, -0.35,
                                               0.42, -0.42, 0.5,  -0.5, 0.67, -0.67, 0.95, -0.95, 1.5707963};
// The shallow slopes lie 0.1 apart or less: across a hole 30 pixels wide a slope 0.05 off a
// line's puts its two ends 1.5 pixels apart, as much as a line 3 pixels thick bears before the run
// along it no longer agrees. None lies nearer level than 0.1: it would tilt a level line by noise.
constexpr double kAcrossTurn = 10;
constexpr double kAcrossLength = 0.2;
constexpr int kAcrossSimilar = 45;
// What two agreeing sides earn per unit (channels' sum, byte units) their colour lies from the
// ground most of the border shows, up to this much: a white line on grass earns the most, a faint
// line on concrete a tenth of it, the grain of one ground nothing to speak of.
constexpr double kAcrossRare = 0.25;
constexpr double kAcrossRareMost = 150;
// A direction is judged over the pixels this far around each.
constexpr int kAcrossAround = 5;
// A side is read 4 pixels deep: on the few pixels nearest the hole the camera's noise, and beside
// a filmed player the blur of his edge, would set the colour of a whole run; read 2 deep, a tenth
// more of a filmed player's pixels stood out from the ground behind him, and a line carried
// across ran no straighter.
constexpr int kAcrossReach = 8, kAcrossDepth = 4, kAcrossRows = 2;
constexpr double kAnchorSpread = 14;

Color colorOf(QRgb p) {
    return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
}

std::array<double, 3> chromaticity(const Color& c) {
    const double s = std::max(c.r + c.g + c.b, 0.06);
    return {c.r / s, c.g / s, c.b / s};
}

bool anyContains(const std::vector<QRectF>& rects, double x, double y) {
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return contains(r, x, y); });
}

// The span [first, end) of an axis shrunk from `in` to `out` pixels, widened to whole cells of
// the scale: where the scale in/out is p/q with q a power of two, a cell is q output pixels
// over p source pixels, and resampling the cells alone weighs every source pixel exactly as
// resampling the whole axis does. None for other scales.
std::optional<std::pair<int, int>> exactPart(int in, int out, int first, int end) {
    const int divisor = std::gcd(in, out);
    const int p = in / divisor, q = out / divisor;
    if ((q & (q - 1)) != 0 || p > 64) return std::nullopt;
    first = std::clamp(first, 0, out);
    end = std::clamp(end, first, out);
    first -= first % q;
    end = std::min(out, end + (q - end % q) % q);
    if (first >= end) return std::nullopt;
    return std::pair{first, end};
}

} // namespace

std::optional<Raster> Raster::of(const QImage& image, int width, int height) {
    return of(image, width, height, QRect(0, 0, width, height));
}

std::optional<Raster> Raster::of(const QImage& image, int width, int height, QRect part) {
    if (width < 1 || width > 1280 || height < 1 || height > 720 || image.isNull()) return std::nullopt;
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) return std::nullopt;
    const cv::Mat in(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                     std::size_t(source.bytesPerLine()));
    // Area averaging when shrinking keeps the grass texture's statistics; bilinear when
    // enlarging (a small cut-out stretched over its box).
    const bool same = in.cols == width && in.rows == height;
    const bool shrinks = in.cols >= width && in.rows >= height;
    std::optional<QRect> held;
    if (shrinks && !same) {
        const auto columns = exactPart(in.cols, width, part.left(), part.right() + 1);
        const auto rows = exactPart(in.rows, height, part.top(), part.bottom() + 1);
        if (columns && rows)
            held = QRect(QPoint(columns->first, rows->first), QPoint(columns->second - 1, rows->second - 1));
    }
    const QRect out = held.value_or(QRect(0, 0, width, height));
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.left = out.left();
    raster.top = out.top();
    raster.stride = out.width();
    raster.pixels.assign(std::size_t(out.width()) * std::size_t(out.height()), 0);
    cv::Mat target(out.height(), out.width(), CV_8UC4, raster.pixels.data());
    if (same) {
        in.copyTo(target);
    } else if (held) {
        // The source pixels the held part averages, cut at whole cells of the scale.
        const cv::Rect from(int(std::int64_t(out.left()) * in.cols / width),
                            int(std::int64_t(out.top()) * in.rows / height),
                            int(std::int64_t(out.width()) * in.cols / width),
                            int(std::int64_t(out.height()) * in.rows / height));
        cv::resize(in(from), target, target.size(), 0, 0, cv::INTER_AREA);
    } else {
        cv::resize(in, target, target.size(), 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    return raster;
}

QRgb Raster::pixel(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, width - 1);
    y = std::clamp<std::int64_t>(y, 0, height - 1);
    return pixels[std::size_t((y - top) * stride + (x - left))];
}

Color Raster::color(std::int64_t x, std::int64_t y) const {
    return colorOf(pixel(x, y));
}

double Raster::gradient(std::int64_t x, std::int64_t y) const {
    const auto L = [&](std::int64_t px, std::int64_t py) { return color(px, py).brightness(); };
    return 0.5 * (std::abs(L(x + 1, y) - L(x - 1, y)) + std::abs(L(x, y + 1) - L(x, y - 1)));
}

bool isGround(const Color& pixel, const Color& ground) {
    const auto a = chromaticity(pixel), b = chromaticity(ground);
    const double d2 =
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    if (!(d2 < 0.0225)) return false;
    const double l = pixel.brightness(), g = ground.brightness();
    return l > std::max(0.32 * g, 0.025) && l < std::min(1.9 * g + 0.08, 1.0);
}

bool isLine(const Color& pixel) {
    const double low = std::min({pixel.r, pixel.g, pixel.b}), high = std::max({pixel.r, pixel.g, pixel.b});
    return low > 0.55 && high - low < 0.2;
}

int Grounds::of(const Color& pixel) const {
    for (std::size_t i = 0; i < colors.size(); ++i)
        if (isGround(pixel, colors[i])) return int(i);
    return -1;
}

Grounds groundsAmong(const std::vector<Color>& colors, double share) {
    std::map<int, std::vector<Color>> bins;
    std::size_t usable = 0;
    for (const Color& c : colors) {
        const double l = c.brightness();
        if (!(l > kDarkest && l < kBrightest)) continue;
        ++usable;
        // Bins centred on the grey axis: greys (tarmac, white lines) lie at a third on every
        // channel, a bin edge of the estimate's bins, and their grain would split them in eight.
        const double s = std::max(c.r + c.g + c.b, 0.06);
        const auto index = [&](double v) { return int(kBins * v / s + 0.5); };
        const int bin = (kBins + 1) * (kBins + 1) * index(c.r) + (kBins + 1) * index(c.g) + index(c.b);
        bins[bin].push_back(c);
    }
    std::vector<std::pair<int, std::vector<Color>*>> order;
    for (auto& [bin, members] : bins)
        order.emplace_back(bin, &members);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second->size() > b.second->size(); });
    const auto median = [](std::vector<Color>& v, double Color::*channel) {
        std::vector<double> values;
        for (const Color& c : v)
            values.push_back(c.*channel);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const std::size_t least = std::max<std::size_t>(6, std::size_t(std::ceil(share * double(usable))));
    Grounds grounds;
    for (auto& [bin, members] : order) {
        if (members->size() < least || grounds.colors.size() >= 3) break;
        const Color c{median(*members, &Color::r), median(*members, &Color::g), median(*members, &Color::b)};
        if (!grounds.contains(c)) grounds.colors.push_back(c);
    }
    return grounds;
}

std::optional<Color> estimateGround(const Raster& raster, const QRectF& box, double radius,
                                    const std::vector<QRectF>& excluded) {
    const auto window =
        intersection(grown(box, radius), QRectF(0, 0, double(raster.width), double(raster.height)));
    if (!window) return std::nullopt;
    const std::int64_t step = std::max<std::int64_t>(
        2, std::int64_t(std::ceil(std::max(window->width(), window->height()) / kEstimateSteps)));
    std::vector<Color> kept, green;
    for (std::int64_t y = std::int64_t(window->top()); y < std::int64_t(window->bottom()); y += step)
        for (std::int64_t x = std::int64_t(window->left()); x < std::int64_t(window->right()); x += step) {
            if (anyContains(excluded, double(x), double(y))) continue;
            const Color c = raster.color(x, y);
            const double l = c.brightness();
            if (!(l > kDarkest && l < kBrightest)) continue;
            kept.push_back(c);
            if (c.g > 1.08 * c.r && c.g > 1.12 * c.b) green.push_back(c);
        }
    if (kept.size() < 12) return std::nullopt;
    const bool greenPool =
        (kept.size() < 96 && green.size() >= 12) || (kept.size() >= 96 && green.size() >= kept.size() / 8);
    const std::vector<Color>& pool = greenPool ? green : kept;
    std::map<int, std::vector<Color>> bins;
    for (const Color& c : pool) {
        const double s = std::max(c.r + c.g + c.b, 0.06);
        const int bin =
            kBins * kBins * int(kBins * c.r / s) + kBins * int(kBins * c.g / s) + int(kBins * c.b / s);
        bins[bin].push_back(c);
    }
    const std::vector<Color>* fullest = nullptr;
    for (const auto& [bin, colors] : bins) // ascending bin numbers: a tie keeps the smaller one
        if (!fullest || colors.size() > fullest->size()) fullest = &colors;
    if (!fullest || fullest->size() < 8) return std::nullopt;
    const auto median = [&](double Color::*channel) {
        std::vector<double> v;
        for (const Color& c : *fullest)
            v.push_back(c.*channel);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return Color{median(&Color::r), median(&Color::g), median(&Color::b)};
}

void distanceTransform(std::vector<float>& d, std::int64_t width, std::int64_t height) {
    const auto at = [&](std::int64_t x, std::int64_t y) -> float& { return d[std::size_t(y * width + x)]; };
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float& v = at(x, y);
            if (x > 0) v = std::min(v, at(x - 1, y) + 1);
            if (y > 0) {
                v = std::min(v, at(x, y - 1) + 1);
                if (x > 0) v = std::min(v, at(x - 1, y - 1) + kDiagonal);
                if (x + 1 < width) v = std::min(v, at(x + 1, y - 1) + kDiagonal);
            }
        }
    for (std::int64_t y = height - 1; y >= 0; --y)
        for (std::int64_t x = width - 1; x >= 0; --x) {
            float& v = at(x, y);
            if (x + 1 < width) v = std::min(v, at(x + 1, y) + 1);
            if (y + 1 < height) {
                v = std::min(v, at(x, y + 1) + 1);
                if (x > 0) v = std::min(v, at(x - 1, y + 1) + kDiagonal);
                if (x + 1 < width) v = std::min(v, at(x + 1, y + 1) + kDiagonal);
            }
        }
}

std::optional<Anchor> anchorAt(const Raster& raster, std::int64_t x, std::int64_t y, std::int64_t regionWidth,
                               std::int64_t regionHeight, std::int64_t originX, std::int64_t originY,
                               std::int64_t donorX, std::int64_t donorY, const std::vector<float>& distances,
                               double clearDistance, const std::function<bool(double, double)>& kept,
                               const Grounds& grounds, double openShare) {
    std::array<double, 3> sum{};
    double weights = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const std::int64_t lx = x + dx, ly = y + dy;
            if (lx < 0 || ly < 0 || lx >= regionWidth || ly >= regionHeight) continue;
            if (distances[std::size_t(ly * regionWidth + lx)] < clearDistance) continue;
            const std::int64_t tx = originX + lx, ty = originY + ly;
            if (kept(double(tx), double(ty))) continue;
            const Color target = raster.color(tx, ty);
            const Color donor = raster.color(donorX + lx, donorY + ly);
            const int which = grounds.of(target);
            if (which < 0 || grounds.of(donor) != which) continue;
            if (openShare > 0) {
                const double g = grounds.colors[std::size_t(which)].brightness();
                const double darkest = openShare * g, brightest = g / openShare;
                if (target.brightness() < darkest || donor.brightness() < darkest ||
                    target.brightness() > brightest || donor.brightness() > brightest)
                    continue;
            }
            const double w = double(4 - std::abs(dy)) * double(4 - std::abs(dx));
            sum[0] += w * 255 * (target.r - donor.r);
            sum[1] += w * 255 * (target.g - donor.g);
            sum[2] += w * 255 * (target.b - donor.b);
            weights += w;
        }
    if (!(weights > 0)) return std::nullopt;
    return Anchor{double(x), double(y), {sum[0] / weights, sum[1] / weights, sum[2] / weights}};
}

std::vector<Anchor> agreeingAnchors(const std::vector<Anchor>& anchors) {
    if (anchors.size() < kNeighbourAnchors) return anchors;
    std::vector<Anchor> kept;
    std::vector<std::pair<double, std::size_t>> nearest(anchors.size());
    std::vector<double> values;
    for (const Anchor& a : anchors) {
        for (std::size_t i = 0; i < anchors.size(); ++i)
            nearest[i] = {std::hypot(anchors[i].x - a.x, anchors[i].y - a.y), i};
        std::partial_sort(nearest.begin(), nearest.begin() + std::ptrdiff_t(kNeighbourAnchors),
                          nearest.end());
        bool agrees = true;
        for (std::size_t c = 0; c < 3 && agrees; ++c) {
            values.clear();
            for (std::size_t k = 0; k < kNeighbourAnchors; ++k)
                values.push_back(anchors[nearest[k].second].offset[c]);
            std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                             values.end());
            agrees = std::abs(a.offset[c] - values[values.size() / 2]) <= kAnchorSpread;
        }
        if (agrees) kept.push_back(a);
    }
    return kept;
}

Correction illuminationCorrection(const std::vector<Anchor>& anchors, std::int64_t regionWidth,
                                  std::int64_t regionHeight, const std::vector<float>& distances,
                                  double clearDistance) {
    Correction grid;
    const auto nodes = [](std::int64_t side) {
        return side + 1 < 4 ? std::int64_t(2) : std::min((side + 1) / 2, kMostNodes);
    };
    grid.width = nodes(regionWidth);
    grid.height = nodes(regionHeight);
    grid.stepX = double(regionWidth - 1) / double(grid.width - 1);
    grid.stepY = double(regionHeight - 1) / double(grid.height - 1);
    grid.values.assign(std::size_t(grid.width * grid.height), {0, 0, 0});
    if (anchors.empty()) return grid;

    // A least-squares plane per channel through the anchors, bounded by their extremes.
    const double n = double(anchors.size());
    double mx = 0, my = 0;
    std::array<double, 3> mean{}, low, high;
    low.fill(INFINITY);
    high.fill(-INFINITY);
    for (const Anchor& a : anchors) {
        mx += a.x / n;
        my += a.y / n;
        for (int c = 0; c < 3; ++c) {
            mean[std::size_t(c)] += a.offset[std::size_t(c)] / n;
            low[std::size_t(c)] = std::min(low[std::size_t(c)], a.offset[std::size_t(c)]);
            high[std::size_t(c)] = std::max(high[std::size_t(c)], a.offset[std::size_t(c)]);
        }
    }
    double sxx = 0, syy = 0, sxy = 0;
    std::array<double, 3> sxv{}, syv{};
    for (const Anchor& a : anchors) {
        const double x = a.x - mx, y = a.y - my;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        for (std::size_t c = 0; c < 3; ++c) {
            sxv[c] += x * (a.offset[c] - mean[c]);
            syv[c] += y * (a.offset[c] - mean[c]);
        }
    }
    const double det = sxx * syy - sxy * sxy;
    std::array<double, 3> slopeX{}, slopeY{};
    if (det > 0.0001)
        for (std::size_t c = 0; c < 3; ++c) {
            slopeX[c] = (syy * sxv[c] - sxy * syv[c]) / det;
            slopeY[c] = (sxx * syv[c] - sxy * sxv[c]) / det;
        }

    const double reach = 2 * std::max(grid.stepX, grid.stepY) + 1;
    std::vector<std::size_t> open;
    for (std::int64_t j = 0; j < grid.height; ++j)
        for (std::int64_t i = 0; i < grid.width; ++i) {
            const double nx = double(i) * grid.stepX, ny = double(j) * grid.stepY;
            const std::size_t index = std::size_t(j * grid.width + i);
            auto& value = grid.values[index];
            for (std::size_t c = 0; c < 3; ++c)
                value[c] =
                    std::clamp(mean[c] + slopeX[c] * (nx - mx) + slopeY[c] * (ny - my), low[c], high[c]);
            const std::int64_t px = std::min(regionWidth - 1, std::int64_t(std::round(nx)));
            const std::int64_t py = std::min(regionHeight - 1, std::int64_t(std::round(ny)));
            bool settled = false;
            if (distances[std::size_t(py * regionWidth + px)] >= clearDistance) {
                std::array<double, 3> sum{};
                double weights = 0;
                for (const Anchor& a : anchors) {
                    const double d2 = (a.x - nx) * (a.x - nx) + (a.y - ny) * (a.y - ny);
                    if (d2 > reach * reach) continue;
                    const double w = 1 / (d2 + 1);
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += w * a.offset[c];
                    weights += w;
                }
                if (weights > 0) {
                    for (std::size_t c = 0; c < 3; ++c)
                        value[c] = sum[c] / weights;
                    settled = true;
                }
            }
            if (!settled) open.push_back(index);
        }

    const double wx = 1 / (grid.stepX * grid.stepX), wy = 1 / (grid.stepY * grid.stepY);
    for (int pass = 0; pass < kMostPasses && !open.empty(); ++pass) {
        double largest = 0;
        for (const std::size_t index : open) {
            const std::int64_t i = std::int64_t(index) % grid.width, j = std::int64_t(index) / grid.width;
            const auto node = [&](std::int64_t ni, std::int64_t nj) -> const std::array<double, 3>& {
                if (ni < 0 || nj < 0 || ni >= grid.width || nj >= grid.height) return grid.values[index];
                return grid.values[std::size_t(nj * grid.width + ni)];
            };
            const auto& left = node(i - 1, j);
            const auto& right = node(i + 1, j);
            const auto& up = node(i, j - 1);
            const auto& down = node(i, j + 1);
            auto& value = grid.values[index];
            for (std::size_t c = 0; c < 3; ++c) {
                const double avg = ((left[c] + right[c]) * wx + (up[c] + down[c]) * wy) / (2 * (wx + wy));
                const double next =
                    std::clamp(value[c] + kOverRelaxation * (avg - value[c]), low[c], high[c]);
                largest = std::max(largest, std::abs(next - value[c]));
                value[c] = next;
            }
        }
        if (largest < kSettled) break;
    }
    return grid;
}

std::array<double, 3> Correction::at(std::int64_t x, std::int64_t y) const {
    const double fx = std::min(double(x) / stepX, double(width - 1));
    const double fy = std::min(double(y) / stepY, double(height - 1));
    const std::int64_t i = std::int64_t(fx), j = std::int64_t(fy);
    const std::int64_t i1 = std::min(i + 1, width - 1), j1 = std::min(j + 1, height - 1);
    const double u = fx - double(i), v = fy - double(j);
    const auto& a = values[std::size_t(j * width + i)];
    const auto& b = values[std::size_t(j * width + i1)];
    const auto& c = values[std::size_t(j1 * width + i)];
    const auto& d = values[std::size_t(j1 * width + i1)];
    std::array<double, 3> out{};
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = (a[k] * (1 - u) + b[k] * u) * (1 - v) + (c[k] * (1 - u) + d[k] * u) * v;
    return out;
}

GroundAcross groundAcross(const Raster& raster, std::int64_t originX, std::int64_t originY,
                          std::int64_t regionWidth, std::int64_t regionHeight,
                          const std::vector<float>& distances, double clearDistance,
                          const std::vector<std::uint8_t>& sides) {
    const std::int64_t w = regionWidth, h = regionHeight;
    const std::size_t cells = std::size_t(w * h);
    GroundAcross out;
    out.colors.assign(cells, {0, 0, 0});
    out.filled.assign(cells, 0);
    if (distances.size() != cells || sides.size() != cells) return out;
    // The ground most of the hole's border shows: the median of what may be read beside it.
    std::array<float, 3> common{};
    {
        std::array<std::vector<int>, 3> channels;
        for (std::size_t k = 0; k < cells; ++k)
            if (sides[k] && distances[k] >= clearDistance && distances[k] < clearDistance + kAcrossReach) {
                const QRgb c = raster.pixel(originX + std::int64_t(k) % w, originY + std::int64_t(k) / w);
                channels[0].push_back(qRed(c));
                channels[1].push_back(qGreen(c));
                channels[2].push_back(qBlue(c));
            }
        for (std::size_t ch = 0; ch < 3 && !channels[0].empty(); ++ch) {
            auto& v = channels[ch];
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            common[ch] = float(v[v.size() / 2]);
        }
    }
    const auto unlikeCommon = [&](const std::array<float, 3>& c) {
        return std::abs(c[0] - common[0]) + std::abs(c[1] - common[1]) + std::abs(c[2] - common[2]);
    };
    // A line is swept along its major axis u (x for the level and shallow slopes, y for the
    // steep ones), v = v0 + round(slope u) across it.
    const auto sweep = [&](double angle, const auto& visit) {
        const bool transposed = std::abs(angle) > std::atan(1.0);
        const double slope = transposed ? std::cos(angle) / std::sin(angle) : std::tan(angle);
        const std::int64_t U = transposed ? h : w, V = transposed ? w : h;
        const auto index = [&](std::int64_t u, std::int64_t v) {
            return std::size_t(transposed ? u * w + v : v * w + u);
        };
        // The colour beyond the hole where the line leaves it at (u, v), going `du` along: the
        // nearest pixels that may be read, on a few lines beside it too, so that
        // the camera's noise does not set the colour of a whole run.
        const auto sideAt = [&](std::int64_t u, std::int64_t v, int du, std::array<float, 3>& color) {
            const std::int64_t low = std::max<std::int64_t>(0, v - kAcrossRows);
            const std::int64_t high = std::min(V - 1, v + kAcrossRows);
            for (int i = 0; i < kAcrossReach; ++i) {
                const std::int64_t nearest = u + du * i;
                if (nearest < 0 || nearest >= U) break;
                // The pixel on the line, or the nearest beside it, sets which pixels join it:
                // those of its colour, so that a thin line or an edge is not smeared over its
                // neighbours.
                std::optional<QRgb> reference;
                for (std::int64_t j = 0; j <= kAcrossRows && !reference; ++j)
                    for (const std::int64_t at : {v - j, v + j}) {
                        if (at < low || at > high || reference) continue;
                        const std::size_t k = index(nearest, at);
                        if (sides[k] && distances[k] >= clearDistance)
                            reference =
                                raster.pixel(originX + std::int64_t(k) % w, originY + std::int64_t(k) / w);
                    }
                if (!reference) continue;
                float sum[3] = {0, 0, 0};
                int n = 0;
                for (int d = i; d < i + kAcrossDepth; ++d) {
                    const std::int64_t pu = u + du * d;
                    if (pu < 0 || pu >= U) break;
                    for (std::int64_t j = low; j <= high; ++j) {
                        const std::size_t k = index(pu, j);
                        if (!sides[k] || distances[k] < clearDistance) continue;
                        const QRgb c =
                            raster.pixel(originX + std::int64_t(k) % w, originY + std::int64_t(k) / w);
                        if (std::max({std::abs(qRed(c) - qRed(*reference)),
                                      std::abs(qGreen(c) - qGreen(*reference)),
                                      std::abs(qBlue(c) - qBlue(*reference))}) > kAcrossSimilar)
                            continue;
                        sum[0] += float(qRed(c));
                        sum[1] += float(qGreen(c));
                        sum[2] += float(qBlue(c));
                        ++n;
                    }
                }
                for (std::size_t c = 0; c < 3; ++c)
                    color[c] = sum[c] / float(n);
                return true;
            }
            return false;
        };
        const std::int64_t reach = std::int64_t(std::ceil(std::abs(slope) * double(U)));
        for (std::int64_t c = -reach; c < V + reach; ++c) {
            const auto across = [&](std::int64_t u) {
                return c + std::int64_t(std::lround(slope * double(u)));
            };
            const auto inHole = [&](std::int64_t u) {
                const std::int64_t v = across(u);
                return v >= 0 && v < V && distances[index(u, v)] < clearDistance;
            };
            std::int64_t u = 0;
            while (u < U) {
                if (!inHole(u)) {
                    ++u;
                    continue;
                }
                const std::int64_t first = u;
                while (u < U && inHole(u))
                    ++u;
                const std::int64_t end = u;
                const std::int64_t before = across(first - 1), after = across(end);
                if (first == 0 || end >= U || before < 0 || before >= V || after < 0 || after >= V) continue;
                std::array<float, 3> left{}, right{};
                if (!sideAt(first - 1, before, -1, left) || !sideAt(end, after, 1, right)) continue;
                const double length = double(end - first + 1) * std::sqrt(1 + slope * slope);
                const float difference = std::abs(left[0] - right[0]) + std::abs(left[1] - right[1]) +
                                         std::abs(left[2] - right[2]);
                // Two sides that agree on what the border seldom shows (a painted line, a kerb's
                // edge) say more than two that agree on the common ground: a run across a thin line
                // finds the ground on both its sides as well as a run along it finds the line.
                const float rare =
                    difference <= float(kAcrossSimilar)
                        ? float(kAcrossRare) * std::min({unlikeCommon(left), unlikeCommon(right), float(kAcrossRareMost)})
                        : 0.0f;
                const float cost =
                    difference + float(kAcrossTurn * std::abs(angle) + kAcrossLength * length) - rare;
                for (std::int64_t i = first; i < end; ++i) {
                    const float t = float(i - first + 1) / float(end - first + 1);
                    visit(index(i, across(i)), cost, left, right, t);
                }
            }
        }
    };
    // Each pixel takes the direction whose runs agree best around it, not at it alone: one run's
    // sides agree by chance in the camera's noise, a line or a stripe's edge holds over many. A
    // pixel whose level run cannot be read on both sides (another player or what must stay filmed
    // beside him) is left to the donor: the long runs that remain there reach far above and below
    // him, to other ground than beside him.
    constexpr std::size_t directions = kAcrossAngles.size();
    constexpr float missing = 3 * 255;
    std::vector<float> costs(directions * cells, missing);
    for (std::size_t d = 0; d < directions; ++d)
        sweep(kAcrossAngles[d], [&](std::size_t k, float cost, const auto&, const auto&, float) {
            costs[d * cells + k] = cost;
        });
    std::vector<float> best(cells, INFINITY);
    std::vector<std::uint8_t> chosen(cells, std::uint8_t(directions));
    std::vector<double> sums(std::size_t((w + 1) * (h + 1)));
    for (std::size_t d = 0; d < directions; ++d) {
        const float* c = costs.data() + d * cells;
        for (std::int64_t y = 0; y < h; ++y) {
            double row = 0;
            for (std::int64_t x = 0; x < w; ++x) {
                row += c[std::size_t(y * w + x)];
                sums[std::size_t((y + 1) * (w + 1) + x + 1)] = sums[std::size_t(y * (w + 1) + x + 1)] + row;
            }
        }
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                const std::size_t k = std::size_t(y * w + x);
                if (c[k] >= missing) continue;
                const std::int64_t x0 = std::max<std::int64_t>(0, x - kAcrossAround),
                                   x1 = std::min(w, x + kAcrossAround + 1);
                const std::int64_t y0 = std::max<std::int64_t>(0, y - kAcrossAround),
                                   y1 = std::min(h, y + kAcrossAround + 1);
                const auto at = [&](std::int64_t xx, std::int64_t yy) {
                    return sums[std::size_t(yy * (w + 1) + xx)];
                };
                const float around = float((at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0)) /
                                           double((x1 - x0) * (y1 - y0)));
                if (around < best[k]) {
                    best[k] = around;
                    chosen[k] = std::uint8_t(d);
                }
            }
    }
    static_assert(kAcrossAngles[0] == 0, "the level direction comes first");
    const float* level = costs.data();
    for (std::size_t d = 0; d < directions; ++d)
        sweep(kAcrossAngles[d], [&](std::size_t k, float, const std::array<float, 3>& left,
                                    const std::array<float, 3>& right, float t) {
            if (chosen[k] != d || level[k] >= missing) return;
            for (std::size_t ch = 0; ch < 3; ++ch)
                out.colors[k][ch] = left[ch] * (1 - t) + right[ch] * t;
            out.filled[k] = 1;
        });
    return out;
}

bool contains(const QRectF& r, double x, double y) {
    return x >= r.left() && x < r.right() && y >= r.top() && y < r.bottom();
}

bool overlaps(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b) {
    const double left = std::max(a.left(), b.left()), top = std::max(a.top(), b.top());
    const double right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    if (!(right >= left) || !(bottom >= top)) return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

QRectF grown(const QRectF& r, double d) {
    return r.adjusted(-d, -d, d, d);
}

QRectF integral(const QRectF& r) {
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

} // namespace zb::PlayerGroundRepair
