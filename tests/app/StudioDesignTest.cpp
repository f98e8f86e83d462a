#include "app/StudioDesign.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace zb {
namespace studio_design_test {

// `over` composited over `under` at `opacity`, as the pixels of a faded control show.
QColor blend(const QColor& over, const QColor& under, double opacity) {
    const double a = over.alphaF() * opacity;
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " != " << expected.name().toStdString();
}

// A button in a window on the Studio backdrop, drawn by the application style.
struct StyledButton {
    std::unique_ptr<QStyle> style{Studio::makeStyle()};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Create project"), &window);

    explicit StyledButton(Studio::ButtonKind kind) {
        window.setPalette(Studio::palette());
        window.setAutoFillBackground(true);
        button->setStyle(style.get());
        Studio::setButtonStyle(button, kind);
        button->setGeometry(0, 0, 200, button->sizeHint().height());
        window.resize(200, button->height());
    }
    QImage image() { return window.grab().toImage(); }
    // A point inside the button, left of the centred title and away from the corners.
    QColor fill() { return image().pixelColor(8, button->height() / 2); }
    // Just inside the top edge, where an outline would be.
    QColor edge(int row) { return image().pixelColor(button->width() / 2, row); }
};

TEST(StudioButtons, FillOutlineAndPressedFade) {
    const QColor backdrop = Studio::background();
    const QColor raised = Studio::raised();

    StyledButton prominent(Studio::ButtonKind::prominent);
    EXPECT_TRUE(near(prominent.fill(), Studio::accent()));
    EXPECT_TRUE(near(prominent.edge(1), Studio::accent())) << "no outline on a prominent button";

    StyledButton ordinary(Studio::ButtonKind::ordinary);
    EXPECT_TRUE(near(ordinary.fill(), raised));
    // The 1-point hairline lies on the half-pixel inside the edge: it shows over the raised fill.
    EXPECT_TRUE(near(ordinary.edge(1), raised));
    EXPECT_FALSE(near(ordinary.edge(0), blend(raised, backdrop, 0.5), 1)) << "hairline outline";

    StyledButton plain(Studio::ButtonKind::plain);
    EXPECT_TRUE(near(plain.fill(), backdrop));

    for (StyledButton* b : {&prominent, &ordinary}) {
        const QColor resting = b->fill();
        b->button->setDown(true);
        EXPECT_TRUE(near(b->fill(), blend(resting, backdrop, 0.65)));
        b->button->setDown(false);
    }
}

// A checked ordinary button (a picker's segment, a toggle) shows that it is on: its fill leans
// to the accent and its outline is the accent; unchecked it is the plain raised button.
TEST(StudioButtons, CheckedOrdinaryButtonIsTintedWithTheAccent) {
    StyledButton segment(Studio::ButtonKind::ordinary);
    segment.button->setCheckable(true);
    const QColor off = segment.fill();
    EXPECT_TRUE(near(off, Studio::raised()));
    segment.button->setChecked(true);
    const QColor on = segment.fill();
    EXPECT_GT(on.green() - off.green(), 25) << on.name().toStdString();
    EXPECT_GT(on.green() - on.blue(), 25) << on.name().toStdString();
    EXPECT_TRUE(near(segment.edge(0), Studio::accent(), 40)) << "accent outline";
}

// So does the chosen segment of a picker made of tool buttons, which the base style would show
// only by a shade the dark palette hides.
TEST(StudioButtons, CheckedToolButtonIsTintedWithTheAccent) {
    std::unique_ptr<QStyle> style{Studio::makeStyle()};
    QWidget window;
    window.setPalette(Studio::palette());
    window.setAutoFillBackground(true);
    auto* segment = new QToolButton(&window);
    segment->setStyle(style.get());
    segment->setText(QStringLiteral("Curve"));
    segment->setCheckable(true);
    segment->setGeometry(0, 0, 120, 28);
    window.resize(120, 28);
    const auto fill = [&] { return window.grab().toImage().pixelColor(8, 14); };
    const QColor off = fill();
    segment->setChecked(true);
    const QColor on = fill();
    EXPECT_GT(on.green() - off.green(), 25) << off.name().toStdString() << " " << on.name().toStdString();
    EXPECT_GT(on.green() - on.blue(), 25) << on.name().toStdString();
    EXPECT_TRUE(near(window.grab().toImage().pixelColor(60, 0), Studio::accent(), 60)) << "accent outline";
}

TEST(StudioButtons, TitleIsBlackOnProminentAndLightOnOrdinary) {
    // The darkest and lightest pixels of the drawn title tell its colour apart from the fill.
    const auto extremes = [](StyledButton& b) {
        const QImage image = b.image();
        int darkest = 255, lightest = 0;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 20; x < image.width() - 20; ++x) {
                const int v = qGray(image.pixel(x, y));
                darkest = std::min(darkest, v);
                lightest = std::max(lightest, v);
            }
        return std::pair(darkest, lightest);
    };
    StyledButton prominent(Studio::ButtonKind::prominent);
    EXPECT_LT(extremes(prominent).first, 40);
    StyledButton ordinary(Studio::ButtonKind::ordinary);
    EXPECT_GT(extremes(ordinary).second, 180);
}

