// The ground of a cut-out crop. The grass key alone knew one kind of ground: on a road, in front
// of stands or on a running track everything was "not grass", so a player's region grew into the
// tarmac and came out as a block. The crop's border is ground nearly everywhere (the click is
// on the player's chest, in the middle), so its colours, grouped into a few shades, say what
// ground looks like here; grass is still compared by chromaticity alone, as the ground key does,
// and other ground by colour and brightness, since a dark jacket on grey tarmac differs from it
// only in brightness.

#include "repair/CutoutGround.h"

#include "repair/CutoutTuning.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zb::cutout {
namespace {

// `row(y)` for every row of `rows`, bands of rows at once on OpenCV's threads: for loops whose rows
// each read and write their own pixels only, so the result is the same on any number of threads.
template <typename Row> void everyRow(int rows, const Row& row) {
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& band) {
        for (int y = band.start; y < band.end; ++y)
            row(y);
    });
}

struct Feature {
    cv::Vec3f chroma;
    float brightness = 0;
};

Feature featureOf(const cv::Vec3b& bgr) {
    const float r = bgr[2] / 255.f, g = bgr[1] / 255.f, b = bgr[0] / 255.f;
    const float sum = r + g + b;
    const float divisor = std::max(sum, 0.06f);
    return {cv::Vec3f(r / divisor, g / divisor, b / divisor), sum};
}

// How far apart two chromaticities are: the first term of shadeDistance.
double chromaDistance(const Feature& f, const cv::Vec3f& chroma) {
    return cv::norm(f.chroma - chroma);
}

// The distance of `f` from a shade whose chromaticity lies `dc` (chromaDistance) from its own.
double shadeDistance(double dc, const Feature& f, float brightness) {
    const double lr =
        std::log((f.brightness + tuning::kBrightnessFloorRgb) / (brightness + tuning::kBrightnessFloorRgb));
    const double db = lr > 0 ? tuning::kLighterWeightRatio * lr : -tuning::kDarkerWeightRatio * lr;
    return std::sqrt(dc * dc + db * db);
}

double shadeDistance(const Feature& f, const cv::Vec3f& chroma, float brightness) {
    return shadeDistance(chromaDistance(f, chroma), f, brightness);
}

// Whether a chromaticity distance `dc` alone puts shadeDistance at `limit` or past it, whatever the
// brightness: the distance is never shorter than `dc`. The factor keeps the rounding of the full
// distance's square and root on the safe side, so the logarithm it spares never decides.
bool surelyAtLeast(double dc, double limit) {
    return dc >= limit * (1 + 1e-9);
}

// Grass as the ground key knows it: green dominant, and green enough that the blend of a white
// line's edge with the grass beside it does not count (its chromaticity is near white's).
bool grassy(const cv::Vec3f& chroma) {
    return chroma[1] > 1.04f * chroma[0] && chroma[1] > 1.15f * chroma[2] &&
           chroma[1] - std::max(chroma[0], chroma[2]) > tuning::kLeastGreenChroma;
}

// How far a pixel is from a shade, 0 (of it) … 1 (surely not of it), its chromaticity `dc` from the
// shade's. A pixel whose chromaticity alone lies a whole softness past the tolerance is 1 without
// its brightness weighed.
double shadeDifference(double dc, const Feature& f, const GroundModel::Shade& s) {
    if (s.grass) return std::clamp((dc - s.tolerance) / tuning::kGrassSoftnessChroma, 0.0, 1.0);
    if (surelyAtLeast(dc, s.tolerance + tuning::kShadeSoftnessFeature)) return 1.0;
    return std::clamp((shadeDistance(dc, f, s.brightness) - s.tolerance) / tuning::kShadeSoftnessFeature, 0.0,
                      1.0);
}

double shadeDifference(const Feature& f, const GroundModel::Shade& s) {
    return shadeDifference(chromaDistance(f, s.chroma), f, s);
}

// Whether a pixel of feature `f` is ground by shade `s` as the masks say it: its difference, as
// a float, half or less. A pixel whose chromaticity alone lies past half the softness beyond the
// tolerance is not, without its brightness weighed: the factor puts every difference it spares
// above one half by far more than a float's rounding there.
bool groundBy(const Feature& f, const GroundModel::Shade& s) {
    const double dc = chromaDistance(f, s.chroma);
    if (!s.grass && surelyAtLeast(dc, (s.tolerance + 0.5 * tuning::kShadeSoftnessFeature) * (1 + 1e-6)))
        return false;
    return float(shadeDifference(dc, f, s)) <= 0.5f;
}

