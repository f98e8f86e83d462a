// Saved looks in the running program on a real X server: a library file of a few looks in the
// user's data folder, recalled with Alt+digit typed through the server and with Alt+click on a
// library row, placed with a click on a freeze frame, and dropped by choosing another tool.
// Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "app/ZembroliteApp.h"
#include "display/XKeyboard.h"
#include "materials/MaterialPreset.h"
#include "model/QtText.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineEditing.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

// Key symbol numbers only (no Xlib declarations or macros).
#include <X11/keysym.h>

namespace zb {
namespace material_preset_display_test {

using test::XKeyboard;

void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

MaterialPreset look(GraphicKind kind, std::string name, std::optional<std::int64_t> shortcut) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

// The program on the demo project, its preset library the file in the user's data folder.
struct SavedLooks : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    test::DataHomeScope data;
    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;
    XKeyboard input;
    MaterialPreset blueRing = look(GraphicKind::ring, "Blue ring", 1);
    MaterialPreset redRing = look(GraphicKind::ring, "Red ring", std::nullopt);
    MaterialPreset dashedLine = look(GraphicKind::line, "Dashed", 2);

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }

    void SetUp() override {
        blueRing.style.ringStyle = RingStyle::plain;
        blueRing.style.colorRGB = RGB{0.1, 0.3, 1};
        blueRing.style.size = 1.6;
        redRing.style.ringStyle = RingStyle::broadcast;
        redRing.style.colorRGB = RGB{1, 0, 0};
        dashedLine.style.dashed = true;
        MaterialPresetLibrary{data.home() / "ZEMBROLITE" / "MaterialPresets.json"}.save(
            {redRing, blueRing, dashedLine});
    }
    void open() {
        AppOptions options = test::appOptions(fixture);
        options.store.presetLibrary.clear(); // the user's data folder
        options.reduceMotion = true;
        app = std::make_unique<ZembroliteApp>(std::move(options));
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        if (app->root().splash()) QTest::mouseClick(app->root().splash(), Qt::LeftButton);
        test::waitUntil([&] { return !store().showingIntro; }, 3000);
        store().startDemo();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        ASSERT_TRUE(test::waitUntil(
            [&] { return window().findChild<CanvasView*>("viewerCanvas") != nullptr; }, 5000));
        test::waitUntil([&] { return !store().loading; }, 5000);
    }
    void TearDown() override {
        if (!app) return;
        fixture.dialogs->confirmAnswers = {true}; // leave the edited demo
        window().close();
    }
    void altDigit(unsigned long digit) {
        input.key(XK_Alt_L, true);
        input.tap(digit);
        input.key(XK_Alt_L, false);
    }
    QString statusLine() {
        auto* label = window().findChild<QLabel*>("statusLine");
        return label ? label->text() : QString();
    }
    // The library row of a kind, scrolled into view.
    StudioMaterialRow* row(GraphicKind kind) {
        for (auto* r : window().findChildren<StudioMaterialRow*>()) {
            if (r->kind() != kind || !r->isVisible()) continue;
            for (QWidget* w = r->parentWidget(); w; w = w->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                    scroll->ensureWidgetVisible(r);
                    break;
                }
            test::waitUntil([] { return false; }, 50);
            return r;
        }
        return nullptr;
    }
};

TEST_F(SavedLooks, AltDigitArmsALookThatAClickOnAFreezePlaces) {
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    open();
    ASSERT_EQ(store().materialPresets.size(), 3u);
    ASSERT_EQ(store().materialPresetLoadError, std::nullopt);
    store().choose(1); // the demo's first freeze
    ASSERT_EQ(store().segment()->kind, Segment::Kind::freeze);
    CanvasView* viewer = window().findChild<CanvasView*>("viewerCanvas");
    ASSERT_NE(viewer, nullptr);
    viewer->setFocus();

    // Alt+5 belongs to no look: nothing is armed.
    altDigit(XK_5);
    test::waitUntil([] { return false; }, 150);
    EXPECT_EQ(store().pendingMaterialPreset, nullptr);

    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        clearMaterialPreset(store());
        store().setTool(std::nullopt);
        altDigit(XK_1);
        ASSERT_TRUE(test::waitUntil([&] { return store().pendingMaterialPresetID == blueRing.id; }, 2000));
        EXPECT_EQ(store().tool(), GraphicKind::ring);
        const QString expected = language == DisplayLanguage::en
                                     ? QString::fromUtf8("“Blue ring” • Click the video to place")
                                     : QString::fromUtf8("「Blue ring」 • 映像をクリックして配置");
        ASSERT_TRUE(test::waitUntil([&] { return statusLine() == expected; }, 1000))
            << statusLine().toStdString();
        keep(window().grab().toImage(),
             QString("preset-armed-%1.png").arg(language == DisplayLanguage::en ? "en" : "ja"));
    }
    // Used last, so first in the list and in the file.
    EXPECT_EQ(store().materialPresets.front().id, blueRing.id);
    EXPECT_EQ(MaterialPresetLibrary{data.home() / "ZEMBROLITE" / "MaterialPresets.json"}.load().front().id,
              blueRing.id);

    // A click on the freeze places a ring with the look.
    const std::size_t before = store().segment()->graphics.size();
    const QPointF at =
        ViewerCanvasGeometry(QRectF(viewer->rect())).viewPoint({0.5, 0.6}, viewer->editingViewport());
    QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return store().segment()->graphics.size() == before + 1; }, 2000));
    const Graphic& ring = store().segment()->graphics.back();
    EXPECT_EQ(ring.kind, GraphicKind::ring);
    EXPECT_EQ(ring.ringStyle, RingStyle::plain);
    EXPECT_EQ(ring.colorRGB, (RGB{0.1, 0.3, 1}));
    EXPECT_DOUBLE_EQ(ring.size, 1.6);
    EXPECT_EQ(store().pendingMaterialPreset, nullptr);
    test::waitUntil([] { return false; }, 300);
    keep(window().grab().toImage(), "preset-placed.png");
}

TEST_F(SavedLooks, AltClickOnALibraryRowTakesTheFirstLookOfItsKindUntilAnotherToolIsChosen) {
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    open();
    store().choose(1);
    StudioMaterialRow* ringRow = row(GraphicKind::ring);
    ASSERT_NE(ringRow, nullptr);

    input.key(XK_Alt_L, true);
    input.click(ringRow->mapToGlobal(ringRow->rect().center()));
    input.key(XK_Alt_L, false);
    ASSERT_TRUE(test::waitUntil([&] { return store().pendingMaterialPreset != nullptr; }, 2000));
    // The red ring is first of the ring looks in the file.
    EXPECT_EQ(store().pendingMaterialPresetID, redRing.id);
    EXPECT_EQ(store().tool(), GraphicKind::ring);

    // A plain click on another row chooses its tool and drops the look.
    StudioMaterialRow* arrowRow = row(GraphicKind::arrow);
    ASSERT_NE(arrowRow, nullptr);
    input.click(arrowRow->mapToGlobal(arrowRow->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return store().tool() == GraphicKind::arrow; }, 2000));
    EXPECT_EQ(store().pendingMaterialPreset, nullptr);
    EXPECT_EQ(store().pendingMaterialPresetID, std::nullopt);
}

} // namespace material_preset_display_test
} // namespace zb
