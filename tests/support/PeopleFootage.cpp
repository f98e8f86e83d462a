#include "support/PeopleFootage.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "render/RendererGeometry.h"
#include "render/SourceMovie.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/PlayerRepairComposition.h"
#include "repair/StoredPng.h"

#include <opencv2/imgproc.hpp>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

namespace zb::test::PeopleFootage {

namespace {

QImage qimageOf(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

const char* path() {
    const char* chosen = std::getenv("ZB_PEOPLE_FOOTAGE");
    return chosen && *chosen ? chosen : kDefaultPath;
}

cv::Mat bgrOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                    std::size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QImage Footage::frame(std::int64_t n) const {
    const auto image = reader->frame(media, n, true);
    return image ? *image : QImage();
}

QImage Footage::emptyGround() const {
    return qimageOf(background);
}

const Footage* footage(std::int64_t step) {
    static std::mutex lock;
    static std::map<std::int64_t, std::unique_ptr<Footage>> made;
    std::lock_guard guard(lock);
    if (const auto found = made.find(step); found != made.end()) return found->second.get();
    std::unique_ptr<Footage> f;
    const std::string file = path();
    if (std::filesystem::exists(file)) {
        f = std::make_unique<Footage>();
        const auto info = probeSourceMovie(file);
        f->media.id = Uuid::random();
        f->media.name = std::filesystem::path(file).filename().string();
        f->media.path = file;
        f->media.fps = info.fps;
        f->media.frameCount = info.frameCount;
        f->reader = std::make_unique<FrameReader>(false);
        std::vector<cv::Mat> samples;
        for (std::int64_t n = 0; n < info.frameCount; n += std::max<std::int64_t>(1, step))
            if (const auto image = f->reader->frame(f->media, n, true)) samples.push_back(bgrOf(*image));
        if (samples.empty()) {
            f.reset();
        } else {
            f->background = cv::Mat(samples.front().size(), CV_8UC3);
            std::vector<std::uint8_t> values(samples.size());
            for (int y = 0; y < f->background.rows; ++y)
                for (int x = 0; x < f->background.cols; ++x)
                    for (int c = 0; c < 3; ++c) {
                        for (std::size_t i = 0; i < samples.size(); ++i)
                            values[i] = samples[i].at<cv::Vec3b>(y, x)[c];
                        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                                         values.end());
                        f->background.at<cv::Vec3b>(y, x)[c] = values[values.size() / 2];
                    }
        }
    }
    return made.emplace(step, std::move(f)).first->second.get();
}

cv::Mat changedMask(const cv::Mat& frame, const cv::Mat& background) {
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
    return changed;
}

cv::Mat personAt(const cv::Mat& changed, cv::Point click) {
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
    return label ? cv::Mat(labels == label) : cv::Mat::zeros(changed.size(), CV_8UC1);
}

cv::Mat personMask(const cv::Mat& frame, const cv::Mat& background, cv::Point click) {
    return personAt(changedMask(frame, background), click);
}

const std::vector<Case>& checkedCases() {
    static const std::vector<Case> cases{
        {80, 272, 193},  {140, 396, 206}, {140, 536, 212}, {200, 501, 166}, {200, 93, 171},  {200, 234, 210},
        {260, 172, 165}, {260, 48, 195},  {260, 499, 197}, {380, 547, 182}, {380, 297, 198}, {440, 508, 188},
        {560, 92, 188},  {620, 130, 158}, {680, 186, 174}, {680, 286, 179}, {740, 136, 238},
    };
    return cases;
}

std::vector<Case> foundCases(const Footage& f, int frameStep) {
    std::vector<Case> cases;
    for (std::int64_t n = frameStep / 2; n < f.media.frameCount; n += frameStep) {
        const QImage image = f.frame(n);
        if (image.isNull()) continue;
        const cv::Mat changed = changedMask(bgrOf(image), f.background);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(changed, labels, stats, centroids, 8, CV_32S);
        std::vector<cv::Rect> boxes;
        for (int i = 1; i < count; ++i)
            if (stats.at<int>(i, cv::CC_STAT_AREA) >= 40)
                boxes.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                   stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        for (const cv::Rect& b : boxes) {
            const bool upright =
                b.height >= 45 && b.height <= 100 && b.width >= b.height / 6 && b.width <= b.height * 3 / 5;
            const bool inside =
                b.x > 4 && b.y > 4 && b.x + b.width < changed.cols - 4 && b.y + b.height < changed.rows - 4;
            if (!upright || !inside) continue;
            // Nobody else within a click box (48 × 80 frame pixels) around him.
            const cv::Point chest(b.x + b.width / 2, b.y + int(0.3 * b.height));
            const cv::Rect around(chest.x - 30, chest.y - 35, 60, 90);
            const bool alone = std::none_of(boxes.begin(), boxes.end(), [&](const cv::Rect& o) {
                return o != b && (o & around).area() > 0;
            });
            if (!alone || !changed.at<std::uint8_t>(chest.y, chest.x)) continue;
            cases.push_back({int(n), chest.x, chest.y});
        }
    }
    return cases;
}

QImage laidOut(const QImage& frame, Layout layout) {
    if (layout == Layout::full) return frame;
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF((1280 - frame.width() / 2.0) / 2, (720 - frame.height() / 2.0) / 2,
                       frame.width() / 2.0, frame.height() / 2.0),
                frame);
    return picture;
}

cv::Mat laidOut(const cv::Mat& image, Layout layout, int interpolation) {
    if (layout == Layout::full) return image.clone();
    cv::Mat picture = cv::Mat::zeros(720, 1280, image.type());
    cv::Mat half;
    cv::resize(image, half, cv::Size(image.cols / 2, image.rows / 2), 0, 0, interpolation);
    half.copyTo(picture(cv::Rect((1280 - half.cols) / 2, (720 - half.rows) / 2, half.cols, half.rows)));
    return picture;
}

Point canvasPoint(const QImage& frame, Layout layout, int x, int y) {
    double px = x + 0.5, py = y + 0.5;
    QSize size = frame.size();
    if (layout == Layout::half) {
        px = (1280 - frame.width() / 2.0) / 2 + px / 2;
        py = (720 - frame.height() / 2.0) / 2 + py / 2;
        size = QSize(1280, 720);
    }
    const QRectF fit = Renderer::fit(QSizeF(size), Renderer::canvasRect);
    return {(fit.left() + px / size.width() * fit.width()) / Renderer::canvasWidth,
            (fit.top() + py / size.height() * fit.height()) / Renderer::canvasHeight};
}

} // namespace zb::test::PeopleFootage

