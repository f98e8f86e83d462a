/*
 * Puts opening titles into the project, plays the selected one and measures its drawn text. The
 * overlay/insert overload and the shortcut turn the selection and playhead into a drop target and
 * pass it to the addOpeningTitle that takes one. That function finishes its checks before it
 * touches the project, then takes an undo checkpoint, changes the segments and selects the new
 * graphic. Timing is stored in two ways that the later functions read back: a start time within
 * the hold for a freeze clip, a source frame for other clips. installOpeningTitles hands the
 * functions to the canvas services and the timeline hooks.
 */
#include "titles/OpeningTitleEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/TimelineSelection.h"
#include "timeline/TimelineEditing.h"
#include "titles/TimelineTitleRendering.h"
#include "titles/TitleRangeEditing.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// The shortest title: a title must start at least this long before the timeline ends.
constexpr double shortestTitle = 0.25;
constexpr double defaultDuration = 5;

// The clip refers to its medium by id alone, so the caller must also put `background` into the
// project's media. The title is copied in.
Segment blackTitleClip(const Media& background, const Graphic& title) {
    Segment clip;
    clip.id = Uuid::random();
    clip.kind = Segment::Kind::freeze;
    clip.mediaID = background.id;
    clip.startFrame = 0;
    clip.endFrame = 1;
    clip.speed = 1;
    // The hold gives this clip its length; the source range is a single frame. It starts out equal
    // to the title's own duration.
    clip.hold = defaultDuration;
    clip.graphics = {title};
    clip.playerMask = false;
    clip.perspective = false;
    clip.pitch = defaultPitchQuad();
    clip.materialLayerOrderVersion = 1;
    clip.titleCard = true;
    return clip;
}

// The current clip counts as selected when the timeline selection holds it or one of its bands.
bool currentClipSelected(const EditorStore& store, const Segment& current) {
    for (const TimelineSelectionID& item : timelineItems(store.project))
        if (item.segmentID == current.id && store.timelineSelection.contains(item)) return true;
    return false;
}

} // namespace

bool canAddOpeningTitle(const EditorStore& store) {
    return canEditTimeline(store) && !store.trackingJob && !store.processingAsset && !store.detectingPlayer;
}

// The start frame and local start time keep their defaults here; an overlay fills them in later,
// while a black title clip uses the graphic as it is.
Graphic newOpeningTitle(OpeningTitleStyle style) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = GraphicKind::openingTitle;
    g.points = {OpeningTitleRenderer::defaultAnchor(style)};
    g.text = sampleText(style);
    g.size = 1.0;
    g.colorRGB = RGB{1.0, 1.0, 1.0};
    g.entranceEnabled = false;
    g.entranceDefaultsVersion = 1;
    OpeningTitleSettings settings;
    settings.style = style;
    settings.subtitle = std::string(defaultSubtitle(style));
    settings.accentRGB = defaultAccent(style);
    settings.animationEnabled = true;
    settings.textScale = 1.0;
    // An empty name stands for the style's own typeface, the first entry of the inspector's font
    // picker.
    settings.fontName.clear();
    settings.duration = defaultDuration;
    g.openingTitle = settings;
    return g;
}

Media titleBackgroundMedium() {
    Media m;
    m.id = Uuid::random();
    m.name = L10n::choose("タイトル / 黒背景", "Title / Black");
    m.titleBackground = true;
    m.fps = 30;
    // One frame, matching the range 0 to 1 that blackTitleClip cuts from this medium.
    m.frameCount = 1;
    return m;
}

