/*
 * Exercises the editing side of the player library: opening it, importing packs and photos, and
 * putting a picked player on the canvas. The fixture tests run on an EditorStore inside a
 * DataHomeScope, so the library file and the packs live in the test's own folders. A test writes
 * its input files, queues dialog answers where a panel is involved, and calls an editing function.
 * The import tests then compare the store's list, the library file and the project's players,
 * which must change together or not at all. A pack is read in the background, so its result counts
 * only after finishReading.
 */
#include "materials/SquadLibraryEditing.h"
#include "materials/SquadToolLink.h"
#include "platform/settings/Settings.h"

#include "store/DialogsPanel.h"
#include "store/StoreTasks.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasTestSupport.h"
#include "model/JsonCodec.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/TestTexts.h"
#include "support/WaitUntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zb {
namespace squad_library_editing_test {

namespace fs = std::filesystem;

// Encodes in memory through a QBuffer that writes into `bytes`, so the result can go into a player
// or into a file. `format` is a Qt format name; the photo test passes "jpeg" so that the content
// matches a .jpg file.
Blob imageBytes(int width, int height, const char* format = "png") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The PNG with the width and height its header states changed to `side` pixels each.
Blob claimingSide(const Blob& png, std::uint32_t side) {
    // A PNG starts with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type, so
    // the width begins at byte 16 and the height at byte 20. Both are big-endian: a side of 50,000
    // is 0x0000C350 and is stored as 00 00 C3 50. The pixel data stays as small as it was; only
    // the header claims a large picture.
    auto bytes = png.bytes();
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[16 + 4 * i + k] = static_cast<std::uint8_t>((side >> (24 - 8 * k)) & 0xFF);
    return Blob(bytes);
}

// Each call draws a new random id, so two players of the same name are still two entries. A test
// that needs the same player with other data copies the first one and changes a field, which keeps
// the id.
SquadPlayer player(std::string name, SquadSide side = SquadSide::home) {
    return {Uuid::random(), std::move(name), "7", "Blue", side, imageBytes(16, 16)};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Callers rely on that when they resize or import the file straight afterwards.
    std::ofstream(file, std::ios::binary) << bytes;
}

void writeBytes(const fs::path& file, const Blob& bytes) {
    writeBytes(file, std::string(bytes.bytes().begin(), bytes.bytes().end()));
}

std::string packText(const std::vector<SquadPlayer>& players) {
    // A pack wraps the same player array that the library file holds bare. Encoding does not apply
    // the pack rules, so a test can build a pack the reader has to refuse.
    return Json{{"format", "zembrolite-squad"},
                {"version", 1},
                {"title", "Team"},
                {"players", json::encodeValue(players)}}
        .dump();
}

// Every regular file below a folder.
std::vector<fs::path> filesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

// The names the panel lists in `folder`, sorted, once it has listed at least `atLeast` of them.
// The files of `folder` the panel's chosen type filter admits. Read from the filter rather than the
// panel's list, which a thread of its own fills whenever it gets to it.
std::vector<std::string> listedNames(const FilePanel& panel, const fs::path& folder) {
    // The patterns are taken from the last pair of parentheses, so a filter such as "Images (*.png
    // *.jpg)" gives "*.png" and "*.jpg" even if its label has parentheses too. A filter without
    // them admits every file. QDir matches name filters without regard to case by default, which
    // is how b.JPG passes a lower-case pattern.
    const QString filter = panel.selectedNameFilter();
    const qsizetype open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
    const QStringList patterns = open >= 0 && close > open
                                     ? filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts)
                                     : QStringList{QStringLiteral("*")};
    std::vector<std::string> out;
    for (const QString& name : QDir(QString::fromStdString(folder.string())).entryList(patterns, QDir::Files))
        out.push_back(name.toStdString());
    // Sorted by byte value, so that the expected lists can be written in one fixed order whatever
    // order the folder gives.
    std::sort(out.begin(), out.end());
    return out;
}

// Members are built from top to bottom, and the order matters: `data` has to redirect the data
// folder before the store is made and before libraryFile() is asked for its path. Being first, it
// is also destroyed last, after the store.
struct SquadLibraryEditingTest : ::testing::Test {
    test::DataHomeScope data;
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    test::FakeDialogs& dialogs = *f.fixture.dialogs;
    fs::path library = SquadLibrary::libraryFile();
    // Kept outside the data home, so a test can check separately what an import leaves in each of
    // the two folders.
    fs::path packFile = data.elsewhere() / "squad.zembrolitesquad";

