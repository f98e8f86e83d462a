#pragma once

// The named colours of the timeline's own drawing (the desktop's system colours in the dark
// scheme); orange is the design's selection token.

#include "app/StudioDesign.h"

#include <QColor>

namespace zb::timeline_colors {

inline QColor red() {
    return QColor::fromRgbF(1.0f, 0.27f, 0.23f);
}
inline QColor purple() {
    return QColor::fromRgbF(0.75f, 0.35f, 0.95f);
}
inline QColor yellow() {
    return QColor::fromRgbF(1.0f, 0.84f, 0.04f);
}
inline QColor indigo() {
    return QColor::fromRgbF(0.37f, 0.36f, 0.90f);
}
inline QColor teal() {
    return QColor::fromRgbF(0.25f, 0.78f, 0.85f);
}
inline QColor selection() {
    return Studio::selection();
}
inline QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

} // namespace zb::timeline_colors