void addOpeningTitle(EditorStore& store, OpeningTitleStyle style, const OpeningTitleDropTarget& target) {
    if (!canAddOpeningTitle(store)) return;
    Project& project = store.project;
    Graphic title = newOpeningTitle(style);
    // A reference into the local `title`, so the timing written below is part of it when it is
    // copied into the project.
    OpeningTitleSettings& settings = *title.openingTitle;
    double localTime = 0;
    std::size_t index = 0;
    const bool insert = target.kind == OpeningTitleDropTarget::Kind::insert;
    if (insert) {
        // An index equal to the clip count is valid and appends: with three clips, 0 to 3 are
        // accepted.
        if (target.index > project.segments.size()) return;
        index = target.index;
    } else {
        localTime = target.localTime;
        // NaN and infinity are refused here, so the comparisons and frame arithmetic below work on
        // a real time.
        if (!std::isfinite(localTime) || localTime < 0) return;
        const auto clip = std::ranges::find(project.segments, target.segmentID, &Segment::id);
        if (clip == project.segments.end()) return;
        index = static_cast<std::size_t>(clip - project.segments.begin());
        const Media* media = project.mediaFor(*clip);
        if (!media) return;
        const double fps = media->fps;
        // A freeze shows the same source frame throughout, so a frame number could not tell where
        // in the hold the title starts. The time itself is stored.
        if (clip->kind == Segment::Kind::freeze) {
            if (!(localTime < clip->hold)) return;
            settings.localStartTime = localTime;
            settings.startFrame = clip->startFrame;
        } else {
            // Source frames become timeline seconds: 150 frames at 30 fps and speed 2 last 150 /
            // 30 / 2 = 2.5 s. The negated test below also refuses a length that is NaN.
            const double length = static_cast<double>(clip->endFrame - clip->startFrame) / fps / clip->speed;
            if (!(localTime < length)) return;
            // The title starts on the source frame shown there.
            settings.startFrame = clip->sourceFrame(localTime, fps);
            // The time is worked out again from the chosen frame, so the playhead and the
            // remaining length agree with what is stored. Frame 40 in a clip starting at frame 10,
            // at 30 fps and speed 1, gives 1.0 s.
            localTime = static_cast<double>(settings.startFrame - clip->startFrame) / fps / clip->speed;
        }
        // Measured to the end of the timeline, not of the clip. With a 12 s timeline, a clip at 8
        // s and a local time of 1.5 s, 2.5 s are left and the title lasts 2.5 s instead of 5. At a
        // local time of 3.9 s only 0.1 s is left and the title is refused.
        const double left = project.duration() - project.offset(index) - localTime;
        if (left < shortestTitle) {
            store.status = L10n::choose("タイムラインの終わりより少し前に置いてください",
                                        "Place the title a little before the timeline ends");
            store.markChanged();
            return;
        }
        settings.spansClips = true;
        settings.duration = std::min(left, defaultDuration);
    }

    // Every refusal has returned by now, so a rejected drop leaves playback, the tool and pending
    // points as they were.
    store.setRate(0);
    store.movementPreviewID.reset();
    store.cancelTracking();
    clearMaterialPreset(store);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.hiddenGraphics = false;
    store.lastOpeningTitleStyle = style;
    // Must come before the first change to the media or segments, so that undo returns to the
    // project without the title.
    store.checkpoint();

    if (insert) {
        // The medium and the clip that names it are added after the same checkpoint, so they are
        // undone together.
        const Media background = titleBackgroundMedium();
        project.media.push_back(background);
        project.segments.insert(project.segments.begin() + static_cast<std::ptrdiff_t>(index),
                                blackTitleClip(background, title));
    } else {
        project.segments[index].graphics.push_back(title);
    }
    // The clip is chosen before the local time is set, because localTime counts from the start of
    // the chosen clip. It is 0 for an inserted clip.
    store.choose(static_cast<int>(index));
    store.localTime = localTime;
    selectGraphicForEditing(store, title.id);
    ++store.timelineRevealRequest;
    store.refresh();
    store.status = insert ? L10n::choose("黒背景のタイトルを追加しました • 端をドラッグして長さを変更",
                                         "Black title clip added • Drag its edge to change duration")
                          : L10n::choose("タイトルを重ねました • 右側で文字・色・表示時間を編集",
                                         "Title overlaid • Edit text, colors and duration in the inspector");
    store.markChanged();
    emit store.playheadMoved();
}

// Without a current clip an overlay request does nothing. The check whether a title may be added
// is left to the overload called here.
void addOpeningTitle(EditorStore& store, OpeningTitleStyle style, bool overlay) {
    if (overlay) {
        if (const Segment* current = store.segment())
            addOpeningTitle(store, style, OpeningTitleDropTarget::overlay(current->id, store.localTime));
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(store.project.segments.size());
    // Keeps the index within the insert range: -1 becomes 0, and an empty project gives 0.
    const auto at = std::clamp<std::ptrdiff_t>(store.selected(), 0, count);
    addOpeningTitle(store, style, OpeningTitleDropTarget::insert(static_cast<std::size_t>(at)));
}

void addOpeningTitleShortcut(EditorStore& store) {
    // Checked here as well because the branch for a too short clip sets a status message without
    // reaching the check in addOpeningTitle.
    if (!canAddOpeningTitle(store)) return;
    const OpeningTitleStyle style = store.lastOpeningTitleStyle;
    const Segment* current = store.segment();
    const Media* media = store.media();
    const std::size_t count = store.project.segments.size();
    // With no current clip or no medium there is no length to compare the playhead with, so the
    // title clip goes to the end.
    if (!current || !media) {
        addOpeningTitle(store, style, OpeningTitleDropTarget::insert(count));
        return;
    }
    const double length = current->duration(media->fps);
    const double playhead = std::isfinite(store.localTime) ? store.localTime : 0;
    if (currentClipSelected(store, *current)) {
        if (std::isfinite(length) && length >= shortestTitle) {
            // Pulls the requested start back to leave 0.25 s of the clip: in a 4 s clip a playhead
            // at 3.9 s becomes 3.75 s, and a negative one becomes 0.
            addOpeningTitle(store, style,
                            OpeningTitleDropTarget::overlay(current->id,
                                                            std::min(length - shortestTitle, std::max(playhead, 0.0))));
        } else {
            store.status = L10n::choose("タイトルを置くには0.25秒以上のクリップを選んでください",
                                        "Choose a clip at least 0.25 seconds long for a title");
            store.markChanged();
        }
        return;
    }
    // Before the current clip while the playhead is in its first half, after it in its second.
    const std::ptrdiff_t at = store.selected() + (playhead > length / 2 ? 1 : 0);
    // For a 4 s clip at index 2, a playhead at 2.5 s inserts at 3, after the clip. Exactly 2.0 s
    // still inserts at 2, before it.
    addOpeningTitle(store, style,
                    OpeningTitleDropTarget::insert(static_cast<std::size_t>(
                        std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(count)))));
}

