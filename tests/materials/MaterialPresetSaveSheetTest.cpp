// "Save as preset" driven with the keyboard and mouse, offscreen: the inspector button, the
// sheet's default name, the name limit, the shortcut note, Return, Escape and a refused save.

#include "materials/MaterialPresetSaveSheet.h"

#include "app/StudioDesign.h"
#include "inspector/InspectorColumn.h"
#include "model/QtText.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zb {
namespace material_preset_save_sheet_test {

namespace fs = std::filesystem;

// Builds a look to seed the library file with. Each gets its own id, so two rings in one list
// remain separate entries.
MaterialPreset look(GraphicKind kind, std::string name, std::optional<std::int64_t> shortcut = std::nullopt) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

// The inspector's control on a freeze clip holding the material the test places.
struct SaveAsPreset : ::testing::Test {
    // Runs once before the first test of the suite, so the design is in place before any widget is
    // made.
    static void SetUpTestSuite() { Studio::install(); }

    // Must come before libraryFile, whose initializer reads the fixture's resource path.
    test::StoreFixture fixture;
    fs::path libraryFile =
        fs::path(fixture.resources.path().toStdString()) / "ZEMBROLITE" / "MaterialPresets.json";
    std::unique_ptr<EditorStore> store;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here: open() makes it with the window as its parent, so the pointer is no longer
    // valid after TearDown() resets the window.
    MaterialPresetSaveControl* control = nullptr;

    // The order matters: the looks are written to the file before the store is made on it, and the
    // project and selection are set before the control is built. An empty list writes no file, so
    // the test starts without a library.
    void open(const std::vector<MaterialPreset>& presets) {
        if (!presets.empty()) MaterialPresetLibrary{libraryFile}.save(presets);
        store = fixture.make({.presetLibrary = libraryFile});
        const Media m = test::footage();
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5)});
        store->setSelected(0);
        control = new MaterialPresetSaveControl(*store, window.get());
        window->resize(280, 200);
        window->show();
        settle();
    }
    // Takes the widgets down while the store they refer to is still alive.
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
    }
    // Lets queued work finish before a check. The second pass handles events posted during the
    // first. Deferred deletions are sent explicitly because processEvents() does not deliver them
    // outside a running event loop; a closed sheet could otherwise linger.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Adds the material to the clip and selects it; earlier ones stay in the clip and only the
    // selection moves. The project is edited directly, so markChanged() has to announce it before
    // the control can follow.
    void place(Graphic g) {
        Segment& clip = store->project.segments[0];
        clip.graphics.push_back(std::move(g));
        store->setSelectedGraphic(clip.graphics.back().id);
        store->markChanged();
        settle();
    }
    QPushButton* button() const { return control->findChild<QPushButton*>("saveAsPresetButton"); }
    // Opens the sheet as a user would, with a click. A disabled button ignores the click, so
    // callers can get null.
    MaterialPresetSaveSheet* openSheet() {
        QTest::mouseClick(button(), Qt::LeftButton);
        settle();
        return control->sheet();
    }
    // Finds a child by both type and object name; a mismatch in either gives null.
    template <class W> W* in(MaterialPresetSaveSheet* sheet, const char* name) {
        return sheet->findChild<W*>(name);
    }
    // Names in the store's order, so a test can check where a new look was placed as well as that
    // it exists.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : store->materialPresets)
            out.push_back(p.name);
        return out;
    }
};

TEST_F(SaveAsPreset, TheButtonFollowsTheSelectedMaterial) {
    open({});
    // isHidden() reads the control's own state, whether or not its parent is on screen. With
    // nothing selected the control stays shown and only its button is disabled; a kind without
    // presets hides the whole control.
    EXPECT_FALSE(control->isHidden());
    EXPECT_FALSE(button()->isEnabled()) << "no material selected";
    place(Graphic::make(GraphicKind::playerGlow, 1));
    EXPECT_TRUE(control->isHidden()) << "a player glow keeps no presets";
    place(Graphic::make(GraphicKind::arrow, 1));
    EXPECT_FALSE(control->isHidden());
    EXPECT_TRUE(button()->isEnabled());
    store->exporting = true;
    // The flag is a plain field, so the button learns of the export only through this call.
    store->markChanged();
    settle();
    EXPECT_FALSE(button()->isEnabled());
}

