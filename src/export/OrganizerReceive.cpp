/*
 * Turns an organizer request into a new edit project and opens it. receiveHandoff marks the store
 * as busy and hands a task the root and copies of the store's probe, read and create functions;
 * the task reads the request, builds the project and saves it as a package. Each item adds either
 * its movie as one clip or the content of an earlier edit, all into one project, which is then
 * split into timelines. The store opens the package once the task succeeds.
 */
#include "export/OrganizerReceive.h"

#include "export/OrganizerHandoffFiles.h"
#include "model/InvalidAt.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "model/ResolvedPath.h"
#include "render/SourceMovie.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

#include <cmath>
#include <unordered_map>

namespace zb {

namespace {

namespace fs = std::filesystem;

constexpr double kMaxFrameRate = 240;
constexpr double kMaxDuration = 864'000; // ten days, exclusive

[[noreturn]] void unusableMovie(const fs::path& movie) {
    throw RefusedBecause(
        L10n::text("クリップの映像を使えません（映像がないか、フレームレートか長さが範囲外です）：") +
        movie.filename().string());
}

// The movie the organizer placed for an item: the name follows the request's version only.
fs::path itemMovie(const OrganizerHandoff& request, const fs::path& folder,
                   const OrganizerHandoff::Item& item) {
    if (request.version == 1) return folder / "source.mp4";
    return folder / ("source-" + item.id.toString() + ".mp4");
}

void appendMovie(Project& project, const OrganizerHandoff& request, const fs::path& folder,
                 const OrganizerHandoff::Item& item, const HandoffSources& sources) {
    const fs::path movie = itemMovie(request, folder, item);
    const std::string path = ProjectFiles::pathText(movie);
    media::MovieInfo info;
    try {
        info = sources.probe(path);
    } catch (const media::MediaError& error) {
        if (error.kind() == media::MediaError::Kind::noVideoTrack) unusableMovie(movie);
        throw renderError(error);
    }
    const double fps = info.fps;
    const double duration = info.duration;
    // The finite check is needed because NaN compares false with both limits and would pass them.
    // Exactly 240 fps is accepted, while a duration of exactly 864,000 seconds is refused.
    if (!std::isfinite(fps) || fps <= 0 || fps > kMaxFrameRate) unusableMovie(movie);
    if (!std::isfinite(duration) || duration <= 0 || duration >= kMaxDuration) unusableMovie(movie);
    // The product is cut down to whole frames, with at least one: 10.5 s at 30 fps gives 315, and
    // 0.01 s at 30 fps gives 0.3, so 1. The limits above keep it below 207,360,001.
    const auto frames = std::max<std::int64_t>(1, static_cast<std::int64_t>(duration * fps));

    Media medium;
    medium.id = Uuid::random();
    medium.name = item.name;
    medium.path = path;
    // Ties the medium to its item: the split into timelines picks media by this id, and clips by
    // their media.
    medium.handoffItemID = item.id;
    medium.fps = fps;
    medium.frameCount = frames;
    project.media.push_back(medium);
    project.segments.push_back(EditorStore::newClip(medium));
}

// Takes over the clips of an earlier edit of the item with new ids; returns the earlier project.
Project appendEarlierEdit(Project& project, const fs::path& root, const OrganizerHandoff::Item& item,
                          const HandoffSources& sources) {
    // Only an edit inside the handoff root may be reused: the path comes from the request.
    const std::string inside = resolvedPath(root).string() + "/";
    // Links are resolved on both sides before comparing, and the resolved path is also the one
    // read. The slash ending the root's text keeps a sibling folder whose name merely starts with
    // the root's name from matching.
    const fs::path path = resolvedPath(fs::path(*item.projectPath));
    if (!path.string().starts_with(inside))
        throw RefusedBecause(L10n::text("依頼が指す以前の編集が受け渡しフォルダーの外にあります。"));
    Project earlier = sources.readProject(path);

    // Old ids map to new ones, because two items may point to the same earlier edit and their
    // copies share one project until the split. Media go before clips and clips before markers, as
    // the later step looks up the ids recorded earlier.
    std::unordered_map<Uuid, Uuid> mediaIDs, clipIDs, storyIDs;
    for (Media medium : earlier.media) {
        const Uuid fresh = Uuid::random();
        mediaIDs[medium.id] = fresh;
        medium.id = fresh;
        medium.handoffItemID = item.id;
        project.media.push_back(std::move(medium));
    }
    for (Segment clip : earlier.segments) {
        const Uuid fresh = Uuid::random();
        clipIDs[clip.id] = fresh;
        clip.id = fresh;
        if (const auto it = mediaIDs.find(clip.mediaID); it != mediaIDs.end()) clip.mediaID = it->second;
        if (clip.storyID) {
            // Clips that shared a story id still share one: the first clip of a story creates the
            // new id and later ones reuse it.
            auto [it, added] = storyIDs.try_emplace(*clip.storyID);
            if (added) it->second = Uuid::random();
            clip.storyID = it->second;
        }
        project.segments.push_back(std::move(clip));
    }
    for (Marker marker : earlier.markers) {
        const auto it = clipIDs.find(marker.segmentID);
        if (it == clipIDs.end()) continue;
        marker.id = Uuid::random();
        marker.segmentID = it->second;
        project.markers.push_back(std::move(marker));
    }
    return earlier;
}

} // namespace

Project makeHandoffProject(const OrganizerHandoff& request, const fs::path& root,
                           const HandoffSources& sources) {
    Project project;
    project.version = 1;
    project.frameRateSettings.reset();
    project.name = request.name;
    project.mediaStorage = MediaStorage::link;
    project.organizerHandoff = request;

    const fs::path folder = OrganizerHandoffFiles::directory(request, root);
    std::unordered_map<Uuid, Project> earlier;
    for (const auto& item : request.itemList()) {
        if (item.projectPath)
            earlier.insert_or_assign(item.id, appendEarlierEdit(project, root, item, sources));
        else
            appendMovie(project, request, folder, item, sources);
    }

    // Runs after every item is in, since it sorts their content by item id. The first item's
    // timeline becomes the project itself. The split gives the timelines new frame rate settings,
    // so earlier ones can only be carried over after it.
    project.separateOrganizerTimelines();
    // Settings of an earlier edit follow its clip into that clip's timeline.
    const auto carryOver = [&](Project& target, const Uuid& id) {
        const auto it = earlier.find(id);
        if (it == earlier.end()) return;
        target.frameRateSettings = it->second.frameRateSettings;
        target.squadPlayers = it->second.squadPlayers;
    };
    if (project.organizerTimelineID) carryOver(project, *project.organizerTimelineID);
    if (project.organizerTimelines)
        for (auto& timeline : *project.organizerTimelines)
            carryOver(timeline.project, timeline.id);
    // The split validated its timelines before the settings were carried over, so the finished
    // project is checked again.
    project.validate();
    return project;
}

std::string handoffPackageName() {
    return "edit-" + Uuid::random().toString() + std::string(ProjectFiles::packageExtension);
}

void receiveHandoff(EditorStore& store, const fs::path& url, DiscardQuestion question) {
    if (store.projectBusy() || store.exporting) return;
    if (question == DiscardQuestion::ask && !store.confirmDiscard()) return;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.setProjectBusy(true);
    store.synchronizePreviewAudio();
    store.projectActivity = L10n::text("PLIMSOVARKETのクリップを受け取っています…");
    store.markChanged();
    emit store.activityChanged();

    const fs::path root = OrganizerHandoffFiles::root();
    // The functions are copied out of the store here, so the task works with its own copies and
    // does not reach into the store.
    const HandoffSources sources{
        .probe = store.movieProbe,
        .readProject = [read = store.projectFiles.read](const fs::path& path) { return read(path, false); },
    };
    const auto finish = [&store] {
        store.setProjectBusy(false);
        store.synchronizePreviewAudio();
        store.markChanged();
    };
    StoreTasks::run(
        &store,
        [url, root, sources, create = store.projectFiles.create] {
            // Reading and building come before anything is saved, so a refused request or an
            // unusable movie leaves no new package behind.
            const OrganizerHandoff request = OrganizerHandoffFiles::read(url, root);
            const Project project = makeHandoffProject(request, root, sources);
            const fs::path package = OrganizerHandoffFiles::directory(request, root) / handoffPackageName();
            create(project, package, {});
            return package;
        },
        [&store](fs::path package) {
            store.setProjectBusy(false);
            store.synchronizePreviewAudio();
            // Only a project that was really installed is announced; a failed open keeps its
            // own error and the project that was open before.
            store.loadProject(package, [&store] {
                store.status = L10n::text("PLIMSOVARKETから受け取りました");
                ++store.timelineFitRequest;
                store.markChanged();
            });
        },
        [&store, finish](const std::string& message) {
            store.error = message;
            finish();
        });
}

} // namespace zb
