/*
 * Draws numbered frames of an invented football match, together with masks of its players and
 * pitch lines. The constructor fixes the runners from the seed; after that, positions follow from
 * the frame index and the options, so frames can be asked for in any order. Pictures and masks
 * share players(), the stride formula and the pitch path, which keeps them aligned. A picture is
 * layered as grass, stripes, lines, shadows, ball, players, shade and finally noise.
 */
#include "SyntheticMatch.h"

#include "TestMovies.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

namespace zb::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Players further down the frame stand nearer the camera and look taller.
double playerHeight(double feetY, int frameHeight) {
    // The share of the frame height grows from 0.075 at the top edge to 0.145 at the bottom: in a
    // 720-pixel frame, feet at y = 360 give 720 * 0.11 = 79.2 pixels.
    return frameHeight * (0.075 + 0.07 * feetY / frameHeight);
}

// A positive height set on the runner wins over the perspective rule. Callers pass the y of the
// feet in the picture, after any camera mapping, so the rule follows where the player appears.
double heightOf(const SyntheticMatch::Runner& r, double feetY, int frameHeight) {
    return r.height > 0 ? r.height : playerHeight(feetY, frameHeight);
}

double lineWidth(int frameHeight) {
    // 720 rows give 3 pixels and 1080 give 5; small frames never go below 2, so lines stay
    // visible.
    return std::max(2.0, std::round(frameHeight / 240.0));
}

