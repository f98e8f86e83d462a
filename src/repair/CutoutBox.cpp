// The box of a click's cut-out and its cuts: the first box around the click, its growth at the
// clicked player's head and feet, its widening at a side an arm runs out of. Each grown or widened
// box is cut again with the strategies up to the one that cut the box before: a box that only a
// later strategy cuts has lost him.

#include "repair/CutoutBox.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "platform/vision/VisionImages.h"
#include "render/RendererGeometry.h"
#include "repair/CutoutGround.h"
#include "repair/CutoutRefusals.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutSeparation.h"
#include "repair/CutoutSwitches.h"
#include "repair/CutoutTuning.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace zb::cutout {

using ClickPlayerCutout::ClickedPerson;
using ClickPlayerCutout::Cut;
using ClickPlayerCutout::Strategies;

QImage premultipliedArgb(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::size_t nearestPixel(const std::vector<std::size_t>& candidates, int width, double seedX, double seedY) {
    std::size_t best = candidates.front();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::size_t i : candidates) {
        const double d = std::hypot(double(i % width) - seedX, double(i / width) - seedY);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QRectF firstBox(const QPointF& click, const QRectF& fit) {
    return QRectF(click.x() - tuning::kClickFromLeftUnits, click.y() - tuning::kClickFromTopUnits,
                  tuning::kFirstBoxWidthUnits, tuning::kFirstBoxHeightUnits)
        .intersected(fit);
}

bool tooSmallABox(const QRectF& box, const QPointF& click) {
    return !(box.width() > tuning::kLeastBoxUnits) || !(box.height() > tuning::kLeastBoxUnits) ||
           !std::isfinite(click.x()) || !std::isfinite(click.y());
}

Graphic boxMaterial(const QRectF& box, Point point, std::optional<RGB> color, double tolerance) {
    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    g.points = {{box.left() / Renderer::canvasWidth, box.top() / Renderer::canvasHeight},
                {box.right() / Renderer::canvasWidth, box.bottom() / Renderer::canvasHeight},
                {box.center().x() / Renderer::canvasWidth, box.center().y() / Renderer::canvasHeight}};
    g.size = 1.0;
    g.moveDuration = 2.5;
    g.ghostFade = 0.65;
    g.eraseOriginal = true;
    g.groundRGB = color;
    g.keyTolerance = tolerance;
    g.playerSeed = point;
    return g;
}

// `from` grown by the expansion margin at the ends (top, bottom) the player runs past, within `fit`.
QRectF grownBy(const QRectF& from, std::pair<bool, bool> ends, const QRectF& fit) {
    return QRectF(QPointF(from.left(), from.top() - (ends.first ? CutoutRepair::expandY : 0)),
                  QPointF(from.right(), from.bottom() + (ends.second ? CutoutRepair::expandY : 0)))
        .intersected(fit);
}
bool tooTall(const QRectF& box) {
    return box.height() > tuning::kMostGrowthBoxHeights * tuning::kFirstBoxHeightUnits;
}

// Whether the player reaches the top and the bottom row of `cut` about the click's column
// (`seedX`, normalised to the cut).
std::pair<bool, bool> reachedEnds(const QImage& cut, double seedX) {
    const int from = std::max(0, int(std::floor((seedX - tuning::kEndReachBoxWidths) * cut.width())));
    const int to = std::min(cut.width(), int(std::ceil((seedX + tuning::kEndReachBoxWidths) * cut.width())));
    const auto count = [&](int y) {
        int n = 0;
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = from; x < to; ++x)
            n += qAlpha(row[x]) > 127;
        return n;
    };
    if (cut.isNull()) return {false, false};
    return {count(0) >= tuning::kLeastEdgePx, count(cut.height() - 1) >= tuning::kLeastEdgePx};
}

// The first and the last row of `cut` (-1 for none) holding the figure about the click's column
// (`seedX`, normalised): rows with some of its pixels mostly player, as `reachedEnds` counts them.
std::pair<int, int> figureRows(const QImage& cut, double seedX) {
    const int w = cut.width();
    const int h = cut.height();
    const int from = std::max(0, int(std::floor((seedX - tuning::kEndReachBoxWidths) * w)));
    const int to = std::min(w, int(std::ceil((seedX + tuning::kEndReachBoxWidths) * w)));
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        int n = 0;
        for (int x = from; x < to; ++x)
            n += qAlpha(row[x]) > 127;
        if (n >= tuning::kLeastEdgePx) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

namespace {

// `cut` (of `crop`, the click at pixel `seed`) with only the figure under the click kept: the one
// the click's pixel joins, parted from a person touching him by his kit and his proportions. The
// soft edge around the figure stays with it.
QImage clickedFigureOnly(const QImage& cut, const QImage& crop, cv::Point seed) {
    if (cut.isNull() || cut.size() != crop.size()) return cut;
    const int w = cut.width();
    const int h = cut.height();
    cv::Mat figure(h, w, CV_8UC1, cv::Scalar(0));
    std::vector<std::size_t> opaque;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) > 127) {
                figure.at<std::uint8_t>(y, x) = 255;
                opaque.push_back(std::size_t(y) * w + x);
            }
    }
    if (opaque.empty()) return cut;
    const std::size_t start = nearestPixel(opaque, w, seed.x, seed.y);
    const cv::Point from(int(start % w), int(start / w));
    const cv::Mat him = cutout::clickedFigure(vision::bgrImage(crop), figure, from);
    cv::Mat labels;
    cv::connectedComponents(him, labels, 8, CV_32S);
    const int own = labels.at<int>(from);
    if (own == 0) return cut;
    cv::Mat kept = labels == own;
    cv::dilate(kept, kept, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    QImage out = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (!kept.at<std::uint8_t>(y, x) ||
                (figure.at<std::uint8_t>(y, x) && !him.at<std::uint8_t>(y, x)))
                row[x] = 0;
    }
    return out;
}

} // namespace

