/*
 * Drives the project start screen with simulated keys and clicks over a real store and fake
 * dialogs. Input goes to the view, and the results are read back from the view, from the requests
 * the dialogs recorded and from the store's showingProjectStart. Further tests sample rendered
 * pixels for the chosen look, switch the language while the screen is open, and measure the layout
 * in a low and a tall window.
 */
#include "app/ProjectStartView.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace project_start_view_test {

// A name needs at least one character that isn't white space; spaces around it do no harm. The
// ideographic space takes several bytes in UTF-8, so a check for ASCII blanks alone would let it
// through.
TEST(ProjectStart, CreateRule) {
    for (const auto& [name, allowed] : std::vector<std::pair<std::string, bool>>{
             {"", false},
             {"   ", false},
             {" \n\t ", false},
             {"\u3000", false}, // ideographic space
             {"a", true},
             {"  第12節  ", true},
         })
        EXPECT_EQ(canCreateProject(name), allowed) << name;
}

// Member order matters: the view holds on to the store and the store comes from the fixture, so
// they are built in this order and destroyed in reverse, the view first.
struct StartFixture {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    ProjectStartView view{*store};
    StartFixture() {
        view.resize(1200, 800);
        view.show();
    }
};

TEST(ProjectStart, FirstDisplayAndNameEntry) {
    StartFixture f;
    EXPECT_TRUE(f.view.nameField()->text().isEmpty());
    EXPECT_FALSE(f.view.createButton()->isEnabled());
    EXPECT_EQ(f.view.storage(), MediaStorage::copy);
    EXPECT_TRUE(f.view.optionRow(MediaStorage::copy)->chosen());
    EXPECT_FALSE(f.view.optionRow(MediaStorage::link)->chosen());

    QTest::keyClicks(f.view.nameField(), "   ");
    EXPECT_FALSE(f.view.createButton()->isEnabled());
    QTest::keyClick(f.view.nameField(), Qt::Key_Return); // ends the edit, nothing more
    EXPECT_TRUE(f.fixture.dialogs->saved.empty());
    // Typed after the three blanks already in the field, which gives "   Derby  ". The view keeps
    // the text as entered; only the file name proposed further down is trimmed, to
    // "Derby.zembroliteproject".
    QTest::keyClicks(f.view.nameField(), "Derby  ");
    EXPECT_TRUE(f.view.createButton()->isEnabled());
    EXPECT_EQ(f.view.name(), "   Derby  ");

    // Create asks for the package location; cancelling leaves the screen and its entries.
    QTest::mouseClick(f.view.optionRow(MediaStorage::link), Qt::LeftButton);
    QTest::mouseClick(f.view.createButton(), Qt::LeftButton);
    // An ASSERT, since the next line indexes the first request.
    ASSERT_EQ(f.fixture.dialogs->saved.size(), 1u);
    EXPECT_EQ(f.fixture.dialogs->saved[0].proposedName, "Derby.zembroliteproject");
    EXPECT_TRUE(f.store->showingProjectStart());
    EXPECT_EQ(f.view.name(), "   Derby  ");
    EXPECT_EQ(f.view.storage(), MediaStorage::link);
}

TEST(ProjectStart, LinkRowTakesTheChosenLook) {
    StartFixture f;
    StorageOptionRow* copy = f.view.optionRow(MediaStorage::copy);
    StorageOptionRow* link = f.view.optionRow(MediaStorage::link);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(f.view.storage(), MediaStorage::link);
    EXPECT_TRUE(link->chosen());
    EXPECT_FALSE(copy->chosen());
    // The chosen row is tinted with the accent; the other one shows the panel under it.
    const QImage linkImage = link->grab().toImage();
    const QImage copyImage = copy->grab().toImage();
    // Both rows are sampled at the same spot, 20 pixels in from the right edge at half height, so
    // the difference in green comes from the fill.
    const QColor linkFill = linkImage.pixelColor(linkImage.width() - 20, linkImage.height() / 2);
    const QColor copyFill = copyImage.pixelColor(copyImage.width() - 20, copyImage.height() / 2);
    EXPECT_GT(linkFill.green() - copyFill.green(), 5);
    // The outline turns accent.
    const QColor outline = linkImage.pixelColor(linkImage.width() / 2, 0);
    EXPECT_GT(outline.green(), 120);
    // Brightness alone would also accept a light grey outline. Green must lead blue by more than
    // 60, which no grey can do.
    EXPECT_GT(outline.green(), outline.blue() + 60);
}

