#include "store/EditorStore.h"
#include "store/StatusLine.h"

#include "store/ControlGesture.h"

#include "clips/ClipSpeedEditing.h"

#include "titles/OpeningTitleEditing.h"
#include "titles/TimelineText.h"
#include "tracking/TrackingEvaluation.h"
#include "tracking/TrackingPickMode.h"

#include "export/OrganizerReceive.h"
#include "ghost/GhostReplayInstall.h"
#include "materials/ImageMaterialEditing.h"
#include "materials/SquadLibraryEditing.h"
#include "model/DemoProject.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "pitch/PitchSpaceEditing.h"
#include "platform/settings/Settings.h"
#include "render/SourceMovie.h"
#include "rings/ManToManMotionAssets.h"
#include "rings/MotionAssetInspection.h"
#include "rings/RingStyleAssets.h"
#include "store/GraphicEdit.h"
#include "store/StoreTasks.h"
#include "timeline/TimelineEditing.h"
#include "tracking/RingTracker.h"
#include "tracking/TrackingForwardEdit.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <type_traits>

namespace zb {

ProjectFileOperations ProjectFileOperations::standard() {
    ProjectFileOperations ops;
    ops.create = [](const Project& p, const std::filesystem::path& url,
                    const std::function<void(const std::string&)>& progress) {
        return ProjectFiles::create(p, url, progress);
    };
    ops.save = [](const Project& p, const std::filesystem::path& url,
                  const std::function<void(const std::string&)>& progress) {
        return ProjectFiles::save(p, url, progress);
    };
    ops.read = [](const std::filesystem::path& url, bool allowMissing) {
        return ProjectFiles::read(url, allowMissing);
    };
    ops.share = [](const Project& p, const std::filesystem::path& url,
                   const std::function<void(const std::string&)>& progress) {
        ProjectFiles::share(p, url, progress);
    };
    ops.copyAsset = [](const std::filesystem::path& source, const std::filesystem::path& root,
                       std::string_view category,
                       const std::string& id) { return ProjectFiles::copyAsset(source, root, category, id); };
    return ops;
}

EditorStore::EditorStore(EditorServices services, Options options, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    status = StatusLine::ofState(L10n::text("DEMO • 映像をIMPORTするか、中央へドロップ"));
    lastTick = services_.clock ? services_.clock->now() : 0;

    // The export panel owns these preferences; the store reads them once.
    exportResolution = settings::stringValue("exportResolution") == std::optional<std::string>("1080p")
                           ? ExportResolution::fullHD1080
                           : ExportResolution::hd720;
    exportIncludesAudio = settings::boolValue("exportIncludesAudio").value_or(true);

    makePreviewReader = [] { return std::make_shared<FrameReader>(true); };
    reader = newPreviewReader();

    movieProbe = [](const std::string& path) { return media::probeMovie(path); };
    handoffReceiver = [this](const std::filesystem::path& url, bool discardAnswered) {
        receiveHandoff(*this, url, discardAnswered ? DiscardQuestion::alreadyAnswered : DiscardQuestion::ask);
    };
    ringMovieInspector = [](const std::filesystem::path& file, bool removeGreen) {
        return MotionAssets::inspect(file, removeGreen);
    };
    {
        const std::filesystem::path resources = options.resourceFolder.empty()
                                                    ? ManToManMotionAssets::applicationResources()
                                                    : options.resourceFolder;
        ringStyleLoader = [resources](RingStyle style) {
            return RingStyleAssets::load(style, {}, resources);
        };
        manToManRingLoader = [resources] {
            return ManToManMotionAssets::cache().load(ManToManMotionAssets::bundledURL(resources));
        };
    }
    trackingSeedRunner = [](const Media& media, std::int64_t start, std::int64_t end, Point seed,
                            RingTrackingJob& job, TrackingTarget target, const AnalysisProgress& progress) {
        return RingTracker::run(media, start, end, seed, job, std::nullopt, target, progress);
    };
    trackingRunner = TrackingForwardEdit::run;
    installGhostReplays(*this);
    installPitchSpaceTracking(*this);
    installTrackingPickMode(*this);
    installOpeningTitles(*this);
    installImageMaterials(*this);
    installTimelineText(*this);
    installSquadLibrary(*this);

    materialPresetLibrary.url =
        options.presetLibrary.empty() ? defaultPresetLibrary() : options.presetLibrary;
    // A broken library must not stop the editor from starting; the message stays for the
    // preset panels, which refuse to change the list while it stands.
    try {
        materialPresets = materialPresetLibrary.load();
    } catch (const std::exception& error) {
        materialPresets.clear();
        materialPresetLoadError = std::string(error.what());
    }

    if (options.demo) {
        showingIntro = false;
        project = demoProject();
        setSelected(2);
        localTime = 0.8;
        setShowingProjectStart(false);
    }
    resetTimelineSelection();
    configureTimer();
    loadStarterLibrary(options.resourceFolder.empty() ? defaultResourceFolder() : options.resourceFolder,
                       options.demo);
    refresh();
}

EditorStore::~EditorStore() {
    // Background work posts its results to this object; it must not outlive it. An analysis or
    // an export runs until it is told to stop, so both are told first: waiting for them to end on
    // their own would hold the closing window for as long as they take.
    if (trackingJob) trackingJob->stop();
    if (cancelExportTask) cancelExportTask();
    StoreTasks::waitForAll(this);
}

std::filesystem::path EditorStore::defaultPresetLibrary() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const std::filesystem::path folder =
        folders.isEmpty() ? std::filesystem::path() : std::filesystem::path(folders.first().toStdString());
    return folder / "ZEMBROLITE" / "MaterialPresets.json";
}