TEST_F(SaveAsPreset, TheSheetStartsWithTheKindAndTheNextNumber) {
    test::LanguageScope english(DisplayLanguage::en);
    // Two rings lead to "3" and one name look to "2"; the numbers come from the library file, not
    // from the materials on the clip.
    open({look(GraphicKind::ring, "A"), look(GraphicKind::name, "Tag"), look(GraphicKind::ring, "B")});
    place(Graphic::make(GraphicKind::ring, 1));
    MaterialPresetSaveSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 360);
    // Window modal: the sheet blocks the window it belongs to, not the whole application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* name = in<QLineEdit>(sheet, "presetNameField");
    EXPECT_EQ(name->text(), toQString(displayName(GraphicKind::ring) + " 3"));
    EXPECT_TRUE(name->hasFocus());
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    // The control has let go of the closed sheet, so the old pointer must not be used and the next
    // openSheet() returns a new one.
    EXPECT_EQ(control->sheet(), nullptr);

    Graphic card = Graphic::make(GraphicKind::name, 1);
    card.nameStyle = NameStyle::card;
    // The ring is still on the clip, but the default name follows the newly selected card.
    place(card);
    sheet = openSheet();
    EXPECT_EQ(in<QLineEdit>(sheet, "presetNameField")->text(), "NAME CARD 2");
}

TEST_F(SaveAsPreset, NamesAreLimitedTrimmedAndNeverBlank) {
    open({});
    place(Graphic::make(GraphicKind::arrow, 1));
    MaterialPresetSaveSheet* sheet = openSheet();
    auto* name = in<QLineEdit>(sheet, "presetNameField");
    auto* save = in<QPushButton>(sheet, "presetSheetSave");

    // Selecting first makes the insert replace the default name, so the 64 characters left are all
    // from the pasted 70.
    name->selectAll();
    name->insert(QString(70, QChar('w'))); // as a paste does
    EXPECT_EQ(name->text(), QString(64, QChar('w')));

    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        name->setText(blank);
        EXPECT_FALSE(save->isEnabled()) << blank.toStdString();
    }
    // The field still holds the last blank, a tab between spaces, when Return is pressed.
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_TRUE(sheet->isVisible()) << "Return does nothing while Save is disabled";
    EXPECT_TRUE(store->materialPresets.empty());

    // Only the outer spaces are removed on saving; the one between the words stays.
    name->setText(QStringLiteral("  Wing runs  "));
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_EQ(control->sheet(), nullptr) << "saved and closed";
    EXPECT_EQ(names(), (std::vector<std::string>{"Wing runs"}));
    // Reads the file back through a separate library object, which shows that the save reached the
    // disk and not just the store's list.
    EXPECT_EQ(MaterialPresetLibrary{libraryFile}.load(), store->materialPresets);
}

TEST_F(SaveAsPreset, TheNoteTellsWhenAShortcutMoves) {
    test::LanguageScope english(DisplayLanguage::en);
    // Key 2 is the one to be moved; key 5 belongs to a look that the save does not involve.
    open({look(GraphicKind::ring, "Team A", 2), look(GraphicKind::arrow, "Run", 5)});
    place(Graphic::make(GraphicKind::arrow, 1));
    MaterialPresetSaveSheet* sheet = openSheet();
    auto* picker = in<QComboBox>(sheet, "presetShortcutPicker");
    auto* note = in<QLabel>(sheet, "presetShortcutNote");
    // "None" comes first, followed by the keys, so an entry's index is also its key number: index
    // 3 is Alt+3. The indices used below depend on this.
    ASSERT_EQ(picker->count(), 10);
    EXPECT_EQ(picker->itemText(0), "None");
    EXPECT_EQ(picker->itemText(3), "Alt+3");
    const QString elsewhere = QStringLiteral("You can also select it in MY PRESETS on the left.");
    EXPECT_EQ(note->text(), elsewhere);
    picker->setCurrentIndex(3);
    EXPECT_EQ(note->text(), elsewhere) << "no look holds Alt+3";
    picker->setCurrentIndex(2);
    EXPECT_EQ(note->text(),
              QString::fromUtf8(
                  "Alt+2 will be reassigned from “Team A” to this preset. The existing preset is kept."));
    // Going back to "None" restores the hint, so the note follows each choice and keeps nothing
    // from the last one.
    picker->setCurrentIndex(0);
    EXPECT_EQ(note->text(), elsewhere);

    // Saving with Alt+2 moves the key; Team A keeps its look.
    picker->setCurrentIndex(2);
    in<QLineEdit>(sheet, "presetNameField")->setText("Runs");
    QTest::mouseClick(in<QPushButton>(sheet, "presetSheetSave"), Qt::LeftButton);
    settle();
    // The new look goes to the front and the others keep their order, which is why Team A is now
    // at index 1.
    ASSERT_EQ(names(), (std::vector<std::string>{"Runs", "Team A", "Run"}));
    EXPECT_EQ(store->materialPresets[0].shortcut, 2);
    EXPECT_EQ(store->materialPresets[1].shortcut, std::nullopt);
}