TEST(StudioButtons, PaddingAroundTheTitle) {
    StyledButton ordinary(Studio::ButtonKind::ordinary);
    const QFontMetrics metrics(ordinary.button->font());
    const QSize hint = ordinary.button->sizeHint();
    EXPECT_GE(hint.width(), metrics.horizontalAdvance(ordinary.button->text()) + 24);
    EXPECT_GE(hint.height(), metrics.height() + 16);
    EXPECT_EQ(ordinary.button->font().pixelSize(), 11);
}

TEST(StudioAdaptiveLabel, CompactShowsOnlyTheIcon) {
    std::unique_ptr<QStyle> style(Studio::makeStyle());
    QToolButton button;
    button.setStyle(style.get());
    button.setIcon(Studio::symbol("folder"));
    button.setText(QStringLiteral("Library"));
    Studio::setAdaptiveLabelStyle(&button, true);
    const int compact = button.sizeHint().width();
    Studio::setAdaptiveLabelStyle(&button, false);
    const int labelled = button.sizeHint().width();
    EXPECT_GE(labelled - compact, QFontMetrics(button.font()).horizontalAdvance(button.text()) + 6);
    EXPECT_LT(compact,
              QFontMetrics(button.font()).horizontalAdvance(button.text()) + button.iconSize().width());
}

TEST(StudioShapes, ContinuousCornersStayInsideAndFitSmallRects) {
    const QRectF r(0, 0, 100, 40);
    const QPainterPath path = Studio::continuousRoundedRect(r, 10);
    EXPECT_EQ(path.boundingRect(), r);
    EXPECT_TRUE(path.contains(QPointF(50, 20)));
    EXPECT_TRUE(path.contains(QPointF(50, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5))) << "corner cut off";
    // The middle of the corner lies about where a circular corner of the same radius puts it.
    const double mid = 10 * (1 - 1 / std::sqrt(2.0));
    EXPECT_TRUE(path.contains(QPointF(mid + 0.6, mid + 0.6)));
    EXPECT_FALSE(path.contains(QPointF(mid - 0.6, mid - 0.6)));
    // A radius beyond half the height is reduced to fit, not drawn inside out.
    const QPainterPath pill = Studio::continuousRoundedRect(r, 100);
    EXPECT_EQ(pill.boundingRect(), r);
    EXPECT_TRUE(pill.contains(QPointF(50, 20)));
}

TEST(StudioSymbols, DrawnAtDeviceResolution) {
    const QIcon icon = Studio::symbol("arrow.right");
    const QPixmap one = icon.pixmap(QSize(16, 16), 1.0);
    const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(one.size(), QSize(16, 16));
    EXPECT_EQ(two.size(), QSize(32, 32));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // Drawn afresh, not the small one scaled up: the edge of the shaft is sharper.
    const QImage upscaled = one.toImage().scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NE(two.toImage().convertToFormat(upscaled.format()), upscaled);
    EXPECT_TRUE(Studio::symbol("no.such.symbol").pixmap(QSize(16, 16)).toImage().pixelColor(8, 8).alpha() ==
                0);
}

// Every name the interface asks for draws a pictogram: neither nothing nor a filled box.
TEST(StudioSymbols, EveryNameDrawsAPictogram) {
    const auto draw = [](std::string_view name) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Studio::drawSymbol(painter, name, QRectF(0, 0, 48, 48), Qt::black);
        painter.end();
        return image;
    };
    const auto inked = [](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixelColor(x, y).alpha() > 128;
        return count;
    };
    for (const char* name :
         {"folder", "arrow.right", "checkmark.circle.fill", "circle", "globe", "figure.walk.motion",
          "person.badge.minus", "scope", "text.bubble", "point.topleft.down.to.point.bottomright.curvepath",
          "person.crop.circle", "person.text.rectangle", "person.crop.rectangle.stack",
          "person.crop.rectangle.stack.badge.plus"}) {
        const int ink = inked(draw(name), QRect(0, 0, 48, 48));
        EXPECT_GT(ink, 48 * 48 / 20) << name;
        EXPECT_LT(ink, 48 * 48 * 3 / 4) << name;
    }
    // The badge replaces the corner of the stack with a plus, and leaves the rest as it is.
    const QImage stack = draw("person.crop.rectangle.stack");
    const QImage badged = draw("person.crop.rectangle.stack.badge.plus");
    const QRect badge(24, 24, 24, 24);
    EXPECT_NE(stack.copy(badge), badged.copy(badge));
    EXPECT_EQ(stack.copy(0, 0, 48, 20), badged.copy(0, 0, 48, 20));
}

} // namespace studio_design_test
} // namespace zb
