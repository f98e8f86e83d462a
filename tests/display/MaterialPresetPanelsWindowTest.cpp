// MY PRESETS and "Save as preset" in the running program on a real X server: a look saved from
// the inspector with a shortcut, listed first in the library, recalled by Alt+digit on another
// clip and deleted from its row's menu, all with real pointer and key events. Screenshots in
// both languages go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "display/XKeyboard.h"
#include "materials/MaterialPreset.h"
#include "materials/MaterialPresetEditing.h"
#include "materials/MaterialPresetSaveSheet.h"
#include "materials/MaterialPresetViews.h"
#include "model/QtText.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

// Key symbol numbers only (no Xlib declarations or macros).
#include <X11/keysym.h>

namespace zb {
namespace material_preset_panels_window_test {

using test::XKeyboard;

void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QString language(DisplayLanguage l) {
    return l == DisplayLanguage::en ? QStringLiteral("en") : QStringLiteral("ja");
}

// How far a colour is from another, summed over the channels.
int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct PresetPanels : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    test::DataHomeScope data;
    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;
    XKeyboard input;

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }

    void SetUp() override {
        MaterialPreset dashed;
        dashed.id = Uuid::random();
        dashed.name = "Dashed";
        dashed.shortcut = 2;
        dashed.style = MaterialPreset::appearance(Graphic::make(GraphicKind::line, 1));
        dashed.style.dashed = true;
        MaterialPresetLibrary{data.home() / "ZEMBROLITE" / "MaterialPresets.json"}.save({dashed});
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
    void pause(int ms) {
        test::waitUntil([] { return false; }, ms);
    }
    QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    MaterialPresetLibraryView* section() { return window().findChild<MaterialPresetLibraryView*>(); }
    // The visible "Save as preset" button of the inspector.
    QPushButton* saveButton() {
        for (auto* b : window().findChildren<QPushButton*>("saveAsPresetButton"))
            if (b->isVisible()) return b;
        return nullptr;
    }
    MaterialPresetRow* row(const std::string& name) {
        for (MaterialPresetRow* r : section()->rows())
            if (fromQString(r->findChild<QLabel*>("presetName")->text()) == name) {
                for (QWidget* w = r->parentWidget(); w; w = w->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                        scroll->ensureWidgetVisible(r);
                        break;
                    }
                pause(50);
                return r;
            }
        return nullptr;
    }
};

TEST_F(PresetPanels, ALookIsSavedRecalledByItsKeyOnAnotherClipAndDeletedFromItsMenu) {
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    open();
    ASSERT_EQ(store().materialPresets.size(), 1u);
    // The second freeze of the demo holds a ring, an arrow and two spaces; the arrow has no
    // inspector page of its own, so the button stands on the page that holds only it.
    store().choose(2);
    const Graphic arrow = store().segment()->graphics[1];
    ASSERT_EQ(arrow.kind, GraphicKind::arrow);
    store().setSelectedGraphic(arrow.id);
    store().markChanged();
    ASSERT_TRUE(test::waitUntil([&] { return saveButton() != nullptr; }, 2000));
    QPushButton* button = saveButton();
    ASSERT_TRUE(button->isEnabled());
    pause(150);
    keep(window().grab().toImage(), "preset-inspector-button-ja.png");
    QWidget* inspector = window().findChild<QWidget*>("inspectorColumn");
    EXPECT_TRUE(QRect(inspector->mapToGlobal(QPoint()), inspector->size()).contains(centre(button)));

    MaterialPresetSaveSheet* sheet = nullptr;
    for (const DisplayLanguage l : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(l);
        input.click(centre(button));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                sheet = window().findChild<MaterialPresetSaveSheet*>();
                return sheet && sheet->isVisible();
            },
            2000));
        auto* name = sheet->findChild<QLineEdit*>("presetNameField");
        EXPECT_EQ(name->text(), toQString(displayName(GraphicKind::arrow) + " 1"));
        EXPECT_EQ(sheet->width(), 360);
        // Typed through the server: the name replaces the default, the picker goes to Alt+2,
        // which the dashed line holds.
        ASSERT_TRUE(test::waitUntil([&] { return name->hasFocus(); }, 1000));
        name->selectAll();
        QTest::keyClicks(name, "Runs");
        auto* picker = sheet->findChild<QComboBox*>("presetShortcutPicker");
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        QTest::keyClick(picker, Qt::Key_Down);
        EXPECT_EQ(picker->currentIndex(), 2);
        const QString note = sheet->findChild<QLabel*>("presetShortcutNote")->text();
        EXPECT_TRUE(note.contains(QStringLiteral("Alt+2")) && note.contains(QStringLiteral("Dashed")))
            << note.toStdString();
        pause(150);
        keep(screen(), QString("preset-save-sheet-%1.png").arg(language(l)));
        // The sheet lies over the window, 360 wide, its Save button lit in the accent colour.
        const QPoint saveAt = sheet->findChild<QPushButton*>("presetSheetSave")->mapToGlobal(QPoint(4, 4));
        const QImage shot = screen();
        EXPECT_LT(distance(shot.pixelColor(saveAt), Studio::accent()), 90);
        if (l == DisplayLanguage::ja) {
            input.tap(XK_Escape);
            ASSERT_TRUE(
                test::waitUntil([&] { return !window().findChild<MaterialPresetSaveSheet*>(); }, 2000));
            EXPECT_EQ(store().materialPresets.size(), 1u);
        }
    }
    // Return saves and closes.
    sheet->findChild<QLineEdit*>("presetNameField")->setFocus();
    input.tap(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !window().findChild<MaterialPresetSaveSheet*>(); }, 2000));
    ASSERT_EQ(store().materialPresets.size(), 2u);
    const MaterialPreset saved = store().materialPresets.front();
    EXPECT_EQ(saved.name, "Runs");
    EXPECT_EQ(saved.shortcut, 2);
    EXPECT_EQ(saved.style.kind, GraphicKind::arrow);
    EXPECT_EQ(store().materialPresets[1].shortcut, std::nullopt) << "the key moved";

    // On the other freeze, Alt+2 arms the new look; its row stands first and lights up.
    store().choose(1);
    window().findChild<CanvasView*>("viewerCanvas")->setFocus();
    input.key(XK_Alt_L, true);
    input.tap(XK_2);
    input.key(XK_Alt_L, false);
    ASSERT_TRUE(test::waitUntil([&] { return store().pendingMaterialPresetID == saved.id; }, 2000));
    ASSERT_TRUE(section()->isVisible());
    MaterialPresetRow* runs = row("Runs");
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(section()->rows().front(), runs);
    ASSERT_TRUE(test::waitUntil([&] { return runs->selected(); }, 1000));
    EXPECT_EQ(runs->findChild<QLabel*>("presetShortcut")->text(), "Alt+2");
    MaterialPresetRow* dashed = row("Dashed");
    EXPECT_TRUE(dashed->findChild<QLabel*>("presetShortcut")->isHidden());
    pause(150);
    for (const DisplayLanguage l : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(l);
        pause(150);
        keep(window().grab().toImage(), QString("preset-library-%1.png").arg(language(l)));
    }
    {
        // The armed row is tinted with the selection colour, the other is not.
        const QImage shot = window().grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const auto probe = [&](QWidget* w) {
            return shot.pixelColor(w->mapTo(&window(), QPoint(w->width() - 8, w->height() - 4)) * ratio);
        };
        // The selection colour is orange: its faint fill leans red where the plain one is grey.
        const auto warmth = [](QColor c) { return c.red() - c.blue(); };
        ASSERT_GT(warmth(Studio::selection()), 100);
        EXPECT_GT(warmth(probe(runs)), warmth(probe(dashed)) + 20)
            << probe(runs).name().toStdString() << " " << probe(dashed).name().toStdString();
        const QRect library = window().findChild<QWidget*>("librarySidebar")->rect();
        EXPECT_TRUE(library.contains(runs->mapTo(window().findChild<QWidget*>("librarySidebar"), QPoint())));
    }

    // The row's menu: place, then delete, which goes at once.
    test::LanguageScope english(DisplayLanguage::en);
    input.rightClick(centre(runs));
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        2000));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Place using this preset");
    QAction* remove = menu->actions()[2];
    EXPECT_EQ(remove->text(), "Delete preset");
    pause(150);
    keep(screen(), "preset-row-menu-en.png");
    input.click(menu->mapToGlobal(menu->actionGeometry(remove).center()));
    ASSERT_TRUE(test::waitUntil([&] { return store().materialPresets.size() == 1; }, 2000));
    EXPECT_EQ(store().pendingMaterialPresetID, std::nullopt);
    EXPECT_TRUE(fixture.dialogs->confirmations.empty());
    ASSERT_TRUE(test::waitUntil([&] { return section()->rows().size() == 1; }, 1000));
    EXPECT_FALSE(section()->rows().front()->selected());
    EXPECT_EQ(MaterialPresetLibrary{data.home() / "ZEMBROLITE" / "MaterialPresets.json"}.load(),
              store().materialPresets);
}

} // namespace material_preset_panels_window_test
} // namespace zb
