#pragma once

namespace zb {

class EditorView;

// Puts the library column, the workspace bar, the viewer area and the transport rows (transport,
// clip range, pending points, key hints) into the editor window's slots and ties them to the
// window's view state: the library tab, focus mode, hidden panels, layout reset and the video
// output window.
void installWorkspacePanels(EditorView& view);

} // namespace zb
