#include "materials/ImageMaterialEditing.h"

#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OverlayAccess.h"
#include "titles/TitleTiming.h"

#include <cmath>
#include <set>

namespace zb {

namespace {

std::set<Uuid> imageDropGraphicIDs(const Project& project) {
    std::set<Uuid> ids;
    for (const Segment& clip : project.segments)
        for (const Graphic& g : clip.graphics)
            ids.insert(g.id);
    return ids;
}

} // namespace

double imageTime(const EditorStore& store, const Graphic& g) {
    const Project& project = store.project;
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& clip = project.segments[i];
        if (std::ranges::find(clip.graphics, g.id, &Graphic::id) == clip.graphics.end()) continue;
        const Media* medium = project.mediaFor(clip);
        const double local = store.timelineTime() - project.offset(i);
        const double t = openingTitleTime(g, clip, local, medium ? medium->fps : 30);
        return t > 0 ? t : 0; // NaN too
    }
    return 0;
}

void editImageTransform(EditorStore& store, std::optional<Point> position, std::optional<double> scale,
                        std::optional<double> rotation) {
    const std::optional<Graphic> selected = store.graphic();
    if (!store.selectedGraphicLocation() || !selected || !hasTransformOverlay(*selected)) return;
    const double t = imageTime(store, *selected);
    const Graphic shown = evaluatedImage(*selected, t);
    const Point centre = position.value_or(shown.points.front());
    const double size = scale.value_or(shown.size);
    store.editGraphic([&](Graphic& g) { g = imageTransformEdited(g, centre, size, t, rotation); });
}

void addImage(EditorStore& store, const std::filesystem::path& file, const OpeningTitleDropTarget& target) {
    if (!canAddOpeningTitle(store)) return;
    ImageMaterial material;
    try {
        material = ImageMaterial::load(file);
    } catch (const ModelError&) {
        store.status = L10n::text("画像を読み込めませんでした（単一の静止画像を使用してください）");
        store.markChanged();
        return;
    }
    const std::set<Uuid> before = imageDropGraphicIDs(store.project);
    addOpeningTitle(store, OpeningTitleStyle::bottomCaption, target);
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    Graphic& g = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (before.contains(g.id)) return;
    // Written in place: the title command's checkpoint makes adding the image one undo step.
    g.imageMaterial = std::move(material);
    g.text = file.filename().string();
    g.points = {{0.5, 0.5}};
    g.size = 1;
    // An image shows and hides without the title's entrance and exit.
    if (g.openingTitle) g.openingTitle->animationEnabled = false;
    store.status = L10n::text("画像を追加しました • 角をドラッグしてサイズ変更");
    store.refresh();
    store.markChanged();
}

void installImageMaterials(EditorStore& store) {
    timelineTitleHooks().addImage = addImage;
    // A window drop puts each image on a black title clip of its own at the end of the timeline.
    store.insertImageClip = [&store](const std::filesystem::path& file, std::size_t index) {
        addImage(store, file, OpeningTitleDropTarget::insert(index));
    };
}

} // namespace zb
