#pragma once

// The one state object of the editor: the open project, its undo history, the playhead, the
// selection, the preview images and the state of every long-running operation. Panels read it
// and redraw on its signals; features add commands as free functions `name(EditorStore&, ...)`
// in files of their own.
//
// How state is exposed: every piece of state is a public field under its documented name,
// except the few whose assignment has reactions (the selection, the tool and canvas modes, the
// busy and start-screen flags, the preview-sound switch and the playback rate). Those are private
// with a getter of the same name and a `setX` that runs the reactions. Whoever changes state
// calls `markChanged()` afterwards; the store then emits `changed()` once, when control returns
// to the event loop, however many changes a command made. Hot paths have their own immediate
// signals.
//
// Threads: everything here is read and written on the main thread only. Work that leaves it
// (preview renders, save, share, file copies, analyses) captures the tokens it needs and hands
// its result back with a queued call that compares them again.

#include "canvas/CanvasServices.h"
#include "ghost/GhostReplay.h"
#include "materials/MaterialPreset.h"
#include "model/Model.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "render/NameStyle.h"
#include "repair/PlayerGroundRepair.h"
#include "rings/MotionAssets.h"
#include "rings/RingStyle.h"
#include "store/AnalysisJob.h"
#include "store/AudioBackend.h"
#include "store/CanvasDuplicateDrag.h"
#include "store/Clock.h"
#include "store/Dialogs.h"
#include "store/ExportResolution.h"
#include "store/LiveGestures.h"
#include "store/PreviewWorker.h"
#include "store/StatusLine.h"
#include "store/TimelineSelection.h"
#include "titles/OpeningTitleStyle.h"
#include "tracking/RingTrack.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zb {

class Pasteboard;
class PreviewAudioPlayer;
// State records of features that define them in their own headers; the store only holds them.
struct GraphicDrag;
struct PitchCoverDrag;
struct TimelinePasting;
struct TwoPointTrackingDraft;
enum class TrackingTimelineEdit;

// The outside world as the store sees it. Each may be null in tests that do not reach it.
struct EditorServices {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AudioBackend> audio;
    std::shared_ptr<PreviewWorker> previewWorker;
    std::shared_ptr<Pasteboard> pasteboard; // the system clipboard
};

// The package operations the store runs in the background. Replaceable so tests can make a
// save fail half-way on the thread that runs it.
struct ProjectFileOperations {
    std::function<Project(const Project&, const std::filesystem::path&,
                          const std::function<void(const std::string&)>&)>
        create;
    std::function<Project(const Project&, const std::filesystem::path&,
                          const std::function<void(const std::string&)>&)>
        save;
    std::function<Project(const std::filesystem::path&, bool allowMissing)> read;
    std::function<void(const Project&, const std::filesystem::path&,
                       const std::function<void(const std::string&)>&)>
        share;
    std::function<std::filesystem::path(const std::filesystem::path& source,
                                        const std::filesystem::path& root, std::string_view category,
                                        const std::string& id)>
        copyAsset;

    static ProjectFileOperations standard();
};

struct EditorStoreOptions {
    bool demo = false; // open the demo project at once
    // The material preset library file; empty means the default in the user's data folder.
    std::filesystem::path presetLibrary;
    // The folder of the application's resources; empty means "resources" beside the executable.
    std::filesystem::path resourceFolder;
};

class EditorStore : public QObject {
    Q_OBJECT

  public:
    using Options = EditorStoreOptions;

    explicit EditorStore(EditorServices services, Options options = {}, QObject* parent = nullptr);
    ~EditorStore() override;
    EditorStore(const EditorStore&) = delete;
    EditorStore& operator=(const EditorStore&) = delete;

    // "ZEMBROLITE/MaterialPresets.json" in the user's data folder.
    static std::filesystem::path defaultPresetLibrary();
    // "resources" beside the executable.
    static std::filesystem::path defaultResourceFolder();

    const EditorServices& services() const { return services_; }

    // Asks for one `changed()` when control returns to the event loop.
    void markChanged();