    // An absent list and an empty one count as the same here: both mean that the project has no
    // players.
    std::vector<SquadPlayer> projectPlayers() const {
        return s.project.squadPlayers.value_or(std::vector<SquadPlayer>{});
    }
    // A pack is read in the background: waits for the read and takes its result.
    void finishReading() {
        // Two steps are needed. The first waits until the background read is done; the second
        // delivers the result it posted to this thread. Without the second the store would still
        // be in its state from before the import.
        StoreTasks::waitForAll(&s);
        QCoreApplication::sendPostedEvents();
    }
    void importPack(const fs::path& pack) {
        importSquadPack(s, pack);
        finishReading();
    }
};

// A missing file opens as an empty list without an error, while a damaged one gives an error. In
// both cases the window opens, and the second argument ends up in squadApplyToSelected.
TEST_F(SquadLibraryEditingTest, OpeningLoadsTheFileOrSaysItCannot) {
    openSquadLibrary(s, true);
    EXPECT_TRUE(s.squadLibraryPresented);
    EXPECT_TRUE(s.squadApplyToSelected);
    EXPECT_TRUE(s.squadLibrary.empty());
    EXPECT_FALSE(s.squadLibraryError);

    const std::vector players{player("Aoki")};
    // Written past the store, so the list can only match if opening reads the file again.
    SquadLibrary::write(players, library);
    openSquadLibrary(s, false);
    EXPECT_EQ(s.squadLibrary, players);
    EXPECT_FALSE(s.squadApplyToSelected);

    // An array and an object that are never closed: the parser reaches the end of the text and
    // reports invalid JSON.
    writeBytes(library, std::string("[{"));
    struct Case {
        DisplayLanguage language;
        std::string message;
    } cases[] = {{DisplayLanguage::ja, "保存済みの選手画像を読み込めませんでした。\n"},
                 {DisplayLanguage::en, "Could not load the saved player library.\n"}};
    for (const auto& c : cases) {
        test::LanguageScope language(c.language);
        // Set back in each round, so the check below shows that a failed load opens the window
        // too, not that it was still open.
        s.squadLibraryPresented = false;
        openSquadLibrary(s, false);
        EXPECT_TRUE(s.squadLibraryPresented);
        // The message, and on the line under it what is wrong with the file.
        ASSERT_TRUE(s.squadLibraryError);
        EXPECT_TRUE(s.squadLibraryError->starts_with(c.message + "not valid JSON: ")) << *s.squadLibraryError;
        EXPECT_EQ(s.squadLibrary, players); // the list shown before stays
    }
}

// Follows one pack through two imports and two undos. An import is one undo step however many
// players it brings, and undo takes back the project's part only; the library file is not part of
// the project's history.
TEST_F(SquadLibraryEditingTest, APackEntersFileAndProjectOnceAndUndoLeavesTheFile) {
    auto players = std::vector{player("Aoki"), player("Baba", SquadSide::opponent)};
    writeBytes(packFile, packText(players));
    // The fake dialog hands out queued answers, so this has to come before the panel is opened.
    dialogs.openAnswers.push_back({packFile});
    {
        test::LanguageScope english(DisplayLanguage::en);
        importSquadPanel(s);
        finishReading();
    }
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_FALSE(dialogs.opened[0].multiple);
    EXPECT_EQ(dialogs.opened[0].message, "Choose the player file saved from QUILLEX");
    EXPECT_EQ(s.status, "QUILLEX players imported");
    EXPECT_EQ(SquadLibrary::read(library).size(), 2u);
    // Compared with the file rather than with `players`, because reading a pack normalises the
    // portraits and their bytes need not stay the same.
    EXPECT_EQ(s.squadLibrary, SquadLibrary::read(library));
    EXPECT_EQ(projectPlayers(), s.squadLibrary);
    EXPECT_EQ(f.undoSteps(), 1u);

    // The same pack again, edited: the same two entries with the new data.
    players[1].name = "Baba Jr.";
    // `players` still has its ids, so this pack matches the stored entries by id although a name
    // has changed. Matching by name would give three entries.
    writeBytes(packFile, packText(players));
    importPack(packFile);
    ASSERT_EQ(s.squadLibrary.size(), 2u);
    EXPECT_EQ(s.squadLibrary[1].name, "Baba Jr.");
    EXPECT_EQ(projectPlayers()[1].name, "Baba Jr.");

    // The first undo reverts the second import and brings "Baba" back; the next one reverts the
    // first import and leaves the project without players. The file still has "Baba Jr." after
    // both.
    s.undo();
    EXPECT_EQ(projectPlayers()[1].name, "Baba");
    s.undo();
    EXPECT_TRUE(projectPlayers().empty());
    EXPECT_EQ(SquadLibrary::read(library)[1].name, "Baba Jr.");
}

