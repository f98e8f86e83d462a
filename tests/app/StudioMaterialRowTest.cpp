/*
 * A row is drawn into an image and its pixels are compared with colours composed from the Studio
 * palette, for the resting, hovered and selected looks. Pointer events are sent straight to the
 * widget, so no real pointer is involved. The second test keeps one row alive while the interface
 * language changes and expects its texts to follow without a rebuild.
 */
#include "app/StudioMaterialRow.h"

#include "app/StudioDesign.h"
#include "model/PlacementHint.h"
#include "support/LanguageScope.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace studio_material_row_test {

QColor over(const QColor& color, double alpha, const QColor& under) {
    return QColor::fromRgbF(float(color.redF() * alpha + under.redF() * (1 - alpha)),
                            float(color.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(color.blueF() * alpha + under.blueF() * (1 - alpha)));
}

// The tolerance holds for each channel separately, and alpha is not compared.
bool close(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A row in a window on the Studio backdrop, 240 × 34.
struct Row {
    QWidget window;
    // Owned by the window, its parent, so it goes away together with it.
    StudioMaterialRow* row;
    explicit Row(GraphicKind kind) {
        window.setPalette(Studio::palette());
        window.setAutoFillBackground(true);
        row = new StudioMaterialRow(kind, &window);
        row->setGeometry(0, 0, 240, 34);
        window.resize(240, 34);
    }
    QImage image() { return window.grab().toImage(); }
    void hover(bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(row, &leave);
        }
    }
};

// Whether some pixel of the area is about `color`.
bool areaShows(const QImage& image, const QRect& area, const QColor& color, int tolerance = 30) {
    // QRect's bottom() and right() are the last pixels inside, hence <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (close(image.pixelColor(x, y), color, tolerance)) return true;
    return false;
}

TEST(StudioMaterialRow, SelectedAndHoverLooks) {
    Row r(GraphicKind::ring);
    const QColor backdrop = Studio::background();
    const QPoint inside(3, 17); // the row's padding, left of the swatch
    const QPoint topEdge(120, 0);
    // Counted from the right edge: 6 of padding and a dot 5 wide put it at x = 229 to 233.
    const QRect dot(240 - 6 - 5, 14, 5, 6);
    // The name begins at x = 50, after 6 of padding, a swatch 36 wide and a gap of 8.
    const QRect name(6 + 36 + 8, 3, 100, 28);

    // Resting: nothing behind, no outline, no dot, the name in the primary colour.
    QImage image = r.image();
    EXPECT_TRUE(close(image.pixelColor(inside), backdrop));
    EXPECT_TRUE(close(image.pixelColor(topEdge), backdrop));
    EXPECT_FALSE(areaShows(image, dot, Studio::selection()));
    EXPECT_FALSE(areaShows(image, name, Studio::selection(), 60));

    r.hover(true);
    EXPECT_TRUE(r.row->hovering());
    EXPECT_TRUE(close(r.image().pixelColor(inside), over(Qt::white, 0.06, backdrop)));
    r.hover(false);
    EXPECT_TRUE(close(r.image().pixelColor(inside), backdrop));

    r.row->setSelected(true);
    image = r.image();
    const QColor selectedFill = over(Studio::selection(), 0.2, backdrop);
    EXPECT_TRUE(close(image.pixelColor(inside), selectedFill));
    // The outline lies on the selected fill, so it is mixed with that fill and not with the
    // backdrop.
    EXPECT_TRUE(close(image.pixelColor(topEdge), over(Studio::selection(), 0.9, selectedFill), 40));
    EXPECT_TRUE(areaShows(image, dot, Studio::selection(), 12));
    EXPECT_TRUE(areaShows(image, name, Studio::selection(), 40)) << "selection-coloured name";
    EXPECT_TRUE(areaShows(image, QRect(6, 3, 36, 28), Studio::selection(), 40)) << "highlighted swatch";

    // Hovering a selected row changes nothing.
    r.hover(true);
    // The whole image is compared, so a hover tint added on top of the selection would show up
    // anywhere in the row.
    EXPECT_EQ(r.image(), image);
}

TEST(StudioMaterialRow, NameAndHintFollowTheLanguage) {
    Row r(GraphicKind::ghostReplay);
    QSignalSpy clicks(r.row, &QAbstractButton::clicked);
    EXPECT_EQ(r.row->text().toStdString(), displayName(GraphicKind::ghostReplay));
    EXPECT_EQ(r.row->toolTip().toStdString(), pointerPlacementHint(GraphicKind::ghostReplay));
    // Kept from before the switch, to show that the text really changes and comes back when the
    // scope ends.
    const QString japanese = r.row->toolTip();
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(r.row->toolTip().toStdString(), pointerPlacementHint(GraphicKind::ghostReplay));
        EXPECT_NE(r.row->toolTip(), japanese);
        EXPECT_EQ(r.row->text().toStdString(), displayName(GraphicKind::ghostReplay));
    }
    EXPECT_EQ(r.row->toolTip(), japanese);
    QTest::mouseClick(r.row, Qt::LeftButton);
    // One click gives one signal, also after the language has changed twice.
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace studio_material_row_test
} // namespace zb