    // ---------------------------------------------------------------- derived getters
    // The selected clip, when `selected` names one.
    const Segment* segment() const;
    Segment* mutableSegment();
    // The medium of the selected clip, when both exist.
    const Media* media() const;
    // The source frame under the playhead; 0 without a clip or medium.
    std::int64_t frame() const;
    // The selected material: in the selected clip, else a title spanning clips from its own.
    std::optional<Graphic> graphic() const;
    struct GraphicLocation {
        std::size_t segmentIndex = 0;
        std::size_t graphicIndex = 0;
    };
    std::optional<GraphicLocation> selectedGraphicLocation() const;
    // The project's frame rate in frames per second (30 without a resolved rate).
    double projectFPS() const;

    // ---------------------------------------------------------------- undo history
    // Records the current project for undo; call immediately before changing it.
    void checkpoint();
    // Both end every live gesture first (`liveGestures`).
    void undo();
    void redo();
    // Takes the newest checkpoint back as if it had not been taken: the project returns to it and
    // leaves the history, while the selection, the playhead and playback stay as they are (the
    // Cancel of a gesture whose own step is the newest, LiveGesture::withdraw).
    void withdrawCheckpoint();
    // Brings playhead, selection and playback into a consistent state after a whole-project change.
    void normalize();
    // A revision of the document: raised by every checkpoint, undo, redo and replacement, so
    // work that took it can tell whether the document changed meanwhile.
    std::uint64_t documentRevision() const { return documentRevision_; }
    // Which document is open: raised only when another one replaces it (not by edits or saves),
    // so background work for the document, such as a player pack being read, can tell whether
    // its result still belongs here.
    std::uint64_t documentGeneration() const { return documentGeneration_; }

    // ---------------------------------------------------------------- project lifecycle
    bool confirmDiscard();
    void newProject();
    void openProject();
    // Opens a document handed to the program (command line, a second start, a file manager).
    // A project handed while another task holds the document (a read, a save) waits for it
    // and then opens instead of what that read brings; of several handed meanwhile only the
    // last opens, and each one left unopened is named in `error`.
    void openProjectURL(const std::filesystem::path& url);
    void createProject(const std::string& name, MediaStorage storage);
    std::optional<std::filesystem::path> destinationPanel(const std::string& name);
    void persist(const Project& project, const std::filesystem::path& url, bool creating);
    void save();
    // Reads the project in the background (busy meanwhile) and installs it on success, then
    // calls `opened`; a failure only sets `error`.
    void loadProject(const std::filesystem::path& url, std::function<void()> opened = {});
    void shareProject();
    void startDemo();
    void switchOrganizerTimeline(const Uuid& id);
    // The new empty project: version 1, automatic frame rate, the given name and storage.
    static Project emptyProject(const std::string& name, std::optional<MediaStorage> storage);
    // "保存しました • " / "Saved • " followed by the storage label of the open document.
    std::string savedMessage() const;

    // ---------------------------------------------------------------- media import
    void importPanel();
    void importURLs(const std::vector<std::filesystem::path>& urls,
                    std::optional<std::size_t> at = std::nullopt);
    void appendMedia(const Media& media);
    // The clip every new medium gets: the whole movie, default pitch, current layer order.
    static Segment newClip(const Media& media);
    // Inserts a new video clip of a medium at a timeline position (clamped to the clip count)
    // and selects it; takes no checkpoint of its own.
    void insertMedia(const Media& media, std::size_t at);

    // ---------------------------------------------------------------- missing media, relinking
    void checkMediaLinks();
    void reconnectPanel(const Uuid& mediaID);
    void reconnect(const Uuid& mediaID, const std::filesystem::path& url);

    // ---------------------------------------------------------------- timeline commands
    void cut();
    void freeze();
    void duplicate();
    void mark();
    void setIn();
    void setOut();
    void keepRange();
    void deleteSelectedRange();
    void clearExportRange();
    void choose(int index);
    std::optional<TimelineExportRange> exportTimeRange() const;
    std::string exportRangeSummary() const;
    bool hasExportRangeMarks() const;
    void resetTimelineSelection();

    // ---------------------------------------------------------------- frame rate
    void setFrameRate(std::optional<FrameRate> rate);

    // ---------------------------------------------------------------- seams of other features
    // Ends every tracking interaction; safe when nothing runs.
    void cancelTracking();
    // Ends an Alt-drag duplication on the viewer, removing its copy; no checkpoint.
    void cancelCanvasDuplicateDrag();
    // Applies an edit to a copy of the selected material; one checkpoint when it changed.
    void editGraphic(const std::function<void(Graphic&)>& edit);
    // On a selected freeze clip, plays its movement preview from the start.
    void previewMovement();

