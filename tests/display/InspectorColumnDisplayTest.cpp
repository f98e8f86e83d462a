#include "inspector/InspectorColumn.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zb {
namespace inspector_column_display_test {

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `area` show `color`.
int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance)) ++n;
    return n;
}

struct Panel {
    const char* shot;
    std::function<void(EditorStore&)> arrange;
    const char* widget;  // fits the column and shows
    const char* painted; // a part that must show ink of its own
    QColor ink;
};

// The column in the editor window, under a real X server, for the empty state, the space
// placement panel and the protection brush, in both languages.
TEST(InspectorColumnWindow, PanelsFitTheColumnInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.make();
    const Media m = test::medium(30, 1000);
    store->project = test::timeline({m}, {test::videoClip(m, 0, 300), test::freezeClip(m, 10, 5)});
    store->setShowingProjectStart(false);
    const std::vector<Panel> panels = {
        {"inspector-empty", [](EditorStore& s) { s.setSelected(-1); }, "emptyStateTitle", "emptyStateTitle",
         Studio::primaryText()},
        {"inspector-space-placement",
         [](EditorStore& s) {
             s.setSelected(1);
             s.setTool(GraphicKind::space);
         },
         "placementShape", "placementShape0", Studio::accent()},
        {"inspector-brush",
         [](EditorStore& s) {
             s.setSelected(1);
             s.setTool(std::nullopt);
             s.protectionEditing = true;
         },
         "protectionBrushPanel", "brushRestore", Studio::accent()},
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        EditorView view(*store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QWidget* column = view.findChild<QWidget*>("inspectorColumn");
        ASSERT_NE(column, nullptr);
        for (const Panel& p : panels) {
            p.arrange(*store);
            store->markChanged();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            auto* widget = column->findChild<QWidget*>(p.widget);
            ASSERT_NE(widget, nullptr) << p.shot;
            ASSERT_TRUE(widget->isVisible()) << p.shot;
            const QRect inColumn(widget->mapTo(column, QPoint(0, 0)), widget->size());
            EXPECT_GE(inColumn.left(), 14) << p.shot << ": the column's inset";
            EXPECT_LE(inColumn.right(), column->width() - 1) << p.shot;
            const QImage shot = column->grab().toImage();
            auto* painted = column->findChild<QWidget*>(p.painted);
            ASSERT_NE(painted, nullptr) << p.shot;
            const QRect area(painted->mapTo(column, QPoint(0, 0)), painted->size());
            EXPECT_GT(countShowing(shot, area, p.ink), 5) << p.shot;
            if (const char* dir = std::getenv("ZB_SHOT_DIR"))
                shot.save(QString::fromUtf8(dir) + "/" + p.shot +
                          (language == DisplayLanguage::en ? "-en" : "-ja") + ".png");
        }
        store->protectionEditing = false;
    }
}

} // namespace inspector_column_display_test
} // namespace zb
