// The click cut-out on real footage of people: OpenCV's sample clip of pedestrians crossing a
// plaza of grey tarmac and grass, filmed by a fixed camera (vtest.avi, 768 × 576, installed by
// Debian's opencv-doc package; another path in ZB_PEOPLE_FOOTAGE). Skipped when it is absent.
//
// Each person's mask comes from the fixed camera: the frame against the median of every tenth
// frame, then two corrections checked by eye on every case: the warning tape that flutters
// across the plaza is thin and level (an opening with a vertical line removes it) and the
// traffic cones were moved during the clip (their orange and yellow is no person's here). Each
// case was looked at with its mask drawn over it; two people walking shoulder to shoulder were
// left out, as a chest click cannot tell which one is meant. The score is the overlap of the
// cut-out (alpha above one half) with the mask inside the cut-out's crop; the goal is a median
// of 0.8. The timed case is one click on the footage.

#include "BenchSupport.h"

#include "ghost/PlayerSprites.h"
#include "render/FrameReader.h"
#include "render/RendererGeometry.h"
#include "render/SourceMovie.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"

#include <QGuiApplication>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using namespace zb;

constexpr const char* kFootage = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";

// A chest click on one person: the frame and the click in frame pixels.
struct Case {
    int frame;
    int x, y;
};
// People 60 to 85 pixels tall, on the tarmac and on the grass beside it.
constexpr Case kCases[] = {
    {80, 272, 193},  {140, 396, 206}, {140, 536, 212}, {200, 501, 166}, {200, 93, 171},  {200, 234, 210},
    {260, 172, 165}, {260, 48, 195},  {260, 499, 197}, {380, 547, 182}, {380, 297, 198}, {440, 508, 188},
    {560, 92, 188},  {620, 130, 158}, {680, 186, 174}, {680, 286, 179}, {740, 136, 238},
};
// Changed pixels: the largest channel differs from the background by more than this.
constexpr int kChanged = 28;

struct Footage {
    Media media;
    std::unique_ptr<FrameReader> reader;
    cv::Mat background; // BGR
};

cv::Mat bgrOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                    std::size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

const std::optional<Footage>& footage() {
    static const std::optional<Footage> f = []() -> std::optional<Footage> {
        const char* chosen = std::getenv("ZB_PEOPLE_FOOTAGE");
        const std::string path = chosen && *chosen ? chosen : kFootage;
        if (!std::filesystem::exists(path)) return std::nullopt;
        Footage f;
        const auto info = probeSourceMovie(path);
        f.media.id = Uuid::random();
        f.media.name = std::filesystem::path(path).filename().string();
        f.media.path = path;
        f.media.fps = info.fps;
        f.media.frameCount = info.frameCount;
        f.reader = std::make_unique<FrameReader>(false);
        std::vector<cv::Mat> samples;
        for (std::int64_t n = 0; n < info.frameCount; n += 10)
            if (const auto image = f.reader->frame(f.media, n, true)) samples.push_back(bgrOf(*image));
        if (samples.empty()) return std::nullopt;
        f.background = cv::Mat(samples.front().size(), CV_8UC3);
        std::vector<std::uint8_t> values(samples.size());
        for (int y = 0; y < f.background.rows; ++y)
            for (int x = 0; x < f.background.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    for (std::size_t i = 0; i < samples.size(); ++i)
                        values[i] = samples[i].at<cv::Vec3b>(y, x)[c];
                    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                                     values.end());
                    f.background.at<cv::Vec3b>(y, x)[c] = values[values.size() / 2];
                }
        return f;
    }();
    return f;
}