    // ---------------------------------------------------------------- reactive properties
    int selected() const { return selected_; }
    void setSelected(int index);
    const std::optional<Uuid>& selectedGraphic() const { return selectedGraphic_; }
    void setSelectedGraphic(std::optional<Uuid> id);
    const std::optional<GraphicKind>& tool() const { return tool_; }
    void setTool(std::optional<GraphicKind> tool);
    bool cutoutEditing() const { return cutoutEditing_; }
    void setCutoutEditing(bool on);
    bool pickingGround() const { return pickingGround_; }
    void setPickingGround(bool on);
    bool protecting() const { return protecting_; }
    void setProtecting(bool on);
    bool calibration() const { return calibration_; }
    void setCalibration(bool on);
    bool projectBusy() const { return projectBusy_; }
    void setProjectBusy(bool busy);
    bool showingProjectStart() const { return showingProjectStart_; }
    void setShowingProjectStart(bool showing);
    bool previewAudioEnabled() const { return previewAudioEnabled_; }
    void setPreviewAudioEnabled(bool enabled);

    // ================================================================ state
    // ---- preview audio and view switches
    std::shared_ptr<PreviewAudioPlayer> previewAudio; // made by the preview-audio code on first use
    bool selectedTitleSubtitle = false;
    bool clipTransformEditing = false;
    bool timelineSnapping = true;

    // ---- document
    Project project = Project::makeNew();
    bool showingIntro = true;
    std::optional<std::filesystem::path> projectURL;
    std::string projectActivity;
    Uuid importEpoch = Uuid::random();

    // ---- view requests: raised by one to ask a panel to act once
    std::int64_t timelineFitRequest = 0;
    std::int64_t timelineRevealRequest = 0;
    std::int64_t titleLibraryRequest = 0;
    OpeningTitleStyle lastOpeningTitleStyle = OpeningTitleStyle::impact;
    std::int64_t viewerResetRequest = 0;
    std::int64_t viewerMarginRequest = 0;

    // ---- playhead and preview frame
    std::set<TimelineSelectionID> timelineSelection;
    double localTime = 0;
    std::optional<Uuid> movementPreviewID;
    // The timeline time at which a preview that plays one thing (a title's animation) ends its
    // playback; any change of the rate, a stop included, drops it.
    std::optional<double> playbackStopTime;
    std::optional<QImage> base;
    std::optional<QImage> foreground;
    std::unordered_map<Uuid, QImage> sprites;
    std::unordered_map<Uuid, PlayerGroundRepair::Patch> playerRepairs;
    // The mixed picture of the transition running at the playhead (1280 × 720), mixed as the
    // export mixes it; none outside transition windows. The viewer shows it instead of the clip.
    std::optional<QImage> transitionPicture;

    // ---- player repair and pitch cover
    std::optional<Uuid> playerRepairPicking;
    bool pitchCoverCropping = false;
    bool pitchCoverAdjusting = false;
    std::vector<Point> pitchCoverCropPoints;
    std::shared_ptr<PitchCoverDrag> pitchCoverDrag;
    std::string playerRepairPreparedKey;

    // ---- libraries and presets
    std::vector<std::filesystem::path> motionLibrary;
    std::vector<SquadPlayer> squadLibrary;
    bool squadLibraryPresented = false;
    std::optional<std::string> squadLibraryError;
    std::vector<MaterialPreset> materialPresets; // the saved looks, as loaded from the library
    std::optional<Uuid> pendingMaterialPresetID;
    std::shared_ptr<const MaterialPreset> pendingMaterialPreset;
    std::optional<MotionAsset> pendingMaterialPresetMovie;
    Uuid materialPresetRequestID = Uuid::random();
    MaterialPresetLibrary materialPresetLibrary;
    // Why the library could not be loaded; while set, the preset list must not be written back.
    std::optional<std::string> materialPresetLoadError;
    NameStyle pendingNameStyle = NameStyle::tag;
    std::optional<SquadPlayer> pendingNamePlayer;
    bool squadApplyToSelected = false;