std::size_t chainPlace(const Strategies& strategies, CutoutMethod method) {
    for (std::size_t i = 0; i < strategies.size(); ++i)
        if (strategies[i] && strategies[i]->method() == method) return i;
    return strategies.size();
}

namespace {

// The chain up to and including `place`.
Strategies upTo(const Strategies& strategies, std::size_t place) {
    return {strategies.begin(), strategies.begin() + std::ptrdiff_t(std::min(place + 1, strategies.size()))};
}

// The click of `g` in pixels of its crop.
cv::Point seedPixel(const Graphic& g, const QImage& crop) {
    const QRectF box = PlayerMovement::sourceRect(g);
    return {int((g.playerSeed->x * Renderer::canvasWidth - box.left()) / box.width() * crop.width()),
            int((g.playerSeed->y * Renderer::canvasHeight - box.top()) / box.height() * crop.height())};
}

} // namespace

// `cut` of the box of `g` with only the figure its click joins kept.
Cut clickedOnly(const Graphic& g, const QImage& frame, Cut cut) {
    if (!switchedOn("clicked only")) return cut;
    const QImage crop = PlayerMovement::sourceCrop(0, g, frame);
    cut.image = clickedFigureOnly(cut.image, crop, seedPixel(g, crop));
    return cut;
}

namespace {

// `cut` with `before` (a cut-out of the same box, of any size) drawn in under it: the recut over
// a box the user grew keeps what the cut-out he saw held of the player.
QImage joined(const QImage& cut, const QImage& before) {
    if (cut.isNull() || before.isNull()) return cut;
    QImage under(cut.size(), QImage::Format_ARGB32_Premultiplied);
    under.fill(Qt::transparent);
    {
        QPainter p(&under);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, cut.width(), cut.height()), before);
    }
    QImage out = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* old = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(old[x]) > qAlpha(row[x])) row[x] = old[x];
    }
    return out;
}

// `g` and its cut-out `cut` with the box grown, by the expansion margin at a time, above or below
// where the player runs past it, within `fit` and up to `mostHeight` canvas units. Each cut keeps
// only the figure the click joins, so that a neighbour reaching an end draws nothing there.
void growToHisEnds(Graphic& g, Cut& cut, const QImage& frame, const QRectF& fit, double mostHeight,
                   const Strategies& strategies) {
    const double clickX = g.playerSeed->x * Renderer::canvasWidth;
    // A manual cut-out is the whole box: nothing to grow to.
    for (QRectF grown = PlayerMovement::sourceRect(g); cut.method != CutoutMethod::manual;) {
        const auto [top, bottom] = reachedEnds(cut.image, (clickX - grown.left()) / grown.width());
        const QRectF next = grownBy(grown, {top, bottom}, fit);
        if (next == grown || next.height() > mostHeight) break;
        Graphic larger = CutoutRepair::reboxed(g, next);
        // A grown box that loses the player (a later strategy, or none) keeps the first; one
        // that a surer strategy cuts takes it: the first box cut him off at the knees, too short
        // for the person he is, and left him to the fall-back. So the grown box is shown only the
        // strategies up to the one that cut the box before: what a later one would give is
        // never taken, and a fall-back costs as much as a careful cut.
        const std::size_t place = chainPlace(strategies, cut.method);
        Cut again = ClickPlayerCutout::cutInBox(larger, frame, upTo(strategies, place));
        if (chainPlace(strategies, again.method) > place) break;
        again = clickedOnly(larger, frame, std::move(again));
        g = std::move(larger);
        cut = std::move(again);
        grown = next;
    }
}

} // namespace

// The cut-out of the box of `g`, a material whose box was just grown around the cut-out it
// carries, with `g` grown on as the player needs; none where no strategy finds him. The grown box
// takes in more of what stands around him: the cut grows toward the clicked player, and a person
// behind or beside him stays out. Where he still runs past its top or its bottom, it grows on
// there until his head and his feet are in. What the smaller box held of him stays: a grown box
// only adds to the cut-out.
std::optional<Cut> recutGrown(Graphic& g, const QImage& frame, const Strategies& strategies) {
    Cut cut = ClickPlayerCutout::cutInBox(g, frame, strategies);
    if (cut.method == CutoutMethod::manual) return std::nullopt;
    if (const auto before = g.playerCutoutPNG ? StoredPng::decode(*g.playerCutoutPNG) : std::nullopt)
        cut.image = joined(cut.image, *before);
    cut = clickedOnly(g, frame, std::move(cut));
    growToHisEnds(g, cut, frame, Renderer::fit(frame, Renderer::canvasRect),
                  PlayerMovement::sourceRect(g).height() + tuning::kFirstBoxHeightUnits, strategies);
    return cut;
}