// Every case has to leave five things as they were or set them exactly: the error text, the status
// line, the library file, the project's players and the undo history.
TEST_F(SquadLibraryEditingTest, ARefusedPackSaysSoAndChangesNothing) {
    std::vector<SquadPlayer> full;
    // Fills the library to its limit of 200. One valid new player would make 201, so the first
    // case fails on the merged list and not on the pack itself.
    for (int i = 0; i < 200; ++i)
        full.push_back(player("P" + std::to_string(i)));
    SquadLibrary::write(full, library);
    const auto before = SquadLibrary::read(library);
    const std::string ja = "選手ファイルを読み込めませんでした。QUILLEXの「ZEMBROLITE用に保存」で作ったファイ"
                           "ルを選んでください。";
    const std::string en = "Choose a player file saved with QUILLEX’s ZEMBROLITE export.";
    // Two values of `pack` are special: an empty text means that no file is written, and "sparse"
    // means a valid pack stretched to 200,000,000 bytes. In the case of the combining marks, the
    // name reads as one letter but takes 1 + 5,000 × 2 = 10,001 bytes in UTF-8.
    struct Case {
        const char* name;
        std::string pack;
        DisplayLanguage language;
        std::string message;
    } cases[] = {
        {"library would pass 200", packText({player("New")}), DisplayLanguage::en, en},
        // Limited in characters only, such names let two packs write a library too large to read
        // back, after which every import failed.
        {"a name of one letter under 5,000 combining marks",
         packText({player("e" + test::repeated("\u0301", 5'000))}), DisplayLanguage::en,
         en + "\nplayers[0].name: a value is outside its allowed range or does not fit the others."},
        // What is wrong with the file is told on the line under the message.
        {"not a pack", "{}", DisplayLanguage::ja, ja + "\nformat: missing required key of SquadPack"},
        {"missing file", "", DisplayLanguage::en, en},
        {"200 MB", "sparse", DisplayLanguage::en, en + "\nThe file is too large (60 MB at most)."},
        {"200 MB", "sparse", DisplayLanguage::ja, ja + "\nファイルが大きすぎます（60 MB まで）。"},
        {"invalid Base64",
         [] {
             // The text is damaged after encoding, since a player's image is held as bytes and
             // could not carry invalid Base64.
             Json pack = Json::parse(packText({player("Aoki")}));
             pack["players"][0]["imagePNG"] = "not*base64";
             return pack.dump();
         }(),
         DisplayLanguage::en, en + "\nplayers[0].imagePNG: invalid Base64 data"},
        {"a portrait of 50000 × 50000",
         [] {
             auto giant = std::vector{player("Giant")};
             // The picture is still a few bytes long, so the file passes the size limit and the
             // refusal has to come from the dimensions in the header.
             giant[0].imagePNG = claimingSide(giant[0].imagePNG, 50'000);
             return packText(giant);
         }(),
         DisplayLanguage::en,
         en + "\nplayers[0].imagePNG: a value is outside its allowed range or does not fit the others."},
        {"version 99",
         [] {
             Json pack = Json::parse(packText({player("Aoki")}));
             pack["version"] = 99;
             return pack.dump();
         }(),
         DisplayLanguage::en, en + "\nversion: 99 (this program reads player files of version 1)"},
        {"another format",
         [] {
             Json pack = Json::parse(packText({player("Aoki")}));
             pack["format"] = "zembrolite-squads";
             return pack.dump();
         }(),
         DisplayLanguage::en,
         en + "\nIt is not a QUILLEX player file, or of a version this program cannot read."},
    };
    for (const auto& c : cases) {
        test::LanguageScope language(c.language);
        // Removes the pack of the case before; otherwise the "missing file" case would find it and
        // import it. Removing a file that is not there is no error.
        fs::remove(packFile);
        if (c.pack == "sparse") {
            writeBytes(packFile, packText({player("Aoki")}));
            fs::resize_file(packFile, 200'000'000); // sparse: the size is what is checked
        } else if (!c.pack.empty()) {
            writeBytes(packFile, c.pack);
        }
        // A marker text: an import that succeeds sets a status of its own, so finding "before"
        // again shows that no success was announced.
        s.status = "before";
        importPack(packFile);
        EXPECT_EQ(s.squadLibraryError, c.message) << c.name;
        EXPECT_EQ(s.status, "before") << c.name;
        EXPECT_EQ(SquadLibrary::read(library), before) << c.name;
        EXPECT_TRUE(projectPlayers().empty()) << c.name;
        EXPECT_EQ(f.undoSteps(), 0u) << c.name;
    }
}

// A library file that cannot be read is not the pack's fault: a valid pack is refused with the
// library's own message and what is wrong with the library.
TEST_F(SquadLibraryEditingTest, AnUnreadableLibraryIsToldAsSuchOnImport) {
    SquadPlayer long_ = player("Long");
    long_.name.assign(2'000'000, 'a');
    // Written as raw JSON because SquadLibrary::write validates its list and would throw on this
    // name. The text is well-formed JSON, so the load fails on the rule for names, not in the
    // parser.
    writeBytes(library, Json(Json::array({json::encodeValue(long_)})).dump());
    // Read as plain bytes, as SquadLibrary::read would throw here. The same bytes must be there
    // after the import: a library that cannot be read must not be overwritten with the pack's
    // players.
    const std::string before = [&] {
        std::ifstream in(library, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    writeBytes(packFile, packText({player("Aoki")}));
    test::LanguageScope english(DisplayLanguage::en);
    importPack(packFile);
    EXPECT_EQ(
        s.squadLibraryError,
        "Could not load the saved player library.\n[0].name: a value is outside its allowed range or does "
        "not fit the others.");
    EXPECT_TRUE(projectPlayers().empty());
    std::ifstream in(library, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

// Player names are data and never become paths. Names that look like paths, hold a NUL or hold
// control characters are accepted and stored as they are, and the test then lists the files to see
// that none was created from them.
TEST_F(SquadLibraryEditingTest, AHostilePackWritesOnlyTheLibraryFile) {
    std::vector<SquadPlayer> hostile;
    // The length 10 is given because a string made from the bare literal would end at the NUL and
    // keep only "nul". The check on entry 2 shows that all ten characters survive the pack and the
    // library.
    for (const std::string& name : std::vector<std::string>{
             "../../escape", "/etc/passwd", std::string("nul\0inside", 10), "\x01\x1b[2J\x7f"})
        hostile.push_back(player(name));
    writeBytes(packFile, packText(hostile));
    importPack(packFile);
    ASSERT_FALSE(s.squadLibraryError);
    EXPECT_EQ(s.squadLibrary.size(), 4u);
    EXPECT_EQ(s.squadLibrary[2].name, std::string("nul\0inside", 10));

    // A portrait claiming 60,000 × 60,000 pixels is refused without decoding.
    auto giant = std::vector{player("Giant")};
    giant[0].imagePNG = claimingSide(giant[0].imagePNG, 60'000);
    writeBytes(packFile, packText(giant));
    importPack(packFile);
    EXPECT_TRUE(s.squadLibraryError);

    // The listing goes through subfolders as well, so a stray file at any depth of either folder
    // would make the lists differ.
    EXPECT_EQ(filesBelow(data.home()), std::vector{library});
    EXPECT_EQ(filesBelow(data.elsewhere()), std::vector{packFile});
}

// A selection of photos is taken as a whole. One bad file among good ones refuses them all, and
// the checks look for no library file and no project players after each refusal.
TEST_F(SquadLibraryEditingTest, ImagesAreRegisteredAllOrNothing) {
    const fs::path folder = data.elsewhere() / "photos";
    std::vector<fs::path> thirty;
    for (int i = 0; i < 30; ++i) {
        // Odd numbers become JPEG and even ones PNG, so both formats go through the same import.
        // The name without its ending becomes the player's name.
        thirty.push_back(folder / ("Player " + std::to_string(i) + (i % 2 ? ".jpg" : ".png")));
        writeBytes(thirty.back(), imageBytes(600, 300, i % 2 ? "jpeg" : "png"));
    }
    auto thirtyOne = thirty;
    thirtyOne.push_back(folder / "Extra.png");
    writeBytes(thirtyOne.back(), imageBytes(10, 10));
    // Without its ending the file name is three spaces, which is blank and so no valid player
    // name, although the picture itself is readable.
    const fs::path blankName = folder / "   .png";
    writeBytes(blankName, imageBytes(10, 10));
    const fs::path notImage = folder / "notes.png";
    writeBytes(notImage, std::string("hello"));
    const fs::path tooLarge = folder / "huge.png";
    writeBytes(tooLarge, imageBytes(10, 10));
    // The file begins with a complete 10 × 10 PNG and is only padded, so its length, one byte over
    // the limit of 20,000,000, is the reason for the refusal.
    fs::resize_file(tooLarge, 20'000'001);

    struct Case {
        const char* name;
        std::vector<fs::path> files;
        DisplayLanguage language;
        std::string message;
    } cases[] = {
        {"31 images", thirtyOne, DisplayLanguage::en, "Choose up to 30 readable PNG or JPEG images."},
        {"a blank name",
         {thirty[0], blankName},
         DisplayLanguage::ja,
         "画像を登録できませんでした。30枚以内のPNG・JPEG画像を選んでください。"},
        {"not an image",
         {thirty[0], notImage},
         DisplayLanguage::en,
         "Choose up to 30 readable PNG or JPEG images."},
        {"over 20,000,000 bytes",
         {tooLarge},
         DisplayLanguage::en,
         "Choose up to 30 readable PNG or JPEG images."},
    };
    for (const auto& c : cases) {
        test::LanguageScope language(c.language);
        // One answer is queued for each call. A left-over answer would be used by a later call and
        // shift the cases that follow.
        dialogs.openAnswers.push_back(c.files);
        importPlayerImages(s, SquadSide::home);
        EXPECT_EQ(s.squadLibraryError, c.message) << c.name;
        // No successful import has come before, so the library file must not exist at all: the
        // images are checked before anything is written.
        EXPECT_FALSE(fs::exists(library)) << c.name;
        EXPECT_TRUE(projectPlayers().empty()) << c.name;
    }
    EXPECT_TRUE(dialogs.opened.back().multiple);

    dialogs.openAnswers.push_back(thirty);
    importPlayerImages(s, SquadSide::opponent);
    EXPECT_FALSE(s.squadLibraryError);
    ASSERT_EQ(s.squadLibrary.size(), 30u);
    // Index 3 is the fourth file chosen, "Player 3.jpg", so the order of the selection is kept.
    // The side comes from the call, while number and team start as empty text for the user to fill
    // in.
    EXPECT_EQ(s.squadLibrary[3].name, "Player 3");
    EXPECT_EQ(s.squadLibrary[3].side, SquadSide::opponent);
    EXPECT_EQ(s.squadLibrary[3].number, "");
    EXPECT_EQ(s.squadLibrary[3].teamName, "");
    // Each photo is 600 × 300; scaled by 512 / 600 so that the longer side is 512, it becomes 512
    // × 256.
    EXPECT_EQ(
        QImage::fromData(s.squadLibrary[3].imagePNG.data(), int(s.squadLibrary[3].imagePNG.size())).size(),
        QSize(512, 256));

    // A cancelled panel does nothing.
    importPlayerImages(s, SquadSide::home);
    EXPECT_EQ(s.squadLibrary.size(), 30u);
}

// No answers are queued, so both imports end as cancelled. What matters is the request each leaves
// in dialogs.opened, from which a FilePanel is built to see which files its filter admits.
TEST_F(SquadLibraryEditingTest, ThePanelsOfferOnlyPacksOrOnlyImages) {
    const fs::path folder = data.elsewhere() / "mixed";
    // Each file holds a single letter, so only its name can decide whether it is listed.
    for (const char* name : {"squad.zembrolitesquad", "squad.json", "notes.txt", "a.png", "b.JPG", "c.jpeg",
                             "d.heic", "e.gif", "clip.mp4"})
        writeBytes(folder / name, std::string("x"));
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> listed;
    } cases[] = {
        {"pack", [&] { importSquadPanel(s); }, {"squad.json", "squad.zembrolitesquad"}},
        {"images", [&] { importPlayerImages(s, SquadSide::home); }, {"a.png", "b.JPG", "c.jpeg", "d.heic"}},
    };
    for (const auto& c : cases) {
        c.open();
        FilePanel panel(nullptr, dialogs.opened.back());
        EXPECT_EQ(listedNames(panel, folder), c.listed) << c.name;
    }
}

// The list offered is the library in its own order, followed by those of the project's players
// whose ids the library lacks. The library has A and B and the project C and B, so the result is
// A, B, C, with B once.
TEST_F(SquadLibraryEditingTest, ProjectPlayersFollowTheLibraryOnce) {
    const auto a = player("A"), b = player("B"), c = player("C");
    SquadLibrary::write({a, b}, library);
    s.project.squadPlayers = std::vector{c, b};
    openSquadLibrary(s, false);
    EXPECT_EQ(availableSquadPlayers(s), (std::vector{a, b, c}));
    auto c2 = c;
    c2.name = "C2";
    // `c2` has the id of `c`. Registering it replaces the project's entry and appends it to the
    // library file, so the name C2 shows up once and the old C is gone.
    registerSquadPlayers(s, {c2});
    EXPECT_EQ(availableSquadPlayers(s), (std::vector{a, b, c2}));
    EXPECT_EQ(SquadLibrary::read(library).back(), c2);
}

TEST_F(SquadLibraryEditingTest, PickingAPlayerStartsANameOrChangesTheSelectedOne) {
    const auto p = player("Kuroda");
    // A new material: tag becomes portrait; a video clip enters the tracking pick, a freeze arms
    // the name tool.
    s.choose(1);
    // Opened with false, so the pick starts a new name instead of changing a selected one.
    openSquadLibrary(s, false);
    useSquadPlayer(s, p);
    EXPECT_FALSE(s.squadLibraryPresented);
    EXPECT_EQ(s.pendingNameStyle, NameStyle::portrait);
    EXPECT_EQ(s.pendingNamePlayer, p);
    EXPECT_TRUE(s.trackingPicking);
    EXPECT_EQ(s.trackingKind, GraphicKind::name);

    s.choose(0);
    // A layout other than the tag is the user's choice and has to survive the pick; only a tag,
    // which has no room for a portrait, gives way.
    s.pendingNameStyle = NameStyle::card;
    useSquadPlayer(s, p);
    EXPECT_EQ(s.pendingNameStyle, NameStyle::card);
    EXPECT_EQ(s.tool(), GraphicKind::name);
    // The pick only arms the tool. The graphic is made by this click and takes the pending
    // player's text, portrait, number and team.
    canvasClick(s, {0.5, 0.5});
    const Graphic placed = f.clip().graphics.back();
    EXPECT_EQ(placed.text, "Kuroda");
    EXPECT_EQ(placed.nameStyle, NameStyle::card);
    EXPECT_EQ(placed.portraitPNG, p.imagePNG);
    EXPECT_EQ(placed.playerNumber, "7");
    EXPECT_EQ(placed.playerTeam, "Blue");

    // From the inspector: a card keeps its layout and offset; a tag becomes a portrait.
    struct Case {
        std::optional<NameStyle> style;
        NameStyle expected;
        bool keepsOffset;
    } cases[] = {{NameStyle::card, NameStyle::card, true},
                 {NameStyle::tag, NameStyle::portrait, false},
                 {std::nullopt, NameStyle::portrait, false}};
    for (const auto& c : cases) {
        f.clip().graphics.back().nameStyle = c.style;
        // Set directly on the model in each round, which adds no undo step. The offset belongs to
        // the layout, so it stays when the card stays and is dropped when the style changes to
        // portrait.
        f.clip().graphics.back().nameOffset = Point{0.1, 0.2};
        s.setSelectedGraphic(f.clip().graphics.back().id);
        openSquadLibrary(s, true);
        auto other = player("Sato");
        // An empty number must replace the "7" of the player placed before; keeping the old value
        // would mix two players in one graphic.
        other.number = "";
        // Counted after the setup, so that exactly the pick itself is measured: text, portrait and
        // style change in one undo step.
        const std::size_t steps = f.undoSteps();
        useSquadPlayer(s, other);
        const Graphic& g = f.clip().graphics.back();
        EXPECT_EQ(g.text, "Sato");
        EXPECT_EQ(g.playerNumber, "");
        EXPECT_EQ(g.portraitPNG, other.imagePNG);
        EXPECT_EQ(g.nameStyle, c.expected);
        EXPECT_EQ(g.nameOffset.has_value(), c.keepsOffset);
        EXPECT_EQ(f.undoSteps(), steps + 1);
        EXPECT_FALSE(s.squadLibraryPresented);
    }
}

// The player's fields stay unset here, which differs from the empty text that a picked player
// without a number leaves.
TEST_F(SquadLibraryEditingTest, ANameWithoutAPlayerReadsPlayer) {
    s.choose(0);
    activateName(s, NameStyle::callout, std::nullopt);
    canvasClick(s, {0.4, 0.4});
    const Graphic g = f.clip().graphics.back();
    EXPECT_EQ(g.text, "PLAYER");
    EXPECT_EQ(g.nameStyle, NameStyle::callout);
    EXPECT_FALSE(g.portraitPNG);
    EXPECT_FALSE(g.playerNumber);
    EXPECT_FALSE(g.playerTeam);
    EXPECT_EQ(g.colorRGB, (RGB{1, 1, 1}));
    EXPECT_EQ(g.backgroundRGB, (RGB{0.035, 0.045, 0.05}));
    EXPECT_EQ(g.entranceEnabled, true);
}

TEST_F(SquadLibraryEditingTest, APackOpenedWithTheProgramArrivesInTheWindow) {
    writeBytes(packFile, packText({player("Aoki")}));
    // Opening goes by the file handed over, not by a menu command, and the pack is still read in
    // the background, so the result has to be awaited here too.
    s.openProjectURL(packFile);
    finishReading();
    EXPECT_TRUE(s.squadLibraryPresented);
    EXPECT_EQ(s.squadLibrary.size(), 1u);
}

// A pack read for a project that another one has replaced meanwhile adds its players to
// neither, and the window says so, naming the file.
TEST_F(SquadLibraryEditingTest, APackOutlivedByItsProjectSaysItsPlayersWereNotAdded) {
    writeBytes(packFile, packText({player("Aoki")}));
    const struct {
        DisplayLanguage language;
        std::string message;
    } cases[] = {
        {DisplayLanguage::ja,
         "読み込み中に別のプロジェクトが開かれたため、「squad.zembrolitesquad」の選手は追加"
         "していません。もう一度読み込んでください。"},
        {DisplayLanguage::en, "The players of “squad.zembrolitesquad” were not added: another project was "
                              "opened while the file was read. Import it again."},
    };
    for (const auto& c : cases) {
        test::LanguageScope language(c.language);
        s.openProjectURL(packFile);
        s.squadLibraryPresented = false; // closed while the pack is read
        // The result can only arrive through the event loop: the new project is open before it.
        s.dirty = false;
        // The order is the point of the test: the new project must be open before finishReading
        // delivers the result. The other way round the pack would reach the project it was read
        // for and be imported normally.
        s.newProject();
        finishReading();
        // value_or turns a missing error into an empty text, so that case fails as a plain
        // mismatch with both texts printed.
        EXPECT_EQ(s.squadLibraryError.value_or(""), c.message);
        EXPECT_TRUE(s.squadLibraryPresented);
        EXPECT_TRUE(projectPlayers().empty());
        EXPECT_TRUE(s.squadLibrary.empty());
        EXPECT_FALSE(fs::exists(library));
    }
}

} // namespace squad_library_editing_test
} // namespace zb

namespace zb {
namespace squad_library_editing_test {

// Only a bare host name is accepted, and it is lower-cased. Anything that would add another part
// to the link, such as a scheme, path, port, user or query, is refused, and so are spaces, a
// leading hyphen and an empty label as in "example..com".
TEST(SquadToolLink, OnlyAPlainHostNameMakesTheLink) {
    EXPECT_EQ(squadToolPage("tools.example.com"), QUrl("https://tools.example.com/quillex"));
    EXPECT_EQ(squadToolPage("Example.COM"), QUrl("https://example.com/quillex"));
    for (const char* refused :
         {"", "https://example.com", "example.com/path", "example.com:8080", "user@example.com",
          "exa mple.com", "-example.com", "example..com", "example.com?x"})
        EXPECT_EQ(squadToolPage(refused), std::nullopt) << refused;
    // The call without an argument uses the stored setting, so it is removed first; with no host
    // set there is no link.
    settings::remove(squadToolHostKey);
    EXPECT_EQ(squadToolPage(), std::nullopt);
}

} // namespace squad_library_editing_test
} // namespace zb
