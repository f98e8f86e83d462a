/*
 * Checks which items a file panel returns as its answer, which folders it enters instead, and
 * where the next panel opens. A fixture lays out a temporary tree, and most tests drive FilePanel
 * without showing it: set a directory, select a path, call accept, then read result() and
 * chosen(). One test shows the panel and sends mouse events to its file view. The folder of the
 * last choice outlives the panel that made it, so where a panel starts depends on the accepts that
 * came before.
 */
#include "store/DialogsPanel.h"

#include "StoreTestSupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace dialogs_panel_test {

namespace fs = std::filesystem;

struct DialogsPanelTest : ::testing::Test {
    QTemporaryDir folder;
    // Members are initialised in declaration order, so folder must stay above root, and root above
    // the paths built from it.
    fs::path root = fs::path(folder.path().toStdString());
    fs::path package = root / "Derby.zembroliteproject";
    fs::path plainFolder = root / "Footage";
    fs::path movie = root / "match.mp4";

    void SetUp() override {
        // An output stream creates a file but no folder, so the package must exist before
        // project.json is written into it.
        fs::create_directory(package);
        std::ofstream(package / "project.json") << "{}";
        fs::create_directory(plainFolder);
        std::ofstream(movie) << "x";
        // Shares the extension of a package but is a regular file, so a check of the name alone
        // would wrongly take it for one.
        std::ofstream(root / "Fake.zembroliteproject") << "not a folder";
    }

    static Dialogs::OpenOptions projectOptions() { return {.message = "open", .directories = true}; }
};

TEST_F(DialogsPanelTest, OnlyPackagesAreTakenWholeAndOnlyWherePackagesMayBeChosen) {
    struct Case {
        fs::path item;
        bool packagesAsItems;
        bool whole;
    };
    // The same package appears with both flag values, which shows that the answer depends on the
    // flag as well as on the item. A path that does not exist must give false, not an exception.
    const Case cases[] = {
        {package, true, true},
        {package, false, false},
        {plainFolder, true, false},
        {root / "Fake.zembroliteproject", true, false}, // a file with the extension is a file
        {root / "Missing.zembroliteproject", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choosesFolderAsItem(c.item, c.packagesAsItems), c.whole)
            << c.item << " " << c.packagesAsItems;
}

TEST_F(DialogsPanelTest, OpenPanelChoosesAPackageButEntersOtherFolders) {
    FilePanel panel(nullptr, projectOptions());
    panel.setDirectory(QString::fromStdString(root.string()));
    panel.selectFile(QString::fromStdString(package.string()));
    panel.accept();
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosen(), std::vector{package});

    // A movie panel browses into a package like any folder.
    FilePanel movies(nullptr, Dialogs::OpenOptions{.moviesOnly = true, .multiple = true});
    movies.setDirectory(QString::fromStdString(root.string()));
    // The same selection as above, but under movie options accept() moves the panel into the
    // package and leaves it open with nothing chosen.
    movies.selectFile(QString::fromStdString(package.string()));
    movies.accept();
    EXPECT_NE(movies.result(), QDialog::Accepted);
    EXPECT_TRUE(movies.chosen().empty());
    EXPECT_EQ(fs::path(movies.directory().absolutePath().toStdString()), package);
}

TEST_F(DialogsPanelTest, DoubleClickOnAPackageChoosesIt) {
    FilePanel panel(nullptr, projectOptions());
    panel.setDirectory(QString::fromStdString(root.string()));
    panel.show();
    // The panel shows one of its two views (list or details).
    QAbstractItemView* list = nullptr;
    // Both views can exist at once, so visibility decides which one gets the clicks. This works
    // only after show(), because no child of a hidden window is visible.
    for (const char* name : {"listView", "treeView"})
        if (auto* view = panel.findChild<QAbstractItemView*>(QString::fromLatin1(name));
            view && view->isVisible())
            list = view;
    ASSERT_NE(list, nullptr);
    QModelIndex item;
    // The listing may fill in after show(), so each poll searches the rows afresh, and item stays
    // invalid until the package appears.
    ASSERT_TRUE(test::waitUntil([&] {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (index.data().toString() == "Derby.zembroliteproject") item = index;
        }
        return item.isValid();
    }));
    const QPoint centre = list->visualRect(item).center();
    // visualRect gives viewport coordinates, so the events go to the viewport and not to the view
    // itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test::waitUntil([&] { return panel.result() == QDialog::Accepted; }, 5000));
    EXPECT_EQ(panel.chosen(), std::vector{package});
}

TEST_F(DialogsPanelTest, PanelsOpenWhereTheLastChoiceWasMadeElseAtHome) {
    const auto opensIn = [](const FilePanel& panel) {
        return panel.directory().absolutePath().toStdString();
    };
    {
        // This panel is destroyed before the next one is built, so the place of its choice has to
        // be remembered outside it.
        FilePanel movies(nullptr, Dialogs::OpenOptions{.moviesOnly = true});
        movies.setDirectory(QString::fromStdString(root.string()));
        movies.selectFile(QString::fromStdString(movie.string()));
        movies.accept();
        ASSERT_EQ(movies.result(), QDialog::Accepted);
    }
    EXPECT_EQ(opensIn(FilePanel(nullptr, projectOptions())), root.string());
    EXPECT_EQ(opensIn(FilePanel(nullptr, Dialogs::SaveOptions{.proposedName = "Derby"})), root.string());
    {
        // A package taken whole: the folder it lies in.
        FilePanel panel(nullptr, projectOptions());
        // No directory is set here, and the selected path is absolute. The chosen path is itself a
        // directory, yet the next panel must open in root and not inside the package.
        panel.selectFile(QString::fromStdString(package.string()));
        panel.accept();
        ASSERT_EQ(panel.chosen(), std::vector{package});
    }
    EXPECT_EQ(opensIn(FilePanel(nullptr, projectOptions())), root.string());

    // The folder gone, the panel opens at home, never in the program's working folder.
    {
        // Deletes its folder when the block ends, so the next panel meets a remembered folder that
        // no longer exists.
        QTemporaryDir gone;
        FilePanel panel(nullptr, Dialogs::OpenOptions{});
        panel.setDirectory(gone.path());
        std::ofstream(fs::path(gone.path().toStdString()) / "a.png") << "x";
        panel.selectFile(gone.filePath("a.png"));
        panel.accept();
        ASSERT_EQ(panel.result(), QDialog::Accepted);
    }
    EXPECT_EQ(opensIn(FilePanel(nullptr, projectOptions())), QDir::homePath().toStdString());
}

TEST_F(DialogsPanelTest, SavePanelShowsItsMessageAndProposesTheName) {
    const Dialogs::SaveOptions options{.title = "プロジェクトの保存先",
                                       .message = "映像と編集内容をまとめるプロジェクトを作成します。",
                                       .proposedName = "Derby 2.zembroliteproject"};
    FilePanel panel(nullptr, options);
    EXPECT_EQ(panel.windowTitle(), QString::fromStdString(options.title));
    bool messageShown = false;
    // findChildren searches the whole widget tree, so the label is found wherever the panel's
    // layout puts it.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        messageShown |= label->text() == QString::fromStdString(options.message);
    EXPECT_TRUE(messageShown);

    panel.setDirectory(QString::fromStdString(root.string()));
    // Nothing of this name exists under root: a save panel has to accept a new path, built from
    // its directory and the name.
    panel.selectFile(QStringLiteral("Derby 2.zembroliteproject"));
    panel.accept();
    EXPECT_EQ(panel.chosen(), std::vector{root / "Derby 2.zembroliteproject"});
}

} // namespace dialogs_panel_test
} // namespace zb
