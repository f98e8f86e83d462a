/*
 * Checks the rules of SquadLibrary's file functions: what a library or pack may contain, how lists
 * are merged and written, and how a picture becomes a portrait. Players are built in memory,
 * encoded as JSON, written to a temporary data folder and read back through the function under
 * test. `failure` reduces the outcome to a word, and that word matters: it tells whether a rule,
 * the JSON decoding or the picture was the reason. Limits are tested in pairs, with the last
 * accepted value beside the first refused one.
 */
#include "materials/SquadLibraryFiles.h"

#include "model/JsonCodec.h"
#include "render/RenderError.h"
#include "support/DataHomeScope.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libheif/heif.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace zb {
namespace squad_library_files_test {

namespace fs = std::filesystem;

Blob encoded(const QImage& image, const char* format,
             QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The pixels are written as they are and the turn is only recorded with the picture, as a
    // camera does. A reader that ignores it gets the picture lying on its side.
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image));
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Blob png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, "png");
}

QImage decoded(const Blob& bytes) {
    // Bytes that cannot be decoded give a null image of size 0 × 0, so a failed conversion shows
    // up as a wrong size in the caller's check.
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
}

// The default portrait is encoded anew for each call, and each player gets a random id; tests for
// equal ids copy the id by hand.
SquadPlayer player(std::string name, Blob image = png(8, 8)) {
    return {Uuid::random(), std::move(name), "10", "FC Minato", SquadSide::home, std::move(image)};
}

std::vector<SquadPlayer> players(int count) {
    std::vector<SquadPlayer> out;
    for (int i = 0; i < count; ++i)
        out.push_back(player("Player " + std::to_string(i)));
    return out;
}

// `version` is a Json value rather than a number, so a test can also pass the text "1" and reach
// the decoder's type check.
Json pack(const std::vector<SquadPlayer>& list, std::string format = "zembrolite-squad", Json version = 1) {
    return Json{
        {"format", format}, {"version", version}, {"title", "U-12"}, {"players", json::encodeValue(list)}};
}

void writeFile(const fs::path& file, std::string text, std::size_t paddedTo = 0) {
    fs::create_directories(file.parent_path());
    // JSON allows white space after the value, so a padded file stays valid and only its size
    // changes. A text already longer than `paddedTo` is left as it is.
    if (paddedTo > text.size()) text.append(paddedTo - text.size(), ' ');
    std::ofstream(file, std::ios::binary) << text;
}

