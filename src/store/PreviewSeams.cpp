#include "store/PreviewSeams.h"

#include "render/FrameReader.h"
#include "repair/PlayerRepairComposition.h"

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

std::unordered_map<Uuid, QImage> playerFrames(FrameReader&, const Media&, std::int64_t, const Segment&,
                                              const Segment*, const QImage*) {
    return {};
}

QImage protectedForeground(FrameReader& reader, const Media& media, std::int64_t frame, const QImage& image,
                           const Segment&) {
    return reader.foreground(media, frame, image);
}

std::string currentPlayerPreparationKey(const EditorStore& store) {
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || !medium) return "";
    const Segment* previous =
        store.selected() >= 0 ? store.project.previousFreeze(std::size_t(store.selected())) : nullptr;
    std::string key;
    const auto add = [&](const Segment& s) {
        for (const Graphic& g : s.graphics)
            if (isPlayerMaterial(g)) key += g.id.toString() + ",";
    };
    add(*clip);
    if (previous) add(*previous);
    if (key.empty()) return "";
    return medium->id.toString() + "|" + std::to_string(store.frame()) + "|" + clip->id.toString() + "|" +
           (previous ? previous->id.toString() : "-") + "|" + key;
}

std::optional<std::string> playerRepairMessage(const EditorStore&) {
    return std::nullopt;
}

} // namespace zb