    // ---- canvas tools and selection
    SpaceShape spaceShape = SpaceShape::polygon;
    // Assets prepared in the background, counted apart so that one finishing never ends the
    // other's busy state: ring or motion movies being prepared for a material, and dropped
    // images loading. Commands that wait for an asset read processingAsset().
    int ringPreparations = 0;
    int imageLoads = 0;
    bool processingAsset() const { return ringPreparations > 0 || imageLoads > 0; }
    std::optional<std::int64_t> selectedTeamRingIndex;
    bool protectionEditing = false;
    ProtectionStroke::Mode brushMode = ProtectionStroke::Mode::restore;
    double brushWidth = 24;
    std::vector<Point> brushDraft;
    std::optional<Uuid> brushSegment;
    bool detectingPlayer = false;
    Uuid cutoutRequestID = Uuid::random();
    // Set by the window that shows the cut-out refinement editor while `cutoutEditing` is on.
    // Without it the mode is never entered: it shuts the menus, the timeline and the keyboard
    // map, and nothing on screen would lead out of it.
    bool cutoutEditorInstalled = false;
    std::vector<Point> pendingPoints;
    bool hiddenGraphics = false;
    // Live presentation (not built yet: always off, nothing registered). While it is on, a
    // registered live static material is hit only where the current frame shows it.
    bool isLivePresentation = false;
    std::set<Uuid> liveStaticIDs;
    std::set<Uuid> visibleLiveStaticIDs;

    // ---- messages
    StatusLine status;
    std::optional<std::string> error;
    std::optional<std::string> previewError;

    // ---- export (the IN/OUT fields belong to the timeline commands)
    bool exporting = false;
    double exportProgress = 0;
    std::string exportStage;
    std::optional<std::string> exportFailure;
    ExportResolution exportResolution = ExportResolution::hd720;
    FrameRate activeExportFrameRate{30, 1};
    ExportResolution activeExportResolution = ExportResolution::hd720;
    bool exportIncludesAudio = true;
    std::optional<std::int64_t> inFrame;
    std::optional<std::int64_t> outFrame;
    std::optional<double> exportInTime;
    std::optional<double> exportOutTime;
    bool exportSelectionOnly = true;
    std::optional<std::string> activeExportRangeSummary;
    // Cancels the running export task; set by the task while it runs, empty otherwise.
    std::function<void()> cancelExportTask;
    // Adds the still images of one drop as black title clips from a clip index on, one after
    // another; installed by image materials.
    std::function<void(const std::vector<std::filesystem::path>& images, std::size_t index)> insertImageClips;

    // ---- dirty flag, clock and preview machinery
    bool dirty = false;
    double lastTick = 0;     // Clock::now() of the previous tick
    bool loading = false;    // a preview render is in flight
    std::string renderedKey; // key of the published preview images; empty forces a render
    // The project the transition picture was last mixed from: an edit inside a transition
    // window mixes again even when the playhead stays.
    std::shared_ptr<const Project> transitionRenderedProject;
    std::shared_ptr<FrameReader> reader;
    // Makes the preview reader; replaceable so tests can count or fake readers.
    std::function<std::shared_ptr<FrameReader>()> makePreviewReader;

    // ---- media files
    std::set<Uuid> missingMedia;
    std::int64_t mediaRevision = 0;
    bool showingReconnect = false;
    bool reconnecting = false;
    std::optional<std::string> reconnectError;
    std::optional<double> mediaCheckTime; // none: never checked, so the first tick checks

    // ---- render bookkeeping, undo and drags
    // History snapshots (`historyCopy`): they share what the document did not change since.
    std::vector<Project> undoStack; // oldest first, at most historyLimit
    std::vector<Project> redoStack; // most recently undone last
    static constexpr std::size_t historyLimit = 80;
    // Declared before every gesture the store holds, so it outlives them.
    LiveGestures liveGestures;
    // The material, handle or size drag or the brush stroke the canvas commands run; it holds
    // the drag's one checkpoint.
    LiveGesture canvasGesture;
    std::shared_ptr<GraphicDrag> activeDrag;
    // The pastes whose copied data is being decoded in the background, applied in the order
    // they were asked for (made by the first paste).
    std::shared_ptr<TimelinePasting> timelinePasting;
    std::optional<CanvasDuplicateDrag> canvasDuplicateDrag;
    std::optional<std::int64_t> pitchDragFrame;
    std::optional<std::int64_t> trackingDragFrame;
    std::int64_t trackingDragIndex = 0;
    std::optional<Uuid> trackingDragSegment;
    std::optional<std::int64_t> trackingResizeFrame;
    std::int64_t trackingEditRevision = 0;