std::filesystem::path EditorStore::defaultResourceFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "resources";
}

void EditorStore::markChanged() {
    if (changePending_) return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            changePending_ = false;
            settleStatus(*this);
            emit changed();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<FrameReader> EditorStore::newPreviewReader() {
    return makePreviewReader ? makePreviewReader() : std::make_shared<FrameReader>(true);
}

void EditorStore::clearPreviewLayers() {
    base.reset();
    foreground.reset();
    sprites.clear();
    playerRepairs.clear();
    playerRepairPreparedKey.clear();
}

// ------------------------------------------------------------------ starter ring movies

void EditorStore::loadStarterLibrary(const std::filesystem::path& resourceFolder, bool demo) {
    // A missing or malformed list simply means no starter rings; it is not worth a message.
    try {
        std::ifstream in(resourceFolder / "StarterLibrary.json", std::ios::binary);
        if (!in) return;
        const nlohmann::json list = nlohmann::json::parse(in);
        if (!list.is_array()) return;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : list) {
            if (!entry.is_string()) return;
            const std::string text = entry.get<std::string>();
            files.push_back(!text.empty() && text.front() == '/' ? std::filesystem::path(text)
                                                                 : resourceFolder / text);
        }
        motionLibrary = std::move(files);
    } catch (const std::exception&) {
        return;
    }
    if (motionLibrary.empty() || !ringMovieInspector) return;

    const std::filesystem::path first = motionLibrary.front();
    StoreTasks::run(
        this, [inspect = ringMovieInspector, first] { return inspect(first, true); },
        [this, first, demo](MotionAsset asset) {
            ringCache[first.string()] = asset;
            if (currentRingStyle == RingStyle::rotating) currentRing = asset;
            if (demo && !dirty) {
                for (Segment& s : project.segments.edit())
                    for (Graphic& g : s.graphics.edit())
                        if (g.kind == GraphicKind::ring) g.movie = asset;
                renderedKey.clear();
                refresh();
            }
            markChanged();
        },
        [this](const std::string& message) {
            error = message;
            markChanged();
        });
}

// ------------------------------------------------------------------ derived getters

const Segment* EditorStore::segment() const {
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= project.segments.size()) return nullptr;
    return &project.segments[static_cast<std::size_t>(selected_)];
}

Segment* EditorStore::mutableSegment() {
    // Through the changing access: the undo history may share the clip.
    if (!segment()) return nullptr;
    return &project.segments[static_cast<std::size_t>(selected_)];
}