// Whether shade `c`, which covers a long stretch of border, is a painted line running along the
// crop's edge: as thin as any line across it, so that an opening as wide as a line leaves little
// of it where it met the border.
// `features`: those of the crop's pixels, row after row; `ring`: how many rings round the crop's
// edge the border's samples (`where`) come from.
bool alongTheEdge(cv::Size size, const std::vector<Feature>& features, const GroundModel::Shade& s,
                  std::size_t c, const std::vector<int>& owner, const std::vector<cv::Point>& where,
                  int thinRun, int ring) {
    const int across = (thinRun + 1) | 1;
    // The opening at a sample reads the pixels within two radii of the ellipse about it: only the
    // band this deep round the edge is weighed, the rest (never read there) left out.
    const int band = ring - 1 + 2 * (across / 2);
    const int w = size.width, h = size.height;
    cv::Mat of(size, CV_8UC1);
    everyRow(h, [&](int y) {
        const Feature* in = features.data() + std::size_t(y) * w;
        auto* o = of.ptr<std::uint8_t>(y);
        const bool nearEnd = y <= band || y >= h - 1 - band;
        for (int x = 0; x < w; ++x)
            o[x] = (nearEnd || x <= band || x >= w - 1 - band) && shadeDifference(in[x], s) < 0.5 ? 255 : 0;
    });
    cv::morphologyEx(of, of, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    int mine = 0, wide = 0;
    for (std::size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] != int(c)) continue;
        ++mine;
        wide += of.at<std::uint8_t>(where[i]) != 0;
    }
    return 2 * wide < mine;
}

} // namespace

int GroundModel::thinRun(cv::Size size) {
    return std::max(5, int(std::lround(tuning::kThinRunSideShare * std::min(size.width, size.height))));
}

cv::Rect GroundModel::likelyBody(cv::Size size) {
    const int left = int(0.3 * size.width), right = int(std::ceil(0.7 * size.width));
    return {left, 0, std::max(0, right - left), size.height};
}

