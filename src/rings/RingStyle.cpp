/*
 * Gives each ring style its name in the display language.
 */
#include "rings/RingStyle.h"

#include "model/Localization.h"

namespace zb {

std::string displayName(RingStyle style) {
    switch (style) {
    case RingStyle::rotating:
        return L10n::choose("回転リング", "Rotating ring");
    case RingStyle::fire:
        return L10n::choose("ファイヤーリング", "Fire ring");
    case RingStyle::color:
        return L10n::choose("カラーリング", "Color ring");
    case RingStyle::plain:
        return L10n::choose("シンプルリング", "Simple ring");
    case RingStyle::broadcast:
        return L10n::choose("ブロードキャストリング", "Broadcast ring");
    }
    // Reached for a value outside the enum. Without a default case, compilers can warn here when a
    // new style is not handled.
    return {};
}

} // namespace zb