const Media* EditorStore::media() const {
    const Segment* s = segment();
    if (!s) return nullptr;
    for (const Media& m : project.media)
        if (m.id == s->mediaID) return &m;
    return nullptr;
}

std::int64_t EditorStore::frame() const {
    const Segment* s = segment();
    const Media* m = media();
    if (!s || !m) return 0;
    return s->sourceFrame(localTime, m->fps);
}

std::optional<EditorStore::GraphicLocation> EditorStore::selectedGraphicLocation() const {
    if (!selectedGraphic_) return std::nullopt;
    if (const Segment* s = segment())
        for (std::size_t i = 0; i < s->graphics.size(); ++i)
            if (s->graphics[i].id == *selectedGraphic_)
                return GraphicLocation{static_cast<std::size_t>(selected_), i};
    // A title that spans clips is stored in one clip and shown (and selected) in the others.
    for (std::size_t c = 0; c < project.segments.size(); ++c) {
        const auto& graphics = project.segments[c].graphics;
        for (std::size_t i = 0; i < graphics.size(); ++i) {
            const Graphic& g = graphics[i];
            if (g.id == *selectedGraphic_ && g.kind == GraphicKind::openingTitle && g.openingTitle &&
                g.openingTitle->spansClips.value_or(false))
                return GraphicLocation{c, i};
        }
    }
    return std::nullopt;
}

std::optional<Graphic> EditorStore::graphic() const {
    const auto location = selectedGraphicLocation();
    if (!location) return std::nullopt;
    return project.segments[location->segmentIndex].graphics[location->graphicIndex];
}

double EditorStore::projectFPS() const {
    return effectiveFrameRate(project.frameRateSettings).fps();
}

// ------------------------------------------------------------------ reactive properties

void EditorStore::setSelected(int index) {
    const bool differs = index != selected_;
    selected_ = index;
    if (differs) {
        clipTransformEditing = false;
        cutoutRequestID = Uuid::random(); // a running player detection is dropped
        detectingPlayer = false;
        playerRepairPicking.reset();
        pitchCoverCropping = false;
        pitchCoverAdjusting = false;
        pitchCoverCropPoints.clear();
        pitchCoverDrag.reset();
        playerRepairPreparedKey.clear();
    }
    markChanged();
}

void EditorStore::setSelectedGraphic(std::optional<Uuid> id) {
    const bool differs = id != selectedGraphic_;
    selectedGraphic_ = id;
    if (differs) {
        selectedTitleSubtitle = false;
        selectedTeamRingIndex.reset();
        playerRepairPicking.reset();
        pitchCoverCropping = false;
        pitchCoverAdjusting = false;
        pitchCoverCropPoints.clear();
        pitchCoverDrag.reset();
    }
    markChanged();
}

void EditorStore::endCanvasModesForSelection() {
    playerRepairPicking.reset();
    pitchCoverCropping = false;
    pitchCoverAdjusting = false;
    pitchCoverCropPoints.clear();
    pitchCoverDrag.reset();
}

void EditorStore::setTool(std::optional<GraphicKind> tool) {
    tool_ = tool;
    cutoutRequestID = Uuid::random();
    detectingPlayer = false;
    if (tool) endCanvasModesForSelection();
    markChanged();
}

void EditorStore::setCutoutEditing(bool on) {
    if (on && !cutoutEditorInstalled) return;
    cutoutEditing_ = on;
    if (on) endCanvasModesForSelection();
    markChanged();
}

void EditorStore::setPickingGround(bool on) {
    pickingGround_ = on;
    if (on) endCanvasModesForSelection();
    markChanged();
}

void EditorStore::setProtecting(bool on) {
    protecting_ = on;
    if (on) endCanvasModesForSelection();
    markChanged();
}

void EditorStore::setCalibration(bool on) {
    calibration_ = on;
    if (on) endCanvasModesForSelection();
    markChanged();
}

void EditorStore::setProjectBusy(bool busy) {
    projectBusy_ = busy;
    synchronizePreviewAudio();
    markChanged();
    // Later, so the task that ended settles its own result first (a read handed over meanwhile
    // is dropped in favour of the handed project).
    if (!busy && handedProject_) StoreTasks::post(this, [this] { openHandedProject(); });
}

