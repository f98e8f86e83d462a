// zbtool assemble: a project package of the given movies, imported one clip each as the editor
// imports them (linked where they are, players in front), optionally with a freeze of the given
// seconds in the middle of every clip. For the media checks that play, export and scrub movies of unusual
// shapes.

#include "Commands.h"

#include "model/ProjectFiles.h"
#include "store/EditorStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zbtool {

namespace {

namespace fs = std::filesystem;

constexpr const char* usage = "zbtool assemble PACKAGE MOVIE... [--freeze SECONDS]";
constexpr int kImportMilliseconds = 60000;

} // namespace

int assemble(const Args& args) {
    std::vector<fs::path> movies;
    std::optional<fs::path> package;
    std::optional<double> freeze;
    bool bad = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--freeze" && i + 1 < args.size()) {
            try {
                freeze = std::stod(args[++i]);
            } catch (const std::exception&) {
                bad = true;
            }
            bad = bad || !(*freeze >= 0.25 && *freeze <= 60);
        } else if (!package) {
            package = args[i];
        } else {
            movies.push_back(fs::absolute(args[i]));
        }
    }
    if (bad || !package || movies.empty()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }

    QTemporaryDir resources; // no starter ring movies to inspect meanwhile
    zb::EditorStoreOptions storeOptions;
    storeOptions.resourceFolder = resources.path().toStdString();
    storeOptions.presetLibrary = fs::path(resources.path().toStdString()) / "presets.json";
    zb::EditorStore store(zb::EditorServices{}, storeOptions);
    store.project = zb::EditorStore::emptyProject(package->stem().string(), zb::MediaStorage::link);
    store.setShowingProjectStart(false);
    store.importURLs(movies);
    QElapsedTimer waited;
    waited.start();
    while (store.projectBusy() && waited.elapsed() < kImportMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    if (store.error || store.projectBusy()) {
        std::printf("error: %s\n", store.error ? store.error->c_str() : "the import did not finish");
        return 1;
    }
    zb::Project project = store.project;
    if (freeze)
        for (std::size_t i = project.segments.size(); i-- > 0;) {
            const zb::Segment& clip = project.segments[i];
            if (clip.kind != zb::Segment::Kind::video || clip.endFrame - clip.startFrame < 2) continue;
            project.segments[project.insertFreeze(i, (clip.startFrame + clip.endFrame) / 2)].hold = *freeze;
        }
    try {
        (void)zb::ProjectFiles::create(project, *package);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::printf("wrote: %s (%zu clips)\n", package->c_str(), project.segments.size());
    return 0;
}

} // namespace zbtool
