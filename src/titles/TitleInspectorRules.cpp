#include "titles/TitleInspectorRules.h"

#include "store/EditorStore.h"
#include "titles/OpeningTitleRenderer.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

namespace zb {

OpeningTitleSettings shownTitleSettings(const std::optional<Graphic>& graphic) {
    return graphic && graphic->openingTitle ? *graphic->openingTitle : OpeningTitleSettings{};
}

void changeTitleStyle(Graphic& graphic, OpeningTitleStyle style) {
    OpeningTitleSettings settings = graphic.openingTitle.value_or(OpeningTitleSettings{});
    // Exact comparison on purpose: a title moved by the smallest step is the user's placement.
    if (!graphic.points.empty() &&
        graphic.points.front() == OpeningTitleRenderer::defaultAnchor(settings.style))
        graphic.points = {OpeningTitleRenderer::defaultAnchor(style)};
    settings.style = style;
    settings.accentRGB = defaultAccent(style);
    graphic.openingTitle = std::move(settings);
}

double shownTitleDuration(const EditorStore& store) {
    const std::optional<Graphic> graphic = store.graphic();
    const OpeningTitleSettings settings = shownTitleSettings(graphic);
    if (const auto location = store.selectedGraphicLocation()) {
        const Segment& holder = std::as_const(store.project).segments[location->segmentIndex];
        if (holder.titleCard.value_or(false) && !settings.localStartTime) return holder.hold;
    }
    return settings.duration;
}

bool showsTitleLayerNote(const EditorStore& store) {
    std::optional<Uuid> holder;
    if (const auto location = store.selectedGraphicLocation())
        holder = std::as_const(store.project).segments[location->segmentIndex].id;
    std::optional<Uuid> selected;
    if (const Segment* segment = store.segment()) selected = segment->id;
    return holder != selected;
}

bool titleFaceListed(const std::function<bool(char32_t)>& draws, bool japaneseWindow) {
    const auto drawsAll = [&](char32_t from, char32_t to) {
        for (char32_t c = from; c <= to; ++c)
            if (!draws(c)) return false;
        return true;
    };
    if (drawsAll(U'A', U'Z') && drawsAll(U'a', U'z')) return true;
    // The kana of a Japanese title; every Japanese face has them, a symbol face none.
    return japaneseWindow && drawsAll(U'\u3042', U'\u3093') && drawsAll(U'\u30A2', U'\u30F3');
}

const std::vector<std::string>& titleFontPostScriptNames(bool japaneseWindow) {
    struct Lists {
        std::vector<std::string> english, japanese;
    };
    static const Lists lists = [] {
        Lists out;
        std::map<std::string, std::pair<bool, bool>> names; // listed in English, in Japanese
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_CHARSET, static_cast<char*>(nullptr));
        FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        if (fonts) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* name = nullptr;
                FcCharSet* characters = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
                    !name || !*name ||
                    FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
                    !characters)
                    continue;
                const auto draws = [characters](char32_t c) {
                    return FcCharSetHasChar(characters, c) == FcTrue;
                };
                // A name may stand for several files (a symbol face as OpenType and as Type 1,
                // whose map may claim plain ASCII); the title is drawn with whichever the system
                // picks, so the name is offered only when every one of them draws the letters.
                auto [at, added] = names.try_emplace(reinterpret_cast<const char*>(name), true, true);
                at->second.first = at->second.first && titleFaceListed(draws, false);
                at->second.second = at->second.second && titleFaceListed(draws, true);
            }
            FcFontSetDestroy(fonts);
        }
        if (objects) FcObjectSetDestroy(objects);
        if (pattern) FcPatternDestroy(pattern);
        // std::map orders by plain byte comparison, so "Z…" comes before "a…" as the list promises.
        for (const auto& [face, listed] : names) {
            if (listed.first) out.english.push_back(face);
            if (listed.second) out.japanese.push_back(face);
        }
        return out;
    }();
    return japaneseWindow ? lists.japanese : lists.english;
}

} // namespace zb
