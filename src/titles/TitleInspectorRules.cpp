#include "titles/TitleInspectorRules.h"

#include "store/EditorStore.h"
#include "titles/OpeningTitleRenderer.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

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

const std::vector<std::string>& installedFontPostScriptNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, static_cast<char*>(nullptr));
        FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        if (fonts) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* name = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch &&
                    name && *name)
                    out.emplace_back(reinterpret_cast<const char*>(name));
            }
            FcFontSetDestroy(fonts);
        }
        if (objects) FcObjectSetDestroy(objects);
        if (pattern) FcPatternDestroy(pattern);
        // std::string compares bytes, so "Z…" sorts before "a…" as the list promises.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return names;
}

} // namespace zb
