// The viewer's right-click menu on a real X server, in both languages: every tile's name fits
// the tile, a long Japanese name is set on two lines broken between its words, and the drawn
// lines are where the label says. Screenshots go to ZB_SHOT_DIR when it is set.

#include "app/StudioDesign.h"
#include "quickedit/CanvasMaterialChoice.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "support/LanguageScope.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace material_menu_display_test {

void keep(const QImage& image, const QString& name) {
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

// Light text pixels in the row band [top, bottom) of the tile's middle 80 points.
int inkBetween(const QImage& shot, const QRect& tile, int top, int bottom) {
    int ink = 0;
    const double dpr = shot.devicePixelRatio();
    for (int y = top; y < bottom; ++y)
        for (int x = tile.center().x() - 40; x < tile.center().x() + 40; ++x)
            if (shot.pixelColor(int(x * dpr), int(y * dpr)).lightness() > 170) ++ink;
    return ink;
}

struct MaterialMenuDisplayTest : ::testing::TestWithParam<DisplayLanguage> {};

TEST_P(MaterialMenuDisplayTest, TileNamesFitTheirTiles) {
    Studio::install();
    test::LanguageScope scope(GetParam());
    const bool english = GetParam() == DisplayLanguage::en;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const bool video : {true, false}) {
        QWidget* popup = popUpCanvasMaterialMenu(&owner, owner.mapToGlobal(QPoint(20, 20)), video, nullptr,
                                                 [](GraphicKind) { return true; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(50);
        auto* menu = popup->findChild<CanvasMaterialMenu*>();
        ASSERT_TRUE(menu);
        const QImage shot = popup->grab().toImage();
        keep(shot, QString("material-menu-%1-%2.png").arg(video ? "video" : "freeze", english ? "en" : "ja"));

        for (const GraphicKind kind : canvasMaterialMenuKinds(video)) {
            const MaterialTileLabel label = menu->tileLabel(kind);
            QWidget* tile = menu->tile(kind);
            ASSERT_TRUE(tile);
            const QRect box(tile->mapTo(popup, QPoint(0, 0)), tile->size());
            const QFontMetricsF metrics(label.font);
            for (const QString& line : label.lines)
                EXPECT_LE(metrics.horizontalAdvance(line), box.width() - 8) << line.toStdString();
            // The lines sit at the tile's bottom: picture (28) and gap (4) above them, centred.
            const double lines = metrics.lineSpacing() * double(label.lines.size());
            const int textTop = box.top() + int(std::max(0.0, (box.height() - (28 + 4 + lines)) / 2)) + 32;
            const int lineHeight = int(metrics.lineSpacing());
            EXPECT_GT(inkBetween(shot, box, textTop, textTop + lineHeight), 0)
                << label.lines[0].toStdString();
            if (label.lines.size() == 2) {
                EXPECT_GT(inkBetween(shot, box, textTop + lineHeight, textTop + 2 * lineHeight), 0)
                    << label.lines[1].toStdString();
            }
        }
        if (!english && video) {
            EXPECT_EQ(menu->tileLabel(GraphicKind::manToMan).lines,
                      (QStringList{QString::fromUtf8("マンツーマン"), QString::fromUtf8("リング")}));
        }
        popup->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MaterialMenuDisplayTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace material_menu_display_test
} // namespace zb