void previewOpeningTitle(EditorStore& store) {
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    const Segment& clip = store.project.segments[location->segmentIndex];
    const Graphic& g = clip.graphics[location->graphicIndex];
    if (g.kind != GraphicKind::openingTitle) return;
    double start = 0;
    if (clip.kind == Segment::Kind::freeze) {
        start = g.openingTitle ? g.openingTitle->localStartTime.value_or(0) : 0;
    } else {
        const Media* media = store.project.mediaFor(clip);
        const double fps = media ? media->fps : 30;
        const std::int64_t first = g.openingTitle ? g.openingTitle->startFrame : clip.startFrame;
        // A title may start on a frame before the clip's first one; it then plays from the clip's
        // start. Title frame 100 in a clip starting at 130, at 30 fps and speed 1, gives -1 s,
        // raised to 0.
        start = std::max(static_cast<double>(first - clip.startFrame) / fps / clip.speed, 0.0);
    }
    // Copied because `clip` and `g` refer into the project; after the store calls below only these
    // ids are used.
    const Uuid id = g.id, clipID = clip.id;
    // Put back after seeking and selecting the graphic, so previewing leaves the timeline
    // selection unchanged.
    const std::set<TimelineSelectionID> remembered = store.timelineSelection;
    const double at = store.project.offset(location->segmentIndex) + start;
    store.setRate(0);
    store.movementPreviewID.reset();
    store.seekGlobal(at);
    store.setSelectedGraphic(id);
    store.timelineSelection = remembered;
    store.refresh();
    // The rate was set to 0 above, so this toggle starts playback; if the rate is still 0
    // afterwards, no stop time is set. The stop lies one project frame before the title's end, but
    // never before its start: a title ending at 8 s at 30 fps stops near 7.967 s.
    store.togglePlayback();
    // The animation ends on the title's last frame; the clips after it are not played on.
    if (const auto range = titleTimelineRange(store.project, clipID, id); range && store.rate() != 0)
        store.playbackStopTime = std::max(range->upper - 1.0 / store.projectFPS(), at);
    store.markChanged();
}

std::vector<OpeningTitleRenderer::TextRegion> titleTextRegions(const EditorStore& store, const Graphic& graphic) {
    const Segment* current = store.segment();
    if (!current) return {};
    const Media* media = store.media();
    const double fps = media ? media->fps : 30;
    // A copy, so that a title card's duration can be replaced below without changing the caller's
    // graphic.
    Graphic measured = graphic;
    std::optional<double> time;
    for (const TimelineTitleSpan& span : timelineTitleSpans(store.project))
        if (span.graphic.id == graphic.id) {
            // Seconds since the title began: a playhead at 12 s in a span starting at 10 s gives 2
            // s. This also holds when the playhead is in a later clip than the one owning the
            // title.
            time = store.timelineTime() - span.range.lower;
            break;
        }
    if (!time) {
        time = openingTitleTime(graphic, *current, store.localTime, fps);
        // A black title clip's own title lasts the clip's hold.
        if (current->titleCard == true && (!graphic.openingTitle || !graphic.openingTitle->localStartTime)) {
            OpeningTitleSettings settings = graphic.openingTitle.value_or(OpeningTitleSettings{});
            settings.duration = current->hold;
            measured.openingTitle = settings;
        }
    }
    double t = *time;
    // The length of one frame, with 1/30 s when there is no medium and at most 1 s when the rate
    // is below 1 fps.
    const double firstFrame = !media ? 1.0 / 30 : fps >= 1 ? 1 / fps : 1;
    // Applies only while paused on the first frame of the selected title. The text is then
    // measured at half the duration, at most 0.9 s: a 5 s title at 0.9 s, a 1 s title at 0.5 s.
    if (store.rate() == 0 && store.selectedGraphic() == graphic.id && t >= 0 && t < firstFrame)
        t = measured.openingTitle ? std::min(measured.openingTitle->duration * 0.5, 0.9) : 0.9;
    return OpeningTitleRenderer::textRegions(measured, t);
}

void installOpeningTitles(EditorStore& store) {
    store.canvasServices.titleTextRegions = titleTextRegions;
    TimelineTitleHooks& hooks = timelineTitleHooks();
    hooks.canAddOpeningTitle = canAddOpeningTitle;
    // addOpeningTitle is overloaded; the call inside the lambda picks the form that takes a drop
    // target.
    hooks.addOpeningTitle = [](EditorStore& s, OpeningTitleStyle style, const OpeningTitleDropTarget& target) {
        addOpeningTitle(s, style, target);
    };
    hooks.moveTitleCardToOverlay = [](EditorStore& s, const Uuid& card, const Uuid& target,
                                      double localTime) {
        moveTitleCardToOverlay(s, card, target, localTime);
    };
    hooks.setOpeningTitleRange = setOpeningTitleRange;
}

} // namespace zb
