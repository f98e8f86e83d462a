/*
 * Checks a quick scan of squad library text against the general JSON reader. The texts mostly come
 * from one encoded list of two players, altered by a single replacement. Each is read by
 * decodeLibrary and, separately, by parsing, decoding and validating in turn; both results are
 * flattened to strings so that players and faults compare alike. scanLibrary is also asked
 * directly whether it takes the text or declines it.
 */
#include "materials/SquadLibraryScan.h"
#include "materials/SquadLibraryFiles.h"

#include "model/JsonCodec.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zb {
namespace squad_library_scan_test {

// Has to stay a PNG: the format's signature gives Base64 that starts with iVBO, which two of the
// cases search for.
Blob portrait() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// What a text decodes to, or the kind of fault, through `decode`.
template <class Decode> std::string outcome(Decode decode) {
    try {
        std::string out;
        // Only the portrait's size goes in, so different bytes of equal length would compare alike
        // here.
        for (const SquadPlayer& p : decode())
            out += p.id.toString() + "|" + p.name + "|" + p.number + "|" + p.teamName + "|" +
                   std::string(rawValue(p.side)) + "|" + std::to_string(p.imagePNG.size()) + ";";
        return out;
    } catch (const ModelError&) {
        // Faults compare by kind alone; their messages may differ.
        return "model";
    } catch (const json::DecodeError&) {
        return "decode";
    }
}

// Changes the first match only. A missing `from` fails the test but returns the text unaltered, so
// the remaining cases still run.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SquadLibraryScan, ReadsWhatTheGeneralReaderReadsAndLeavesItAnythingElse) {
    const Blob png = portrait();
    const std::vector<SquadPlayer> list{
        {Uuid::random(), "Kaito", "10", "FC Minato", SquadSide::home, png},
        {Uuid::random(), "大空 翼", "7A", "", SquadSide::opponent, png},
    };
    // The replacements below search this compact form, with no space after a colon.
    const std::string written = json::dumpCompact(json::encodeValue(list));
    const std::string pretty = json::dump(json::encodeValue(list));
    const std::string firstName = R"("name":"Kaito")";
    const std::string firstSide = R"("side":"home")";
    struct Case {
        const char* name;
        std::string text;
        bool scanned; // read without the general reader
    } cases[] = {
        {"as written", written, true},
        {"written pretty, with line breaks and spaces", pretty, true},
        {"empty list", " [ ] ", true},
        {"an escaped letter", replaced(written, firstName, R"("name":"K\u0061ito")"), false},
        {"an escaped quote", replaced(written, firstName, R"("name":"Kai\"to")"), false},
        {"a raw tab", replaced(written, firstName, "\"name\":\"Kai\tto\""), false},
        {"text that is not UTF-8", replaced(written, firstName, "\"name\":\"Kai\xff\""), false},
        {"an unknown key", replaced(written, firstName, firstName + R"(,"age":12)"), false},
        {"a repeated key", replaced(written, firstName, firstName + R"(,"name":"Ken")"), false},
        {"a missing key", replaced(written, firstName + ",", ""), false},
        {"a number as a number", replaced(written, R"("number":"10")", R"("number":10)"), false},
        {"side away", replaced(written, firstSide, R"("side":"away")"), false},
        {"an escaped line break in the portrait",
         replaced(written, R"("imagePNG":"iVBO)", R"("imagePNG":"iVBO\n)"), false},
        {"a portrait that is not Base64", replaced(written, R"("imagePNG":"iVBO)", R"("imagePNG":"i!BO)"),
         false},
        {"a bad id", replaced(written, list[0].id.toString(), "not-an-id"), false},
        {"text after the list", written + " x", false},
        {"cut short", written.substr(0, written.size() - 1), false},
        {"an object", R"({"players":[]})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SquadLibrary::scanLibrary(c.text).has_value(), c.scanned) << c.name;
        // All three steps run inside the lambda, so a fault from any of them reaches the catch
        // clauses of `outcome`.
        const std::string general = outcome([&] {
            std::vector<SquadPlayer> players;
            json::decodeValue(json::parse(c.text), players);
            SquadLibrary::validate(players);
            return players;
        });
        EXPECT_EQ(outcome([&] { return SquadLibrary::decodeLibrary(c.text); }), general) << c.name;
    }
    // Agreement alone would also hold if both readers erred the same way, so the result is
    // compared with the original list too.
    EXPECT_EQ(SquadLibrary::decodeLibrary(written), list);
}

} // namespace squad_library_scan_test
} // namespace zb
