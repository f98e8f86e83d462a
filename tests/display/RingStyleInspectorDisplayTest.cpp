/*
 * Tests the ring style picker in real windows and its swatch drawing on a bare image. A fixture
 * gives the first two tests a store whose selected graphic is a fire ring on a frozen clip. One
 * presses a cell in a small window and follows the press into the store, the cells' selection and
 * the grabbed pixels; the next watches which of the editor's pickers shows as selection and tool
 * change. The store is often changed directly, so a refresh or markChanged with event processing
 * must come before the widgets are read.
 */
#include "rings/RingStyleInspector.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb {
namespace ring_style_inspector_display_test {

// Compares channel by channel with the limit included; alpha is ignored. With tolerance 40 the
// flame colour (255, 97, 20) accepts red from 215, green 57 to 137 and blue up to 60.
bool close(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts matching pixels rather than finding one, so a caller can ask for a minimum amount of a
// colour or for none of it.
int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int n = 0;
    // The area is clamped to the image, so a rectangle partly outside counts just its overlap and
    // one wholly outside gives 0. QRect's bottom and right are the last row and column inside it,
    // hence <=.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (close(image.pixelColor(x, y), color, tolerance)) ++n;
    return n;
}

struct RingStyleInspectorWindow : ::testing::Test {
    // Declared before the store it makes, so it is destroyed after it.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override {
        Studio::install();
        const Media m = test::footage();
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5)});
        store->setShowingProjectStart(false);
        store->setSelected(0);
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.ringStyle = RingStyle::fire;
        // The ring goes into the segment before its id is selected, so the selection names a
        // graphic that exists.
        store->project.segments[0].graphics.push_back(ring);
        store->setSelectedGraphic(ring.id);
    }
};

TEST_F(RingStyleInspectorWindow, PressingACellRestylesTheRingInBothLanguages) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        // Both passes share one store and the first leaves the ring plain. Without this reset the
        // second would start with the plain cell selected.
        store->editGraphic([](Graphic& g) { g.ringStyle = RingStyle::fire; });
        QWidget window;
        window.setAutoFillBackground(true);
        window.setBackgroundRole(QPalette::Window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 14, 14, 14);
        auto* panel = new RingStyleInspector(*store, RingStyleInspector::offeredStyles(), &window);
        column->addWidget(panel);
        window.resize(260, 260);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* title = panel->findChild<QLabel*>("ringStyleTitle");
        EXPECT_EQ(title->text().toStdString(),
                  language == DisplayLanguage::en ? "Ring style" : "リングの種類");
        auto* fire = panel->findChild<RingStyleCell*>("ringStyle_fire");
        auto* plain = panel->findChild<RingStyleCell*>("ringStyle_plain");
        ASSERT_TRUE(fire && plain);
        EXPECT_TRUE(fire->selectedStyle());
        // Styles outside offeredStyles() get no cell at all, not a disabled one.
        EXPECT_EQ(panel->findChild<RingStyleCell*>("ringStyle_broadcast"), nullptr);
        EXPECT_EQ(plain->accessibleName().toStdString(), language == DisplayLanguage::en
                                                             ? "Ring style: Simple ring"
                                                             : "リングの種類：シンプルリング");

        // Two columns, rotating and fire on the first row.
        auto* rotating = panel->findChild<RingStyleCell*>("ringStyle_rotating");
        EXPECT_EQ(rotating->y(), fire->y());
        EXPECT_LT(rotating->x(), fire->x());
        EXPECT_GT(plain->y(), fire->y());

        QTest::mouseClick(plain, Qt::LeftButton);
        // Queued events run before the cells are read, so a repaint or refresh posted during the
        // press is included.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(store->graphic()->ringStyle, RingStyle::plain);
        EXPECT_EQ(store->graphic()->ringTintRGB, (RGB{1, 0.15, 0.1}));
        EXPECT_TRUE(plain->selectedStyle());
        EXPECT_FALSE(fire->selectedStyle());

        // Grabbed before the preparing state is set, so the colour counts below read enabled
        // cells.
        const QImage shot = window.grab().toImage();
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            shot.save(QString::fromUtf8(dir) + "/ring-style-inspector-" +
                      (language == DisplayLanguage::en ? "en" : "ja") + ".png");
        // Cell rectangles in window coordinates, which index the pixels of the window's grab.
        const auto area = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
        // The selected cell is outlined in the selection colour (its top edge), the others are not;
        // the fire swatch keeps its flame colour.
        const auto topEdge = [&](QWidget* w) {
            // Cuts the cell down to its top two rows, without 8 points at either end so the
            // corners stay out. A cell 60 high at y 40 covers rows 40 to 99; moved up by 58 it
            // covers -18 to 41, and the overlap is rows 40 and 41.
            return area(w).adjusted(8, 0, -8, 0).intersected(area(w).translated(0, -area(w).height() + 2));
        };
        // The same strip and tolerance are used for both cells, so the zero for fire shows that
        // the count for plain comes from the outline and not from the background.
        EXPECT_GT(countShowing(shot, topEdge(plain), Studio::selection(), 60), 20);
        EXPECT_EQ(countShowing(shot, topEdge(fire), Studio::selection(), 60), 0);
        EXPECT_GT(countShowing(shot, area(plain), Studio::selection(), 40), 40);
        EXPECT_GT(countShowing(shot, area(fire), QColor::fromRgbF(1, 0.38f, 0.08f), 40), 10);

        // While a ring is being prepared: cells disabled, the progress row under the grid.
        store->ringPreparations = 1;
        // The count was written straight into the store, so the panel is told to read it again.
        panel->refresh();
        auto* progress = panel->findChild<QWidget*>("ringStyleProgress");
        EXPECT_TRUE(progress->isVisible());
        EXPECT_GT(progress->y(), plain->y() + plain->height());
        EXPECT_FALSE(plain->isEnabled());
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            window.grab().toImage().save(QString::fromUtf8(dir) + "/ring-style-inspector-preparing-" +
                                         (language == DisplayLanguage::en ? "en" : "ja") + ".png");
        // Back to zero for the next language too: its new panel reads the same store, and a
        // disabled cell would not take the press.
        store->ringPreparations = 0;
        panel->refresh();
        EXPECT_FALSE(progress->isVisible());
    }
}