void EditorStore::setShowingProjectStart(bool showing) {
    showingProjectStart_ = showing;
    synchronizePreviewAudio();
    markChanged();
}

void EditorStore::setPreviewAudioEnabled(bool enabled) {
    previewAudioEnabled_ = enabled;
    synchronizePreviewAudio();
    markChanged();
}

// ------------------------------------------------------------------ undo history

// Snapshots share the clips, materials, media and markers the document did not change since
// (model/DocumentList.h): a step of the history costs what its edit touched, not a project.
// They move, never copy, within the stacks: an ordinary copy would copy every element.
static_assert(std::is_nothrow_move_constructible_v<Project> && std::is_nothrow_move_assignable_v<Project>);

void EditorStore::checkpoint() {
    ++trackingEditRevision;
    ++documentRevision_;
    if (undoStack.size() >= historyLimit) undoStack.erase(undoStack.begin());
    undoStack.push_back(historyCopy(project));
    redoStack.clear();
    dirty = true;
    markChanged();
}

void EditorStore::undo() {
    // An Alt-drag duplication writes its copy without a step of its own: taking the copy away is
    // its undo, and the history stays as it is.
    const bool duplicating = canvasDuplicateDrag.has_value();
    cancelCanvasDuplicateDrag();
    liveGestures.endAll();
    if (duplicating || undoStack.empty()) return;
    Project snapshot = std::move(undoStack.back());
    undoStack.pop_back();
    redoStack.push_back(historyCopy(project));
    restoreHistoryProject(snapshot);
}

void EditorStore::redo() {
    const bool duplicating = canvasDuplicateDrag.has_value();
    cancelCanvasDuplicateDrag();
    liveGestures.endAll();
    if (duplicating || redoStack.empty()) return;
    Project snapshot = std::move(redoStack.back());
    redoStack.pop_back();
    undoStack.push_back(historyCopy(project));
    restoreHistoryProject(snapshot);
}

void EditorStore::withdrawCheckpoint() {
    if (undoStack.empty()) return;
    Project snapshot = std::move(undoStack.back());
    undoStack.pop_back();
    ++trackingEditRevision;
    ++documentRevision_;
    project = restoredCopy(snapshot);
    renderedKey.clear();
    refresh();
    markChanged();
}

void EditorStore::restoreHistoryProject(const Project& snapshot) {
    // The cut-out editor works on a material the restored project may not hold.
    if (cutoutEditing_) setCutoutEditing(false);
    // Undoing or redoing a speed change keeps the playhead on the picture the user was looking at.
    const auto focus = clipSpeedHistoryFocus(*this, snapshot);
    ++documentRevision_;
    project = restoredCopy(snapshot);
    if (!focus) {
        normalize();
        return;
    }
    cancelTracking();
    setRate(0);
    movementPreviewID.reset();
    restoreClipSpeedFocus(*this, *focus);
    dirty = true;
    renderedKey.clear();
    ++timelineRevealRequest;
    refresh();
    markChanged();
}

void EditorStore::normalize() {
    ++viewerResetRequest;
    cancelTracking();
    setRate(0);
    movementPreviewID.reset();
    const int count = static_cast<int>(project.segments.size());
    setSelected(count == 0 ? 0 : std::clamp(selected_, 0, count - 1));
    localTime = 0;
    setSelectedGraphic(std::nullopt);
    resetTimelineSelection();
    dirty = true;
    renderedKey.clear();
    refresh();
    markChanged();
}

// ------------------------------------------------------------------ seams used by other features

void EditorStore::resetTimelineSelection() {
    timelineSelection.clear();
    if (const Segment* s = segment()) timelineSelection.insert(TimelineSelectionID::segment(s->id));
    markChanged();
}