namespace zb::test::PeopleFootage {

namespace {

QImage canvasOf(const QImage& picture, const std::vector<PlayerRepairComposition::Active>& repairs = {}) {
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(Renderer::fit(picture, Renderer::canvasRect), picture);
    PlayerRepairComposition::draw(repairs, p, false);
    return canvas;
}

} // namespace

int difference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

Erased erase(const Footage& f, const Case& c, Layout layout) {
    Erased out;
    const QImage frame = f.frame(c.frame);
    if (frame.isNull()) return out;
    const QImage picture = laidOut(frame, layout);
    const Point click = canvasPoint(frame, layout, c.x, c.y);
    Graphic g = ClickPlayerCutout::make(picture, click, std::nullopt, 0.085);
    g.kind = GraphicKind::playerErase;
    g.eraseOriginal = true;
    g.moveDuration.reset();
    g.moveDelay.reset();
    g.moveScale.reset();
    g.ghostFade.reset();
    g.moveArrow = false;
    g.entranceEnabled = false;
    g.points[2] = {(g.points[0].x + g.points[1].x) / 2, (g.points[0].y + g.points[1].y) / 2};
    out.material = g;

    std::unordered_map<Uuid, QImage> sprites;
    try {
        sprites.emplace(g.id, PlayerMovement::extract(f.media, c.frame, g, picture));
    } catch (const std::exception&) {
    }
    Segment freeze;
    freeze.kind = Segment::Kind::freeze;
    freeze.startFrame = c.frame;
    freeze.graphics = {g};
    const auto repairs =
        PlayerRepairComposition::repairs(f.media, c.frame, freeze, nullptr, &picture, sprites);
    std::vector<PlayerRepairComposition::Active> active;
    for (const auto& [id, patch] : repairs)
        active.push_back({patch, 1});
    out.patched = !active.empty();
    out.before = canvasOf(picture);
    out.after = canvasOf(picture, active);
    out.empty = canvasOf(laidOut(f.emptyGround(), layout));

    const QRectF source = PlayerMovement::sourceRect(g);
    out.box = source.toAlignedRect().intersected(QRect(0, 0, 1280, 720));
    const cv::Mat truth =
        laidOut(personMask(bgrOf(frame), f.background, {c.x, c.y}), layout, cv::INTER_NEAREST);
    const QRectF fit = Renderer::fit(picture, Renderer::canvasRect);
    out.person = cv::Mat::zeros(720, 1280, CV_8UC1);
    long pixels = 0, leftOver = 0, untouched = 0;
    double withHim = 0, patched = 0;
    for (int y = out.box.top(); y <= out.box.bottom(); ++y)
        for (int x = out.box.left(); x <= out.box.right(); ++x) {
            const int tx = int((x + 0.5 - fit.left()) / fit.width() * truth.cols);
            const int ty = int((y + 0.5 - fit.top()) / fit.height() * truth.rows);
            if (tx < 0 || ty < 0 || tx >= truth.cols || ty >= truth.rows || !truth.at<std::uint8_t>(ty, tx))
                continue;
            out.person.at<std::uint8_t>(y, x) = 255;
            const QRgb empty = out.empty.pixel(x, y);
            const int after = difference(out.after.pixel(x, y), empty);
            ++pixels;
            leftOver += after > kVisible;
            untouched += out.after.pixel(x, y) == out.before.pixel(x, y);
            patched += after;
            withHim += difference(out.before.pixel(x, y), empty);
        }
    if (pixels > 0 && withHim > 0) {
        out.left = double(leftOver) / double(pixels);
        out.error = patched / withHim;
        out.uncovered = double(untouched) / double(pixels);
    }
    return out;
}

} // namespace zb::test::PeopleFootage