    // ---- analysis engines and tracking. Engines run on analysis threads, check the job once
    // per analysed frame, report a fraction 0…1 and throw to fail or when stopped. They must not
    // touch the store. Each feature installs its default engine; an empty one means "not
    // available".
    using AnalysisProgress = std::function<void(double)>;
    std::function<RingTrack(const TrackingRunRequest&, RingTrackingJob&, const AnalysisProgress&)>
        trackingRunner;
    std::function<GhostReplayData(const Media&, const RingTrack&, RingTrackingJob&, double playbackSpeed,
                                  const AnalysisProgress&)>
        ghostReplayRunner;
    std::function<RingTrack(const Media&, std::int64_t start, std::int64_t end, Point seed, RingTrackingJob&,
                            TrackingTarget, const AnalysisProgress&)>
        trackingSeedRunner;
    std::function<PitchSpaceTrack(const Media&, std::int64_t start, std::int64_t end,
                                  const std::vector<Point>&, RingTrackingJob&, const AnalysisProgress&)>
        pitchTimelineRunner;
    // Installed by pitch-anchored spaces: the move or trim of such a space's timeline band, with
    // the arguments and answer of `editTrackingTimeline`. Empty: their bands are not re-timed.
    std::function<bool(EditorStore&, const Uuid& graphicID, const Uuid& segmentID, TrackingTimelineEdit,
                       std::int64_t deltaFrames)>
        editPitchTimeline;
    // Loaders run off the main thread and throw to fail.
    std::function<std::optional<MotionAsset>(RingStyle)> ringStyleLoader;
    std::function<MotionAsset()> manToManRingLoader;
    // Inspects a ring movie file (with green-key removal when asked); throws RenderError.
    std::function<MotionAsset(const std::filesystem::path&, bool removeGreen)> ringMovieInspector;
    // Reads what import and relinking need to know of a movie file; throws.
    std::function<media::MovieInfo(const std::string& path)> movieProbe;
    // The package operations of save, share, open and import.
    ProjectFileOperations projectFiles = ProjectFileOperations::standard();
    // Where documents handed to the application go when they are not projects: player packs
    // (".zembrolitesquad", any case) and organizer clip requests (".zembrolitehandoff"). Installed
    // by the player library and the organizer handoff.
    std::function<void(const std::filesystem::path&)> squadPackOpener;
    // Reads and decodes a player pack off the main thread; throws to refuse it. Installed by the
    // player library; replaceable so tests can hold a read at a known point.
    std::function<std::vector<SquadPlayer>(const std::filesystem::path&)> squadPackReader;
    // `discardAnswered`: the user has already agreed to leave unsaved changes behind.
    std::function<void(const std::filesystem::path&, bool discardAnswered)> handoffReceiver;
    // Installed by ghost replays: before a clip's speed changes, rebuilds ghosts that would be
    // too sparse at the new speed. None: nothing to rebuild, the caller applies the speed; true: a
    // rebuild runs and applies it when done; false: refused with its own status line.
    std::function<std::optional<bool>(std::size_t segmentIndex, double speed, double percent)>
        prepareGhostsForClipSpeed;

    std::optional<bool> trackingManualMode;
    std::shared_ptr<TwoPointTrackingDraft> twoPointTrackingDraft;
    std::int64_t trackingRepairMember = 0;
    std::unordered_map<std::string, MotionAsset> ringCache; // by file path
    std::optional<MotionAsset> currentRing;
    RingStyle currentRingStyle = RingStyle::rotating;
    std::optional<RGB> currentRingTintRGB;
    std::optional<MotionAsset> manToManRingMovie;
    bool loadingManToManRing = false;
    bool manToManRingLoadFailed = false;
    bool trackingPicking = false;
    double trackingSeconds = 3.0;
    double trackingProgress = 0;
    std::optional<TrackingAnalysisState> trackingAnalysis;
    std::shared_ptr<RingTrackingJob> trackingJob;
    std::optional<Uuid> trackingRepairID;
    std::vector<Point> teamPickingPoints;
    std::vector<Point> teamTrackingQueue;
    TrackingTarget trackingTarget = TrackingTarget::player;
    GraphicKind trackingKind = GraphicKind::ring;
    bool trackingAddTeam = false;
    bool recordingPitch = false;
    // Entries of the tracking pick mode, installed by it; empty while it is not available.
    std::function<void(EditorStore&, bool repair, GraphicKind kind, bool addTeam)> activateTracking;
    std::function<void(EditorStore&)> finishTeamPicking;

