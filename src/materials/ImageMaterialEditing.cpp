#include "materials/ImageMaterialEditing.h"

#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OverlayAccess.h"
#include "titles/TitleTiming.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zb {

namespace {

std::set<Uuid> imageDropGraphicIDs(const Project& project) {
    std::set<Uuid> ids;
    for (const Segment& clip : project.segments)
        for (const Graphic& g : clip.graphics)
            ids.insert(g.id);
    return ids;
}

// An image file being loaded in the background, and where it was dropped. An insertion is kept
// as the clip it goes before (none: the end) at the time of the drop: images of earlier drops
// may go in first, and those of one drop follow one another there.
struct PendingImage {
    std::filesystem::path file;
    OpeningTitleDropTarget::Kind kind;
    Uuid segmentID;
    double localTime = 0;
    std::optional<Uuid> before;
    Uuid epoch;
    std::optional<ImageMaterial> material; // loaded, waiting for the images dropped before it
    bool loaded = false;
};

// The store's image loads, in drop order. Owned by the store, so it goes with it.
struct ImageLoads : QObject {
    using QObject::QObject;
    std::uint64_t next = 0;
    std::map<std::uint64_t, PendingImage> pending;
};

ImageLoads* imageLoadsOf(EditorStore& store) {
    for (QObject* child : store.children())
        if (auto* loads = dynamic_cast<ImageLoads*>(child)) return loads;
    return nullptr;
}

// Images still loading refuse other commands, but not the adding of images: a new drop joins
// the queue behind them, and a finished load is placed while later ones still load.
class ImageLoadsAside {
  public:
    explicit ImageLoadsAside(EditorStore& store) : store_(store), held_(std::exchange(store.imageLoads, 0)) {}
    ~ImageLoadsAside() { store_.imageLoads += held_; }
    ImageLoadsAside(const ImageLoadsAside&) = delete;
    ImageLoadsAside& operator=(const ImageLoadsAside&) = delete;

  private:
    EditorStore& store_;
    int held_;
};

// The target of a loaded image in today's timeline; none when the clip it was dropped on (or
// before) is gone.
std::optional<OpeningTitleDropTarget> currentTarget(const EditorStore& store, const PendingImage& p) {
    const auto& clips = store.project.segments;
    if (p.kind == OpeningTitleDropTarget::Kind::overlay) {
        if (std::ranges::find(clips, p.segmentID, &Segment::id) == clips.end()) return std::nullopt;
        return OpeningTitleDropTarget::overlay(p.segmentID, p.localTime);
    }
    if (!p.before) return OpeningTitleDropTarget::insert(clips.size());
    const auto it = std::ranges::find(clips, *p.before, &Segment::id);
    if (it == clips.end()) return std::nullopt;
    return OpeningTitleDropTarget::insert(std::size_t(it - clips.begin()));
}

void placeImage(EditorStore& store, const std::filesystem::path& file, ImageMaterial material,
                const OpeningTitleDropTarget& target) {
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
    // The title command refreshed before the picture was in: the preview is made again with it,
    // whatever it showed a moment ago.
    store.renderedKey.clear();
    store.refresh();
}

// Adds what has loaded, in drop order. An image whose document was replaced meanwhile (new
// import epoch) or whose clip is gone is left out.
void finishImageLoad(EditorStore& store, std::uint64_t ticket, std::optional<ImageMaterial> material) {
    ImageLoads* loads = imageLoadsOf(store);
    if (!loads) return;
    if (const auto it = loads->pending.find(ticket); it != loads->pending.end()) {
        it->second.material = std::move(material);
        it->second.loaded = true;
    }
    while (!loads->pending.empty() && loads->pending.begin()->second.loaded) {
        PendingImage p = std::move(loads->pending.begin()->second);
        loads->pending.erase(loads->pending.begin());
        --store.imageLoads;
        if (!p.material) {
            store.status = L10n::text("画像を読み込めませんでした（単一の静止画像を使用してください）");
            continue;
        }
        const ImageLoadsAside aside(store);
        const auto target = currentTarget(store, p);
        if (store.importEpoch != p.epoch || !target || !canAddOpeningTitle(store)) {
            store.status = L10n::choose("画像を追加しませんでした（読み込み中に内容が変わりました）",
                                        "The image was not added (the project changed while it loaded)");
            continue;
        }
        placeImage(store, p.file, std::move(*p.material), *target);
    }
    store.markChanged();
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

void addImages(EditorStore& store, const std::vector<std::filesystem::path>& files,
               const OpeningTitleDropTarget& target) {
    {
        const ImageLoadsAside aside(store);
        if (files.empty() || !canAddOpeningTitle(store)) return;
    }
    ImageLoads* loads = imageLoadsOf(store);
    if (!loads) loads = new ImageLoads(&store);
    std::optional<Uuid> before;
    if (target.kind == OpeningTitleDropTarget::Kind::insert && target.index < store.project.segments.size())
        before = store.project.segments[target.index].id;
    EditorStore* owner = &store;
    for (const std::filesystem::path& file : files) {
        const std::uint64_t ticket = loads->next++;
        loads->pending.emplace(ticket, PendingImage{file, target.kind, target.segmentID, target.localTime,
                                                    before, store.importEpoch, std::nullopt});
        ++store.imageLoads;
        StoreTasks::run(
            &store,
            [file]() -> std::optional<ImageMaterial> {
                try {
                    return ImageMaterial::load(file);
                } catch (const ModelError&) {
                    return std::nullopt;
                }
            },
            [owner, ticket](std::optional<ImageMaterial> material) {
                finishImageLoad(*owner, ticket, std::move(material));
            },
            [owner, ticket](const std::string&) { finishImageLoad(*owner, ticket, std::nullopt); });
    }
    store.status = L10n::choose("画像を読み込み中…", "Loading the image…");
    store.markChanged();
}

void installImageMaterials(EditorStore& store) {
    timelineTitleHooks().addImages = addImages;
    // A window drop puts each image on a black title clip of its own at the end of the timeline.
    store.insertImageClips = [&store](const std::vector<std::filesystem::path>& files, std::size_t index) {
        addImages(store, files, OpeningTitleDropTarget::insert(index));
    };
}

} // namespace zb