namespace zb::test::PeopleFootage {

cv::Mat withoutShadow(const cv::Mat& person, const cv::Mat& frame, const cv::Mat& background) {
    cv::Mat out = person.clone();
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            if (!out.at<std::uint8_t>(y, x)) continue;
            const cv::Vec3b c = frame.at<cv::Vec3b>(y, x), g = background.at<cv::Vec3b>(y, x);
            double least = 9, most = 0;
            for (int k = 0; k < 3; ++k) {
                const double r = (c[k] + 1.0) / (g[k] + 1.0);
                least = std::min(least, r);
                most = std::max(most, r);
            }
            if (least > 0.45 && most < 0.92 && most - least < 0.08) out.at<std::uint8_t>(y, x) = 0;
        }
    // The crumbs the shadow leaves of itself go too.
    cv::morphologyEx(out, out, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(out, labels, stats, centroids, 8, CV_32S);
    const int total = cv::countNonZero(out);
    for (int i = 1; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) < 0.05 * total) out.setTo(0, labels == i);
    return out;
}

cv::Mat cutoutTruth(const Footage& f, const Case& c, Layout layout) {
    const cv::Mat frame = bgrOf(f.frame(c.frame));
    const cv::Mat person = withoutShadow(personMask(frame, f.background, {c.x, c.y}), frame, f.background);
    return laidOut(person, layout, cv::INTER_AREA) > 127;
}

CutoutScore scoreCutout(const Graphic& g, const QImage& picture, const cv::Mat& truth) {
    CutoutScore s;
    const auto cut = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
    const QRect crop = PlayerMovement::sourcePixels(g, picture);
    if (!cut || cut->size() != crop.size() || cv::countNonZero(truth) == 0) return s;
    const auto kept = [&](int x, int y) {
        return crop.contains(x, y) && qAlpha(cut->pixel(x - crop.x(), y - crop.y())) > 127;
    };
    int both = 0, either = 0;
    for (int y = crop.top(); y <= crop.bottom(); ++y)
        for (int x = crop.left(); x <= crop.right(); ++x) {
            const bool k = kept(x, y), person = truth.at<std::uint8_t>(y, x) != 0;
            both += k && person;
            either += k || person;
        }
    s.iou = either ? double(both) / either : 1;
    const cv::Rect box = cv::boundingRect(truth);
    const int feetTop = box.br().y - int(std::ceil(0.15 * box.height));
    int feet = 0, covered = 0;
    for (int y = feetTop; y < box.br().y; ++y)
        for (int x = box.x; x < box.br().x; ++x)
            if (truth.at<std::uint8_t>(y, x)) {
                ++feet;
                covered += kept(x, y);
            }
    s.feet = feet ? double(covered) / feet : 1;
    return s;
}

} // namespace zb::test::PeopleFootage
