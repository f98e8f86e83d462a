#pragma once

class QWidget;

namespace zb {

class EditorStore;

// The editor window's root widget for the store, made once by the root view.
QWidget* makeEditorRoot(EditorStore& store, QWidget* parent);

} // namespace zb