namespace {

// The person found under the click in canvas units; none where nobody holding the click was found.
std::optional<QRectF> foundOnCanvas(const std::optional<ClickedPerson>& looked, const QImage& frame,
                                    const QRectF& fit, const QPointF& click) {
    if (!looked || !looked->found) return std::nullopt;
    const double sx = fit.width() / frame.width(), sy = fit.height() / frame.height();
    const QRectF person(fit.left() + looked->found->left() * sx, fit.top() + looked->found->top() * sy,
                        looked->found->width() * sx, looked->found->height() * sy);
    if (!person.contains(click)) return std::nullopt;
    return person;
}

// Whether a cut of `box` (canvas units) surely reaches its top and its bottom, by where the person
// found under the click stands; none unless both ends are sure and one of them is reached (a box
// the player ends inside of is the last: it is cut). An end where the person may be taller than
// found is surely reached only past where he was found; one where `unreached` (the last cut's,
// where the box has not grown since) did not reach stays unreached.
std::optional<std::pair<bool, bool>> sureEnds(const std::optional<ClickedPerson>& looked, const QImage& frame,
                                              const QRectF& fit, const QRectF& box, const QPointF& click,
                                              std::pair<bool, bool> unreached = {}) {
    if (!looked || looked->mayBeShorter()) return std::nullopt;
    const auto found = foundOnCanvas(looked, frame, fit, click);
    if (!found) return std::nullopt;
    const QRectF& person = *found;
    const double margin = tuning::kSurelyPastBodyHeights * person.height();
    const auto sure = [&](bool kept, double past, double inside) -> std::optional<bool> {
        if (kept) return false;
        if (past > margin) return true;
        if (inside > margin && !looked->mayBeTaller()) return false;
        return std::nullopt;
    };
    const auto top = sure(unreached.first, box.top() - person.top(), person.top() - box.top());
    const auto bottom =
        sure(unreached.second, person.bottom() - box.bottom(), box.bottom() - person.bottom());
    if (!top || !bottom || !(*top || *bottom)) return std::nullopt;
    return std::pair{*top, *bottom};
}

// The box of `g` grown by the expansion margin at a time at the ends the person found under the
// click runs past, until his box ends inside it, within `fit` and no taller than the growth may
// reach; none unless the look under the box found him as tall as it looks for (he may be taller
// than it sees) and a look over the tallest box the growth may reach finds him whole (`clicked`
// then holds that look).
std::optional<QRectF> heldBox(const Graphic& g, const QImage& frame, const QRectF& fit, const QPointF& click,
                              const std::shared_ptr<std::optional<ClickedPerson>>& clicked) {
    if (!*clicked || !(*clicked)->found || !(*clicked)->mayBeTaller()) return std::nullopt;
    const QRectF box = PlayerMovement::sourceRect(g);
    const double room = (tuning::kMostGrowthBoxHeights * tuning::kFirstBoxHeightUnits - box.height()) / 2;
    const QRectF tallest = box.adjusted(0, -room, 0, room).intersected(fit);
    const auto under = *clicked;
    const auto held = [&]() -> std::optional<QRectF> {
        try {
            ClickPlayerCutout::lookInBox(CutoutRepair::reboxed(g, tallest), frame, clicked,
                                         under->found->height() / tuning::kTallerThanFoundRatio);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        const auto person = foundOnCanvas(*clicked, frame, fit, click);
        if (!person || (*clicked)->mayBeShorter() || (*clicked)->mayBeTaller()) return std::nullopt;
        // At the ends he runs past, until his box ends inside, as a cut of each box would grow it.
        for (QRectF at = box;;) {
            const QRectF next = grownBy(at, {person->top() < at.top(), person->bottom() > at.bottom()}, fit);
            if (next == at || tooTall(next)) return at == box ? std::nullopt : std::optional(at);
            at = next;
        }
    }();
    // Without it the first box is cut with what the look under it found.
    if (!held) *clicked = under;
    return held;
}

} // namespace

namespace {

bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Whether two looks under the click looked over the same crop for the same heights and found the
// same, to the last bit.
bool sameLook(const std::optional<ClickedPerson>& a, const std::optional<ClickedPerson>& b) {
    if (!a || !b) return !a && !b;
    return a->crop == b->crop && a->least == b->least && a->most == b->most &&
           a->found.has_value() == b->found.has_value() && (!a->found || sameRect(*a->found, *b->found));
}

// The cut of the box the growth may reach next, made on a second thread while the box before it
// is cut: a cut is a function of its box, the frame, the strategies and the look under the click
// it starts from, so where the growth reaches that box with the same look, the cut made ahead is
// the cut it would make.
struct CutAhead {
    QRectF box;
    std::optional<ClickedPerson> from; // the look under the click the cut started from
    std::optional<ClickedPerson> left; // and the look as the cut left it
    Cut cut;
};

// The end of `box` (canvas units) the cut is likeliest to reach, by the person found under the
// click: of those he does not surely end inside of by the margin sureEnds trusts, the one his box
// ends nearer to (two threads cut one box ahead: the one grown at a single end). None unless he was
// found whole (neither shorter nor taller than looked for): only then do the cuts of the boxes
// about him take that look rather than look again, which would run the detector's levels on one
// thread.
std::optional<std::pair<bool, bool>> likelyReached(const std::optional<ClickedPerson>& looked,
                                                   const QImage& frame, const QRectF& fit, const QRectF& box,
                                                   const QPointF& click) {
    const auto person = foundOnCanvas(looked, frame, fit, click);
    if (!person || looked->mayBeShorter() || looked->mayBeTaller()) return std::nullopt;
    const double margin = tuning::kSurelyPastBodyHeights * person->height();
    const double top = person->top() - box.top(), bottom = box.bottom() - person->bottom();
    if (std::min(top, bottom) > margin) return std::nullopt;
    return std::pair{top <= bottom, bottom < top};
}

// The cut of `g` by `chain`, which writes into `clicked` what its look finds. Where OpenCV has
// more than one thread and the person found under the click may run past an end of the box, the
// box grown there is cut by `ahead` (the chain's first strategy) at the same time, on OpenCV's
// threads, into `next`; not while the stages' pictures are written, which number the pictures in
// the order cut. The two cuts share only what they read (the frame, the strategies): each writes
// its own cut and its own look, the box's into `clicked`, the grown box's into a copy of it.
Cut cutLookingAhead(const Graphic& g, const QImage& frame, const QRectF& fit, const QPointF& click,
                    const Strategies& chain, const Strategies& ahead,
                    const std::shared_ptr<std::optional<ClickedPerson>>& clicked,
                    std::optional<CutAhead>& next) {
    next.reset();
    const QRectF box = PlayerMovement::sourceRect(g);
    const auto ends = cv::getNumThreads() > 1 && !stagesWritten()
                          ? likelyReached(*clicked, frame, fit, box, click)
                          : std::nullopt;
    const QRectF grown = ends ? grownBy(box, *ends, fit) : box;
    if (grown == box || tooTall(grown)) return ClickPlayerCutout::cutInBox(g, frame, chain, clicked);
    CutAhead made{grown, *clicked, std::nullopt, {}};
    const auto look = std::make_shared<std::optional<ClickedPerson>>(*clicked);
    const Graphic larger = CutoutRepair::reboxed(g, grown);
    Cut cut;
    cv::parallel_for_(
        cv::Range(0, 2),
        [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                if (i == 0)
                    cut = ClickPlayerCutout::cutInBox(g, frame, chain, clicked);
                else
                    made.cut = ClickPlayerCutout::cutInBox(larger, frame, ahead, look);
        },
        2);
    made.left = *look;
    next = std::move(made);
    return cut;
}

// The cut `ahead` made of `box` where it was made by `chain` from the look now in `clicked`, which
// then holds the look as that cut left it; none otherwise.
std::optional<Cut> takenAhead(std::optional<CutAhead>& ahead, const QRectF& box, const Strategies& chain,
                              const Strategies& aheadChain,
                              const std::shared_ptr<std::optional<ClickedPerson>>& clicked) {
    if (!ahead || !sameRect(ahead->box, box) || chain != aheadChain || !sameLook(ahead->from, *clicked))
        return std::nullopt;
    *clicked = ahead->left;
    Cut cut = std::move(ahead->cut);
    ahead.reset();
    return cut;
}

} // namespace

std::optional<QRectF> foundOverTallest(const Graphic& g, const QImage& frame, const QRectF& fit,
                                       const QPointF& click, const QRectF& box, double told) {
    const double most = tuning::kMostGrowthBoxHeights * tuning::kFirstBoxHeightUnits;
    const double room = std::max(0.0, most - box.height());
    const QRectF tallest =
        QRectF(box.left(), box.top() - tuning::kTallestRoomAboveShare * room, box.width(), most)
            .intersected(fit);
    // Over the box's own columns, then over a few more at each side: which columns the detector's
    // windows fall on tips whether it finds him; about as tall as told, then at any height the look
    // takes.
    const std::pair<double, double> looks[] = {
        {0.0, told}, {tuning::kTallestLookWiderUnits, told}, {tuning::kTallestLookWiderUnits, 0.0}};
    for (const auto& [by, height] : looks) {
        const auto look = std::make_shared<std::optional<ClickedPerson>>();
        try {
            ClickPlayerCutout::lookInBox(
                CutoutRepair::reboxed(g, tallest.adjusted(-by, 0, by, 0).intersected(fit)), frame, look,
                height);
        } catch (const std::exception&) {
            continue;
        }
        if (!*look || (*look)->mayBeShorter() || (*look)->mayBeTaller()) continue;
        if (const auto found = foundOnCanvas(*look, frame, fit, click)) return found;
    }
    return std::nullopt;
}

bool endsShortOf(const QRectF& him, const QRectF& box, const QImage& cut, double seedX) {
    const auto [first, last] = figureRows(cut, seedX);
    if (first < 0) return true;
    const double rows = box.height() / cut.height();
    const double slack = tuning::kSurelyPastBodyHeights * him.height();
    return box.top() + first * rows > him.top() + slack ||
           box.top() + (last + 1) * rows < him.bottom() - slack;
}

// The box `g` grown to the clicked player's head and feet, with its cut-out. The box grows by the
// expansion margin at a time, at the ends a cut of it reaches; a box that the person found under
// the click (recognize's detector) surely runs past at the ends it grows at, and surely ends
// inside of at the others, would grow as the box before it did and is passed over without a cut.
// `passOver` false cuts every box, as does a growth that lost the player past a box passed over.
std::pair<Graphic, Cut> grownCut(const Graphic& first, const QImage& frame, const QRectF& fit,
                                 const QPointF& click, const Strategies& strategies, bool passOver,
                                 bool holdAtOnce, bool* heldAtOnce) {
    using namespace ClickPlayerCutout;
    const QRectF box = PlayerMovement::sourceRect(first);
    // What the detector found under the click, for every box of it.
    const auto clicked = std::make_shared<std::optional<ClickedPerson>>();
    const bool looks = passOver && chainPlace(strategies, CutoutMethod::recognize) == 0;
    Graphic g = first;
    QRectF grown = box;
    // The cut of `g`; none while its box is passed over.
    std::optional<Cut> cut;
    bool passed = false;
    // Whether the box grew at once to hold the person found; where that loses him, the growth
    // runs again from the first box, cut by cut.
    bool held = false;
    const auto fromFirst = [&] {
        return grownCut(first, frame, fit, click, strategies, held, false, heldAtOnce);
    };
    // The chain a box grown from a recognised cut is cut by, and the cut of the box it may grow to
    // next, made at the same time as the box held at once.
    const Strategies recognizing(strategies.begin(), strategies.begin() + (strategies.empty() ? 0 : 1));
    std::optional<CutAhead> ahead;
    std::pair<bool, bool> ends{false, false};
    if (looks) {
        try {
            lookInBox(g, frame, clicked);
        } catch (const std::exception&) {
            // Nothing found to look at: the box is cut, and the chain answers.
        }
        if (const auto sure = sureEnds(*clicked, frame, fit, grown, click)) {
            ends = *sure;
            passed = true;
        } else if (const auto holding = holdAtOnce ? heldBox(g, frame, fit, click, clicked) : std::nullopt) {
            // Found as tall as the first look looks for, he is looked for again over the tallest
            // box the growth may reach, and the box grows at once to hold his head and feet
            // where that look finds them: the boxes between are passed over.
            g = CutoutRepair::reboxed(g, *holding);
            grown = *holding;
            passed = held = true;
            // Only a recognised cut is kept of it, as of a box passed over. His head and feet lie
            // within a growth of its ends, where the detector's box may end short of them: the
            // box grown at the end he comes nearer is cut at the same time. Elsewhere the growth
            // goes on where a cut showed him to run on, and a box cut ahead was mostly cut for
            // nothing, while it kept the second thread from the cut the growth waits for.
            cut = cutLookingAhead(g, frame, fit, click, recognizing, recognizing, clicked, ahead);
            if (cut->method != CutoutMethod::recognize) return fromFirst();
        }
    }
    if (!cut && !passed) cut = cutInBox(g, frame, strategies, clicked);
    // A manual cut-out is the whole box: nothing to grow to.
    while (!cut || cut->method != CutoutMethod::manual) {
        if (cut) ends = reachedEnds(cut->image, (click.x() - grown.left()) / grown.width());
        const QRectF next = grownBy(grown, ends, fit);
        if (next == grown || tooTall(next)) break;
        Graphic larger = CutoutRepair::reboxed(g, next);
        if (looks && (!cut || cut->method == CutoutMethod::recognize))
            if (const auto sure = sureEnds(*clicked, frame, fit, next, click, {!ends.first, !ends.second});
                sure && *sure == ends) {
                g = std::move(larger);
                grown = next;
                cut.reset();
                passed = true;
                continue;
            }
        // A grown box that loses the player (a later strategy, or none) keeps the first; one
        // that a surer strategy cuts takes it: the first box cut him off at the knees, too short
        // for the person he is, and left him to the fall-back. So the grown box is shown only the
        // strategies up to the one that cut the box before: what a later one would give is
        // never taken, and a fall-back costs as much as a careful cut.
        const std::size_t place = cut ? chainPlace(strategies, cut->method) : 0;
        const Strategies chain = upTo(strategies, place);
        auto taken = takenAhead(ahead, next, chain, recognizing, clicked);
        Cut again = taken ? *std::move(taken) : cutInBox(larger, frame, chain, clicked);
        if (chainPlace(strategies, again.method) > place) {
            if (passed) return fromFirst();
            break;
        }
        g = std::move(larger);
        cut = std::move(again);
        grown = next;
    }
    if (!cut) {
        // The growth ended on a box passed over: it is cut now.
        Cut last = cutInBox(g, frame, Strategies(strategies.begin(), strategies.begin() + 1), clicked);
        if (last.method != CutoutMethod::recognize) return fromFirst();
        cut = std::move(last);
    }
    if (held && lostWhatItGrewFor(cut->image, grown, box, (click.x() - grown.left()) / grown.width()))
        return fromFirst();
    if (heldAtOnce) *heldAtOnce = held;
    return {g, *std::move(cut)};
}

namespace {

// Whether the figure of `cut` runs out of its box at the left and at the right side: this many
// pixels of its first or last column mostly player. An arm swung out or held away from him reaches
// past the 60 units of the first box once a player is wider than that (one near the camera).
std::pair<bool, bool> reachedSides(const QImage& cut) {
    const auto count = [&](int x) {
        int n = 0;
        for (int y = 0; y < cut.height(); ++y)
            n += qAlpha(reinterpret_cast<const QRgb*>(cut.constScanLine(y))[x]) > 127;
        return n;
    };
    if (cut.isNull()) return {false, false};
    return {count(0) >= tuning::kLeastEdgePx, count(cut.width() - 1) >= tuning::kLeastEdgePx};
}

// The median colour of `image` (8-bit, three channels) under `part`, which holds a pixel at least.
cv::Vec3d medianUnder(const cv::Mat& image, const cv::Mat& part) {
    std::vector<cv::Vec3s> colours;
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x)
            if (part.at<std::uint8_t>(y, x)) colours.emplace_back(image.at<cv::Vec3b>(y, x));
    return cutout::medianColour(colours);
}

// Whether `part` (of the figure `figure` on `bgr`, outside `at`) is a strip of ground that runs on
// beyond where the cut ended it: the ground just around it outside `at` has its colour.
bool runsOn(const cv::Mat& bgr, const cv::Mat& part, const cv::Mat& figure, const QRect& at) {
    const cv::Vec3d median = medianUnder(bgr, part);
    cv::Mat around;
    cv::dilate(part, around,
               cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                         {2 * tuning::kRunsOnReachPx + 1, 2 * tuning::kRunsOnReachPx + 1}));
    int seen = 0, alike = 0;
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) {
            if (!around.at<std::uint8_t>(y, x) || figure.at<std::uint8_t>(y, x) || at.contains(x, y))
                continue;
            ++seen;
            const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
            alike += std::abs(c[0] - median[0]) <= tuning::kRunsOnLevels8 &&
                     std::abs(c[1] - median[1]) <= tuning::kRunsOnLevels8 &&
                     std::abs(c[2] - median[2]) <= tuning::kRunsOnLevels8;
        }
    return seen > 0 && alike >= tuning::kRunsOnShare * seen;
}

} // namespace

