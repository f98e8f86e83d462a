#pragma once

// The whole program over a store fixture: its empty resource folder and preset file, and fakes for
// every outside service. Tests set the options they care about (reduced motion, a window, a
// splash) on what this returns.

#include "app/ZembroliteApp.h"
#include "store/DialogsPanel.h"
#include "store/StoreTestSupport.h"

#include <filesystem>
#include <memory>

namespace zb::test {

inline AppOptions appOptions(const StoreFixture& fixture) {
    AppOptions options;
    options.store.resourceFolder = fixture.resources.path().toStdString();
    options.store.presetLibrary =
        std::filesystem::path(fixture.resources.path().toStdString()) / "presets.json";
    options.services = EditorServices{.dialogs = fixture.dialogs,
                                      .clock = fixture.clock,
                                      .audio = std::make_shared<FakeAudio>(),
                                      .previewWorker = fixture.worker,
                                      .pasteboard = std::make_shared<FakePasteboard>()};
    return options;
}

// The whole program over `window` with the desktop's own file panels, as a user meets them; the
// preview renders through `previewWorker`, the other outside services are fakes.
inline AppOptions panelAppOptions(const StoreFixture& fixture, QMainWindow* window,
                                  const std::filesystem::path& presetLibrary,
                                  std::shared_ptr<PreviewWorker> previewWorker) {
    AppOptions options;
    options.reduceMotion = true;
    options.window = window;
    options.store.resourceFolder = fixture.resources.path().toStdString();
    options.store.presetLibrary = presetLibrary;
    options.services = EditorServices{.dialogs = std::make_shared<DialogsPanel>(window),
                                      .clock = fixture.clock,
                                      .audio = std::make_shared<FakeAudio>(),
                                      .previewWorker = std::move(previewWorker),
                                      .pasteboard = std::make_shared<FakePasteboard>()};
    return options;
}

} // namespace zb::test
