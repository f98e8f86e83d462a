/*
 * Passes slider values to the selected material through a caller's edit function.
 */
#include "inspector/MaterialSliderBinding.h"

#include "store/EditorStore.h"

#include <QSlider>

namespace zb {

void bindMaterialSlider(EditorStore& store, QSlider* slider, std::function<void(Graphic&, int)> edit) {
    // With the slider as context, the connection ends with it; the store is captured by reference
    // and must outlive it.
    QObject::connect(slider, &QSlider::valueChanged, slider, [&store, edit = std::move(edit)](int value) {
        store.editGraphic([&](Graphic& g) { edit(g, value); });
    });
}

} // namespace zb