    // ---- canvas: what the canvas commands use of the features beside them
    CanvasServices canvasServices = CanvasServices::standard();

  signals:
    // One per command (coalesced); panels re-read what they show.
    void changed();
    // The preview images were replaced (base, foreground, sprites, repairs).
    void previewPublished();
    // The playhead moved (selected clip or local time), for the timeline and transport.
    void playheadMoved();
    // `projectActivity` changed while a long command runs.
    void activityChanged();

  private:
    void restoreHistoryProject(const Project& snapshot);
    void replaceProject(Project project);
    void installOpenedProject(Project opened, const std::filesystem::path& url, bool folder);
    void openHandedProject();
    void tellNotOpened(const std::filesystem::path& dropped, const std::filesystem::path& opening);
    void applyPersisted(Project saved, const std::filesystem::path& url, std::uint64_t revisionAtStart,
                        const Uuid& epochAtStart, const Project& documentAtStart);
    void endCanvasModesForSelection();
    void loadStarterLibrary(const std::filesystem::path& resourceFolder, bool demo);
    struct ImportJob;
    void importNext(const std::shared_ptr<ImportJob>& job);
    void applyImportedFile(ImportJob& job, Media medium, double sourceFPS);
    void abandonImport();
    std::shared_ptr<FrameReader> newPreviewReader();
    void clearPreviewLayers();

    EditorServices services_;
    bool changePending_ = false;
    std::uint64_t documentRevision_ = 0;
    // Raised each time another document is installed (new, open, demo, timeline switch).
    std::uint64_t documentGeneration_ = 0;

    // Reactive state behind the setters above.
    int selected_ = 0;
    std::optional<Uuid> selectedGraphic_;
    std::optional<GraphicKind> tool_;
    bool cutoutEditing_ = false;
    bool pickingGround_ = false;
    bool protecting_ = false;
    bool calibration_ = false;
    bool projectBusy_ = false;
    // What a running read started by `loadProject` opens; whether to leave the unsaved changes
    // was settled before it started.
    std::optional<std::filesystem::path> readingProject_;
    // The unsaved-changes question is open (its dialog runs an event loop of its own).
    bool askingDiscard_ = false;
    // The project handed over last while the document was busy, opened when that ends;
    // `discardAnswered`: it was handed during a read, whose question covers it too.
    struct HandedProject {
        std::filesystem::path url;
        bool discardAnswered = false;
    };
    std::optional<HandedProject> handedProject_;
    bool showingProjectStart_ = true;
    bool previewAudioEnabled_ = false;
    double rate_ = 0;
    // When what the preview's reader keeps for going back goes back, once stopped (Clock::now()).
    std::optional<double> keptFramesReleaseTime_;
    void releaseKeptFrames();

  public:
    // ---- playback, preview refresh and preview audio ----
    // Filled by the playback work; the members below are the ones the rest of the store calls.
    double rate() const { return rate_; }
    // Assigning a different value reconfigures the clock and re-syncs preview audio; a value
    // that is not finite pauses. Starting from a pause ends a tracking pick or analysis.
    void setRate(double rate);
    void togglePlayback();
    void shuttle(double direction);
    void step(double frames);
    void seekGlobal(double time);
    void tick();
    double timelineTime() const;
    double duration() const;
    void refresh();
    bool usesContinuousPreview() const;
    static std::string motionPreviewKey(const DocumentList<Graphic>& graphics);
    void synchronizePreviewAudio();
    void configureTimer();
    // A picture came while paused: what the reader keeps for going back stays a grace from now.
    // A seek's picture may take longer than the grace to decode; the frames read on the way are
    // for a turn back after the user has seen it.
    void putOffKeptFramesRelease();

    // The inputs of one preview render and the images it reads (store/PreviewRender.h).
    struct PreviewRequest;
    struct PreviewImages;
    // Reads the images of one preview frame on the preview worker and throws to fail.
    // Replaceable so tests can count and stage renders; the standard one reads through the
    // request's frame reader.
    using PreviewRenderer = std::function<void(const PreviewRequest&, PreviewImages&)>;
    static PreviewRenderer standardPreviewRenderer();
    PreviewRenderer previewRenderer = standardPreviewRenderer();
    // ---- end of playback, preview refresh and preview audio ----
};

} // namespace zb
