/*
 * Reads colours back from rendered images, saves images on request and finds where to press a
 * slider. countShowing applies nearColor to each pixel of the clipped area.
 */
#include "support/ScreenProbes.h"

#include <QByteArray>
#include <QDir>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdlib>

namespace zb::test {

bool nearColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int n = 0;
    // An area wholly outside the image gives an empty rectangle, whose right and bottom lie before
    // its left and top, so the loops do not run and the count is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (nearColor(image.pixelColor(x, y), color, tolerance)) ++n;
    return n;
}

void keepShot(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    const QDir dir(QString::fromLocal8Bit(folder));
    QDir().mkpath(dir.path());
    image.save(dir.filePath(name));
}

QPoint sliderKnob(const QSlider* slider) {
    // The option is filled by hand because QSlider's own initStyleOption is protected. The style
    // places the handle from the range and sliderPosition, so these must match the slider.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

} // namespace zb::test