void EditorStore::cancelTracking() {
    // The man-to-man ring movie is drawn from the running job's or the pending draft's state,
    // so only then does the preview change when they go.
    const bool refreshAfter = manToManRingMovie && (trackingJob || twoPointTrackingDraft);
    clearMaterialPreset(*this);
    twoPointTrackingDraft.reset();
    trackingRepairMember = 0;
    trackingManualMode.reset();
    teamPickingPoints.clear();
    teamTrackingQueue.clear();
    trackingAddTeam = false;
    trackingRepairID.reset();
    if (trackingJob) trackingJob->stop();
    trackingJob.reset();
    trackingPicking = false;
    trackingAnalysis.reset();
    trackingProgress = 0;
    markChanged();
    if (refreshAfter) refresh();
}

void EditorStore::cancelCanvasDuplicateDrag() {
    if (!canvasDuplicateDrag) return;
    const CanvasDuplicateDrag drag = std::move(*canvasDuplicateDrag);
    canvasDuplicateDrag.reset();
    markChanged();
    if (drag.sessionID != importEpoch) return; // another project is open now
    const auto owner = std::ranges::find(project.segments, drag.ownerID, &Segment::id);
    if (owner == project.segments.end()) return;
    const auto copyIn = [&](const Segment& s) -> std::optional<Graphic> {
        const auto it = std::ranges::find(s.graphics, drag.copyID, &Graphic::id);
        return it == s.graphics.end() ? std::nullopt : std::optional(*it);
    };
    const auto expectedOwner = std::ranges::find(drag.expected.segments, drag.ownerID, &Segment::id);
    const std::optional<Graphic> expectedCopy =
        expectedOwner == drag.expected.segments.end() ? std::nullopt : copyIn(*expectedOwner);
    // A copy changed by something else is no longer this drag's to take away.
    if (copyIn(*owner) != expectedCopy) return;
    erase_if(project.segments.edit(owner).graphics, [&](const Graphic& g) { return g.id == drag.copyID; });
    setSelectedGraphic(drag.original.id);
    timelineSelection = {TimelineSelectionID::graphic(drag.ownerID, drag.original.id)};
    status = L10n::choose("複製を取り消しました", "Duplication cancelled");
    refresh();
}

void EditorStore::editGraphic(const std::function<void(Graphic&)>& edit) {
    // A control gesture (a slider drag, a typing session) takes one checkpoint for all of its values.
    editSelectedGraphic(*this, edit, [this] { return checkpointMaterialEdit(*this); });
}

bool editSelectedGraphic(EditorStore& store, const std::function<void(Graphic&)>& edit,
                         const std::function<bool()>& checkpoint) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return false;
    const Graphic before =
        std::as_const(store.project).segments[location->segmentIndex].graphics[location->graphicIndex];
    Graphic copy = before;
    const Segment* shown = store.segment();
    // A manually keyed material on a video clip keeps its size per frame: the edit sees the size
    // in effect at the playhead, and a changed size becomes a size key there.
    if (shown && shown->kind == Segment::Kind::video && before.isManualTracking()) {
        const std::int64_t at = store.frame();
        const double inEffect = trackingSize(before, static_cast<double>(at));
        copy.size = inEffect;
        edit(copy);
        const double edited = copy.size;
        copy.size = before.size;
        if (edited != inEffect) setTrackingSize(copy, at, edited);
    } else {
        edit(copy);
    }
    if (copy == before) return false;
    if (!checkpoint()) return false;
    if (copy.groundRGB != before.groundRGB || copy.keyTolerance != before.keyTolerance)
        copy.playerCutoutPNG.reset(); // the stored cut-out was made with the old key
    // Player materials are prepared by the preview (sprites, repairs); others draw from the project.
    const bool prepared =
        hasPlayerCutout(copy.kind) || supportsGroundRepair(copy.kind) || hasPlayerCutout(before.kind);
    // Moved into place: a pitch-anchored space holds a minute of outlines.
    store.project.segments[location->segmentIndex].graphics[location->graphicIndex] = std::move(copy);
    if (prepared) store.refresh();
    store.markChanged();
    return true;
}

void EditorStore::previewMovement() {
    const Segment* s = segment();
    if (!s || s->kind != Segment::Kind::freeze) return;
    movementPreviewID = s->id;
    localTime = 0;
    setRate(1);
    refresh();
    markChanged();
}

} // namespace zb
