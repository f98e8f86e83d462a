#pragma once

// The one conversion from a colour the user picked to the three components a document stores.
// Every colour well of the inspector goes through it, so no picker can store a colour the
// document check would refuse.

#include "model/Primitives.h"

#include <QColor>

#include <optional>

namespace zb {

// Red, green and blue of `color`, each clamped to 0…1 (a wide-gamut pick may lie outside);
// nothing for an invalid colour or a component that is not a finite number.
std::optional<RGB> studioRGB(const QColor& color);

} // namespace zb
