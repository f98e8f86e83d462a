// Noticing media files that went missing and pointing a medium at a new file.

#include "store/EditorStore.h"

#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "render/SourceMovie.h"
#include "store/StoreTasks.h"

#include <cmath>
#include <system_error>

namespace zb {

namespace {

// Keeps the set of media whose files are gone in step with the disk, and gives a medium a new file
// when the user picks one. checkMediaLinks() compares a fresh scan with missingMedia and resets
// the preview only when the two differ. A relink goes from reconnectPanel() to reconnect(), which
// probes the file in a background task and then changes the project in the completion handler. The
// reconnecting flag admits one relink at a time, and importEpoch tells the handler whether the
// project is still the one it started from.
bool fileExists(const std::string& path) {
    // With an error code exists() does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The frames a medium must offer: the furthest frame any clip of it shows; 1 when none does.
std::int64_t requiredFrames(const Project& project, const Uuid& mediaID) {
    std::int64_t required = 0;
    bool used = false;
    for (const Segment& s : project.segments) {
        if (s.mediaID != mediaID) continue;
        // Clips ending at frames 120 and 300 give 300, however short the later clip is, since
        // endFrame is a position in the source.
        required = used ? std::max(required, s.endFrame) : s.endFrame;
        used = true;
    }
    return used ? required : 1;
}

std::string mismatchMessage() {
    return L10n::text(
        "元の映像とフレームレート、または必要な長さが一致しません。元と同じ映像ファイルを選んでください。");
}

struct RelinkedFile {
    std::string path;
    std::int64_t frames = 0;
};

} // namespace

void EditorStore::checkMediaLinks() {
    std::set<Uuid> missing;
    for (const Media& m : project.media)
        if (m.path && !fileExists(*m.path)) missing.insert(m.id);
    // An unchanged set ends here, so repeated checks do not rebuild the reader or drop the
    // rendered frame.
    if (missing == missingMedia) return;

    const Media* shown = media();
    // Must be read before missingMedia is overwritten below, or a file that came back could not be
    // told from one that was there all along.
    const bool shownWasMissing = shown && missingMedia.contains(shown->id);
    missingMedia = std::move(missing);
    ++mediaRevision;
    reader = newPreviewReader();
    renderedKey.clear();
    if (shown && missingMedia.contains(shown->id)) {
        setRate(0);
        movementPreviewID.reset();
        clearPreviewLayers();
    } else if (shownWasMissing) {
        // The shown clip's file is back (moved back, or found by "Check again"): its frame is
        // rendered now, not only at the next edit or seek.
        refresh();
    }
    markChanged();
}

void EditorStore::reconnectPanel(const Uuid& mediaID) {
    if (reconnecting || !services_.dialogs) return;
    const auto it = std::find_if(project.media.begin(), project.media.end(),
                                 [&](const Media& m) { return m.id == mediaID; });
    if (it == project.media.end()) return;
    const auto chosen = services_.dialogs->openFiles({
        .message = L10n::choose("元の映像「" + it->name + "」を選んでください。",
                                "Choose the original video: " + it->name),
        .moviesOnly = true,
        .multiple = false,
    });
    if (!chosen.empty()) reconnect(mediaID, chosen.front());
}

void EditorStore::reconnect(const Uuid& mediaID, const std::filesystem::path& url) {
    if (reconnecting) return;
    const auto it = std::find_if(project.media.begin(), project.media.end(),
                                 [&](const Media& m) { return m.id == mediaID; });
    if (it == project.media.end()) return;
    // Every way out of the task below has to clear this again, or no further relink could start.
    reconnecting = true;
    reconnectError.reset();
    markChanged();

    const Uuid epoch = importEpoch;
    // The task works on copies, because the project may be edited while the file is probed.
    const Media medium = *it;
    const std::int64_t required = requiredFrames(project, mediaID);
    StoreTasks::run(
        this,
        [probe = movieProbe, copy = projectFiles.copyAsset, url, medium, required, packageURL = projectURL,
         storage = project.mediaStorage.value_or(MediaStorage::link)] {
            const std::string path = ProjectFiles::pathText(url);
            media::MovieInfo info;
            try {
                info = probe(path);
            } catch (const media::MediaError& e) {
                if (e.kind() == media::MediaError::Kind::noVideoTrack)
                    throw RenderError(L10n::text("映像トラックがありません。"));
                throw renderError(e);
            }
            // Rounded to single precision as the import does, so both sides of the comparison
            // below carry the same rounding.
            const double fps = static_cast<double>(static_cast<float>(info.fps));
            if (!(fps > 0) || !std::isfinite(info.duration) || !(info.duration > 0)) throw ModelError();
            RelinkedFile out;
            // Counted as the import counts it, or the medium's own file would be too short.
            out.frames = media::framesIn(info.fps, info.duration);
            // A 24 fps file for a 25 fps medium is off by 1 and refused; 30 against 29.97 is off
            // by 0.03 and passes. This precedes the copy, so a refused file never reaches the
            // package.
            if (!(std::abs(medium.fps - fps) < 0.05) || out.frames < required)
                throw RenderError(mismatchMessage());
            out.path = path;
            if (storage == MediaStorage::copy) {
                if (!packageURL) throw RenderError(L10n::text("先にプロジェクトを保存してください。"));
                out.path = copy(url, *packageURL, "Media", Uuid::random().toString()).string();
            }
            return out;
        },
        [this, epoch, mediaID](RelinkedFile file) {
            // Looked up again by id, since the medium may have moved or gone since the task began.
            const auto target = std::find_if(project.media.begin(), project.media.end(),
                                             [&](const Media& m) { return m.id == mediaID; });
            if (importEpoch != epoch || target == project.media.end()) {
                reconnecting = false;
                markChanged();
                return;
            }
            // Clips may have grown while the file was checked.
            if (file.frames < requiredFrames(project, mediaID)) {
                reconnectError = mismatchMessage();
                reconnecting = false;
                markChanged();
                return;
            }
            const std::size_t index = static_cast<std::size_t>(target - project.media.begin());
            // Taken before the first write, so the undo step holds the old path and frame count.
            checkpoint();
            Media& relinked = project.media[index];
            relinked.path = file.path;
            relinked.frameCount = file.frames;
            const std::string name = relinked.name;
            reader = newPreviewReader();
            ++mediaRevision;
            renderedKey.clear();
            base.reset();
            sprites.clear();
            // Returns early if the medium was not listed as missing, which is why the reader and
            // caches are reset above and refresh() is called regardless.
            checkMediaLinks();
            refresh();
            status = L10n::choose(name + " を再接続しました。保存すると新しい場所を記録します。",
                                  name + " relinked. Save to remember the new location.");
            reconnecting = false;
            markChanged();
        },
        [this](const std::string& message) {
            // The medium keeps its old path and frame count; only the message changes.
            reconnectError = message;
            reconnecting = false;
            markChanged();
        });
}

} // namespace zb
