/*
 * Makes the shared centre on first use and never deletes it.
 */
#include "editor/ViewShortcut.h"

namespace zb {

ViewShortcutCenter& ViewShortcutCenter::shared() {
    static ViewShortcutCenter* center = new ViewShortcutCenter;
    return *center;
}

} // namespace zb
