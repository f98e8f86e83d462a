/*
 * Turns a route style into its name in the display language, and gives an empty string for a value
 * outside the enum.
 */
#include "ghost/PlayerMovementPath.h"

#include "model/Localization.h"

namespace zb {

std::string label(PlayerMovePathStyle style) {
    switch (style) {
    case PlayerMovePathStyle::straight:
        return L10n::choose("直線", "Straight");
    case PlayerMovePathStyle::curve:
        return L10n::choose("曲線", "Curve");
    case PlayerMovePathStyle::polyline:
        return L10n::choose("折れ線", "Corners");
    }
    return {};
}

} // namespace zb
