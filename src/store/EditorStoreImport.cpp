// Bringing movie files into the open project: one medium, one clip and one undo step per file.

#include "store/EditorStore.h"

#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "render/SourceMovie.h"
#include "store/StoreTasks.h"
#include "timeline/TimelineEditing.h"

#include <QString>

#include <cmath>

namespace zb {

namespace {

// The file's name as shown; stray bytes of a name that is not UTF-8 show as replacement marks.
std::string fileName(const std::filesystem::path& url) {
    const std::string name = url.filename().string();
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

// What the background half of an import learns about one file.
struct ProbedFile {
    Media media; // id, name, path, fps and frame count; handoff id filled on apply
    double sourceFPS = 0;
};

// Probes one file (and copies it into the package in copy mode). Throws RenderError or ModelError
// with the message the user sees.
ProbedFile probeForImport(
    const std::function<media::MovieInfo(const std::string&)>& probe,
    const std::function<std::filesystem::path(const std::filesystem::path&, const std::filesystem::path&,
                                              std::string_view, const std::string&)>& copyAsset,
    const std::filesystem::path& url, MediaStorage storage,
    const std::optional<std::filesystem::path>& packageURL,
    const std::function<void(const std::string&)>& activity) {
    const std::string path = ProjectFiles::pathText(url);
    const std::string name = fileName(url);
    media::MovieInfo info;
    try {
        info = probe(path);
    } catch (const media::MediaError& e) {
        if (e.kind() == media::MediaError::Kind::noVideoTrack)
            throw RenderError(L10n::choose("映像トラックがありません: " + name, "No video track: " + name));
        throw renderError(e);
    }
    // The nominal rate is a single-precision value in the container's terms.
    const double fps = static_cast<double>(static_cast<float>(info.fps));
    if (!(fps > 0 && fps <= 240) || !std::isfinite(info.duration) || !(info.duration > 0)) throw ModelError();

    ProbedFile out;
    out.sourceFPS = fps;
    out.media.id = Uuid::random();
    out.media.name = name;
    out.media.path = path;
    out.media.fps = fps;
    // Counted at the file's exact rate: the single-precision one falls a hair short of 29.97002997…
    // and would lose the last frame of a 29.97 fps movie.
    out.media.frameCount = media::framesIn(info.fps, info.duration);

    if (storage == MediaStorage::copy) {
        if (!packageURL) throw RenderError(L10n::text("先にプロジェクトを保存してください。"));
        activity(L10n::choose("映像をコピーしています：" + name, "Copying video: " + name));
        out.media.path = copyAsset(url, *packageURL, "Media", out.media.id.toString()).string();
    }
    return out;
}

} // namespace

Segment EditorStore::newClip(const Media& media) {
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::video;
    s.mediaID = media.id;
    s.startFrame = 0;
    s.endFrame = media.frameCount;
    s.speed = 1.0;
    s.hold = 5.0;
    s.playerMask = true;
    s.pitch = defaultPitchQuad();
    s.perspective = false;
    s.materialLayerOrderVersion = 1;
    return s;
}

void EditorStore::insertMedia(const Media& media, std::size_t at) {
    const std::size_t p = std::min(at, project.segments.size());
    project.segments.insert(project.segments.begin() + static_cast<std::ptrdiff_t>(p), newClip(media));
    choose(static_cast<int>(p));
}

void EditorStore::importPanel() {
    if (!services_.dialogs) return;
    const auto chosen = services_.dialogs->openFiles({.message = {}, .moviesOnly = true, .multiple = true});
    if (!chosen.empty()) importURLs(chosen);
}

struct EditorStore::ImportJob {
    std::vector<std::filesystem::path> urls;
    std::size_t next = 0;
    std::size_t position = 0;
    Uuid epoch;
    std::optional<std::filesystem::path> packageURL;
    MediaStorage storage = MediaStorage::link;
    // "NAME: reason" of every file that failed so far, in list order.
    std::vector<std::string> failures;
};

void EditorStore::importURLs(const std::vector<std::filesystem::path>& urls, std::optional<std::size_t> at) {
    if (showingProjectStart_ || projectBusy_) return;
    auto job = std::make_shared<ImportJob>();
    job->urls = urls;
    job->epoch = importEpoch;
    job->packageURL = projectURL;
    job->storage = project.mediaStorage.value_or(MediaStorage::link);
    job->position = at.value_or(project.segments.size());

    setProjectBusy(true);
    projectActivity = L10n::text("映像を読み込んでいます…");
    setRate(0);
    movementPreviewID.reset();
    markChanged();
    emit activityChanged();
    importNext(job);
}

void EditorStore::importNext(const std::shared_ptr<ImportJob>& job) {
    if (job->next >= job->urls.size()) {
        setProjectBusy(false);
        checkMediaLinks();
        markChanged();
        return;
    }
    const std::filesystem::path url = job->urls[job->next++];
    auto activity = [this](const std::string& text) {
        StoreTasks::post(this, [this, text] {
            projectActivity = text;
            markChanged();
            emit activityChanged();
        });
    };
    StoreTasks::run(
        this,
        [probe = movieProbe, copy = projectFiles.copyAsset, url, storage = job->storage,
         packageURL = job->packageURL,
         activity] { return probeForImport(probe, copy, url, storage, packageURL, activity); },
        [this, job, url](ProbedFile probed) {
            if (importEpoch != job->epoch) return abandonImport();
            applyImportedFile(*job, std::move(probed.media), probed.sourceFPS);
            importNext(job);
        },
        [this, job, url](const std::string& message) {
            if (importEpoch != job->epoch) return abandonImport();
            // Every failed file is named in the one alert, so none of them looks imported.
            const std::string name = fileName(url);
            job->failures.push_back(message.find(name) != std::string::npos ? message
                                                                            : name + ": " + message);
            std::string text;
            for (const std::string& line : job->failures)
                text += (text.empty() ? "" : "\n") + line;
            error = text;
            markChanged();
            importNext(job);
        });
}

void EditorStore::abandonImport() {
    // The project was replaced under the import: nothing more is applied and nothing is said.
    setProjectBusy(false);
    checkMediaLinks();
    markChanged();
}

void EditorStore::applyImportedFile(ImportJob& job, Media medium, double sourceFPS) {
    // A new clip belongs to the same organizer item as the footage around it.
    if (const Media* selectedMedium = media(); selectedMedium && selectedMedium->handoffItemID)
        medium.handoffItemID = selectedMedium->handoffItemID;
    else if (!project.media.empty())
        medium.handoffItemID = std::as_const(project).media.front().handoffItemID;

    checkpoint();
    if (project.frameRateSettings && project.frameRateSettings->automatic &&
        !project.frameRateSettings->resolved)
        project.frameRateSettings->resolved = FrameRate::source(sourceFPS);
    project.media.push_back(medium);
    const std::size_t p = std::min(job.position, project.segments.size());
    insertMedia(medium, p);
    status = L10n::choose("読み込み完了 • " + medium.name, "Import complete • " + medium.name);
    job.position = p + 1;
    markChanged();
}

void EditorStore::appendMedia(const Media& medium) {
    // A double-clicked media card must not change a document being saved, exported or relinked.
    if (!canEditTimeline(*this)) return;
    checkpoint();
    if (medium.path && medium.titleBackground != true && project.frameRateSettings &&
        project.frameRateSettings->automatic && !project.frameRateSettings->resolved)
        project.frameRateSettings->resolved = FrameRate::source(medium.fps);
    insertMedia(medium, project.segments.size());
    markChanged();
}

} // namespace zb