GroundModel::GroundModel(const cv::Mat& bgr, const std::optional<RGB>& keyColor, double tolerance,
                         const cv::Rect& body) {
    if (keyColor) {
        const double sum = std::max((*keyColor)[0] + (*keyColor)[1] + (*keyColor)[2], 0.06);
        shades_.push_back(
            {cv::Vec3f(float((*keyColor)[0] / sum), float((*keyColor)[1] / sum), float((*keyColor)[2] / sum)),
             float(sum), float(tolerance), false, true});
    }
    const int w = bgr.cols, h = bgr.rows;
    if (w < 3 || h < 3) return;
    // The border in order round the crop (the outer ring first, then the rings inside it), so
    // that stretches of one shade can be measured along it.
    const int ring = std::max(1, int(std::lround(tuning::kGroundRingSideShare * std::min(w, h))));
    enum class Sample : std::uint8_t { between, ground, body };
    std::vector<Feature> samples;
    std::vector<Sample> kind;
    std::vector<cv::Point> where;
    for (int r = 0; r < ring && r < std::min(w, h) / 2; ++r) {
        const auto take = [&](int x, int y) {
            where.emplace_back(x, y);
            kind.push_back(body.contains({x, y}) ? Sample::body : Sample::ground);
            samples.push_back(featureOf(bgr.at<cv::Vec3b>(y, x)));
        };
        for (int x = r; x < w - r; ++x)
            take(x, r);
        for (int y = r + 1; y < h - r; ++y)
            take(w - 1 - r, y);
        for (int x = w - 2 - r; x >= r; --x)
            take(x, h - 1 - r);
        for (int y = h - 2 - r; y > r; --y)
            take(r, y);
        kind.push_back(Sample::between);
        samples.push_back({});
        where.emplace_back(-1, -1);
    }
    const auto taken = std::size_t(std::ranges::count(kind, Sample::ground));
    if (taken == 0) return;

    // Leader grouping, then one pass that gives every sample to its nearest shade: the same
    // border always gives the same shades.
    std::vector<Feature> centres;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (kind[i] != Sample::ground) continue;
        const Feature& f = samples[i];
        const bool near = std::ranges::any_of(centres, [&](const Feature& c) {
            const double dc = chromaDistance(f, c.chroma);
            return !surelyAtLeast(dc, tuning::kShadeRadiusFeature) &&
                   shadeDistance(dc, f, c.brightness) < tuning::kShadeRadiusFeature;
        });
        if (!near) centres.push_back(f);
    }
    struct Sum {
        cv::Vec3d chroma;
        double logBrightness = 0;
        int count = 0;
        int longestRun = 0;
    };
    std::vector<Sum> sums(centres.size());
    std::vector<int> owner(samples.size(), -1);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (kind[i] != Sample::ground) continue;
        double best = 1e9;
        for (std::size_t c = 0; c < centres.size(); ++c) {
            const double dc = chromaDistance(samples[i], centres[c].chroma);
            if (surelyAtLeast(dc, best)) continue;
            if (const double d = shadeDistance(dc, samples[i], centres[c].brightness); d < best) {
                best = d;
                owner[i] = int(c);
            }
        }
        Sum& s = sums[std::size_t(owner[i])];
        s.chroma += cv::Vec3d(samples[i].chroma);
        s.logBrightness += std::log(samples[i].brightness + tuning::kBrightnessFloorRgb);
        ++s.count;
    }
    for (std::size_t i = 0, run = 0; i < samples.size(); ++i) {
        run = owner[i] >= 0 && i > 0 && owner[i] == owner[i - 1] ? run + 1 : 1;
        if (owner[i] >= 0) {
            Sum& s = sums[std::size_t(owner[i])];
            s.longestRun = std::max(s.longestRun, int(run));
        }
    }
    const int least =
        std::max(tuning::kLeastShadeSamples, int(std::ceil(tuning::kLeastShadeBorderShare * double(taken))));
    const int thinRun = GroundModel::thinRun(bgr.size());
    std::vector<Shade> shades(centres.size());
    std::vector<double> spread(centres.size(), 0);
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const Sum& s = sums[c];
        if (s.count == 0) continue;
        shades[c].chroma = cv::Vec3f(s.chroma / s.count);
        shades[c].brightness = float(std::exp(s.logBrightness / s.count) - tuning::kBrightnessFloorRgb);
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (owner[i] < 0) continue;
        const Shade& s = shades[std::size_t(owner[i])];
        const double d = shadeDistance(samples[i], s.chroma, s.brightness);
        spread[std::size_t(owner[i])] += d * d;
    }
    // Ground covers much of the border; what covers a little of it in wide stretches is a
    // person standing at the crop's edge, not ground.
    enum class Role : std::uint8_t { none, wide, thin, person };
    std::vector<Role> role(centres.size(), Role::none);
    // The features of every pixel, for the shades whose stretches of border may be a line along it.
    std::vector<Feature> features;
    const auto everyFeature = [&]() -> const std::vector<Feature>& {
        if (features.empty()) {
            features.resize(std::size_t(w) * h);
            everyRow(h, [&](int y) {
                const auto* in = bgr.ptr<cv::Vec3b>(y);
                Feature* out = features.data() + std::size_t(y) * w;
                for (int x = 0; x < w; ++x)
                    out[x] = featureOf(in[x]);
            });
        }
        return features;
    };
    for (std::size_t c = 0; c < centres.size(); ++c) {
        if (sums[c].count < least) continue;
        Shade& s = shades[c];
        s.grass = grassy(s.chroma);
        s.tolerance =
            s.grass ? float(tolerance)
                    : float(tuning::kShadeToleranceFeature +
                            std::min(tuning::kMostShadeSpreadFeature, std::sqrt(spread[c] / sums[c].count)));
        s.thin = sums[c].longestRun <= thinRun ||
                 alongTheEdge(bgr.size(), everyFeature(), s, c, owner, where, thinRun,
                              std::min(ring, std::min(w, h) / 2));
        role[c] = s.thin                                                           ? Role::thin
                  : sums[c].count >= tuning::kLeastWideBorderShare * double(taken) ? Role::wide
                                                                                   : Role::person;
    }
    // A painted line crosses the border between ground on either side; a thin stretch next to
    // a person's colours is his forearm or his leg where he stands at the crop's edge, and taken
    // for a line it made the clicked player's own skin ground.
    std::vector<int> besidePerson(centres.size(), 0);
    for (std::size_t start = 0; start < samples.size();) {
        std::size_t end = start;
        while (end < samples.size() && kind[end] != Sample::between)
            ++end;
        const auto n = std::ptrdiff_t(end - start);
        const auto at = [&](std::ptrdiff_t k) { return start + std::size_t(((k % n) + n) % n); };
        // Whether a person lies past `from` going `step` before any ground does: a person's
        // shade, or colours too rare to be ground for longer than a line's blurred rim (dark
        // clothes scatter into many shades). A line's rims, a blend of it and the ground, are
        // thin shades of their own and passed over.
        const auto personBeyond = [&](std::ptrdiff_t from, std::ptrdiff_t step) {
            for (std::ptrdiff_t k = 1, rare = 0; k <= thinRun + 2 * tuning::kLineRimSamples && k < n; ++k) {
                const std::size_t i = at(from + k * step);
                if (owner[i] < 0) return false;
                const Role r = role[std::size_t(owner[i])];
                if (r == Role::wide) return false;
                if (r == Role::thin)
                    rare = 0;
                else if (r == Role::person || ++rare > tuning::kLineRimSamples)
                    return true;
            }
            return false;
        };
        for (std::ptrdiff_t k = 0; k < n; ++k) {
            const int c = owner[at(k)];
            // Each stretch once, from its first sample round the ring.
            if (c < 0 || role[std::size_t(c)] != Role::thin || owner[at(k - 1)] == c) continue;
            std::ptrdiff_t last = k;
            while (last - k + 1 < n && owner[at(last + 1)] == c)
                ++last;
            if (personBeyond(k, -1) || personBeyond(last, 1))
                besidePerson[std::size_t(c)] += int(last - k + 1);
        }
        start = end + 1;
    }
    for (std::size_t c = 0; c < centres.size(); ++c)
        if (role[c] == Role::wide || (role[c] == Role::thin && 2 * besidePerson[c] <= sums[c].count))
            shades_.push_back(shades[c]);
}

