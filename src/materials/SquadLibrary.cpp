#include "materials/SquadLibrary.h"
#include "materials/SquadLibraryFiles.h"

#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/TextCount.h"
#include "repair/StoredPng.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace zb {

namespace {

constexpr std::size_t kMaxImageBytes = 2'000'000;
constexpr int kMaxImageSide = 1024;

// Reads the pixel size from the PNG header only: a portrait's pixels are never decoded to check it.
bool pngSizeAcceptable(const Blob& png) {
    if (!startsWithPngSignature(png)) return false;
    // The signature and the IHDR chunk that carries the size take 33 bytes; anything shorter
    // has no size to read, and the PNG decoder would only complain about it on the console.
    if (png.size() < 8 + 25) return false;
    const auto size = StoredPng::storedSize(png);
    return size && size->width() >= 1 && size->width() <= kMaxImageSide && size->height() >= 1 &&
           size->height() <= kMaxImageSide;
}

} // namespace

std::string title(SquadSide side) {
    return side == SquadSide::home ? L10n::choose("自チーム", "My team")
                                   : L10n::choose("対戦相手", "Opponent");
}

void toJson(Json& out, const SquadPlayer& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("name", v.name);
    w.required("number", v.number);
    w.required("teamName", v.teamName);
    w.required("side", v.side);
    w.required("imagePNG", v.imagePNG);
}

void fromJson(const Json& in, SquadPlayer& v) {
    json::Reader r(in, "SquadPlayer");
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("number", v.number);
    r.required("teamName", v.teamName);
    r.required("side", v.side);
    r.required("imagePNG", v.imagePNG);
}

void SquadLibrary::validate(const std::vector<SquadPlayer>& players) {
    const auto fail = [] { throw ModelError(); };
    if (players.size() > maxPlayers) fail();
    std::unordered_set<Uuid> ids;
    std::uint64_t totalBytes = 0;
    for (const auto& p : players) {
        if (!ids.insert(p.id).second) fail();
        totalBytes += p.imagePNG.size();
    }
    if (totalBytes > maxTotalImageBytes) fail();
    // A player that breaks a rule is named with the field, as the list's JSON names it.
    for (std::size_t i = 0; i < players.size(); ++i) {
        const SquadPlayer& p = players[i];
        const auto at = [&](const char* field) { return InvalidAt("[" + std::to_string(i) + "]." + field); };
        // User-perceived characters of the text as stored, not the trimmed one.
        const auto fits = [](const std::string& text, std::size_t bytes, std::int64_t characters) {
            return text.size() <= bytes && graphemeCount(text) <= characters;
        };
        if (blankText(p.name) || !fits(p.name, maxNameBytes, maxNameCharacters)) throw at("name");
        if (!fits(p.number, maxNumberBytes, maxNumberCharacters)) throw at("number");
        if (!fits(p.teamName, maxTeamNameBytes, maxTeamNameCharacters)) throw at("teamName");
        if (p.imagePNG.empty() || p.imagePNG.size() > kMaxImageBytes || !pngSizeAcceptable(p.imagePNG))
            throw at("imagePNG");
    }
}

std::string SquadLibrary::firstCharacters(std::string_view utf8, std::int64_t count, std::size_t maxBytes) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    std::size_t bytes = 0;
    for (std::int64_t n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        bytes += static_cast<std::size_t>(QStringView(text).mid(end, next - end).toUtf8().size());
        if (bytes > maxBytes) break;
        end = next;
    }
    return text.left(end).toStdString();
}

std::vector<SquadPlayer> SquadLibrary::merge(const std::vector<SquadPlayer>& existing,
                                             const std::vector<SquadPlayer>& incoming) {
    std::vector<SquadPlayer> result = existing;
    for (const SquadPlayer& player : incoming) {
        const auto same = std::find_if(result.begin(), result.end(),
                                       [&](const SquadPlayer& p) { return p.id == player.id; });
        if (same != result.end())
            *same = player;
        else
            result.push_back(player);
    }
    validate(result);
    return result;
}

} // namespace zb
