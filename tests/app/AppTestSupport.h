#pragma once

// The whole program over a store fixture: its empty resource folder and preset file, and fakes for
// every outside service. Tests set the options they care about (reduced motion, a window, a
// splash) on what this returns.

#include "app/ZembroliteApp.h"
#include "store/StoreTestSupport.h"

#include <filesystem>
#include <memory>

namespace zb::test {

inline AppOptions appOptions(const StoreFixture& fixture) {
    AppOptions options;
    options.store.resourceFolder = fixture.resources.path().toStdString();
    options.store.presetLibrary = std::filesystem::path(fixture.resources.path().toStdString()) / "presets.json";
    options.services = EditorServices{.dialogs = fixture.dialogs,
                                      .clock = fixture.clock,
                                      .audio = std::make_shared<FakeAudio>(),
                                      .previewWorker = fixture.worker,
                                      .pasteboard = std::make_shared<FakePasteboard>()};
    return options;
}

} // namespace zb::test
