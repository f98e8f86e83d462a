/*
 * Adds free texts to the timeline and links an overlay's keys to their marks there. A text is an
 * opening title in the bottom caption style, rewritten in place once the title command has added
 * it. overlayKeyTimes turns key times into timeline seconds, and jumpToOverlayKey accepts only
 * times from that same list. installTimelineText must run before other code can reach these
 * functions through the hooks.
 */
#include "titles/TimelineText.h"

#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OverlayAccess.h"
#include "titles/TimelineTitleRendering.h"
#include "titles/TitleDropTarget.h"
#include "titles/TitleTiming.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zb {

namespace {

// A click on a key mark names the key's time as the timeline computed it; it matches within this.
constexpr double kKeyClickTolerance = 1e-6;

} // namespace

void addTimelineText(EditorStore& store, Point position) {
    if (store.isLivePresentation || !canAddOpeningTitle(store)) return;
    const Segment* current = store.segment();
    if (!current || current->kind != Segment::Kind::video) return;
    // The outcome of addOpeningTitle is read from the selection. The ids present beforehand tell a
    // new graphic from one that was already selected, which must not be turned into a text.
    std::set<Uuid> before;
    for (const Segment& clip : store.project.segments)
        for (const Graphic& g : clip.graphics)
            before.insert(g.id);
    addOpeningTitle(store, OpeningTitleStyle::bottomCaption,
                    OpeningTitleDropTarget::overlay(current->id, store.localTime));
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    Graphic& g = store.project.segments[location->segmentIndex].graphics[location->graphicIndex];
    if (before.contains(g.id)) return; // the title command refused and said why
    // Written in place: one undo removes the whole text.
    g.timelineText = OverlayMotion{};
    g.text = L10n::choose("テキスト", "Text");
    g.textBackground = false;
    // The position may lie outside the picture, but only up to 3 either way: x = 5 becomes 3.
    g.points = {{std::clamp(position.x, -3.0, 3.0), std::clamp(position.y, -3.0, 3.0)}};
    g.size = 1;
    g.textWidth = defaultTimelineTextWidth;
    g.colorRGB = RGB{1, 1, 1};
    if (g.openingTitle) g.openingTitle->animationEnabled = false;
    store.status = L10n::choose("テキストを追加しました • 右側で文字と表示時間を編集",
                                "Text added • Edit text and duration in the inspector");
    store.refresh();
    store.markChanged();
}

std::vector<double> overlayKeyTimes(const Project& project, const Graphic& g) {
    const auto motion = overlayMotion(g);
    if (!motion || motion->keys.empty()) return {};
    for (std::size_t i = 0; i < project.segments.size(); ++i) {
        const Segment& clip = project.segments[i];
        if (std::ranges::find(clip.graphics, g.id, &Graphic::id) == clip.graphics.end()) continue;
        const Media* medium = project.mediaFor(clip);
        const double fps = medium ? medium->fps : 30;
        const double clipStart = project.offset(i);
        // The timeline moment at which the title's own clock reads 0. If the clip starts at 10 s
        // and the clock reads -2 there, this is 12, and a key at 1.5 lands at 13.5.
        const double titleStart = clipStart - openingTitleTime(g, clip, 0, fps);
        // The clip's own range serves only when titleTimelineRange gives none.
        TimeRange visible{clipStart, clipStart + clip.duration(fps)};
        if (const auto range = titleTimelineRange(project, clip.id, g.id)) visible = *range;
        const double end = project.duration();
        std::vector<double> times;
        for (const ImageTransformKey& key : motion->keys) {
            const double t = titleStart + key.time;
            // The ranges are half-open: a key exactly at the end of the title or the project is
            // left out, one exactly at the start is kept.
            if (std::isfinite(t) && t >= 0 && t < end && t >= visible.lower && t < visible.upper)
                times.push_back(t);
        }
        return times;
    }
    return {};
}

void jumpToOverlayKey(EditorStore& store, const Uuid& graphicID, double time) {
    for (const Segment& clip : store.project.segments) {
        const auto g = std::ranges::find(clip.graphics, graphicID, &Graphic::id);
        if (g == clip.graphics.end()) continue;
        const std::vector<double> keys = overlayKeyTimes(store.project, *g);
        // A key outside the title's visible range is not in this list, so it cannot be jumped to;
        // without a match, playback, position and selection stay as they are.
        if (std::ranges::none_of(keys, [time](double k) { return std::abs(k - time) < kKeyClickTolerance; }))
            return;
        store.setRate(0);
        store.movementPreviewID.reset();
        store.seekGlobal(time);
        selectGraphicForEditing(store, graphicID);
        store.refresh();
        store.markChanged();
        return;
    }
}

void installTimelineText(EditorStore& store) {
    // The canvas reaches addTimelineText through this store, while the two key functions go into a
    // hook table obtained without one.
    store.canvasServices.addTimelineText = addTimelineText;
    TimelineTitleHooks& hooks = timelineTitleHooks();
    hooks.overlayKeyTimes = overlayKeyTimes;
    hooks.jumpToOverlayKey = jumpToOverlayKey;
}

} // namespace zb
