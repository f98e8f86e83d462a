#pragma once

// An editor store with the real clock and preview worker (no dialogs, no sound, no starter ring
// movies), for tests and benchmarks that run the editor window as the application does.

#include "store/EditorStore.h"
#include "store/PreviewDisplayClock.h"
#include "store/PreviewWorkerThread.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace zb::test {

struct LiveEditorStore {
    QTemporaryDir resources;
    std::unique_ptr<EditorStore> store;

    LiveEditorStore() {
        EditorStoreOptions options;
        options.resourceFolder = resources.path().toStdString();
        options.presetLibrary = std::filesystem::path(resources.path().toStdString()) / "presets.json";
        store = std::make_unique<EditorStore>(
            EditorServices{.dialogs = nullptr,
                           .clock = std::make_shared<PreviewDisplayClock>(),
                           .audio = nullptr,
                           .previewWorker = std::make_shared<PreviewWorkerThread>()},
            options);
    }
};

} // namespace zb::test
