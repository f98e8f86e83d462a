/*
 * Paints scenes of simple-shaped people on grass or tarmac and pairs each frame with the coverage
 * mask of the first person in the list. Ground, shadows, people and shade go on in that order,
 * then the finished pixels are blurred and given noise. The mask comes from a second pass that
 * draws the same shapes in white, without ground, blur or noise, so frame and mask agree only
 * while both passes share one person-drawing routine. Sizes and positions, lines and edges
 * included, scale with a person's height, and the ground is laid out around the first person. The
 * test set at the end feeds eleven fixed scenes through this path.
 */
#include "SyntheticPeople.h"

#include "SyntheticMatch.h"

#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace zb::test {

// Named rather than anonymous: the test support is built as one unit with SyntheticMatch.
namespace synthetic_people {

// Scales each channel by `f`, rounds it and clamps it to 0…255, so a factor above 1 cannot
// overflow. The default grass (70, 140, 55) at 0.88 becomes (62, 123, 48). Alpha is not carried
// over: the result is opaque.
QColor shaded(const QColor& c, double f) {
    const auto ch = [f](int v) { return std::clamp(int(std::lround(v * f)), 0, 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

// A person of simple shapes in proportion: with `truth` every part is white, which gives his
// exact coverage.
void drawPerson(QPainter& p, const SyntheticPerson& s, bool truth) {
    // Every measure below is a share of `h`, taken upwards from the feet, and y grows downwards,
    // so `y - 0.5 * h` is hip height. The hair's ellipse ends at exactly 1.0 h, which keeps
    // `height` true from soles to hair.
    const double h = s.height, x = s.feet.x(), y = s.feet.y();
    const auto colour = [truth](const QColor& c) { return truth ? QColor(Qt::white) : c; };
    // The round caps reach half a width past both ends, so neighbouring limbs overlap at the
    // joints without a gap. The pen stays set afterwards, so filled shapes that follow must switch
    // it off first.
    const auto limb = [&](QPointF a, QPointF b, double width, const QColor& c) {
        p.setPen(QPen(colour(c), width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    };
    // At height 70 and stride 0.5 this is 3.5 pixels. Each ankle then stands 3.5 + 3.5 = 7 pixels
    // from the middle; a negative stride brings the ankles together and then crosses them.
    const double swing = 0.1 * h * s.stride;
    // Legs: the one swung back first, boots, then socks and skin or trousers over them.
    for (const int side : {-1, 1}) {
        const QPointF hip(x + side * 0.05 * h, y - 0.5 * h);
        const QPointF ankle(x + side * 0.05 * h + side * swing, y - 0.045 * h);
        // Half way between hip and ankle, pushed outwards by a hundredth of the height so the leg
        // bends slightly.
        const QPointF knee = hip + (ankle - hip) * 0.5 + QPointF(0.01 * h * side, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(colour(s.boots));
        // The boot's lower edge lies exactly on the feet's y. It is drawn before the leg, whose
        // round end stops a little above the ground and leaves the sole visible.
        p.drawRoundedRect(QRectF(ankle.x() - 0.035 * h + side * 0.01 * h, y - 0.05 * h, 0.08 * h, 0.05 * h),
                          0.015 * h, 0.015 * h);
        if (s.trousers) {
            limb(hip, knee, 0.085 * h, s.legwear);
            limb(knee, ankle, 0.07 * h, s.legwear);
        } else {
            // Bare skin runs through the knee to 30 % of the lower leg; the sock covers the rest.
            const QPointF calf = knee + (ankle - knee) * 0.3;
            limb(hip, knee, 0.075 * h, s.skin);
            limb(knee, calf, 0.065 * h, s.skin);
            limb(calf, ankle, 0.06 * h, s.socks);
        }
    }
    // `limb` left a wide pen behind; with it the shapes below would get a thick outline and the
    // person would grow.
    p.setPen(Qt::NoPen);
    if (!s.trousers) {
        // Shorts with a short leg each.
        QPainterPath shorts;
        // The outline runs from the waist at 0.56 h to the hems at 0.41 h, with a notch up to 0.46
        // h that parts the legs. The torso, drawn later down to 0.55 h, overlaps the waist so no
        // ground shows between them.
        shorts.moveTo(x - 0.1 * h, y - 0.56 * h);
        shorts.lineTo(x + 0.1 * h, y - 0.56 * h);
        shorts.lineTo(x + 0.115 * h, y - 0.41 * h);
        shorts.lineTo(x + 0.005 * h, y - 0.41 * h);
        shorts.lineTo(x, y - 0.46 * h);
        shorts.lineTo(x - 0.005 * h, y - 0.41 * h);
        shorts.lineTo(x - 0.115 * h, y - 0.41 * h);
        shorts.closeSubpath();
        p.setBrush(colour(s.legwear));
        p.drawPath(shorts);
    } else {
        p.setBrush(colour(s.legwear));
        // A block over the hips closes the gap between the two trouser legs and reaches up under
        // the torso.
        p.drawRect(QRectF(x - 0.095 * h, y - 0.57 * h, 0.19 * h, 0.1 * h));
    }
    // Neck and torso.
    p.setBrush(colour(s.skin));
    // The neck runs behind both neighbours: the torso covers its lower end and the head its upper
    // end, so it has to be drawn before them.
    p.drawRect(QRectF(x - 0.022 * h, y - 0.885 * h, 0.044 * h, 0.06 * h));
    QPainterPath torso;
    torso.moveTo(x - 0.13 * h, y - 0.83 * h);
    torso.quadTo(x, y - 0.86 * h, x + 0.13 * h, y - 0.83 * h);
    torso.lineTo(x + 0.1 * h, y - 0.55 * h);
    torso.lineTo(x - 0.1 * h, y - 0.55 * h);
    torso.closeSubpath();
    p.setBrush(colour(s.shirt));
    p.drawPath(torso);
    // Arms: sleeves of the shirt, bare forearms.
    for (const int side : {-1, 1}) {
        const QPointF shoulder(x + side * 0.115 * h, y - 0.8 * h);
        // The hand moves against the ankle of the same side, by 0.6 of its swing. At height 70 and
        // stride 0.5 it is 10.5 - 2.1 = 8.4 pixels from the middle.
        const QPointF hand(x + side * 0.15 * h - side * 0.6 * swing, y - 0.5 * h);
        const QPointF elbow = shoulder + (hand - shoulder) * 0.5 + QPointF(side * 0.02 * h, 0);
        limb(shoulder, elbow, 0.06 * h, s.shirt);
        limb(elbow, hand, 0.045 * h, s.skin);
    }
    // Head, with hair over its top and back.
    p.setPen(Qt::NoPen);
    p.setBrush(colour(s.skin));
    const QPointF head(x, y - 0.93 * h);
    p.drawEllipse(head, 0.055 * h, 0.065 * h);
    QPainterPath hair;
    hair.addEllipse(QPointF(x, y - 0.945 * h), 0.06 * h, 0.055 * h);
    QPainterPath face;
    // Cuts away everything of the hair's ellipse below 0.935 h, leaving a cap over the top of the
    // head. The rectangle is wider than the ellipse, so no strands remain at the sides.
    face.addRect(QRectF(x - 0.1 * h, y - 0.935 * h, 0.2 * h, 0.2 * h));
    p.setBrush(colour(s.hair));
    p.drawPath(hair.subtracted(face));
}

// A lens's softness: a Gaussian of a little over half a pixel.
void soften(QImage& image) {
    // The matrix borrows the image's own memory, so the blur writes straight into `image`. This
    // needs a 32-bit format, and the row step must be bytesPerLine. No painter may still be active
    // on the image.
    cv::Mat wrapped(image.height(), image.width(), CV_8UC4, image.bits(), std::size_t(image.bytesPerLine()));
    cv::GaussianBlur(wrapped, wrapped, cv::Size(5, 5), 0.6);
}

// Coarse tarmac grain: blotches a few pixels across, a few levels lighter or darker.
void grain(QPainter& p, QSize size, std::uint32_t seed) {
    // Spreads a small seed over all 32 bits before the xorshift steps in `next`, so that seeds 1
    // and 2 begin with very different states.
    std::uint32_t state = seed * 747796405u + 2891336453u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    p.setPen(Qt::NoPen);
    // One blotch for every 40 pixels: 1280 × 720 gives 23040.
    const int count = size.width() * size.height() / 40;
    for (int i = 0; i < count; ++i) {
        const double x = next() % std::uint32_t(size.width()), y = next() % std::uint32_t(size.height());
        const int shade = int(next() % 2) ? 255 : 0;
        // An alpha of 10 to 19 out of 255 moves a grey of 122 by about 5 to 10 levels; overlapping
        // blotches add up.
        p.setBrush(QColor(shade, shade, shade, 10 + int(next() % 10)));
        p.drawEllipse(QPointF(x, y), 1.5 + (next() % 3), 1 + (next() % 2));
    }
}

// Covers the whole frame, which the caller hands over uninitialised, and places lines and edges
// relative to the clicked person's feet and height. It may leave a pen set, so the caller chooses
// its own before drawing on.
void drawGround(QPainter& p, const PeopleSceneOptions& o, const SyntheticPerson& clicked) {
    const int w = o.width, h = o.height;
    // 3 pixels at a height of 720, 5 at 1080, and never less than 2.
    const double lineWidth = std::max(2.0, std::round(h / 240.0));
    p.setRenderHint(QPainter::Antialiasing);
    if (o.ground == SyntheticGround::grass) {
        QLinearGradient light(0, 0, 0, h);
        light.setColorAt(0, shaded(o.groundColor, 0.88));
        light.setColorAt(1, shaded(o.groundColor, 1.05));
        p.fillRect(QRect(0, 0, w, h), light);
        // Mowing stripes, one edge running close beside the clicked person.
        const double band = 0.08 * w;
        // Starts at or left of the frame's edge while keeping a stripe edge 0.3 of his height
        // right of his feet. For feet at 640, height 40 and width 1280 the band is 102.4, the
        // first stripe starts at -167.2, and later ones at 37.6, 242.4, 447.2 and 652.
        const double first = std::fmod(clicked.feet.x() + 0.3 * clicked.height, 2 * band) - 2 * band;
        // Screen can only lighten and cannot pass 255: a green of 140 under 26 becomes about 152.
        // The gradient below stays visible through the stripes.
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        for (double x = first; x < w; x += 2 * band)
            p.fillRect(QRectF(x, 0, band, h), QColor(22, 26, 16));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Markings: a touchline above him and a slanted line passing behind him.
        p.setPen(QPen(QColor(238, 240, 236), lineWidth));
        p.drawLine(QPointF(0, clicked.feet.y() - 1.3 * clicked.height),
                   QPointF(w, clicked.feet.y() - 1.25 * clicked.height));
        // For feet at (640, 400) and height 40 in a 720 frame the line goes from x 632 at the top
        // to 644 at the bottom, so it is near 639 at his feet and runs behind his body.
        p.drawLine(QPointF(clicked.feet.x() - 0.2 * clicked.height, 0),
                   QPointF(clicked.feet.x() + 0.1 * clicked.height, h));
        if (o.lineUnderFeet)
            p.drawLine(QPointF(0, clicked.feet.y() - 0.02 * clicked.height),
                       QPointF(w, clicked.feet.y() - 0.02 * clicked.height));
    } else {
        p.fillRect(QRect(0, 0, w, h), o.groundColor);
        grain(p, QSize(w, h), o.seed);
        // The verge: grass beyond the road's far edge, which crosses the crop above his head.
        const double edge = clicked.feet.y() - 1.2 * clicked.height;
        QPainterPath verge;
        verge.moveTo(0, 0);
        verge.lineTo(w, 0);
        verge.lineTo(w, edge - 0.1 * clicked.height);
        verge.lineTo(0, edge + 0.1 * clicked.height);
        verge.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(78, 128, 52));
        p.drawPath(verge);
        p.setPen(QPen(QColor(225, 225, 215), lineWidth));
        // Either just above the soles, so it crosses the boots, or 0.4 of his height nearer to the
        // camera, where it misses him.
        const double lineY = o.lineUnderFeet ? clicked.feet.y() - 0.02 * clicked.height
                                             : clicked.feet.y() + 0.4 * clicked.height;
        p.drawLine(QPointF(0, lineY), QPointF(w, lineY + 0.05 * clicked.height));
    }
}

// The shade: its edge crosses the frame diagonally left of the clicked person, so he and the
// ground around him lie in it.
QPolygonF shadePolygon(const PeopleSceneOptions& o, const SyntheticPerson& clicked) {
    // The edge's x at half the frame's height; it leans by half his height either way. For feet at
    // (700, 480) and height 80 in a 720 frame it runs from 692 down to 612, about 61 pixels left
    // of him at his feet.
    const double x = clicked.feet.x() - 0.6 * clicked.height;
    return QPolygonF({QPointF(x + 0.5 * clicked.height, 0), QPointF(o.width, 0), QPointF(o.width, o.height),
                      QPointF(x - 0.5 * clicked.height, o.height)});
}

} // namespace synthetic_people

using synthetic_people::drawGround;
using synthetic_people::drawPerson;
using synthetic_people::shadePolygon;
using synthetic_people::soften;

// An empty list gives null images, so callers must pass at least the person to be clicked. He
// comes first and is painted first, which is why everyone after him counts as standing in front.
PeopleScene peopleScene(const PeopleSceneOptions& o, const std::vector<SyntheticPerson>& people) {
    PeopleScene scene;
    if (people.empty()) return scene;
    const SyntheticPerson& clicked = people.front();
    scene.frame = QImage(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends this painter before `soften` and `addNoise` touch the pixels directly.
        QPainter p(&scene.frame);
        drawGround(p, o, clicked);
        p.setRenderHint(QPainter::Antialiasing);
        // Each person's own shadow on the ground beside his feet.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 150, 162));
        // Multiply darkens the ground but keeps its texture: a green of 140 drops to about 82. All
        // shadows are drawn before the first person, so none falls on a body.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        for (const SyntheticPerson& s : people)
            p.drawEllipse(s.feet + QPointF(0.16 * s.height, -0.005 * s.height), 0.22 * s.height,
                          0.035 * s.height);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const SyntheticPerson& s : people)
            drawPerson(p, s, false);
        if (o.shade) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(118, 124, 150));
            // Drawn after the people, so the shade dims them as well as the ground. It keeps more
            // blue than red: a yellow shirt of (235, 210, 40) ends near (109, 102, 24).
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.drawPolygon(shadePolygon(o, clicked));
        }
    }
    // Blur first, then noise; the other way round the blur would smooth the noise away.
    soften(scene.frame);
    addNoise(scene.frame, o.noise, o.seed);

    // The clicked person's coverage, less what the people in front of him hide.
    QImage own(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    // White over opaque black turns the red channel into his coverage, with greys along the
    // anti-aliased edges.
    own.fill(Qt::black);
    {
        QPainter p(&own);
        p.setRenderHint(QPainter::Antialiasing);
        drawPerson(p, clicked, true);
        for (std::size_t i = 1; i < people.size(); ++i) {
            // Painted black in his own shape: what stands in front hides him.
            QImage front(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
            // The layer must start transparent, so that its alpha holds nothing but the shape of
            // the person in front.
            front.fill(Qt::transparent);
            {
                QPainter f(&front);
                f.setRenderHint(QPainter::Antialiasing);
                drawPerson(f, people[i], true);
            }
            // DestinationOut uses only the alpha of `front`: it removes what lies under that
            // person and adds no colour.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.drawImage(0, 0, front);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    scene.mask = QImage(o.width, o.height, QImage::Format_Grayscale8);
    for (int y = 0; y < o.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(own.constScanLine(y));
        auto* out = scene.mask.scanLine(y);
        for (int x = 0; x < o.width; ++x)
            out[x] = std::uint8_t(qAlpha(in[x]) * qRed(in[x]) / 255);
    }
    // 0.72 of the height lies inside the torso, which spans 0.55 to 0.83. A person of 100 pixels
    // with feet at y 420 is clicked at y 348.
    scene.chest = QPointF(clicked.feet.x(), clicked.feet.y() - 0.72 * clicked.height);
    return scene;
}

std::vector<NamedPeopleScene> cutoutTestSet() {
    const QColor red(200, 30, 40), white(236, 236, 232), blue(40, 70, 180), navy(30, 36, 70),
        dark(32, 32, 38), jeans(62, 84, 134), black(22, 22, 26), yellow(235, 210, 40);
    const QColor tarmac(122, 122, 126);
    // Stride, hair, skin and boots keep their defaults here; scenes that need others change the
    // returned person. `socks` has no effect with trousers.
    const auto person = [](QPointF feet, double height, QColor shirt, QColor legwear, bool trousers,
                           QColor socks = QColor(230, 230, 230)) {
        SyntheticPerson s;
        s.feet = feet;
        s.height = height;
        s.shirt = shirt;
        s.legwear = legwear;
        s.trousers = trousers;
        s.socks = socks;
        return s;
    };
    const auto grass = [](bool line = false, bool shade = false) {
        PeopleSceneOptions o;
        o.lineUnderFeet = line;
        o.shade = shade;
        return o;
    };
    // The seed drives both the tarmac grain and the sensor noise, so road scenes carry a different
    // noise pattern from the grass ones.
    const auto road = [&](bool line = false, bool shade = false) {
        PeopleSceneOptions o;
        o.ground = SyntheticGround::road;
        o.groundColor = tarmac;
        o.lineUnderFeet = line;
        o.shade = shade;
        o.seed = 2;
        return o;
    };
    const auto scene = [](const std::string& name, const PeopleSceneOptions& o,
                          std::vector<SyntheticPerson> people) {
        return NamedPeopleScene{name, peopleScene(o, people)};
    };

    SyntheticPerson lightHair = person({500, 420}, 100, dark, white, false, dark);
    lightHair.hair = QColor(150, 110, 60);
    lightHair.skin = QColor(236, 196, 170);
    SyntheticPerson darkSkin = person({640, 460}, 55, white, black, true);
    darkSkin.skin = QColor(96, 62, 44);
    darkSkin.hair = QColor(18, 14, 12);
    PeopleSceneOptions fullHd = grass();
    fullHd.width = 1920;
    fullHd.height = 1080;

    // Every call renders all the scenes again. In the two scenes with a second person the feet are
    // 32 and 28 pixels apart while a body is about a third of its height wide, so the neighbours
    // stand close without covering each other.
    return {
        scene("grass 40 px", grass(), {person({640, 400}, 40, red, white, false, red)}),
        scene("grass 70 px on a line", grass(true), {person({600, 450}, 70, blue, black, false)}),
        scene("grass 100 px light hair", grass(), {lightHair}),
        scene("grass 1080p 80 px", fullHd, {person({900, 700}, 80, red, white, false, red)}),
        scene("grass in shade 80 px", grass(false, true),
              {person({700, 480}, 80, yellow, black, false, black)}),
        scene("grass beside a second person 70 px", grass(),
              {person({620, 450}, 70, red, white, false, red), person({652, 446}, 68, blue, black, false)}),
        scene("road 70 px jacket and jeans", road(), {person({640, 430}, 70, dark, jeans, true)}),
        scene("road 55 px light shirt", road(true), {darkSkin}),
        scene("road 90 px", road(), {person({560, 470}, 90, red, jeans, true)}),
        scene("road in shade 60 px", road(false, true), {person({700, 420}, 60, navy, jeans, true)}),
        scene("road beside a second person 60 px", road(),
              {person({640, 430}, 60, dark, jeans, true), person({612, 424}, 58, blue, dark, true)}),
    };
}

} // namespace zb::test
