// Creating, opening, saving, sharing and switching the one open project.

#include "store/EditorStore.h"

#include "model/DemoProject.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "store/StoreTasks.h"

#include <QString>

#include <map>
#include <utility>

namespace zb {

namespace {

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string storageLabel(std::optional<MediaStorage> storage) {
    return L10n::text(storage == MediaStorage::copy ? "映像をコピーして管理" : "元の映像にリンク");
}

// The paths a save gave the document's files (media copied into the package, motion movies),
// keyed by category and id.
std::map<std::pair<std::string, std::string>, std::string> savedPaths(const Project& saved) {
    std::map<std::pair<std::string, std::string>, std::string> paths;
    ProjectFiles::mapPaths(saved,
                           [&](const std::string& path, std::string_view category, const std::string& id) {
                               paths[{std::string(category), id}] = path;
                               return path;
                           });
    return paths;
}

} // namespace

Project EditorStore::emptyProject(const std::string& name, std::optional<MediaStorage> storage) {
    Project p = Project::makeNew();
    p.name = name;
    p.mediaStorage = storage;
    return p;
}

std::string EditorStore::savedMessage() const {
    return L10n::choose("保存しました • ", "Saved • ") + storageLabel(project.mediaStorage);
}

bool EditorStore::confirmDiscard() {
    if (projectBusy_ || askingDiscard_) return false;
    if (!dirty) return true;
    if (!services_.dialogs) return false;
    // The question's own event loop goes on delivering what is handed to the program.
    askingDiscard_ = true;
    const bool discard = services_.dialogs->confirmSecond({
        .message = L10n::text("保存していない編集があります"),
        .informativeText = L10n::text("変更を残す場合は、キャンセルして先に保存してください。"),
        .firstButton = L10n::text("キャンセル"),
        .secondButton = L10n::text("保存せずに続ける"),
    });
    askingDiscard_ = false;
    // A project handed over meanwhile waited for the answer; it comes next.
    if (handedProject_) StoreTasks::post(this, [this] { openHandedProject(); });
    return discard;
}

void EditorStore::replaceProject(Project replacement) {
    // A gesture on the old document must not go on writing into the new one.
    liveGestures.endAll();
    ++documentRevision_;
    ++documentGeneration_;
    project = std::move(replacement);
    settleLists(project);
    markChanged();
}

void EditorStore::newProject() {
    cancelTracking();
    if (!confirmDiscard()) return;
    clearExportRange();
    setRate(0);
    movementPreviewID.reset();
    importEpoch = Uuid::random();
    setShowingProjectStart(true);
    replaceProject(emptyProject("Untitled Match", std::nullopt));
    projectURL.reset();
    undoStack.clear();
    redoStack.clear();
    setSelected(0);
    localTime = 0;
    dirty = false;
    clearPreviewLayers();
    setTool(std::nullopt);
    setSelectedGraphic(std::nullopt);
    timelineSelection.clear();
    markChanged();
}

void EditorStore::openProject() {
    if (!confirmDiscard()) return;
    setRate(0);
    movementPreviewID.reset();
    markChanged();
    if (!services_.dialogs) return;
    const auto chosen = services_.dialogs->openFiles({
        .message = L10n::text("ZEMBROLITEプロジェクト、または旧版の編集ファイルを選んでください。"),
        .moviesOnly = false,
        .multiple = false,
        .directories = true,
    });
    if (chosen.empty()) return;
    // A request chosen here is received as if the organizer had handed it over; the unsaved
    // changes were already settled before the dialog.
    if (chosen.front().extension() == ".zembrolitehandoff" && handoffReceiver) {
        handoffReceiver(chosen.front(), true);
        return;
    }
    loadProject(chosen.front());
}

void EditorStore::openProjectURL(const std::filesystem::path& url) {
    const QString extension = QString::fromStdString(url.extension().string());
    if (extension.toLower() == ".zembrolitesquad") {
        if (squadPackOpener) squadPackOpener(url);
        return;
    }
    // Handoff requests are recognised only with the extension as the organizer writes it.
    if (extension == ".zembrolitehandoff") {
        if (handoffReceiver) handoffReceiver(url, false);
        return;
    }
    if (projectBusy_ || askingDiscard_) {
        // Dropping it would leave the user waiting for a window that never comes; it opens when
        // the document is free, and the one handed before it (if any) is said not to. The same
        // file handed twice is one request.
        const auto same = [&](const std::filesystem::path& other) {
            return ProjectFiles::openedItem(other.lexically_normal()) ==
                   ProjectFiles::openedItem(url.lexically_normal());
        };
        if (readingProject_ && same(*readingProject_)) {
            // Already being read: it is the last one handed again, and what waited gives way.
            if (handedProject_) tellNotOpened(handedProject_->url, url);
            handedProject_.reset();
            return;
        }
        if (handedProject_ && same(handedProject_->url)) return;
        if (handedProject_) tellNotOpened(handedProject_->url, url);
        handedProject_ = HandedProject{url, readingProject_.has_value()};
        markChanged();
        return;
    }
    if (!confirmDiscard()) return;
    if (handedProject_) {
        // Handed while the question was open: the later one is wanted, and the answer covers it.
        const std::filesystem::path later = std::move(handedProject_->url);
        handedProject_.reset();
        tellNotOpened(url, later);
        loadProject(later);
        return;
    }
    loadProject(url);
}

void EditorStore::openHandedProject() {
    if (projectBusy_ || !handedProject_) return;
    const HandedProject handed = std::move(*handedProject_);
    handedProject_.reset();
    if (handed.discardAnswered || confirmDiscard()) loadProject(handed.url);
}

void EditorStore::tellNotOpened(const std::filesystem::path& dropped, const std::filesystem::path& opening) {
    // The package for its project.json, as the user knows it.
    const auto name = [](const std::filesystem::path& url) {
        const std::filesystem::path item = ProjectFiles::openedItem(url.lexically_normal());
        return (item.has_filename() ? item : item.parent_path()).filename().string();
    };
    const std::string message = L10n::choose(
        "「" + name(opening) + "」が後から開かれたため、「" + name(dropped) + "」は開いていません。",
        "“" + name(dropped) + "” was not opened: “" + name(opening) + "” was opened after it.");
    error = error ? *error + "\n\n" + message : message;
    markChanged();
}

std::optional<std::filesystem::path> EditorStore::destinationPanel(const std::string& name) {
    if (!services_.dialogs) return std::nullopt;
    const auto chosen = services_.dialogs->saveFile({
        .title = L10n::text("プロジェクトの保存先"),
        .message = L10n::text("映像と編集内容をまとめるプロジェクトを作成します。"),
        .proposedName = ProjectFiles::safeName(name) + std::string(ProjectFiles::packageExtension),
        .zipOnly = false,
    });
    if (!chosen) return std::nullopt;
    if (chosen->extension() == ProjectFiles::packageExtension) return chosen;
    return std::filesystem::path(chosen->string() + std::string(ProjectFiles::packageExtension));
}

void EditorStore::createProject(const std::string& name, MediaStorage storage) {
    if (projectBusy_) return;
    const std::string projectName = trimmed(name);
    const auto url = destinationPanel(projectName);
    if (!url) return;
    persist(emptyProject(projectName, storage), *url, true);
}

void EditorStore::save() {
    if (showingProjectStart_ || projectBusy_) return;
    if (!projectURL) {
        const auto url = destinationPanel(project.name);
        if (!url) return;
        persist(project, *url, true);
    } else {
        persist(project, *projectURL, false);
    }
}

void EditorStore::persist(const Project& saving, const std::filesystem::path& url, bool creating) {
    setProjectBusy(true);
    projectActivity = L10n::text("プロジェクトを保存しています…");
    setRate(0);
    movementPreviewID.reset();
    markChanged();
    emit activityChanged();

    // Edits may go on while the files are written; the revision and the document as it was tell
    // at the end whether the saved copy may replace the open document.
    const std::uint64_t revision = documentRevision_;
    const Uuid epoch = importEpoch;
    Project documentAtStart = project; // may differ from `saving` (a project being created)
    auto progress = [this](const std::string& text) {
        StoreTasks::post(this, [this, text] {
            projectActivity = text;
            markChanged();
            emit activityChanged();
        });
    };
    StoreTasks::run(
        this,
        [operations = projectFiles, saving, url, creating, progress] {
            return creating ? operations.create(saving, url, progress)
                            : operations.save(saving, url, progress);
        },
        [this, url, revision, epoch, documentAtStart = std::move(documentAtStart)](Project saved) {
            applyPersisted(std::move(saved), url, revision, epoch, documentAtStart);
        },
        [this](const std::string& message) {
            // Nothing of the document was lost: say so, or the user may think the edits went.
            error = message + "\n" +
                    L10n::choose("編集内容は開いたままで、まだ保存されていません。",
                                 "Your edits are still open and have not been saved.");
            setProjectBusy(false);
            markChanged();
        });
}

void EditorStore::applyPersisted(Project saved, const std::filesystem::path& url,
                                 std::uint64_t revisionAtStart, const Uuid& epochAtStart,
                                 const Project& documentAtStart) {
    if (importEpoch != epochAtStart) {
        // Another document was opened meanwhile; the package on disk is complete but is not
        // the one open now.
        setProjectBusy(false);
        markChanged();
        return;
    }
    if (documentRevision_ == revisionAtStart && project == documentAtStart) {
        project = std::move(saved);
        dirty = false;
    } else {
        // Edited while saving: keep the edits, adopt only the locations the save gave the files,
        // and leave the document marked as changed.
        const auto paths = savedPaths(saved);
        project = ProjectFiles::mapPaths(
            project, [&](const std::string& path, std::string_view category, const std::string& id) {
                const auto it = paths.find({std::string(category), id});
                return it == paths.end() ? path : it->second;
            });
        dirty = true;
    }
    settleLists(project);
    projectURL = url;
    setShowingProjectStart(false);
    status = savedMessage();
    importEpoch = Uuid::random();
    renderedKey.clear();
    refresh();
    setProjectBusy(false);
    markChanged();
}

void EditorStore::loadProject(const std::filesystem::path& chosen, std::function<void()> opened) {
    // A save or share in flight would bind its result to whatever document is open when it ends.
    if (projectBusy_) return;
    const std::filesystem::path url = ProjectFiles::openedItem(chosen);
    // The file may be large or hostile: it is read and decoded off the main thread while the
    // window shows the busy sheet, and the open document stays as it is until the read has
    // succeeded. Being busy keeps every other replacement of the document out meanwhile.
    setProjectBusy(true);
    readingProject_ = url;
    projectActivity = L10n::text("プロジェクトを読み込んでいます…");
    markChanged();
    emit activityChanged();
    struct Read {
        Project project;
        bool folder = false;
    };
    const std::uint64_t document = documentGeneration_;
    StoreTasks::run(
        this,
        [read = projectFiles.read, url] {
            // The file's text and its parse are gone once it is read or refused; their memory,
            // many times the file, goes back to the system rather than staying with the window.
            struct GiveBack {
                ~GiveBack() { StoreTasks::releaseFreedMemory(); }
            } giveBack;
            Read result{read(url, true), false};
            result.folder = std::filesystem::is_directory(url);
            return result;
        },
        [this, url, document, opened = std::move(opened)](Read result) {
            readingProject_.reset();
            setProjectBusy(false);
            if (documentGeneration_ != document) return;
            // A project handed over while this one was read is the one the user wants now.
            if (handedProject_) {
                tellNotOpened(url, handedProject_->url);
                return;
            }
            installOpenedProject(std::move(result.project), url, result.folder);
            if (opened) opened();
        },
        [this](const std::string& message) {
            readingProject_.reset();
            error = error ? *error + "\n\n" + message : message;
            setProjectBusy(false);
            markChanged();
        });
}

void EditorStore::installOpenedProject(Project opened, const std::filesystem::path& url, bool folder) {
    clearExportRange();
    replaceProject(std::move(opened));
    checkMediaLinks();
    reader = newPreviewReader();
    ++mediaRevision;
    projectURL = folder ? std::optional(url) : std::nullopt;
    importEpoch = Uuid::random();
    setShowingProjectStart(false);
    undoStack.clear();
    redoStack.clear();
    setTool(std::nullopt);
    setSelectedGraphic(std::nullopt);
    pendingPoints.clear();
    setPickingGround(false);
    protectionEditing = false;
    setSelected(0);
    normalize();
    dirty = false;
    status = L10n::text("プロジェクトを開きました");
    markChanged();
}

void EditorStore::shareProject() {
    if (showingProjectStart_ || projectBusy_) return;
    setRate(0);
    movementPreviewID.reset();
    markChanged();
    if (!services_.dialogs) return;
    const auto url = services_.dialogs->saveFile({
        .title = L10n::text("映像入りの共有用ZIPを作成"),
        .message = L10n::text(
            "読み込んだ映像と使用素材をすべてコピーします。相手は解凍してプロジェクトを開けば編集できます。"),
        .proposedName = ProjectFiles::safeName(project.name) + L10n::text("-共有.zip"),
        .zipOnly = true,
    });
    if (!url) return;

    setProjectBusy(true);
    projectActivity = L10n::text("共有に必要な映像・素材をまとめています…");
    emit activityChanged();
    auto progress = [this](const std::string& text) {
        StoreTasks::post(this, [this, text] {
            projectActivity = text;
            markChanged();
            emit activityChanged();
        });
    };
    StoreTasks::run(
        this,
        [operations = projectFiles, copy = project, destination = *url, progress] {
            operations.share(copy, destination, progress);
        },
        [this, destination = *url] {
            status = L10n::text("共有用ZIPを作成しました • 解凍して同じか新しいバージョンで開けます");
            if (services_.dialogs) services_.dialogs->reveal(destination);
            setProjectBusy(false);
            markChanged();
        },
        [this](const std::string& message) {
            error = message;
            setProjectBusy(false);
            markChanged();
        });
}

void EditorStore::startDemo() {
    // Like every other lifecycle command: a create or save in flight would otherwise end by
    // binding this document to its package.
    if (projectBusy_) return;
    clearExportRange();
    Project demo = demoProject();
    demo.mediaStorage = MediaStorage::link;
    if (currentRing) {
        for (Segment& s : demo.segments.edit())
            for (Graphic& g : s.graphics.edit())
                if (g.kind == GraphicKind::ring) g.movie = *currentRing;
    }
    replaceProject(std::move(demo));
    projectURL.reset();
    setShowingProjectStart(false);
    undoStack.clear();
    redoStack.clear();
    setSelected(2);
    normalize();
    localTime = 0.8;
    dirty = false;
    refresh();
    markChanged();
}

void EditorStore::switchOrganizerTimeline(const Uuid& id) {
    if (projectBusy_ || exporting || processingAsset() || protecting_ || trackingJob) return;
    if (project.organizerTimelineID == id || !project.organizerTimelines) return;
    const auto& timelines = *project.organizerTimelines;
    if (std::none_of(timelines.begin(), timelines.end(),
                     [&](const OrganizerTimeline& t) { return t.id == id; }))
        return;

    Project switched = project;
    try {
        switched.selectOrganizerTimeline(id);
        switched.validate();
        if (projectURL) switched = projectFiles.save(switched, *projectURL, {});
    } catch (const std::exception& e) {
        error = StoreTasks::describe(e);
        markChanged();
        return;
    }

    cancelTracking();
    setRate(0);
    movementPreviewID.reset();
    clearExportRange();
    importEpoch = Uuid::random();
    replaceProject(std::move(switched));
    undoStack.clear();
    redoStack.clear();
    setTool(std::nullopt);
    pendingPoints.clear();
    setPickingGround(false);
    protectionEditing = false;
    setCutoutEditing(false);
    setCalibration(false);
    setSelected(0);
    base.reset();
    foreground.reset();
    sprites.clear();
    playerRepairs.clear();
    reader = newPreviewReader();
    ++mediaRevision;
    checkMediaLinks();
    normalize();
    dirty = !projectURL;
    ++timelineFitRequest;
    status = L10n::choose("クリップを切り替えました • " + project.name, "Switched clip • " + project.name);
    markChanged();
}

} // namespace zb