// Open goes first because the demo leaves the start screen. Asking for a file without getting one
// must keep the screen up.
TEST(ProjectStart, DemoAndOpenCallTheStore) {
    StartFixture f;
    QTest::mouseClick(f.view.openButton(), Qt::LeftButton);
    EXPECT_EQ(f.fixture.dialogs->opened.size(), 1u);
    EXPECT_TRUE(f.store->showingProjectStart());
    QTest::mouseClick(f.view.demoButton(), Qt::LeftButton);
    EXPECT_FALSE(f.store->showingProjectStart());
    EXPECT_FALSE(f.store->project.segments.empty());
}

// Searches the whole widget tree, hidden widgets included, so a match means the text exists, not
// that it can be seen.
std::vector<QString> labelTexts(QWidget& root) {
    std::vector<QString> texts;
    for (QLabel* l : root.findChildren<QLabel*>())
        texts.push_back(l->text());
    for (QPushButton* b : root.findChildren<QPushButton*>())
        texts.push_back(b->text());
    return texts;
}

bool shows(QWidget& root, const QString& text) {
    const auto texts = labelTexts(root);
    // Compares whole texts: "Open" would not match a button reading "Open project".
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ProjectStart, TextsFollowTheLanguageAtOnce) {
    StartFixture f;
    EXPECT_TRUE(shows(f.view, "プロジェクトを作成"));
    EXPECT_TRUE(shows(f.view, "映像をコピーして管理"));
    QTest::keyClicks(f.view.nameField(), "Keep me");
    {
        // The view already exists when the language changes, and no events are processed before
        // the checks, so its texts must be replaced during the switch itself. Leaving the block
        // brings Japanese back the same way.
        test::LanguageScope english(DisplayLanguage::en);
        for (const char* text :
             {"Freeze the play.\nMake the idea clear.", "Open project", "Try the demo", "Create project",
              "Project name", "Media storage", "Copy media into project", "Link to original media",
              "ZEMBROLITE", "BRONTAVELIX SERIES / 03", "NEW PROJECT"})
            EXPECT_TRUE(shows(f.view, QString::fromUtf8(text))) << text;
        EXPECT_FALSE(shows(f.view, "プロジェクトを作成"));
        EXPECT_EQ(f.view.nameField()->placeholderText(), "Example: Matchday 12 — Attacking review");
        EXPECT_EQ(f.view.nameField()->text(), "Keep me"); // entries survive the switch
    }
    EXPECT_TRUE(shows(f.view, "プロジェクトを作成"));
}

TEST(ProjectStart, ScrollsInALowWindowAndCentresInATallOne) {
    StartFixture f;
    f.view.resize(1200, 400);
    // Lets the event loop run so that the layout and the scroll range catch up with the resize
    // before they are read.
    QTest::qWait(20);
    EXPECT_GT(f.view.scrollArea()->verticalScrollBar()->maximum(), 0);
    f.view.resize(1400, 1000);
    QTest::qWait(20);
    EXPECT_EQ(f.view.scrollArea()->verticalScrollBar()->maximum(), 0);
    QWidget* card = f.view.findChild<QWidget*>("creationPanel");
    QWidget* intro = f.view.findChild<QWidget*>("introPanel");
    ASSERT_TRUE(card && intro);
    // The panels are nested inside the view, so their corners are mapped into its coordinates
    // before they are compared.
    const QRect c = QRect(card->mapTo(&f.view, QPoint()), card->size());
    const QRect i = QRect(intro->mapTo(&f.view, QPoint()), intro->size());
    // The pair sits in the middle, 64 points apart.
    EXPECT_NEAR((i.left() + c.right()) / 2.0, 700, 3);
    EXPECT_NEAR(c.center().y(), 500, 3);
    // QRect::right() is the last pixel inside, hence the extra 1. The pair is 360 + 64 + 420 = 844
    // wide, which leaves 278 on each side of 1400: the intro covers 278 to 637, the card starts at
    // 702, and 702 - 637 - 1 = 64.
    EXPECT_EQ(c.left() - i.right() - 1, 64);
    EXPECT_EQ(c.width(), 420);
    EXPECT_EQ(i.width(), 360);
}

} // namespace project_start_view_test
} // namespace zb
