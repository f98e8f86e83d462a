// The material sections in the program's window on a real X server, in both languages: a name
// callout, a text box, a trail, a tracked ring, an arrow and a laser wall each selected on the
// demo's clip show their section in the inspector column, laid out inside it with its texts
// drawn. Screenshots of the column go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace material_sections_window_test {

void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

// Pixels clearly brighter than the panel: the section's texts and controls.
int drawnPixels(const QImage& image) {
    const int panel = qGray(Studio::panel().rgb());
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > panel + 60) ++count;
    return count;
}

Graphic tracked(GraphicKind kind) {
    return test::trackedGraphic(kind, test::straightTrack(0, {0.4, 0.6}, 60, {0.6, 0.6}));
}

struct Case {
    const char* shot;
    const char* section;
    Graphic material;
};

class MaterialSectionsWindow : public ::testing::TestWithParam<DisplayLanguage> {
  protected:
    static void SetUpTestSuite() { Studio::install(); }

    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }
    QString suffix() const { return GetParam() == DisplayLanguage::en ? "en" : "ja"; }

    void open() {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = true;
        app = std::make_unique<ZembroliteApp>(std::move(options));
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        if (app->root().splash()) QTest::mouseClick(app->root().splash(), Qt::LeftButton);
        test::waitUntil([&] { return !store().showingIntro; }, 3000);
        store().startDemo();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        test::waitUntil([&] { return !store().loading; }, 10000);
    }
    void TearDown() override {
        if (!app) return;
        fixture.dialogs->confirmAnswers = {true}; // leave the edited demo
        window().close();
    }
};

TEST_P(MaterialSectionsWindow, EachMaterialShowsItsSectionInTheInspectorColumn) {
    test::LanguageScope language(GetParam());
    open();
    store().setRate(0);
    Graphic name = test::graphic(GraphicKind::name);
    name.text = "10 Kaito";
    name.playerTeam = "FC Tokyo";
    name.textOutline = true;
    Graphic text = test::graphic(GraphicKind::text);
    text.text = "Press high";
    Graphic trail = tracked(GraphicKind::trail);
    trail.trailDuration = 2.5;
    Graphic wall = test::graphic(GraphicKind::laserWall);
    wall.wallTopPoints = std::vector<Point>{{0.4, 0.1}, {0.6, 0.1}};
    const Case cases[] = {
        {"name-callout", "nameCalloutSection", name},
        {"text", "textStyleSection", text},
        {"trail", "trailSection", trail},
        {"tracking-status", "trackingStatusSection", tracked(GraphicKind::ring)},
        {"arrow-style", "arrowStyleSection", test::graphic(GraphicKind::arrow)},
        {"laser-wall", "laserWallSection", wall},
    };
    QScrollArea* column = nullptr;
    test::waitUntil([&] { return (column = window().findChild<QScrollArea*>("inspectorColumn")) != nullptr; },
                    10000);
    ASSERT_NE(column, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        Segment* clip = store().mutableSegment();
        ASSERT_NE(clip, nullptr);
        clip->graphics.push_back(c.material);
        store().setSelectedGraphic(c.material.id);
        store().markChanged();
        QWidget* section = nullptr;
        test::waitUntil(
            [&] {
                for (QWidget* w : window().findChildren<QWidget*>(c.section))
                    if (w->isVisible()) section = w;
                return section != nullptr;
            },
            3000);
        ASSERT_NE(section, nullptr);
        column->ensureWidgetVisible(section, 0, 0);
        QTest::qWait(400);

        // Inside the column, as wide as its page allows, and drawn.
        const QRect inColumn(section->mapTo(column, QPoint(0, 0)), section->size());
        EXPECT_GE(inColumn.left(), 0);
        EXPECT_LE(inColumn.right(), column->width());
        EXPECT_GT(section->height(), 20);
        EXPECT_GT(drawnPixels(section->grab().toImage()), 50);
        keep(column->grab().toImage(), QString("sections-%1-%2.png").arg(c.shot, suffix()));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MaterialSectionsWindow,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en),
                         [](const auto& info) { return info.param == DisplayLanguage::en ? "en" : "ja"; });

} // namespace material_sections_window_test
} // namespace zb
