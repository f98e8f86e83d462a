/*
 * Checks how squad players are written to and read from JSON, and which lists of them pass
 * validation. Small images encoded in memory give every test a player that is valid as built, so a
 * case can spoil one thing and blame the refusal on it. The JSON tests first fix the encoded form,
 * then damage it one key or value at a time and expect json::DecodeError. The validation tests do
 * the same to single players and to whole lists, expecting ModelError.
 */
#include "materials/SquadLibrary.h"

#include "model/JsonCodec.h"

#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace zb {
namespace squad_player_test {

// A new QImage has uninitialised pixels, so it is filled before encoding. The buffer writes into
// `bytes`, which is then copied into the Blob.
Blob png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A complete, small image whose one fault is its format, so a refusal cannot come from its size or
// from damaged data.
Blob jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Each call draws a new random id, so two calls give players that can share a list. A repeated id
// arises only by copying a player.
SquadPlayer player(std::string name = "Kaito", Blob image = png(8, 8)) {
    return {Uuid::random(), std::move(name), "10", "FC Minato", SquadSide::home, std::move(image)};
}

std::string repeated(std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

TEST(SquadSide, RawStringsAndTitles) {
    // Titles follow the stored language while raw values are fixed strings, so the language is set
    // before each pair of titles is read.
    settings::setValue(L10n::languageSettingKey, "ja");
    EXPECT_EQ(allCases<SquadSide>(), (std::array{SquadSide::home, SquadSide::opponent}));
    EXPECT_EQ(rawValue(SquadSide::home), "home");
    EXPECT_EQ(rawValue(SquadSide::opponent), "opponent");
    EXPECT_EQ(title(SquadSide::home), "\xE8\x87\xAA\xE3\x83\x81\xE3\x83\xBC\xE3\x83\xA0");
    EXPECT_EQ(title(SquadSide::opponent), "\xE5\xAF\xBE\xE6\x88\xA6\xE7\x9B\xB8\xE6\x89\x8B");
    settings::setValue(L10n::languageSettingKey, "en");
    EXPECT_EQ(title(SquadSide::home), "My team");
    EXPECT_EQ(title(SquadSide::opponent), "Opponent");
    // The setting would otherwise outlast this test and change the language that later ones see.
    settings::remove(L10n::languageSettingKey);
}

TEST(SquadPlayer, RoundTripWritesUpperCaseIdAndBase64) {
    auto p = player();
    p.side = SquadSide::opponent;
    p.number = "7A";
    Json j;
    toJson(j, p);
    EXPECT_EQ(j["id"], p.id.toString());
    EXPECT_EQ(j["side"], "opponent");
    EXPECT_EQ(j["imagePNG"], json::base64Encode(p.imagePNG.bytes()));
    SquadPlayer back;
    // Going through text, not just the Json object, also covers escaping and parsing.
    fromJson(json::parse(json::dump(j)), back);
    EXPECT_EQ(back, p);

    // Ids are read in either case.
    std::string lower = p.id.toString();
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast
    // to unsigned char first.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    j["id"] = lower;
    fromJson(j, back);
    EXPECT_EQ(back.id, p.id);
}

TEST(SquadPlayer, MissingKeysAndBadValuesFailToDecode) {
    Json full;
    toJson(full, player());
    for (const auto& [key, value] : full.items()) {
        // The key is erased from a copy because the loop is still iterating over `full`.
        auto j = full;
        j.erase(key);
        SquadPlayer v;
        EXPECT_THROW(fromJson(j, v), json::DecodeError) << key;
    }
    // Sides match exactly, case included, base64 may not contain a line break, and the JSON number
    // 10 is not turned into the text "10".
    struct Case {
        const char* key;
        Json value;
    } cases[] = {
        {"side", "away"},     {"side", "Home"},     {"side", ""},   {"imagePNG", "iVBO\nRw0K"},
        {"imagePNG", "!!!!"}, {"id", "not-a-uuid"}, {"number", 10},
    };
    for (const auto& c : cases) {
        auto j = full;
        j[c.key] = c.value;
        SquadPlayer v;
        EXPECT_THROW(fromJson(j, v), json::DecodeError) << c.key << " = " << c.value.dump();
    }
}

TEST(SquadLibrary, ValidateAcceptsAValidList) {
    EXPECT_NO_THROW(SquadLibrary::validate({}));
    // 1024 pixels is the longest side allowed, tried in each direction; the 1025 cases below are
    // the other side of that limit.
    EXPECT_NO_THROW(
        SquadLibrary::validate({player(), player("Ren", png(1024, 1)), player("Sora", png(1, 1024))}));
}

TEST(SquadLibrary, ValidateRefusesEachBrokenRule) {
    using Edit = void (*)(SquadPlayer&);
    // Every edit is applied to a fresh valid player, so the outcome depends on that edit alone.
    // Limits come in pairs, such as 16 and 17 for the number.
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"blank name", [](SquadPlayer& p) { p.name = " \t\n\xE3\x80\x80"; }, false},
        {"name of 100 characters", [](SquadPlayer& p) { p.name = std::string(100, 'n'); }, true},
        {"name of 101 characters", [](SquadPlayer& p) { p.name = std::string(101, 'n'); }, false},
        // Each kana with a combining mark is two code points but one character.
        {"name of 100 combined kana",
         [](SquadPlayer& p) { p.name = repeated("\xE3\x81\x8B\xE3\x82\x99", 100); }, true},
        {"name of 101 combined kana",
         [](SquadPlayer& p) { p.name = repeated("\xE3\x81\x8B\xE3\x82\x99", 101); }, false},
        // Length counts the untrimmed text.
        {"name padded to 101", [](SquadPlayer& p) { p.name = " " + std::string(100, 'n'); }, false},
        {"number of 16", [](SquadPlayer& p) { p.number = std::string(16, '9'); }, true},
        {"number of 17", [](SquadPlayer& p) { p.number = std::string(17, '9'); }, false},
        {"empty number and team", [](SquadPlayer& p) { p.number.clear(), p.teamName.clear(); }, true},
        {"team of 101", [](SquadPlayer& p) { p.teamName = std::string(101, 't'); }, false},
        {"empty image", [](SquadPlayer& p) { p.imagePNG = Blob(); }, false},
        {"JPEG image", [](SquadPlayer& p) { p.imagePNG = jpeg(8, 8); }, false},
        {"1025 x 10 pixels", [](SquadPlayer& p) { p.imagePNG = png(1025, 10); }, false},
        {"10 x 1025 pixels", [](SquadPlayer& p) { p.imagePNG = png(10, 1025); }, false},
        {"signature only",
         [](SquadPlayer& p) {
             // The data begins as a PNG does but holds no image, so looking at the leading bytes
             // is not enough to accept it.
             p.imagePNG = Blob({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
         },
         false},
        {"image over 2,000,000 bytes",
         [](SquadPlayer& p) {
             auto bytes = p.imagePNG.bytes();
             // Padding after the encoded image leaves its format and its 8 x 8 pixels alone, so
             // the byte limit is what the case exceeds, by one.
             bytes.resize(2'000'001);
             p.imagePNG = Blob(std::move(bytes));
         },
         false},
    };
    for (const auto& c : cases) {
        auto p = player();
        c.edit(p);
        if (c.valid)
            EXPECT_NO_THROW(SquadLibrary::validate({p})) << c.name;
        else
            EXPECT_THROW(SquadLibrary::validate({p}), ModelError) << c.name;
    }
}

TEST(SquadLibrary, ValidateRefusesListLevelFaults) {
    const auto p = player();
    // The repeated id is not next to its twin, so comparing neighbours would miss it.
    EXPECT_THROW(SquadLibrary::validate({p, player(), p}), ModelError);

    std::vector<SquadPlayer> players(200, p);
    // The 200 copies share one id and would be refused as duplicates before their number mattered.
    for (auto& q : players)
        q.id = Uuid::random();
    EXPECT_NO_THROW(SquadLibrary::validate(players));
    // The 201st player has its own id and a tiny image, which leaves the count as the broken rule.
    players.push_back(player());
    EXPECT_THROW(SquadLibrary::validate(players), ModelError);

    // 31 images of just under 2,000,000 bytes each pass alone and break the 60,000,000 total.
    auto big = p.imagePNG.bytes();
    // 31 x 1,950,000 is 60,450,000 bytes, over the total; after one is removed, 30 make 58,500,000
    // and pass.
    big.resize(1'950'000);
    std::vector<SquadPlayer> heavy(31, player("Heavy", Blob(big)));
    for (auto& q : heavy)
        q.id = Uuid::random();
    EXPECT_NO_THROW(SquadLibrary::validate({heavy.front()}));
    EXPECT_THROW(SquadLibrary::validate(heavy), ModelError);
    heavy.pop_back();
    EXPECT_NO_THROW(SquadLibrary::validate(heavy));
}

} // namespace squad_player_test
} // namespace zb
