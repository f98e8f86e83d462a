/*
 * Turns a name layout into display text: a fixed English title, or a description for which
 * L10n::choose gets a Japanese and an English wording.
 */
#include "render/NameStyle.h"

#include "model/Localization.h"

namespace zb {

std::string detail(NameStyle style) {
    switch (style) {
    case NameStyle::tag:
        return L10n::choose("頭上に名前", "Name above player");
    case NameStyle::callout:
        return L10n::choose("指示線＋テキスト", "Leader + text");
    case NameStyle::portrait:
        return L10n::choose("丸い写真＋指示線", "Portrait + leader");
    case NameStyle::card:
        return L10n::choose("写真＋選手カード", "Player photo card");
    }
    // Reached only by a value outside the four enumerators, since every case returns.
    return {};
}

const char* title(NameStyle style) {
    switch (style) {
    case NameStyle::tag:
        return "NAME TAG";
    case NameStyle::callout:
        return "NAME CALLOUT";
    case NameStyle::portrait:
        return "NAME PORTRAIT";
    case NameStyle::card:
        return "NAME CARD";
    }
    return "NAME TAG";
}

} // namespace zb
