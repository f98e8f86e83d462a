/*
 * Builds the text keys by which the preview tells whether prepared player images still fit the
 * document, and forwards repair requests to PlayerRepairComposition. The key for a freeze joins
 * its medium, the frame and one part for each player material of the clip and of the previous
 * freeze. Keys are compared as whole strings, so an input left out of them can change without
 * being noticed.
 */
#include "store/PreviewSeams.h"

#include "model/EnumStrings.h"
#include "render/FrameReader.h"
#include "repair/PlayerRepairComposition.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <string_view>

namespace zb {

namespace {

bool isPlayerMaterial(const Graphic& g) {
    return g.kind == GraphicKind::playerErase || g.kind == GraphicKind::playerMove ||
           g.kind == GraphicKind::playerGlow;
}

} // namespace

decltype(EditorStore::playerRepairs) playerRepairs(FrameReader&, const Media& media, std::int64_t frame,
                                                   const Segment& segment, const Segment* previous,
                                                   const QImage* base,
                                                   const std::unordered_map<Uuid, QImage>& sprites) {
    return PlayerRepairComposition::repairs(media, frame, segment, previous, base, sprites);
}

namespace {

void writeKeyPoint(std::ostringstream& out, const std::optional<Point>& p) {
    if (p)
        out << p->x << ',' << p->y;
    else
        out << '-';
}

std::string materialPreparationKey(const Graphic& g) {
    std::ostringstream out;
    // Seventeen digits keep different doubles apart; with the default six, 0.1234567 and 0.1234568
    // would both read 0.123457.
    out.precision(17);
    out << g.id.toString() << ':' << rawValue(g.kind) << ':';
    for (std::size_t i = 0; i < std::min<std::size_t>(2, g.points.size()); ++i)
        out << g.points[i].x << ',' << g.points[i].y << ';';
    out << ':';
    writeKeyPoint(out, g.playerSeed);
    out << ':';
    if (g.groundRGB)
        for (const double c : *g.groundRGB)
            out << c << ',';
    else
        out << '-';
    // An unset tolerance and an explicit 0.085 give the same key.
    out << ':' << g.keyTolerance.value_or(0.085) << ':' << g.repairSignature() << ':';
    // The hash keeps the image bytes out of the key. std::hash is only sure to repeat within one
    // run, so keys must not be compared across runs.
    out << (g.playerCutoutPNG ? std::hash<std::string_view>{}(std::string_view(
                                    reinterpret_cast<const char*>(g.playerCutoutPNG->data()), g.playerCutoutPNG->size()))
                              : 0);
    out << ':' << (g.eraseOriginal.value_or(false) ? "true" : "false") << ':';
    writeKeyPoint(out, g.repairSource);
    out << ':';
    if (g.pitchCover) {
        Json cover;
        toJson(cover, *g.pitchCover);
        out << cover.dump();
    } else {
        out << '-';
    }
    return out.str();
}

} // namespace

std::string playerPreparationKey(const std::vector<Graphic>& graphics) {
    std::string key;
    for (const Graphic& g : graphics) {
        // Edits to other kinds of material leave the key as it was. The order of player materials
        // does count.
        if (!isPlayerMaterial(g)) continue;
        if (!key.empty()) key += '|';
        key += materialPreparationKey(g);
    }
    return key;
}

std::string currentPlayerPreparationKey(const EditorStore& store) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    // Anything but a freeze with a medium yields the empty key, so player edits on a video clip do
    // not change it.
    if (!clip || clip->kind != Segment::Kind::freeze || !medium) return "";
    // A negative selection would become a huge index when cast, so it is ruled out first.
    const Segment* previous =
        store.selected() >= 0 ? store.project.previousFreeze(std::size_t(store.selected())) : nullptr;
    std::vector<Graphic> graphics = clip->graphics.toVector();
    if (previous) graphics.insert(graphics.end(), previous->graphics.begin(), previous->graphics.end());
    return medium->id.toString() + ":" + medium->path.value_or("demo") + ":" + std::to_string(store.frame()) + ":" +
           playerPreparationKey(graphics);
}

} // namespace zb
