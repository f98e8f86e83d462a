#include "inspector/ControlGestureBinding.h"

#include "app/StudioColorWell.h"
#include "store/ControlGesture.h"
#include "store/EditorStore.h"

#include <QAbstractSlider>

namespace zb {

void bindControlGestures(QWidget* section, EditorStore& store) {
    const auto bind = [&store](QAbstractSlider* slider) {
        QObject::connect(slider, &QAbstractSlider::sliderPressed, slider,
                         [&store] { beginControlGesture(store); });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                         [&store] { endControlGesture(store); });
    };
    if (auto* slider = qobject_cast<QAbstractSlider*>(section)) bind(slider);
    for (QAbstractSlider* slider : section->findChildren<QAbstractSlider*>())
        bind(slider);
    // The well has no meta-object of its own, so qobject_cast cannot tell it from any widget.
    for (QWidget* widget : section->findChildren<QWidget*>())
        if (auto* well = dynamic_cast<StudioColorWell*>(widget))
            well->setGestureHooks([&store] { beginControlGesture(store); },
                                  [&store] { endControlGesture(store); });
}

} // namespace zb