QColor scaled(const QColor& c, double f) {
    auto ch = [f](int v) { return std::clamp(int(std::lround(v * f)), 0, 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

// The pitch markings in pitch coordinates: the far touchline, the halfway line (slanted as seen
// from a camera on the side), the centre circle and a penalty area that comes into view when
// the camera pans right.
QPainterPath pitchLines(int w, int h) {
    QPainterPath lines;
    lines.moveTo(-w, 0.1 * h);
    lines.lineTo(4 * w, 0.1 * h);
    lines.moveTo(0.5 * w, 0.1 * h);
    // Ending 10 pixels below the frame keeps the cut end of the line out of the picture when the
    // camera only pans.
    lines.lineTo(0.44 * w, h + 10);
    lines.addEllipse(QPointF(0.47 * w, 0.55 * h), 0.15 * w, 0.2 * h);
    lines.moveTo(1.05 * w, 0.1 * h);
    lines.lineTo(1.02 * w, 0.32 * h);
    lines.lineTo(1.6 * w, 0.32 * h);
    lines.moveTo(1.02 * w, 0.32 * h);
    // This edge slants back past x = w about 0.6 h down, so its lower end shows at the right
    // border even before any pan.
    lines.lineTo(0.97 * w, h + 10);
    return lines;
}

struct Pose {
    QPointF feet;
    double height = 0;
    double stride = 0; // -1…1
};

// A standing figure of simple shapes: legs with socks, shorts, shirt with arms, head. With
// `truth` every part is painted white, which gives the player's exact coverage.
void drawPlayer(QPainter& p, const SyntheticMatch::Runner& r, const Pose& pose, bool truth) {
    const double h = pose.height;
    const double x = pose.feet.x();
    const double y = pose.feet.y();
    auto colour = [truth](const QColor& c) { return truth ? QColor(Qt::white) : c; };
    auto limb = [&](QPointF a, QPointF b, double width, const QColor& c) {
        p.setPen(QPen(colour(c), width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(a, b);
    };
    // The swing moves the feet apart and together: with h = 100 and stride 1 they stand 16 to each
    // side, and with stride -1 each crosses 2 past the middle.
    const double swing = 0.09 * h * pose.stride;
    for (int side : {-1, 1}) {
        const QPointF hip(x + side * 0.055 * h, y - 0.45 * h);
        const QPointF foot(x + side * (0.07 * h + swing), y);
        const QPointF knee = hip + (foot - hip) * 0.55;
        limb(hip, knee, 0.085 * h, r.skin);
        limb(knee, foot, 0.08 * h, r.socks);
        const QPointF shoulder(x + side * 0.15 * h, y - 0.83 * h);
        // side times side is 1, so the swing shifts both hands the same way: with h = 100 and
        // stride 1 they lie at +16.5 and -25.5 from the middle.
        const QPointF hand(x + side * (0.21 * h - side * 0.5 * swing), y - 0.57 * h);
        const QPointF elbow = shoulder + (hand - shoulder) * 0.5;
        limb(shoulder, elbow, 0.07 * h, r.shirt);
        limb(elbow, hand, 0.06 * h, r.skin);
    }
    // Without this the body parts would be outlined with the last limb's wide pen. They are
    // painted after the limbs, so they cover the joints at hip and shoulder.
    p.setPen(Qt::NoPen);
    p.setBrush(colour(r.shorts));
    p.drawRect(QRectF(x - 0.14 * h, y - 0.57 * h, 0.28 * h, 0.15 * h));
    p.setBrush(colour(r.shirt));
    p.drawRoundedRect(QRectF(x - 0.155 * h, y - 0.86 * h, 0.31 * h, 0.31 * h), 0.05 * h, 0.05 * h);
    p.setBrush(colour(r.skin));
    p.drawEllipse(QPointF(x, y - 0.92 * h), 0.07 * h, 0.075 * h);
}

// Hands reach 0.29 h sideways at the widest swing, the head 0.995 h up; slanted legs end a little
// below the feet.
QRectF playerBox(const Pose& pose) {
    const double h = pose.height;
    // The box depends on feet and height alone, so it does not pulse with the stride. For h = 100
    // it is 58 wide and runs from 99.5 above the feet to 2 below.
    return QRectF(pose.feet.x() - 0.29 * h, pose.feet.y() - 0.995 * h, 0.58 * h, 1.015 * h);
}

// Smooth value noise 0…1 on a unit lattice, the same for the same seed.
double latticeValue(std::int64_t ix, std::int64_t iy, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative lattice points hash as reliably as
    // positive ones. The low 24 bits over 2^24 give a value from 0 up to, but not including, 1.
    std::uint32_t h = std::uint32_t(ix) * 374761393u + std::uint32_t(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return double(h & 0xffffffu) / 16777216.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    // floor, not a cast, picks the cell: -0.3 belongs to cell -1 at 0.7 of its width, where a cast
    // would give cell 0. The easing has zero slope at both ends, so neighbouring cells meet
    // without a crease.
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::int64_t(fx), iy = std::int64_t(fy);
    const auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = ease(x - fx), ty = ease(y - fy);
    const double top = latticeValue(ix, iy, seed) * (1 - tx) + latticeValue(ix + 1, iy, seed) * tx;
    const double bottom = latticeValue(ix, iy + 1, seed) * (1 - tx) + latticeValue(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Lightens and darkens the picture by mottled patches fixed to the pitch: every pixel looks up
// the pitch point it shows (through `toPitch`) in two octaves of value noise.
void applyGroundTexture(QImage& image, const QTransform& toPitch, std::uint32_t seed) {
    const double m11 = toPitch.m11(), m12 = toPitch.m12(), m13 = toPitch.m13();
    const double m21 = toPitch.m21(), m22 = toPitch.m22(), m23 = toPitch.m23();
    const double m31 = toPitch.m31(), m32 = toPitch.m32(), m33 = toPitch.m33();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // QTransform multiplies row vectors, so the x result uses m11, m21 and m31, and w uses
            // the third column. Dividing by w applies the perspective; for a pure shift or scale w
            // is 1. Pixel centres are mapped, hence the added 0.5.
            const double w = m13 * px + m23 * py + m33;
            const double gx = (m11 * px + m21 * py + m31) / w;
            const double gy = (m12 * px + m22 * py + m32) / w;
            const double n = 0.6 * valueNoise(gx / 9, gy / 9, seed) +
                             0.4 * valueNoise(gx / 4 + 17.3, gy / 4 - 5.1, seed + 1);
            // Noise from 0 to 1 gives a factor from 0.91 to 1.09, centred on 1, so the mean
            // brightness hardly moves.
            const double f = 1 + 0.18 * (n - 0.5);
            const QRgb c = row[x];
            const auto ch = [f](int v) { return std::clamp(int(std::lround(v * f)), 0, 255); };
            row[x] = qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
        }
    }
}

QImage blackCanvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QImage toGrey(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

void addNoise(QImage& image, int amplitude, std::uint32_t seed) {
    // Besides leaving the image alone, this keeps span positive for the remainder below. The rows
    // are read as QRgb, so the image must be in a 32-bit format.
    if (amplitude <= 0) return;
    std::uint32_t state = seed * 2654435761u + 0x9e3779b9u;
    const int span = 2 * amplitude + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            auto noisy = [&](int v, int shift) {
                // With amplitude 3, span is 7 and the remainder 0 to 6 becomes -3 to 3. The
                // channels take different bits of one state, so each pixel needs only one
                // generator step.
                return std::clamp(v + int((state >> shift) % span) - amplitude, 0, 255);
            };
            const QRgb c = row[x];
            row[x] = qRgba(noisy(qRed(c), 0), noisy(qGreen(c), 10), noisy(qBlue(c), 20), qAlpha(c));
        }
    }
}

SyntheticMatch::SyntheticMatch(SyntheticMatchOptions options) : options_(options) {
    std::mt19937 random(options_.seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const double w = options_.width, h = options_.height;
    // Start positions are shifted by half the total pan, so the crowd is centred in view halfway
    // through: 4 pixels a frame over 100 frames shifts them by 200.
    const double midPan = options_.panPerFrame * options_.frameCount / 2;
    const QColor skins[] = {QColor(224, 172, 138), QColor(160, 110, 80), QColor(96, 62, 44),
                            QColor(236, 196, 170)};
    for (int i = 0; i < options_.players; ++i) {
        // The runners share one generator, so adding, removing or reordering a draw changes the
        // runners after it for the same seed.
        Runner r;
        r.start = QPointF(uniform(0.08, 0.92) * w + midPan, uniform(0.25, 0.9) * h);
        r.velocity = QPointF(uniform(-3, 3), uniform(-0.8, 0.8)) * (h / 720);
        r.wobble = uniform(0, 6) * (h / 720);
        r.phase = uniform(0, 2 * kPi);
        r.skin = skins[i % 4];
        // The last player becomes the referee only from three players up, so two players still
        // form one of each team. With five, the shirts run red, blue, red, blue, yellow.
        const bool referee = options_.players >= 3 && i == options_.players - 1;
        if (referee) {
            r.shirt = QColor(235, 220, 40);
            r.shorts = QColor(20, 20, 20);
            r.socks = QColor(20, 20, 20);
        } else if (i % 2 == 0) {
            r.shirt = QColor(200, 30, 40);
            r.shorts = QColor(245, 245, 245);
            r.socks = QColor(200, 30, 40);
        } else {
            r.shirt = QColor(40, 70, 180);
            r.shorts = QColor(25, 25, 30);
            r.socks = QColor(240, 240, 240);
        }
        runners_.push_back(r);
    }
    // Two players stand on markings so that keying must separate lines from people that touch them.
    if (!runners_.empty()) {
        // The overrides come after the loop and use up no draws. The velocity has the slope of the
        // halfway line in pitchLines: at 1280 by 720 it is about -0.07 across for 0.6 down.
        runners_[0].start = QPointF(0.47 * w, 0.6 * h);
        runners_[0].velocity =
            QPointF(-0.06 * w / (0.9 * h), 1.0) * 0.6 * (h / 720); // along the halfway line
        runners_[0].wobble = 0;
    }
    if (runners_.size() > 1) {
        // The circle's centre is at 0.55 h with a vertical radius of 0.2 h, so 0.75 h is its
        // lowest point.
        runners_[1].start = QPointF(0.47 * w, 0.75 * h); // on the centre circle
        runners_[1].velocity = QPointF(2.0, 0) * (h / 720);
        runners_[1].wobble = 0;
    }
}

// The result holds one entry per runner in the order of runners_, including those outside the
// picture. drawPeople and playerMask pair the two lists by index, so nobody may be skipped here.
std::vector<SyntheticPlayer> SyntheticMatch::players(int i) const {
    std::vector<SyntheticPlayer> result;
    const double pan = options_.panPerFrame * i;
    const QTransform camera = options_.camera ? options_.camera(i) : QTransform();
    for (const auto& r : runners_) {
        QPointF feet = r.start + r.velocity * i;
        if (options_.camera) {
            // The wobble is added in pitch coordinates before the camera maps the point. A camera
            // replaces panPerFrame altogether, which is why only the other branch subtracts pan.
            feet.rx() += r.wobble * std::sin(0.2 * i + r.phase);
            feet = camera.map(feet);
        } else {
            feet.rx() += r.wobble * std::sin(0.2 * i + r.phase) - pan;
        }
        // A stride of 0 will do, since playerBox does not read it.
        Pose pose{feet, heightOf(r, feet.y(), options_.height), 0};
        result.push_back({feet, playerBox(pose)});
    }
    return result;
}

QPointF SyntheticMatch::ball(int i) const {
    const double w = options_.width, h = options_.height;
    const double pan = options_.camera ? 0 : options_.panPerFrame * i;
    const QPointF onPitch(0.3 * w + 5.0 * i * (h / 720) - pan,
                          0.72 * h - 1.5 * i * (h / 720) + 8 * std::abs(std::sin(0.3 * i)));
    return options_.camera ? options_.camera(i).map(onPitch) : onPitch;
}

QTransform SyntheticMatch::cameraAt(int i) const {
    // The plain pan is expressed as a shift to the left: at 4 pixels a frame, pitch x = 100
    // appears at 60 in frame 10. This matches the subtraction in players() and ball().
    return options_.camera ? options_.camera(i) : QTransform::fromTranslate(-options_.panPerFrame * i, 0);
}

std::function<QTransform(int)> SyntheticMatch::movingCamera(QSizeF size, QPointF move, double zoom,
                                                            double keystone) {
    return [size, move, zoom, keystone](int i) {
        const double cx = size.width() / 2, cy = size.height() / 2;
        const QTransform toCentre = QTransform::fromTranslate(-cx, -cy);
        const QTransform back = QTransform::fromTranslate(cx, cy);
        const double s = std::pow(1 + zoom, i);
        // The lower-right entries make w = 1 - keystone * i * y / height, with y measured from the
        // centre. For keystone 0.002 and frame 50 without zoom, w is 0.95 at the bottom edge and
        // 1.05 at the top, so the near side grows and the far side shrinks.
        const QTransform turn(1, 0, 0, 0, 1, -keystone * i / size.height(), 0, 0, 1);
        // QTransform applies the left factor first: shift, centre, zoom, tilt, shift back. Zoom
        // and tilt must come between the two centring steps to act about the middle of the frame.
        // At frame 0 the product is the identity.
        return QTransform::fromTranslate(-move.x() * i, -move.y() * i) * toCentre *
               QTransform::fromScale(s, s) * turn * back;
    };
}

double SyntheticMatch::ballRadius() const {
    return options_.height / 144.0;
}

void SyntheticMatch::drawPeople(QPainter& p, int i, bool ballShadow) const {
    const int h = options_.height;
    const auto where = players(i);
    if (options_.shadows) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 122, 140));
        // Multiply darkens what is already there, so grass and lines stay visible through a
        // shadow. The mode must be set back before the ball is painted.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        for (std::size_t k = 0; k < runners_.size(); ++k) {
            const auto& pl = where[k];
            const double ph = heightOf(runners_[k], pl.feet.y(), h);
            p.drawEllipse(pl.feet + QPointF(0.2 * ph, -0.01 * ph), 0.3 * ph, 0.05 * ph);
        }
        if (ballShadow && options_.ball && (options_.ballHiddenFrom < 0 || i < options_.ballHiddenFrom))
            p.drawEllipse(ball(i) + QPointF(ballRadius() * 1.5, ballRadius() * 2), ballRadius() * 1.2,
                          ballRadius() * 0.5);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A negative ballHiddenFrom never hides the ball; 20 shows it last in frame 19. The ball is
    // painted before the players, so a player can cover it.
    if (options_.ball && (options_.ballHiddenFrom < 0 || i < options_.ballHiddenFrom)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(242, 242, 242));
        p.drawEllipse(ball(i), ballRadius(), ballRadius());
    }
    for (std::size_t k = 0; k < runners_.size(); ++k) {
        Pose pose{where[k].feet, heightOf(runners_[k], where[k].feet.y(), h),
                  std::sin(0.5 * i + runners_[k].phase)};
        drawPlayer(p, runners_[k], pose, false);
    }
}

QImage SyntheticMatch::frame(int i) const {
    // A free camera or ground texture needs the slower path through the pitch transform. The
    // scenery callback is called only in the plain path below.
    if (options_.camera || options_.groundTexture) return cameraFrame(i);
    const int w = options_.width, h = options_.height;
    const double pan = options_.panPerFrame * i;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        // Grass: a gentle light falloff towards the far side, plus mowing stripes fixed to the pitch.
        QLinearGradient light(0, 0, 0, h);
        light.setColorAt(0, scaled(options_.grass, 0.88));
        light.setColorAt(1, scaled(options_.grass, 1.05));
        p.fillRect(image.rect(), light);
        if (options_.stripes) {
            const double band = 0.1 * w;
            const QColor lift(22, 26, 16);
            p.setCompositionMode(QPainter::CompositionMode_Screen);
            // Starts at the last even stripe at or before the left edge. With band 128 and pan 300
            // that is 256 - 300 = -44, and the next is at 212, so the stripes slide with the
            // pitch.
            for (double x = std::floor(pan / band / 2) * band * 2 - pan; x < w; x += 2 * band)
                p.fillRect(QRectF(x, 0, band, h), lift);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-pan, 0);
        p.setPen(QPen(QColor(238, 240, 236), lineWidth(h)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pitchLines(w, h));
        p.resetTransform();

        if (options_.scenery) {
            // The callback paints in frame coordinates, since the pan was just reset, and save and
            // restore keep its painter settings from leaking into the people.
            p.save();
            options_.scenery(p, i);
            p.restore();
        }
        drawPeople(p, i, true);
        if (options_.stadiumShade) {
            // Fixed to the ground: it moves with the pitch when the camera pans.
            const QPolygonF shade({QPointF(-w - pan, 0), QPointF(0.7 * w - pan, 0), QPointF(0.3 * w - pan, h),
                                   QPointF(-w - pan, h)});
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 135, 210));
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.drawPolygon(shade);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    // The frame index enters the seed, so the grain changes from frame to frame but repeats for
    // the same frame. The painter has ended with the block above, before the pixels are written
    // directly.
    addNoise(image, options_.noise, options_.seed * 7919u + std::uint32_t(i));
    return image;
}

// The same picture, with the ground drawn through the camera's homography.
QImage SyntheticMatch::cameraFrame(int i) const {
    const int w = options_.width, h = options_.height;
    const QTransform camera = cameraAt(i);
    bool invertible = false;
    // For a camera that cannot be inverted, inverted() returns the identity and clears the flag,
    // and the texture is then skipped.
    const QTransform toPitch = camera.inverted(&invertible);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        QLinearGradient light(0, 0, 0, h);
        light.setColorAt(0, scaled(options_.grass, 0.88));
        light.setColorAt(1, scaled(options_.grass, 1.05));
        p.fillRect(image.rect(), light);
        if (options_.stripes) {
            const double band = 0.1 * w;
            // The pitch area behind the picture, widened by one band on each side, bounds the
            // stripes. Their start is a multiple of two bands on the pitch, so they stay fixed to
            // the ground.
            const QRectF seen = toPitch.mapRect(QRectF(image.rect())).adjusted(-band, -band, band, band);
            // Edges at fractions of a pixel, as a lens draws them: snapped to whole pixels they
            // would jump by up to half a pixel from frame to frame.
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(camera);
            p.setCompositionMode(QPainter::CompositionMode_Screen);
            for (double x = std::floor(seen.left() / band / 2) * band * 2; x < seen.right(); x += 2 * band)
                p.fillRect(QRectF(x, seen.top(), band, seen.height()), QColor(22, 26, 16));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.resetTransform();
        }
        // The texture writes raw pixels, so the painter is closed first and reopened after.
        // Beginning again resets its settings, so antialiasing is set anew. Lines and people come
        // later and stay free of the mottling.
        p.end();
        if (options_.groundTexture && invertible) applyGroundTexture(image, toPitch, options_.seed);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(camera);
        p.setPen(QPen(QColor(238, 240, 236), lineWidth(h)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pitchLines(w, h));
        p.resetTransform();

        // No transform is active here because players() and ball() already return mapped
        // positions; leaving the camera set would apply it twice.
        drawPeople(p, i, false);
        if (options_.stadiumShade) {
            const QPolygonF shade({QPointF(-w, 0), QPointF(0.7 * w, 0), QPointF(0.3 * w, h), QPointF(-w, h)});
            p.setTransform(camera);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 135, 210));
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.drawPolygon(shade);
        }
    }
    addNoise(image, options_.noise, options_.seed * 7919u + std::uint32_t(i));
    return image;
}

