/*
 * Shows the squad library, its player details sheet and the name material panel on a store made
 * afresh for each test, and checks what they list, draw and write back. The fixture fills the
 * project with a video clip, a freeze and a handful of players. A test then sets the store's
 * state, mostly through openSquadLibrary(), before it builds a view on it, clicks or types in that
 * view, and reads the result from the store or the library file. Two tests go down to pixels and
 * compare grabbed images with colours or text drawn by the test itself. Tests that save players
 * first remove the one whose portrait does not decode.
 */
#include "materials/NameMaterialPanel.h"
#include "materials/SquadLibraryEditing.h"
#include "materials/SquadLibraryFiles.h"
#include "materials/SquadLibraryView.h"
#include "materials/SquadPlayerDetailsSheet.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasTools.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zb {
namespace squad_library_window_test {

// Encodes a plain 120 × 160 picture as PNG in memory, giving a portrait that does decode, unlike
// the three bytes the fixture gives to one player.
Blob portrait(QColor color) {
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    // QByteArray holds char, which may be signed; building the vector from the range converts each
    // byte to unsigned. The first byte of a PNG, 0x89, is -119 as a signed char and becomes 137.
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Each call draws a new random id, so two calls with the same name give two different players.
SquadPlayer player(std::string name, std::string number, std::string team, SquadSide side = SquadSide::home) {
    return {Uuid::random(),
            std::move(name),
            std::move(number),
            std::move(team),
            side,
            portrait(QColor(200, 60, 40))};
}

// Collects the names sorted, so that the comparisons do not depend on the order of the tiles.
// Hidden labels are found too, so a filtered player's tile must be gone and not merely hidden. A
// label's text is the full name even where the tile draws it shortened.
QStringList shownNames(const QWidget& view) {
    QStringList names;
    for (const auto* label : view.findChildren<QLabel*>("squadTileName"))
        names << label->text();
    names.sort();
    return names;
}

// Does nothing unless ZB_SHOT_DIR is set, so ordinary runs write no pictures.
void saveShot(QWidget& widget, const char* name) {
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Member order matters: `data` comes before the store so that it is in place when the store is
// made, and `fixture` comes before `store`, which it makes. `opened` collects the links a view
// wants to open instead of opening them.
struct SquadLibraryWindowTest : ::testing::Test {
    test::DataHomeScope data;
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::vector<QUrl> opened;

    SquadLibraryWindowTest() {
        Studio::install();
        const Media match = test::medium(30, 3000);
        // The video clip has index 0 and the freeze index 1; the tests rely on this in choose(0),
        // choose(1) and segments[1].
        store->project = test::withHolds(
            test::timeline({match}, {test::videoClip(match, 0, 300), test::freezeClip(match, 40, 5)}));
        store->setShowingProjectStart(false);
        store->normalize();
        auto away = player("Ito", "", "Red", SquadSide::opponent);
        away.imagePNG = Blob({1, 2, 3}); // a portrait that does not decode still lists the player
        // Has to run before the line that adds the last player, which dereferences the project's
        // optional list. "10" occurs in a number, in a name and in a team name on purpose, for the
        // search cases.
        registerSquadPlayers(*store, {player("Kaito Sato", "10", "Blue"), player("Ren10", "7", "Minato"),
                                      player("Yuki", "", "FC 10"), player("Daichi", "4", "")});
        // Only the project holds him, and his portrait does not decode: he is still listed.
        store->project.squadPlayers->push_back(away);
    }
};

TEST_F(SquadLibraryWindowTest, FiltersAndScreenshotsInBothLanguages) {
    // Each pass builds its own view inside the language scope, so its labels are made in that
    // language.
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        openSquadLibrary(*store, false);
        SquadLibraryView view(*store, [this](const QUrl& url) { opened.push_back(url); });
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(view.size(), QSize(740, 580));
        EXPECT_FALSE(view.findChild<QPushButton*>("squadToolLink")->isEnabled());
        // The window opens on the home side, so Ito, an opponent, is missing here and appears only
        // after the side is switched.
        EXPECT_EQ(shownNames(view), (QStringList{"Daichi", "Kaito Sato", "Ren10", "Yuki"}));
        // Adaptive columns: as many tiles of at least 148 points as fit in a row.
        const auto tiles = view.findChildren<QWidget*>("squadTile");
        ASSERT_EQ(tiles.size(), 4);
        // The first and last of the four tiles share a row: 4 × 148 plus 3 gaps of 12 is 628 and
        // fits into 740, while five columns would need 788.
        EXPECT_EQ(tiles[0]->y(), tiles[3]->y());
        EXPECT_GE(tiles[0]->width(), 148);
        const int tileWidth = tiles[0]->width();
        saveShot(view, language == DisplayLanguage::ja ? "squad-library-ja" : "squad-library-en");

        auto* search = view.findChild<QLineEdit*>("squadSearch");
        // "10" finds Kaito Sato by number, Ren10 by name and Yuki by the team FC 10. "kaito" shows
        // that case does not matter, and a lone space filters nothing.
        struct Case {
            QString search;
            QStringList names;
        } cases[] = {{"10", {"Kaito Sato", "Ren10", "Yuki"}},
                     {"kaito", {"Kaito Sato"}},
                     {" ", {"Daichi", "Kaito Sato", "Ren10", "Yuki"}},
                     {"nobody", {}}};
        for (const auto& c : cases) {
            search->setText(c.search);
            EXPECT_EQ(shownNames(view), c.names) << c.search.toStdString();
            // The notice for an empty list must be visible exactly when no player matches.
            EXPECT_EQ(view.findChild<QWidget*>("squadEmpty")->isVisible(), c.names.isEmpty());
            // Fewer tiles keep the width of a full row's tiles.
            // The new tiles are laid out in a later turn of the event loop, whenever that comes.
            const auto laidOut = [&] {
                // The tiles are looked up anew at each poll, because a search replaces them and
                // older pointers may be stale. With no match the list is empty and all_of() is
                // true at once. One pixel is allowed for rounding.
                const auto shown = view.findChildren<QWidget*>("squadTile");
                return std::all_of(shown.begin(), shown.end(), [&](const QWidget* tile) {
                    return std::abs(tile->width() - tileWidth) <= 1;
                });
            };
            EXPECT_TRUE(test::waitUntil(laidOut, 5000)) << c.search.toStdString();
        }
        // The last case leaves "nobody" in the field, which would hide Ito as well.
        search->clear();
        QTest::mouseClick(view.findChild<QPushButton*>("squadSide_opponent"), Qt::LeftButton);
        EXPECT_EQ(view.side(), SquadSide::opponent);
        EXPECT_EQ(shownNames(view), QStringList{"Ito"});
        // His portrait does not decode, so his tile has no portrait widget, yet he is listed.
        EXPECT_EQ(view.findChildren<QWidget*>("squadPortrait").size(), 0);
        QTest::mouseClick(view.findChild<QPushButton*>("squadSide_home"), Qt::LeftButton);

        // Escape clears the store's flag; the view itself lives on the stack until the end of the
        // pass.
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_FALSE(store->squadLibraryPresented);
    }
}

TEST_F(SquadLibraryWindowTest, AFewTilesTakeTheColumnsOfAFullRow) {
    // The two players are written straight to the library file and the project's list is dropped,
    // so that the players of the fixture do not show. Both must happen before openSquadLibrary().
    SquadLibrary::write({player("Kaito Sato", "10", "Blue"), player("Ren", "7", "Minato")},
                        SquadLibrary::libraryFile());
    store->project.squadPlayers.reset();
    openSquadLibrary(*store, false);
    SquadLibraryView view(*store, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto tiles = view.findChildren<QWidget*>("squadTile");
    ASSERT_EQ(tiles.size(), 2);
    // 740 points leave room for four columns of at least 148 points, 12 apart; the tiles are
    // laid out in a later turn of the event loop.
    const auto column = [&] { return (view.findChild<QWidget*>("squadGrid")->width() - 3 * 12) / 4; };
    // With a grid 700 wide a column is (700 - 36) / 4 = 166, whereas two tiles sharing the row
    // would be 344 each. The tile pointers can be kept here because nothing is searched.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(tiles.begin(), tiles.end(),
                               [&](const QWidget* tile) { return std::abs(tile->width() - column()) <= 1; });
        },
        5000));
    // Repeats the comparison after the wait so that a failure prints the actual widths.
    for (const auto* tile : tiles)
        EXPECT_NEAR(tile->width(), column(), 1);
    EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
}

