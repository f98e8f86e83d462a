/*
 * Keeps callers off EditorView's header; `parent` owns the result.
 */
#include "app/EditorRoot.h"

#include "editor/EditorView.h"

namespace zb {

QWidget* makeEditorRoot(EditorStore& store, QWidget* parent) {
    return new EditorView(store, parent);
}

} // namespace zb