// The cut-out of a box `outer` (of `crop`, the frame's pixels under that box) with `inner`, the
// cut-out of a smaller box lying at `at` (pixels of `outer`), drawn in there as it was, and outside
// `at` only what of `outer`'s figure carries on a part of `inner`'s across its border: the parts of
// `outer`'s figure outside it that touch it where `inner`'s figure meets its edge, as wide as a limb of
// his somewhere (`limb` pixels: the blurred edge of a kerb or a verge crossing behind him runs on past
// the border as a line a pixel or two thick) and not ground running on past where the cut ended them
// (a shadowed strip of tarmac behind his elbow). `rimmed`: inside `at` too, where `outer` holds more
// of a pixel on the inner figure or just around it, that. None where `inner` does not fit at `at`,
// and, not `rimmed`, where nothing of `outer`'s figure carries on past the border.
std::optional<QImage> carriedPast(const QImage& inner, const QRect& at, const QImage& outer,
                                  const QImage& crop, int limb, bool rimmed) {
    const int w = outer.width(), h = outer.height();
    if (inner.isNull() || outer.isNull() || inner.size() != at.size() || !outer.rect().contains(at) ||
        crop.size() != outer.size())
        return std::nullopt;
    const auto opaque = [](const QImage& image, int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) > 127;
    };
    // The figure outside `at`, and where it may meet the inner figure's edge.
    cv::Mat added(h, w, CV_8UC1, cv::Scalar(0)), meets(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!at.contains(x, y) && opaque(outer, x, y)) added.at<std::uint8_t>(y, x) = 255;
    const auto meet = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) meets.at<std::uint8_t>(y, x) = 255;
    };
    // Its edge's two outer rows and columns: the edge of a cut-out drawn into a larger raster is
    // blended with the transparent margin.
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) {
            if ((x > 1 && y > 1 && x < at.width() - 2 && y < at.height() - 2) || !opaque(inner, x, y))
                continue;
            for (int d = -1; d <= 1; ++d) {
                if (x <= 1) meet(at.left() - 1, at.top() + y + d);
                if (x >= at.width() - 2) meet(at.right() + 1, at.top() + y + d);
                if (y <= 1) meet(at.left() + x + d, at.top() - 1);
                if (y >= at.height() - 2) meet(at.left() + x + d, at.bottom() + 1);
            }
        }
    cv::Mat labels, limbs;
    const int count = cv::connectedComponents(added, labels, 8, CV_32S);
    cv::morphologyEx(added, limbs, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, {limb, limb}));
    std::vector<bool> joins(std::size_t(count), false), wideEnough(std::size_t(count), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const auto l = std::size_t(labels.at<int>(y, x)); l > 0) {
                joins[l] = joins[l] || meets.at<std::uint8_t>(y, x);
                wideEnough[l] = wideEnough[l] || limbs.at<std::uint8_t>(y, x);
            }
    const cv::Mat bgr = vision::bgrImage(premultipliedArgb(crop));
    cv::Mat kept(h, w, CV_8UC1, cv::Scalar(0));
    for (int l = 1; l < count; ++l) {
        if (!joins[std::size_t(l)] || !wideEnough[std::size_t(l)]) continue;
        const cv::Mat part = labels == l;
        if (switchedOn("ground runs on") && runsOn(bgr, part, added, at)) continue;
        kept.setTo(255, part);
    }
    if (!rimmed && cv::countNonZero(kept) == 0) return std::nullopt;
    // With the soft edge around it; and the inner figure's own soft edge, which a cut-out drawn
    // into a larger raster blurs.
    cv::dilate(kept, kept, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    if (rimmed) {
        cv::Mat rim(h, w, CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < at.height(); ++y)
            for (int x = 0; x < at.width(); ++x)
                if (opaque(inner, x, y)) rim.at<std::uint8_t>(at.top() + y, at.left() + x) = 255;
        cv::dilate(rim, rim, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
        kept |= rim;
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(outer.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb was =
                at.contains(x, y)
                    ? reinterpret_cast<const QRgb*>(inner.constScanLine(y - at.top()))[x - at.left()]
                    : 0;
            o[x] = kept.at<std::uint8_t>(y, x) && qAlpha(in[x]) > qAlpha(was) ? in[x] : was;
        }
    }
    return out;
}

// `inner` (the cut-out of a narrower box lying at `at` in `outer`, the cut-out of the box widened at
// the sides `sides` it reached) without what it holds at those sides that `outer` leaves out: a thing
// beside him that the narrower box cut in half (a traffic cone he holds up at his head), which the
// wider cut, seeing it whole, tells from him. What `outer` holds there stays, and so does what of
// `inner` does not reach the side.
std::optional<QImage> withoutHalvedAtSides(const QImage& inner, const QImage& crop, const QImage& outer,
                                           const QRect& at, std::pair<bool, bool> sides) {
    if (!switchedOn("halved beside")) return std::nullopt;
    if (inner.isNull() || outer.isNull() || inner.size() != at.size() || !outer.rect().contains(at) ||
        crop.size() != inner.size())
        return std::nullopt;
    const int w = inner.width(), h = inner.height();
    // His figure in the narrower box, and what of it the wider cut leaves out.
    cv::Mat figure(h, w, CV_8UC1, cv::Scalar(0)), lost(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(inner.constScanLine(y));
        const auto* out = reinterpret_cast<const QRgb*>(outer.constScanLine(at.top() + y)) + at.left();
        for (int x = 0; x < w; ++x)
            if (qAlpha(in[x]) > 127) {
                figure.at<std::uint8_t>(y, x) = 255;
                if (qAlpha(out[x]) <= 127) lost.at<std::uint8_t>(y, x) = 255;
            }
    }
    cv::Mat labels;
    const int count = cv::connectedComponents(lost, labels, 8, CV_32S);
    std::vector<bool> atSide(std::size_t(count), false);
    for (int y = 0; y < h; ++y) {
        if (sides.first) atSide[std::size_t(labels.at<int>(y, 0))] = true;
        if (sides.second) atSide[std::size_t(labels.at<int>(y, w - 1))] = true;
    }
    // A part reaching the box's top or bottom is what the box grew for, and stays with it.
    for (int x = 0; x < w; ++x) {
        atSide[std::size_t(labels.at<int>(0, x))] = false;
        atSide[std::size_t(labels.at<int>(h - 1, x))] = false;
    }
    atSide[0] = false;
    if (std::none_of(atSide.begin(), atSide.end(), [](bool b) { return b; })) return std::nullopt;
    // Only a part of colours the rest of him hardly has: a part of him the wider cut lost (his arm
    // beside a neighbour it took in and parted from him) has his sleeve's colours.
    cv::Mat lab;
    cv::cvtColor(vision::bgrImage(premultipliedArgb(crop)), lab, cv::COLOR_BGR2Lab);
    cv::Mat gone(h, w, CV_8UC1, cv::Scalar(0));
    for (int l = 1; l < count; ++l) {
        if (!atSide[std::size_t(l)]) continue;
        const cv::Mat part = labels == l;
        const cv::Vec3d median = medianUnder(lab, part);
        int rest = 0, alike = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (figure.at<std::uint8_t>(y, x) && !part.at<std::uint8_t>(y, x)) {
                    ++rest;
                    alike += cv::norm(cv::Vec3d(lab.at<cv::Vec3b>(y, x)) - median) <= tuning::kHisClothLab8;
                }
        if (alike < tuning::kHisColourShare * rest) gone.setTo(255, part);
    }
    if (cv::countNonZero(gone) == 0) return std::nullopt;
    // With the soft edge around it, where `outer` holds nothing either.
    cv::dilate(gone, gone, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    QImage kept = inner.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(kept.scanLine(y));
        const auto* out = reinterpret_cast<const QRgb*>(outer.constScanLine(at.top() + y)) + at.left();
        for (int x = 0; x < w; ++x)
            if (gone.at<std::uint8_t>(y, x) && qAlpha(out[x]) <= 127) row[x] = 0;
    }
    return kept;
}

namespace {

// The least width of a limb carried past a box's border, in pixels, for a figure of `cut` about the
// click's column `seedX` (normalised).
int limbOf(const QImage& cut, double seedX) {
    const auto [top, bottom] = figureRows(cut, seedX);
    return std::max(3, int(std::lround(tuning::kLimbWidthBodyHeights * (bottom - top + 1))) | 1);
}

} // namespace

// `g` and its cut-out `cut` with the box widened once by the expansion margin at the sides the
// figure runs out of, within `fit`, where the same strategy cuts the wider box: the wider box's
// cut-out adds what of the figure carries on past those sides (his arm), and inside the narrower box
// the cut-out stays as it was (a wider box's ground is learnt from another border, and a
// neighbour's part it takes in is none of his) but for a thing beside him it cut in half at a side
// (withoutHalvedAtSides). Where that thing was taken off, the box and cut-out as they would be with
// it are given too: taking it off may leave the box grown for nothing.
WithHalved widenToHisSides(Graphic& g, Cut& cut, const QImage& frame, const QRectF& fit, double clickX,
                           const Strategies& strategies) {
    if (cut.method == CutoutMethod::manual) return std::nullopt;
    const auto [left, right] = reachedSides(cut.image);
    const QRectF box = PlayerMovement::sourceRect(g);
    const QRectF wider =
        box.adjusted(left ? -CutoutRepair::expandX : 0, 0, right ? CutoutRepair::expandX : 0, 0)
            .intersected(fit);
    if (wider == box) return std::nullopt;
    Graphic larger = CutoutRepair::reboxed(g, wider);
    const std::size_t place = chainPlace(strategies, cut.method);
    Cut again = ClickPlayerCutout::cutInBox(larger, frame, upTo(strategies, place));
    if (again.method != cut.method) return std::nullopt;
    again = clickedOnly(larger, frame, std::move(again));
    const QRect at = PlayerMovement::sourcePixels(g, frame).translated(
        -PlayerMovement::sourcePixels(larger, frame).topLeft());
    const QImage widerCrop = PlayerMovement::sourceCrop(0, larger, frame);
    const int limb = limbOf(cut.image, (clickX - box.left()) / box.width());
    // The narrower box's cut-out with what of him the wider one carries on past its sides; the
    // narrower box and its patch stay where nothing of him lies past them.
    const auto widened = [&](Graphic& g, Cut& cut) {
        if (auto image = carriedPast(cut.image, at, again.image, widerCrop, limb, false)) {
            g = larger;
            cut.image = *std::move(image);
        }
    };
    WithHalved withHalved;
    if (auto trimmed = withoutHalvedAtSides(cut.image, PlayerMovement::sourceCrop(0, g, frame), again.image,
                                            at, {left, right})) {
        withHalved.emplace(g, cut);
        widened(withHalved->first, withHalved->second);
        cut.image = *std::move(trimmed);
    }
    widened(g, cut);
    return withHalved;
}

// The cut-out `cut` of the box of `g`, grown from `expanded` (a material just widened by "Expand
// area", its stored cut-out the old one widened), with the old box's cut-out kept as it was inside
// the old box and only what carries on his figure past it added: the cut of a larger box learns
// its ground from another border and may take in a stretch of grass or the person beside him, and
// the old cut-out is what the user saw of him. `oldBox`: the box before the widening; `cut` as it is
// where the old cut-out is not known.
QImage grownOnly(const Graphic& expanded, const QRectF& oldBox, const Graphic& g, const QImage& cut,
                 const QImage& frame) {
    const auto before =
        expanded.playerCutoutPNG ? StoredPng::decode(*expanded.playerCutoutPNG) : std::nullopt;
    if (!before || before->isNull()) return cut;
    const QRectF old = oldBox.intersected(PlayerMovement::sourceRect(expanded));
    if (!(old.width() > 0) || !(old.height() > 0)) return cut;
    const QRect widenedPixels = PlayerMovement::sourcePixels(expanded, frame);
    const QRect oldPixels = PlayerMovement::sourcePixels(CutoutRepair::reboxed(expanded, old), frame);
    const QRect pixels = PlayerMovement::sourcePixels(g, frame);
    if (widenedPixels.isEmpty() || oldPixels.isEmpty() || !widenedPixels.contains(oldPixels)) return cut;
    const QImage inner = before->scaled(widenedPixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .copy(oldPixels.translated(-widenedPixels.topLeft()))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double seedX = (expanded.playerSeed->x * Renderer::canvasWidth - old.left()) / old.width();
    const auto kept = carriedPast(inner, oldPixels.translated(-pixels.topLeft()), cut,
                                  PlayerMovement::sourceCrop(0, g, frame), limbOf(inner, seedX), true);
    return kept ? *kept : cut;
}

} // namespace zb::cutout