TEST_F(SaveAsPreset, EscapeClosesWithoutSaving) {
    open({});
    place(Graphic::make(GraphicKind::arrow, 1));
    MaterialPresetSaveSheet* sheet = openSheet();
    // The name is changed first, so closing has an edit to throw away.
    in<QLineEdit>(sheet, "presetNameField")->setText("Kept?");
    // Sent to the text field, which has no use for Escape, so the key has to get through to the
    // sheet.
    QTest::keyClick(in<QLineEdit>(sheet, "presetNameField"), Qt::Key_Escape);
    settle();
    EXPECT_EQ(control->sheet(), nullptr);
    EXPECT_TRUE(store->materialPresets.empty());
}

TEST_F(SaveAsPreset, ARefusedSaveKeepsTheSheetWithItsReason) {
    test::LanguageScope english(DisplayLanguage::en);
    open({});
    place(Graphic::make(GraphicKind::arrow, 1));
    MaterialPresetSaveSheet* sheet = openSheet();
    auto* error = in<QLabel>(sheet, "presetSaveError");
    EXPECT_TRUE(error->isHidden());
    // Both inputs differ from their defaults, so the later checks can tell kept values from a
    // sheet that was reset.
    in<QComboBox>(sheet, "presetShortcutPicker")->setCurrentIndex(4);
    in<QLineEdit>(sheet, "presetNameField")->setText("Overlap");

    // An export runs, and an earlier failure of something else is still in the store: the
    // save's own reason is shown, not that failure.
    store->exporting = true;
    store->error = "The movie could not be read.";
    QTest::mouseClick(in<QPushButton>(sheet, "presetSheetSave"), Qt::LeftButton);
    settle();
    // Compares the pointer, so a new sheet opened in place of the old one would fail. The label
    // and fields found earlier are valid only while this same sheet lives.
    ASSERT_EQ(control->sheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), "Could not save the preset.");
    EXPECT_EQ(in<QLineEdit>(sheet, "presetNameField")->text(), "Overlap");
    EXPECT_EQ(in<QComboBox>(sheet, "presetShortcutPicker")->currentIndex(), 4);
    EXPECT_TRUE(store->materialPresets.empty());

    // Without the old error the same refusal reads the same.
    store->error.reset();
    QTest::mouseClick(in<QPushButton>(sheet, "presetSheetSave"), Qt::LeftButton);
    settle();
    EXPECT_EQ(error->text(), "Could not save the preset.");
    // The refusal during an export is shown in the sheet only and leaves the store's error empty.
    EXPECT_EQ(store->error, std::nullopt);

    // Once the export is over the same inputs save.
    store->exporting = false;
    // Nothing is typed again: the name and Alt+4 kept through two refusals are what gets saved.
    QTest::mouseClick(in<QPushButton>(sheet, "presetSheetSave"), Qt::LeftButton);
    settle();
    EXPECT_EQ(control->sheet(), nullptr);
    ASSERT_EQ(names(), (std::vector<std::string>{"Overlap"}));
    EXPECT_EQ(store->materialPresets[0].shortcut, 4);
}

TEST_F(SaveAsPreset, TheInspectorOffersTheButtonForMaterialsThatKeepPresets) {
    open({});
    // A second view on the same store, next to the fixture's own control. Being local, it is
    // destroyed before TearDown() and before the store.
    InspectorColumn column(*store, materialPanelRows());
    place(Graphic::make(GraphicKind::text, 1));
    // Must hold before the next line, which dereferences the row it looks up.
    ASSERT_TRUE(column.shownNames().contains("presetSaveRow"));
    EXPECT_NE(column.findChild<QWidget*>("presetSaveRow")->findChild<MaterialPresetSaveControl*>(), nullptr);
    // Selecting a kind that keeps no presets removes the whole row from the column, not just its
    // button.
    place(Graphic::make(GraphicKind::playerErase, 1));
    EXPECT_FALSE(column.shownNames().contains("presetSaveRow"));
}

} // namespace material_preset_save_sheet_test
} // namespace zb