// The sum of the differences in red, green and blue, from 0 for equal colours to 765 between black
// and white.
int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The columns of `image` whose pixels stand out from `ground` by a third of the way to `ink`, as
// one string per column of '#' (ink) and '.' (none), from the first inked column on.
std::vector<std::string> inkFromFirstColumn(const QImage& image, const QColor& ground, const QColor& ink) {
    // Leaves the result empty when nothing in the image stands out.
    std::vector<std::string> columns;
    for (int x = 0; x < image.width(); ++x) {
        std::string column;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Multiplying by 3 avoids a rounded division. With black on white the full distance is
            // 765, so a pixel counts as ink from a distance of 256 on; fainter smoothing at the
            // edges of letters does not.
            column += 3 * colourDistance(c, ground) > colourDistance(ink, ground) ? '#' : '.';
        }
        // Only the blank columns before the first ink are dropped. Later gaps between letters
        // stay, so column numbers of two results remain comparable.
        if (columns.empty() && column.find('#') == std::string::npos) continue;
        columns.push_back(std::move(column));
    }
    return columns;
}

TEST_F(SquadLibraryWindowTest, ALineTooLongForItsTileShowsItsStart) {
    // Names and team names are the user's own: a long one keeps its beginning and ends in "…"
    // rather than being cut at both ends of the tile (the details line is drawn the same way).
    store->project.squadPlayers->pop_back(); // a list holding a broken portrait cannot be saved
    registerSquadPlayers(*store, {player("Kenta-Ishikawa-Longname-Junior-the-Third", "10",
                                         "Real-Sporting-Athletic-Club-United-Reserves")});
    test::LanguageScope english(DisplayLanguage::en);
    openSquadLibrary(*store, false);
    SquadLibraryView view(*store, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(100);
    QLabel* name = nullptr;
    for (auto* label : view.findChildren<QLabel*>("squadTileName"))
        if (label->text() == "Kenta-Ishikawa-Longname-Junior-the-Third") name = label;
    ASSERT_TRUE(name);
    // The label sits two levels below its tile. The check of the object name catches a change in
    // that nesting before the tile is used for measuring.
    auto* tile = name->parentWidget()->parentWidget();
    ASSERT_EQ(tile->objectName(), "squadTile");
    // The name must be wider than the tile, or it would fit and the test would show nothing about
    // cutting.
    ASSERT_GT(name->fontMetrics().horizontalAdvance(name->text()), tile->width());

    // The name shows its start: what the tile shows of it begins as the whole name drawn from its
    // first letter does.
    const QRect inside(tile->mapTo(&view, QPoint(1, 1)), tile->size() - QSize(2, 2));
    // Takes the part of the label that lies inside the tile less one pixel on each side, so that
    // the tile's edge is not mistaken for ink.
    const QImage shown =
        view.grab(QRect(name->mapTo(&view, QPoint(0, 0)), name->size()).intersected(inside)).toImage();
    // The corner pixel serves as the background colour, which holds as long as no letter reaches
    // into it.
    const QColor ground = shown.pixelColor(0, 0);
    // The extra 20 leave 10 blank on either side, so the first letter is not cut at the image's
    // edge. inkFromFirstColumn() drops that margin again.
    QImage whole(name->fontMetrics().horizontalAdvance(name->text()) + 20, shown.height(), shown.format());
    whole.setDevicePixelRatio(shown.devicePixelRatio());
    whole.fill(ground);
    {
        // The block ends the painter before the image is read.
        QPainter p(&whole);
        p.setFont(name->font());
        p.setPen(name->palette().color(name->foregroundRole()));
        // Only the vertical alignment is taken from the label; the text is set to the left
        // whatever the label does, since this is the picture of a name shown from its start.
        const int vertical = int(name->alignment() & Qt::AlignVertical_Mask);
        p.drawText(QRect(10, 0, whole.width() - 20, name->height()), vertical | Qt::AlignLeft, name->text());
    }
    const QColor ink = name->palette().color(name->foregroundRole());
    const auto shownInk = inkFromFirstColumn(shown, ground, ink);
    const auto wholeInk = inkFromFirstColumn(whole, ground, ink);
    // The comparison reads up to column 39 + 2 = 41, the last of 42.
    ASSERT_GE(shownInk.size(), 42u);
    // The first 40 columns match, give or take a pixel of placement and smoothing.
    int differing = std::numeric_limits<int>::max();
    // Tries nine placements and keeps the best. The whole name is read one column further on, so
    // dx of 0, 1 and 2 means a shift of -1, 0 or +1. Leaving out the first and last row keeps y +
    // dy within the column.
    for (const int dx : {0, 1, 2})
        for (const int dy : {-1, 0, 1}) {
            int count = 0;
            for (std::size_t x = 0; x < 40; ++x)
                for (int y = 1; y + 1 < int(shownInk[x].size()) && y + 1 < int(wholeInk[x].size()); ++y)
                    count +=
                        shownInk[x + std::size_t(dx)][std::size_t(y)] != wholeInk[x + 1][std::size_t(y + dy)];
            differing = std::min(differing, count);
        }
    // Forty differing pixels over 40 columns is one per column on average, enough for smoothing
    // but not for other letters.
    EXPECT_LE(differing, 40) << "the name does not begin with its first letters";
    saveShot(view, "squad-library-long-names-en");
}

TEST_F(SquadLibraryWindowTest, TilesTellAndDoWhatAPickDoes) {
    // Empty parts drop out together with their "#" or the dot, so no separator is left without
    // something on both sides.
    EXPECT_EQ(squadDetailsLine(player("A", "7", "Blue")), "#7 · Blue");
    EXPECT_EQ(squadDetailsLine(player("A", "", "Blue")), "Blue");
    EXPECT_EQ(squadDetailsLine(player("A", "", "")), "");

    test::LanguageScope english(DisplayLanguage::en);
    // The hint on the tiles depends on how the library was opened: for the selected graphic, or to
    // place a new one.
    for (const bool applyToSelected : {true, false}) {
        openSquadLibrary(*store, applyToSelected);
        SquadLibraryView view(*store, nullptr);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (const auto* hint : view.findChildren<QLabel*>("squadTileAction"))
            EXPECT_EQ(hint->text(), applyToSelected ? "Use this image" : "Choose, then click video");
    }
    // A pick on the video clip starts the tracking pick with the player and closes the window.
    store->choose(0);
    // The library is not opened again: this view works on the state from the loop's last pass,
    // which opened it with applyToSelected false.
    SquadLibraryView view(*store, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* first = view.findChildren<QPushButton*>("squadPick").front();
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_FALSE(store->squadLibraryPresented);
    // The pick hands over three things together: the player, the portrait style and the request to
    // pick someone to track.
    ASSERT_TRUE(store->pendingNamePlayer);
    EXPECT_EQ(store->pendingNameStyle, NameStyle::portrait);
    EXPECT_TRUE(store->trackingPicking);
}

TEST_F(SquadLibraryWindowTest, TheDetailsSheetCutsEntriesAndNeedsAName) {
    test::LanguageScope english(DisplayLanguage::en);
    store->project.squadPlayers->pop_back(); // a list holding a broken portrait cannot be saved
    openSquadLibrary(*store, false);
    SquadLibraryView view(*store, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.findChildren<QPushButton*>("squadEditDetails").front(), Qt::LeftButton);
    // A QPointer becomes null when the sheet is deleted, which lets the test see below that it has
    // gone.
    QPointer<SquadPlayerDetails> sheet = view.findChild<SquadPlayerDetails*>("squadPlayerDetails");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    saveShot(*sheet, "squad-details-en");
    auto* name = sheet->findChild<QLineEdit*>("squadDetailsName");
    auto* save = sheet->findChild<QPushButton*>("squadDetailsSave");
    // Spaces alone do not count as a name, so saving stays disabled.
    name->setText("   ");
    EXPECT_FALSE(save->isEnabled());
    // The entries are longer than what is kept: 120 letters become 100 for the name, 20 digits
    // become 16 for the number, and 110 letters become 100 for the team.
    name->setText(QString(120, u'n'));
    sheet->findChild<QLineEdit*>("squadDetailsNumber")->setText(QString(20, u'9'));
    sheet->findChild<QLineEdit*>("squadDetailsTeam")->setText(QString(110, u't'));
    EXPECT_TRUE(save->isEnabled());
    // Read before the click, because saving closes and deletes the sheet.
    const Uuid id = sheet->player().id;
    QTest::mouseClick(save, Qt::LeftButton);
    // A deletion put off with deleteLater() waits for the event loop, which the test does not
    // return to here, so the pending deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet) << "a saved sheet closes";
    // Searched by id, since the name has just been changed.
    const auto saved = std::find_if(store->squadLibrary.begin(), store->squadLibrary.end(),
                                    [&](const SquadPlayer& p) { return p.id == id; });
    ASSERT_NE(saved, store->squadLibrary.end());
    EXPECT_EQ(saved->name, std::string(100, 'n'));
    EXPECT_EQ(saved->number, std::string(16, '9'));
    EXPECT_EQ(saved->teamName, std::string(100, 't'));
    // What was saved has to be in the file exactly as in the store.
    EXPECT_EQ(SquadLibrary::read(SquadLibrary::libraryFile()), store->squadLibrary);
}

TEST_F(SquadLibraryWindowTest, NameSeriesRowsFollowTheSelectionAndNeedAClip) {
    test::LanguageScope english(DisplayLanguage::en);
    QWidget window;
    // The panel belongs to `window` and goes with it. No layout ties the two together, so the
    // panel is given its size separately.
    auto* panel = new NameMaterialLibrary(*store, &window);
    window.resize(260, 320);
    panel->resize(260, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Finds a row by its style, so row("tag") is the button named "nameLayout_tag".
    const auto row = [&](const char* style) {
        return panel->findChild<QPushButton*>(QStringLiteral("nameLayout_") + style);
    };
    const auto highlighted = [&] { return highlightedNameStyle(*store); };

    // No clip: rows disabled, the library button still opens the window.
    store->setSelected(-1);
    QCoreApplication::processEvents();
    panel->update();
    EXPECT_FALSE(row("tag")->isEnabled());
    QTest::mouseClick(panel->findChild<QPushButton*>("namePlayersButton"), Qt::LeftButton);
    EXPECT_TRUE(store->squadLibraryPresented);
    EXPECT_FALSE(store->squadApplyToSelected);

    // On the freeze: a click arms the name tool with that layout.
    store->choose(1);
    // The panel is brought up to date after the change of clip, before the state of its rows is
    // read.
    panel->update();
    EXPECT_TRUE(row("card")->isEnabled());
    QTest::mouseClick(row("callout"), Qt::LeftButton);
    EXPECT_EQ(store->tool(), GraphicKind::name);
    EXPECT_EQ(store->pendingNameStyle, NameStyle::callout);
    EXPECT_EQ(highlighted(), NameStyle::callout);
    QCoreApplication::processEvents();
    saveShot(window, "name-series-en");
    // Each row shows its layout's pictogram, in the selection colour on the chosen row.
    for (const char* style : {"tag", "callout", "portrait", "card"}) {
        // The colour and the amount of ink are measured on a grab of the symbol alone, without the
        // row around it.
        auto* box = row(style)->findChild<QLabel*>("nameLayoutSymbol");
        ASSERT_TRUE(box) << style;
        const QColor ink = std::string_view(style) == "callout" ? Studio::selection() : Studio::primaryText();
        const QImage image = box->grab().toImage();
        // A pixel near the left edge at half height gives the row's own background, which may
        // differ between the chosen row and the others.
        const QColor ground = image.pixelColor(2, image.height() / 2);
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        int inked = 0;
        // Starts at the background and ends as the pixel farthest from it. Smoothed edges are
        // mixtures of ink and background, so this pixel comes closest to the true ink colour.
        QColor strongest = ground;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                inked += distance(c, ground) > 200;
                if (distance(c, ground) > distance(strongest, ground)) strongest = c;
            }
        // The strongest pixel only has to be nearer to the expected colour than to the other of
        // the two, so no exact match is asked of a smoothed picture.
        const QColor other = ink == Studio::selection() ? Studio::primaryText() : Studio::selection();
        EXPECT_LT(distance(strongest, ink), distance(strongest, other)) << style;
        // More than 20 strong pixels show that a symbol is drawn at all.
        EXPECT_GT(inked, 20) << style;
    }

    // With another tool armed no row is highlighted, although the pending style remains: the last
    // check of this test finds callout again.
    activate(*store, GraphicKind::ring);
    EXPECT_EQ(highlighted(), std::nullopt);

    // A selected name material's own layout wins; without one the pending layout shows.
    Graphic name = Graphic::make(GraphicKind::name, 1);
    name.nameStyle = NameStyle::card;
    store->project.segments[1].graphics.push_back(name);
    // The ring tool is put away first, because while it is armed no layout is highlighted,
    // whatever is selected.
    store->setTool(std::nullopt);
    store->setSelectedGraphic(name.id);
    EXPECT_EQ(highlighted(), NameStyle::card);
    // Changes the graphic in the project, not the local `name`, which was copied in and no longer
    // matters here.
    store->project.segments[1].graphics.back().nameStyle.reset();
    EXPECT_EQ(highlighted(), NameStyle::callout);
}

} // namespace squad_library_window_test
} // namespace zb