cv::Mat GroundModel::difference(const cv::Mat& bgr, bool thin) const {
    cv::Mat out(bgr.size(), CV_32F, cv::Scalar(1));
    if (empty()) return out;
    everyRow(bgr.rows, [&](int y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        auto* o = out.ptr<float>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const Feature f = featureOf(in[x]);
            double least = 1;
            for (const Shade& s : shades_)
                // Of a shade, nothing is nearer.
                if ((!s.thin || thin) && (least = std::min(least, shadeDifference(f, s))) == 0) break;
            o[x] = float(least);
        }
    });
    return out;
}

cv::Mat GroundModel::grass(const cv::Mat& bgr) const {
    cv::Mat out(bgr.size(), CV_8UC1, cv::Scalar(0));
    everyRow(bgr.rows, [&](int y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        auto* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const Feature f = featureOf(in[x]);
            const bool grass = std::ranges::any_of(shades_, [&](const Shade& s) {
                return s.grass && f.brightness >= tuning::kSureGrassBrightnessShare * s.brightness &&
                       shadeDifference(f, s) == 0;
            });
            o[x] = grass ? 255 : 0;
        }
    });
    return out;
}

// As difference(bgr, thin) > 0.5f: a pixel more likely player than ground is one that no shade
// makes ground, so the shades after the first that does are not weighed.
cv::Mat GroundModel::keyed(const cv::Mat& bgr, bool thin) const {
    cv::Mat keyed(bgr.size(), CV_8UC1, cv::Scalar(255));
    if (empty()) return keyed;
    everyRow(bgr.rows, [&](int y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        auto* k = keyed.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const Feature f = featureOf(in[x]);
            if (std::ranges::any_of(shades_,
                                    [&](const Shade& s) { return (!s.thin || thin) && groundBy(f, s); }))
                k[x] = 0;
        }
    });
    return keyed;
}

std::pair<cv::Mat, cv::Mat> GroundModel::keyedBoth(const cv::Mat& bgr) const {
    cv::Mat keyed(bgr.size(), CV_8UC1, cv::Scalar(255)), plain(bgr.size(), CV_8UC1, cv::Scalar(255));
    if (empty()) return {keyed, plain};
    everyRow(bgr.rows, [&](int y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        auto* k = keyed.ptr<std::uint8_t>(y);
        auto* p = plain.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const Feature f = featureOf(in[x]);
            // As difference() weighs them: ground by any shade, and by a wide one; a shade that
            // can tell neither any more is not weighed.
            bool player = true, plainPlayer = true;
            for (const Shade& s : shades_) {
                if (!player && (s.thin || !plainPlayer)) continue;
                if (!groundBy(f, s)) continue;
                player = false;
                if (!s.thin) plainPlayer = false;
                if (!plainPlayer) break;
            }
            k[x] = player ? 255 : 0;
            p[x] = plainPlayer ? 255 : 0;
        }
    });
    return {keyed, plain};
}

cv::Vec3d medianColour(std::vector<cv::Vec3s>& samples) {
    cv::Vec3d median;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    for (int k = 0; k < 3; ++k) {
        std::nth_element(samples.begin(), middle, samples.end(),
                         [k](const cv::Vec3s& a, const cv::Vec3s& b) { return a[k] < b[k]; });
        median[k] = (*middle)[k];
    }
    return median;
}

std::optional<cv::Vec3d> groundOnRow(const cv::Mat& smooth, const cv::Mat& off, int y, const cv::Rect& span,
                                     int far, int near, std::vector<cv::Vec3s>& samples) {
    samples.clear();
    for (int x = std::max(0, span.x - far); x < std::min(smooth.cols, span.br().x + far); ++x)
        if (!off.at<std::uint8_t>(y, x)) samples.emplace_back(smooth.at<cv::Vec3b>(y, x));
    if (samples.size() < std::size_t(2 * near)) return std::nullopt;
    return medianColour(samples);
}

} // namespace zb::cutout