// Shadows and ball are left out, and overlapping players merge into one white area. Antialiased
// edges become grey values between 0 and 255.
QImage SyntheticMatch::playerMask(int i) const {
    QImage image = blackCanvas(options_.width, options_.height);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const auto where = players(i);
        for (std::size_t k = 0; k < runners_.size(); ++k) {
            Pose pose{where[k].feet, heightOf(runners_[k], where[k].feet.y(), options_.height),
                      std::sin(0.5 * i + runners_[k].phase)};
            drawPlayer(p, runners_[k], pose, true);
        }
    }
    return toGrey(image);
}

QImage SyntheticMatch::lineMask(int i) const {
    QImage image = blackCanvas(options_.width, options_.height);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(cameraAt(i));
        p.setPen(QPen(Qt::white, lineWidth(options_.height)));
        // A new painter has no brush, so the circle is only outlined. The lines are marked even
        // where a player covers them in the picture.
        p.drawPath(pitchLines(options_.width, options_.height));
    }
    return toGrey(image);
}

SyntheticMatch::Runner SyntheticMatch::straightRunner(QPointF start, QPointF velocity, bool red) {
    Runner r;
    r.start = start;
    r.velocity = velocity;
    r.wobble = 0;
    // Different phases keep a red and a blue runner from striding in step.
    r.phase = red ? 0.3 : 1.9;
    r.skin = QColor(224, 172, 138);
    r.shirt = red ? QColor(200, 30, 40) : QColor(40, 70, 180);
    r.shorts = red ? QColor(245, 245, 245) : QColor(25, 25, 30);
    r.socks = red ? QColor(200, 30, 40) : QColor(240, 240, 240);
    return r;
}

void writeMatchMovie(const SyntheticMatch& match, const std::string& path, const TestMovieOptions& movie,
                     int frames) {
    TestMovieWriter writer(path, movie);
    // The number of frames written is chosen by the caller and may differ from the match's
    // frameCount, as positions are computed for whatever index is asked.
    for (int i = 0; i < frames; ++i)
        writer.add(match.frame(i));
    writer.finish();
}

} // namespace zb::test