// The person under the click, as the fixed camera shows him: 255 on him, 0 elsewhere.
cv::Mat personMask(const cv::Mat& frame, const cv::Mat& background, cv::Point click) {
    cv::Mat difference;
    cv::absdiff(frame, background, difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    cv::Mat changed = cv::max(cv::max(channels[0], channels[1]), channels[2]) > kChanged;
    // The cones: orange or yellow, well saturated.
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b c = frame.at<cv::Vec3b>(y, x);
            if (c[2] > 140 && c[1] > 70 && c[0] < 0.55 * c[1] && c[2] > c[0] + 80)
                changed.at<std::uint8_t>(y, x) = 0;
        }
    cv::morphologyEx(changed, changed, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    cv::morphologyEx(changed, changed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    // The tape: level and a few pixels thin.
    cv::morphologyEx(changed, changed, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {1, 6}));
    cv::Mat labels;
    cv::connectedComponents(changed, labels, 8, CV_32S);
    int label = 0;
    double nearest = 6;
    for (int y = click.y - 5; y <= click.y + 5; ++y)
        for (int x = click.x - 5; x <= click.x + 5; ++x)
            if (x >= 0 && y >= 0 && x < labels.cols && y < labels.rows && labels.at<int>(y, x) &&
                std::hypot(x - click.x, y - click.y) < nearest) {
                nearest = std::hypot(x - click.x, y - click.y);
                label = labels.at<int>(y, x);
            }
    return label ? cv::Mat(labels == label) : cv::Mat::zeros(frame.size(), CV_8UC1);
}

struct Scored {
    double iou = 0;
    CutoutMethod method = CutoutMethod::manual;
};

Scored score(const Footage& f, const Case& c) {
    const QImage image = *f.reader->frame(f.media, c.frame, true);
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const Point click{(fit.left() + (c.x + 0.5) / image.width() * fit.width()) / Renderer::canvasWidth,
                      (fit.top() + (c.y + 0.5) / image.height() * fit.height()) / Renderer::canvasHeight};
    Scored s;
    const Graphic g = ClickPlayerCutout::make(image, click, std::nullopt, 0.085,
                                              ClickPlayerCutout::standardStrategies(), &s.method);
    const auto cut = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
    const QRect crop = PlayerMovement::sourcePixels(g, image);
    if (!cut || cut->size() != crop.size()) return s;
    const cv::Mat truth = personMask(bgrOf(image), f.background, {c.x, c.y});
    int both = 0, either = 0;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const bool kept = qAlpha(cut->pixel(x, y)) > 127;
            const bool person = truth.at<std::uint8_t>(crop.y() + y, crop.x() + x) != 0;
            both += kept && person;
            either += kept || person;
        }
    s.iou = either ? double(both) / either : 1;
    return s;
}

void BM_CutoutOnFootage(benchmark::State& state) {
    const auto& f = footage();
    if (!f) {
        state.SkipWithError("no footage");
        return;
    }
    const Case& c = kCases[0];
    const QImage image = *f->reader->frame(f->media, c.frame, true);
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const Point click{(fit.left() + c.x / double(image.width()) * fit.width()) / Renderer::canvasWidth,
                      (fit.top() + c.y / double(image.height()) * fit.height()) / Renderer::canvasHeight};
    for (auto _ : state)
        benchmark::DoNotOptimize(ClickPlayerCutout::make(image, click, std::nullopt, 0.085));
}
BENCHMARK(BM_CutoutOnFootage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!footage()) {
        std::printf("skip cutout-footage: %s is not installed (Debian package opencv-doc)\n", kFootage);
        return 0;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        std::vector<double> scores;
        for (const Case& c : kCases) {
            const Scored s = score(*footage(), c);
            std::printf("info cutout-footage frame %3d at %3d,%3d IoU %.3f %s\n", c.frame, c.x, c.y, s.iou,
                        std::string(cutoutMethodName(s.method)).c_str());
            scores.push_back(s.iou);
        }
        std::ranges::sort(scores);
        const std::size_t n = scores.size();
        const double median = n % 2 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
        zb::bench::printRatio("cutout-footage-median-iou", median, ">=", 0.8);
    });
}