// What the reader throws, by kind: "" when it succeeds.
template <class Read> std::string failure(Read read) {
    // Handlers are tried in order, so the specific kinds stand before std::exception. An
    // unexpected type returns its own message, which then appears in the failed comparison instead
    // of ending the test.
    try {
        read();
    } catch (const ModelError&) {
        return "model";
    } catch (const json::DecodeError&) {
        return "decode";
    } catch (const RenderError&) {
        return "render";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// A library file whose first player has `key` replaced.
std::string withPlayerKey(const std::vector<SquadPlayer>& list, const char* key, const Json& value) {
    // Changes the encoded text, because a SquadPlayer cannot hold values such as a side called
    // "away". The list needs at least one player.
    Json j = json::encodeValue(list);
    j[0][key] = value;
    return j.dump();
}

// `data` stands first because libraryFile() must be called after the data folder has been
// redirected.
struct SquadLibraryFilesTest : ::testing::Test {
    test::DataHomeScope data;
    fs::path library = SquadLibrary::libraryFile();
    fs::path packFile = data.elsewhere() / "team.zembrolitesquad";
};

TEST_F(SquadLibraryFilesTest, TheLibraryLivesInTheDataFolderAndAMissingFileIsEmpty) {
    EXPECT_EQ(library, data.home() / "ZEMBROLITE" / "PlayerLibrary.json");
    EXPECT_TRUE(SquadLibrary::read(library).empty());
}

// The two limits differ: 85,000,000 bytes for the library and 60,000,000 for a pack. A file of
// exactly that size is read, and one more byte refuses it.
TEST_F(SquadLibraryFilesTest, FilesAreRefusedBySizeBeforeTheyAreRead) {
    const std::string libraryText = json::encodeValue(players(2)).dump();
    const std::string packText = pack(players(2)).dump();
    // The text past the limit is not JSON at all: a refusal by size is a ModelError, a read a
    // DecodeError.
    struct Case {
        const char* name;
        std::string text;
        std::size_t size;
        bool isPack;
        std::string expected;
    } cases[] = {
        {"library at the limit", libraryText, 85'000'000, false, ""},
        {"library one byte over", libraryText + "x", 85'000'001, false, "model"},
        {"pack at the limit", packText, 60'000'000, true, ""},
        {"pack one byte over", packText + "x", 60'000'001, true, "model"},
    };
    for (const auto& c : cases) {
        const fs::path file = c.isPack ? packFile : library;
        writeFile(file, c.text, c.size);
        // Makes sure that the padding gave the intended size; otherwise a case could pass without
        // touching the limit.
        ASSERT_EQ(fs::file_size(file), c.size);
        EXPECT_EQ(failure([&] { c.isPack ? SquadLibrary::readPack(file) : SquadLibrary::read(file); }),
                  c.expected)
            << c.name;
        fs::remove(file);
    }
}

TEST_F(SquadLibraryFilesTest, OnlyRegularFilesAreRead) {
    // Creates a folder with the library's own name, so the path exists but is no file.
    fs::create_directories(library);
    EXPECT_EQ(failure([&] { SquadLibrary::read(library); }), "model");
    const fs::path fifo = data.elsewhere() / "pipe.zembrolitesquad";
    // Opening a pipe for reading waits until someone writes to it. The kind of file therefore has
    // to be checked before it is opened, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failure([&] { SquadLibrary::readPack(fifo); }), "model");
    // A missing library is an empty one, but a missing pack is an error, since the user has chosen
    // that file. Which kind of error it is stays open here.
    EXPECT_NE(failure([&] { SquadLibrary::readPack(data.elsewhere() / "missing.zembrolitesquad"); }), "");
}

// One table for packs, one for libraries. "decode" means that the JSON does not have the expected
// shape or types, "model" that it was decoded but breaks a rule. So version 2 is "model", while
// the text "1" is "decode".
TEST_F(SquadLibraryFilesTest, PackRulesAndLibraryRulesAsTables) {
    auto duplicated = players(2);
    duplicated[1].id = duplicated[0].id;
    auto jpegPortrait = players(1);
    // A JPEG is a valid photo for normalizedPNG, but a pack's portrait has to be a PNG already.
    jpegPortrait[0].imagePNG = encoded(QImage(8, 8, QImage::Format_RGB32), "jpeg");
    auto wide = players(1);
    // One pixel over the limit of 1024 for a stored portrait; a width of 1024 is accepted in the
    // normalising test below.
    wide[0].imagePNG = png(1025, 10);
    auto longName = players(1);
    longName[0].name = std::string(100, 'n');
    auto tooLongName = players(1);
    tooLongName[0].name = std::string(101, 'n');
    auto number16 = players(1);
    number16[0].number = std::string(16, '9');
    auto number17 = players(1);
    number17[0].number = std::string(17, '9');
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } packs[] = {
        {"0 players", pack({}).dump(), "model"},
        {"1 player", pack(players(1)).dump(), ""},
        {"30 players", pack(players(30)).dump(), ""},
        {"31 players", pack(players(31)).dump(), "model"},
        {"version 2", pack(players(1), "zembrolite-squad", 2).dump(), "model"},
        {"version as text", pack(players(1), "zembrolite-squad", "1").dump(), "decode"},
        {"format off by one character", pack(players(1), "zembrolite-squaD").dump(), "model"},
        {"no title",
         [] {
             // The key is removed from an otherwise valid pack, so its absence alone causes the
             // error.
             Json j = pack(players(1));
             j.erase("title");
             return j.dump();
         }(),
         "decode"},
        {"JPEG portrait", pack(jpegPortrait).dump(), "model"},
        {"duplicate ids", pack(duplicated).dump(), "model"},
        {"1025 x 10 portrait", pack(wide).dump(), "model"},
        {"name of 100", pack(longName).dump(), ""},
        {"name of 101", pack(tooLongName).dump(), "model"},
        {"number of 16", pack(number16).dump(), ""},
        {"number of 17", pack(number17).dump(), "model"},
        {"an array", json::encodeValue(players(1)).dump(), "decode"},
        {"nested too deep", std::string(10'000, '[') + std::string(10'000, ']'), "decode"},
    };
    // A pack needs 1 to 30 players, while a library may be empty. The 10,000 nested brackets are
    // balanced, yet have to end as a decode error rather than exhaust the stack.
    for (const auto& c : packs) {
        writeFile(packFile, c.text);
        EXPECT_EQ(failure([&] { SquadLibrary::readPack(packFile); }), c.expected) << c.name;
    }
    const auto one = players(1);
    // The values of `side` are matched exactly, including case, and Base64 is read strictly, so a
    // line break inside it is an error. A pack given as a library fails because it is an object
    // and not an array.
    Case libraries[] = {
        {"empty array", "[]", ""},
        {"duplicate ids", json::encodeValue(duplicated).dump(), "model"},
        {"1025 x 10 portrait", json::encodeValue(wide).dump(), "model"},
        {"name of 101", json::encodeValue(tooLongName).dump(), "model"},
        {"number of 17", json::encodeValue(number17).dump(), "model"},
        {"side away", withPlayerKey(one, "side", "away"), "decode"},
        {"side Home", withPlayerKey(one, "side", "Home"), "decode"},
        {"side empty", withPlayerKey(one, "side", ""), "decode"},
        {"base64 with a line break", withPlayerKey(one, "imagePNG", "iVBO\nRw0K"), "decode"},
        {"a pack", pack(one).dump(), "decode"},
    };
    for (const auto& c : libraries) {
        writeFile(library, c.text);
        EXPECT_EQ(failure([&] { SquadLibrary::read(library); }), c.expected) << c.name;
    }
}

TEST_F(SquadLibraryFilesTest, PackPortraitsAreNormalisedAndPlayersKeepTheirIds) {
    auto list = players(2);
    // The longer side of 1024 is brought to 512, a factor of 0.5, so 768 becomes 384. The 8 × 8
    // portrait of the first player already fits and keeps its size.
    list[1].imagePNG = png(1024, 768);
    list[1].side = SquadSide::opponent;
    writeFile(packFile, pack(list).dump());
    const auto read = SquadLibrary::readPack(packFile);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, list[0].id);
    EXPECT_EQ(read[1].side, SquadSide::opponent);
    EXPECT_EQ(decoded(read[0].imagePNG).size(), QSize(8, 8));
    EXPECT_EQ(decoded(read[1].imagePNG).size(), QSize(512, 384));
}

TEST_F(SquadLibraryFilesTest, WriteIsCompactValidatedAndReadsBack) {
    const auto list = players(3);
    SquadLibrary::write(list, library);
    EXPECT_EQ(SquadLibrary::read(library), list);
    std::ifstream in(library, std::ios::binary);
    // The extra parentheses round the first argument are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(list[0].id.toString()), std::string::npos); // upper-case id text

    // An invalid list leaves the file as it was.
    auto invalid = list;
    // A name of one space is blank and therefore invalid. The whole list is checked before the
    // file is touched, so the three valid players written earlier are still there.
    invalid.push_back(player(" "));
    EXPECT_THROW(SquadLibrary::write(invalid, library), ModelError);
    EXPECT_EQ(SquadLibrary::read(library), list);
}

TEST_F(SquadLibraryFilesTest, MergeReplacesByIdAppendsAndValidates) {
    const auto a = player("A"), b = player("B"), c = player("C");
    auto b2 = player("B2");
    b2.id = b.id;
    // An incoming player with a known id takes the place of the old one, so b2 stands where b
    // stood, and c is appended.
    EXPECT_EQ(SquadLibrary::merge({a, b}, {b2, c}), (std::vector{a, b2, c}));
    // Ids repeated within the incoming list are merged as well: b is appended first, then b2
    // replaces it, so the later one wins.
    EXPECT_EQ(SquadLibrary::merge({a}, {b, b2}), (std::vector{a, b2}));

    const auto full = players(200);
    const std::vector incoming{player("One more")};
    // Each list is valid alone; the merged one would have 201 players, and the limit is 200.
    EXPECT_THROW(SquadLibrary::merge(full, incoming), ModelError);
    EXPECT_EQ(full.size(), 200u);
    EXPECT_EQ(incoming.size(), 1u);
}

// One factor is used for both sides, and it is never above 1. For 300 × 2000 it is 512 / 2000 =
// 0.256, and 300 × 0.256 = 76.8 is rounded to 77.
TEST(SquadPortrait, FitsWithin512UprightAndNeverEnlarged) {
    struct Case {
        QSize input;
        QSize expected;
    } cases[] = {
        {{4000, 3000}, {512, 384}}, {{100, 50}, {100, 50}}, {{300, 2000}, {77, 512}}, {{1, 1}, {1, 1}}};
    for (const auto& c : cases) {
        for (const char* format : {"png", "jpeg"}) {
            QImage image(c.input, QImage::Format_RGB32);
            image.fill(Qt::green);
            const Blob out = SquadLibrary::normalizedPNG(encoded(image, format));
            // The result is a PNG whatever the input was, so a JPEG photo can be stored in
            // imagePNG.
            EXPECT_TRUE(startsWithPngSignature(out));
            EXPECT_EQ(decoded(out).size(), c.expected) << format << " " << c.input.width();
        }
    }
}

TEST(SquadPortrait, ATurnedJpegComesOutUpright) {
    // Stored 80 × 40, red on the left, blue on the right, tagged to be turned a quarter clockwise:
    // shown upright it is 40 × 80 with red on top.
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const QImage out = decoded(
        SquadLibrary::normalizedPNG(encoded(stored, "jpeg", QImageIOHandler::TransformationRotate90)));
    ASSERT_EQ(out.size(), QSize(40, 80));
    // The samples lie 10 rows from the top and from the bottom, well away from the colour border
    // at row 40. JPEG is lossy, so the test asks for more than 200 and not for 255.
    EXPECT_GT(qRed(out.pixel(20, 10)), 200);
    EXPECT_GT(qBlue(out.pixel(20, 70)), 200);
}

// A PNG of a few bytes whose header claims the given size: its pixels must never be decoded.
Blob claimedPNG(quint32 width, quint32 height) {
    const Blob real = png(1, 1);
    QByteArray bytes(reinterpret_cast<const char*>(real.data()), static_cast<int>(real.size()));
    // The IHDR chunk starts at byte 8; its data (width, height, …) at 16, its CRC at 29.
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    // The checksum covers the chunk type and its 13 data bytes, bytes 12 to 28. It is computed
    // again so that the header is valid and the claimed size, not a damaged chunk, is what the
    // reader has to refuse.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<quint8>(bytes[i]);
        // Handles one bit per round. `0u - (crc & 1)` is all ones when the low bit is set and zero
        // otherwise, so the constant is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    put(29, ~crc);
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(SquadPortrait, RefusesUnreadableAndOversizedImagesByTheirHeader) {
    std::vector<std::uint8_t> tooMany(20'000'001, 0);
    // The limit of 16,384 holds for each side on its own. A picture of 16,000 × 16,000 keeps to
    // it, but would need 1,024,000,000 bytes at 4 bytes per pixel, so the limit on memory has to
    // refuse it.
    struct Case {
        const char* name;
        Blob bytes;
        std::string expected;
    } cases[] = {
        {"empty", Blob(), "render"},
        {"not an image", Blob({'h', 'e', 'l', 'l', 'o'}), "render"},
        {"over 20,000,000 bytes", Blob(tooMany), "render"},
        {"16,384 pixels wide", png(16'384, 1), ""},
        {"16,385 pixels wide", png(16'385, 1), "render"},
        {"16,385 pixels high", png(1, 16'385), "render"},
        {"claims 60,000 x 60,000", claimedPNG(60'000, 60'000), "render"},
        {"claims 16,000 x 16,000 (past the allocation limit)", claimedPNG(16'000, 16'000), "render"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { SquadLibrary::normalizedPNG(c.bytes); }), c.expected) << c.name;
}

// Photos are PNG or JPEG (or HEIC, below), as the refusal says: other formats are refused, as
// their headers need not tell the size they decode to.
Blob blobOf(const QByteArray& bytes) {
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(SquadPortrait, ReadsPngAndJpegOnly) {
    const QImage picture = test::markedPicture(QSize(8, 6));
    EXPECT_EQ(failure([&] { SquadLibrary::normalizedPNG(blobOf(test::pngBytes(picture))); }), "");
    // The same picture is tried in each format, so the format alone decides: "jpeg" must succeed
    // and the others must fail as unreadable pictures.
    for (const auto& [format, bytes] : test::nonPngPictures(picture)) {
        const Blob photo = blobOf(bytes);
        EXPECT_EQ(failure([&] { SquadLibrary::normalizedPNG(photo); }), format == "jpeg" ? "" : "render")
            << format;
    }
}

TEST(SquadPortrait, HeicPhotosAreRead) {
    heif_init(nullptr);
    // The fixture is made here rather than stored, which needs an HEVC encoder in the installed
    // libheif. Without one the test is skipped, not failed.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "no HEVC encoder to make a fixture";
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
              heif_error_Ok);
    heif_image* image = nullptr;
    heif_image_create(1200, 600, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 1200, 600, 8);
    int stride = 0;
    std::uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1200; ++x) {
            // Rows may be padded, so a row can be longer than 1200 × 4 = 4800 bytes. The address
            // therefore uses the stride that libheif returned, not the width.
            std::uint8_t* p = pixels + y * stride + x * 4;
            p[0] = 0, p[1] = 200, p[2] = 0, p[3] = 255;
        }
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, nullptr).code, heif_error_Ok);
    std::vector<std::uint8_t> bytes;
    // libheif writes through a C callback, so the lambda captures nothing and gets the vector
    // through `userdata`. It appends, which also works if the data comes in several pieces.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
                           out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                                       static_cast<const std::uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &bytes);
    // The encoded file is in `bytes` by now, so the libheif objects can go. None of them is freed
    // by the others' release calls, so each has its own.
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);

    const QImage out = decoded(SquadLibrary::normalizedPNG(Blob(bytes)));
    // The photo of 1200 × 600 is scaled by 512 / 1200, which gives 512 × 256. The green was 200
    // before the lossy encoding, so the check below asks only for more than 150.
    EXPECT_EQ(out.size(), QSize(512, 256));
    EXPECT_GT(qGreen(out.pixel(256, 128)), 150);
}

} // namespace squad_library_files_test
} // namespace zb
