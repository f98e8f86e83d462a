// The last look at a click's cut-out before it becomes a material: the cut-out strategies each
// answer with what they found under the click, and on a player filling much of the picture that
// is a piece of him (a box of 100 canvas units holds his shorts or a sock, grown to its most it
// still cuts him at the knees). Each rule below tells a piece from a whole player by what the
// box and the figure show, whatever strategy cut it.

#include "repair/CutoutWholeCheck.h"

#include "ghost/PlayerMovement.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutTuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zb::CutoutWholeCheck {
namespace {

cv::Mat figureOf(const QImage& cut) {
    const QImage image = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cv::Mat figure(image.height(), image.width(), CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            figure.at<std::uint8_t>(y, x) = qAlpha(row[x]) > cutout::tuning::kOpaqueAlpha8 ? 255 : 0;
    }
    return figure;
}

// Whether the figure is only thin strips: nothing of it is as wide as a trunk of its height.
bool onlyStrips(const cv::Mat& figure) {
    const cv::Rect bounds = cv::boundingRect(figure);
    const int across = std::max(cutout::tuning::kLeastTrunkPx,
                                int(std::lround(cutout::tuning::kTrunkWidthBodyHeights * bounds.height)));
    cv::Mat wide;
    cv::morphologyEx(figure, wide, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    return cv::countNonZero(wide) < cutout::tuning::kTrunkKeptShare * cv::countNonZero(figure);
}

// Whether the figure is at least as wide as it is tall, on the canvas.
bool lyingAcross(const cv::Mat& figure, const QRectF& box) {
    const cv::Rect bounds = cv::boundingRect(figure);
    return bounds.height * box.height() / figure.rows <=
           cutout::tuning::kLeastTallerThanWideRatio * bounds.width * box.width() / figure.cols;
}

// Whether the figure runs along a side of the box that the picture does not end.
bool cutAtASide(const cv::Mat& figure, const QRectF& box, const QRectF& fit) {
    const auto along = [&](int x) {
        return cv::countNonZero(figure.col(x)) >= cutout::tuning::kAlongBoxSideShare * figure.rows;
    };
    return (box.left() > fit.left() + cutout::tuning::kAtPictureEdgeUnits && along(0)) ||
           (box.right() < fit.right() - cutout::tuning::kAtPictureEdgeUnits && along(figure.cols - 1));
}

// Whether the figure runs on past the top or the bottom of a box that may grow no further, where the
// picture does not end it.
bool runsPastTheTallestBox(const cv::Mat& figure, const QRectF& box, const QRectF& fit, double mostHeight) {
    if (box.height() + CutoutRepair::expandY <= mostHeight) return false;
    return (box.top() > fit.top() + cutout::tuning::kAtPictureEdgeUnits &&
            cv::countNonZero(figure.row(0)) >= cutout::tuning::kWholeEndPx) ||
           (box.bottom() < fit.bottom() - cutout::tuning::kAtPictureEdgeUnits &&
            cv::countNonZero(figure.row(figure.rows - 1)) >= cutout::tuning::kWholeEndPx);
}

} // namespace

bool holdsWhole(const Graphic& g, const QImage& cut, CutoutMethod method, const QRectF& fit,
                double mostHeight) {
    if (method == CutoutMethod::manual || cut.isNull() || g.points.size() < 2) return true;
    // An empty cut-out lays no patch over any of him.
    const cv::Mat figure = figureOf(cut);
    if (cv::countNonZero(figure) == 0) return true;
    const QRectF box = PlayerMovement::sourceRect(g);
    return !onlyStrips(figure) && !lyingAcross(figure, box) && !cutAtASide(figure, box, fit) &&
           !runsPastTheTallestBox(figure, box, fit, mostHeight);
}

bool lessTallThan(const Graphic& g, const QImage& cut, double ratio) {
    if (cut.isNull() || g.points.size() < 2) return false;
    const cv::Mat figure = figureOf(cut);
    if (cv::countNonZero(figure) == 0) return false;
    const QRectF box = PlayerMovement::sourceRect(g);
    const cv::Rect bounds = cv::boundingRect(figure);
    return bounds.height * box.height() / figure.rows < ratio * bounds.width * box.width() / figure.cols;
}

bool compact(const Graphic& g, const QImage& cut) {
    return lessTallThan(g, cut, cutout::tuning::kLeastStandingRatio);
}

QRect figureBounds(const QImage& cut) {
    if (cut.isNull()) return {};
    const cv::Rect r = cv::boundingRect(figureOf(cut));
    return {r.x, r.y, r.width, r.height};
}

} // namespace zb::CutoutWholeCheck
