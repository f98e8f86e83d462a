#include "support/ScreenProbes.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>

namespace zb::test {

bool nearColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int n = 0;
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

} // namespace zb::test
