/*
 * Binds a slider to the selected graphic along two paths. A drag opens a gesture on press, writes
 * each value straight into the project, and closes it on release. Any other value change goes
 * through the store's editGraphic().
 */
#include "editor/GraphicSliderGesture.h"

#include "store/EditorStore.h"

#include <QSlider>

namespace zb {

// The slider is the QObject parent, so this object is deleted with it.
GraphicSliderGesture::GraphicSliderGesture(EditorStore& store, QSlider* slider,
                                           std::function<void(Graphic&, int)> edit)
    : QObject(slider), store_(store), slider_(slider), edit_(std::move(edit)) {
    connect(slider, &QSlider::sliderPressed, this, [this] { gesture_.begin(store_, [] {}); });
    connect(slider, &QSlider::sliderReleased, this, [this] { gesture_.finish(); });
    connect(slider, &QSlider::valueChanged, this, [this](int value) { changed(value); });
}

void GraphicSliderGesture::changed(int value) {
    if (!slider_->isSliderDown() || !gesture_.running()) {
        store_.editGraphic([&](Graphic& g) { edit_(g, value); });
        return;
    }
    // Within a drag: the gesture's one checkpoint before its first change, then the material
    // is written in place.
    const auto location = store_.selectedGraphicLocation();
    if (!location) return;
    Graphic& stored = store_.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    // Editing a copy first shows whether anything changes, so an unchanged value takes no
    // checkpoint.
    Graphic copy = stored;
    edit_(copy, value);
    if (copy == stored || !gesture_.checkpoint()) return;
    // Looked up again, so the write does not depend on `stored` staying valid across checkpoint().
    store_.project.segments[location->segmentIndex].graphics[location->graphicIndex] = copy;
    if (hasPlayerCutout(copy.kind) || supportsGroundRepair(copy.kind)) store_.refresh();
    store_.markChanged();
}

} // namespace zb