TEST_F(RingStyleInspectorWindow, ShownInTheEditorsColumnForRings) {
    EditorView view(*store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    store->markChanged();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The editor holds two pickers and this search has no name to tell them apart. It relies on
    // the selected material's picker being the first match in the widget tree; the other is looked
    // up inside the placement panel below. The pointer is kept to check that this one hides later.
    auto* panel = view.findChild<RingStyleInspector*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // The selection is cleared before a tool is armed, so what shows from here on depends on the
    // tool.
    store->setSelectedGraphic(std::nullopt);
    store->setTool(GraphicKind::arrow);
    store->markChanged();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    // With nothing selected the placement panel offers the styles of the armed kind.
    auto* placement = view.findChild<QWidget*>("placementPanel");
    ASSERT_NE(placement, nullptr);
    auto* next = placement->findChild<RingStyleInspector*>();
    // The placement panel's picker exists even for a kind without ring styles; it is hidden, not
    // removed.
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isVisible()) << "an arrow has no ring style";
    // Man-to-man marking does take a ring style, so the same picker appears without being built
    // anew.
    store->setTool(GraphicKind::manToMan);
    store->markChanged();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(panel->isVisible()) << "the selected material's picker stays hidden";
}

// The preview band: 68 points wide and centred on a wide canvas, the whole width on a narrow one.
TEST(RingStyleSwatch, EllipseSpansItsBand) {
    // Finds the first and last columns holding a pixel of alpha above 60, which leaves out the
    // faint smoothed rim. If nothing is drawn it returns the width and -1, which fail the checks
    // below.
    const auto extent = [](double width) {
        QImage image(int(width), 28, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before its alpha can be measured.
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawRingStyleSwatch(p, QSizeF(width, 28), RingStyle::plain, false);
        p.end();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair(left, right);
    };
    const auto [l100, r100] = extent(100);
    // The band starts at (100 - 68) / 2 = 16 and the ellipse spans 16% to 84% of it, so its edges
    // are at 26.88 and 73.12.
    EXPECT_NEAR(l100, 16 + 0.16 * 68, 1.5);
    // The right value is the last covered column; adding 1 gives the edge beyond it.
    EXPECT_NEAR(r100 + 1, 16 + 0.84 * 68, 1.5);
    const auto [l50, r50] = extent(50);
    // At 50 points the band is the whole width with no offset, so the edges are at 8 and 42.
    EXPECT_NEAR(l50, 0.16 * 50, 1.5);
    EXPECT_NEAR(r50 + 1, 0.84 * 50, 1.5);
}

} // namespace ring_style_inspector_display_test
} // namespace zb
