/*
 * Retimes titles and moves the titles of a black title clip over footage. A card's own title is
 * retimed together with its clip's hold, while other titles go through setOpeningTitleRange, which
 * works in project seconds and gives the title to the clip its new start falls in. Each entry
 * point makes its refusals before store.checkpoint(), so a refused call changes nothing and leaves
 * no undo step. After an edit the playhead and selection are put right before the store is
 * refreshed and marked changed.
 */
#include "titles/TitleRangeEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/TimelineSelection.h"
#include "timeline/TimelineEditing.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/TimelineTitleRendering.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace zb {
namespace {

constexpr double shortestRangedTitle = 0.25;
constexpr double longestCardTitle = 60;
constexpr double longestSpanningTitle = 31'536'000; // a year
// A copy whose range only touches the new range within this is no overlap.
constexpr double overlapSlack = 1e-9;

bool usableSpeed(const Segment& clip) {
    // A freeze clip passes whatever its speed, because the start sums here divide by speed only
    // for moving clips.
    return clip.kind == Segment::Kind::freeze ||
           (std::isfinite(clip.speed) && clip.speed >= 0.1 && clip.speed <= 8);
}

// A black title clip's own title: it has no start of its own and lasts as long as the card.
bool cardOwnTitle(const Segment& clip, const Graphic& g) {
    // Unset titleCard counts as no card, and a title without settings on a card counts as the
    // card's own.
    return clip.titleCard == true && !(g.openingTitle && g.openingTitle->localStartTime);
}

// Set elements cannot be changed in place, so the set is built anew; if `to` is already in it, the
// two entries become one.
std::set<TimelineSelectionID> renamed(const std::set<TimelineSelectionID>& items, const Uuid& clip,
                                      const Uuid& graphic, const TimelineSelectionID& to) {
    std::set<TimelineSelectionID> out;
    for (const TimelineSelectionID& item : items)
        out.insert(item == TimelineSelectionID::graphic(clip, graphic) ? to : item);
    return out;
}

// Seconds from the clip's start to the title's start.
double titleStartOnClip(const Project& project, const Segment& clip, const Graphic& g) {
    const OpeningTitleSettings settings = g.openingTitle.value_or(OpeningTitleSettings{});
    if (clip.kind == Segment::Kind::freeze) return settings.localStartTime.value_or(0);
    const Media* media = project.mediaFor(clip);
    const double fps = media ? media->fps : 30;
    // Source frames become clip seconds: a title at frame 160 on a clip starting at 100, at 30 fps
    // and speed 2, starts 60 / 30 / 2 = 1 s in.
    return static_cast<double>(settings.startFrame - clip.startFrame) / fps / clip.speed;
}

} // namespace

// Works on the selected title and does nothing when there is none.
void setOpeningTitleDuration(EditorStore& store, double duration) {
    if (!std::isfinite(duration) || !canAddOpeningTitle(store)) return;
    const auto location = store.selectedGraphicLocation();
    if (!location) return;
    Segment& clip = store.project.segments[location->segmentIndex];
    Graphic& g = clip.graphics[location->graphicIndex];
    if (g.kind != GraphicKind::openingTitle) return;
    if (!cardOwnTitle(clip, g)) {
        // The present start is handed back in, so the request changes just the length; the range
        // rules, such as ending with the project, still apply.
        setOpeningTitleRange(store, clip.id, g.id, titleStartOnClip(store.project, clip, g), duration);
        return;
    }
    // A request of 90 s becomes 60, and zero or a negative one becomes 0.25.
    const double d = std::clamp(duration, shortestRangedTitle, longestCardTitle);
    OpeningTitleSettings settings = g.openingTitle.value_or(OpeningTitleSettings{});
    settings.duration = d;
    // The hold is compared as well, because it can differ from the stored duration and then still
    // needs the edit.
    if (g.openingTitle && settings == *g.openingTitle && clip.hold == d) return;
    store.checkpoint();
    // The checkpoint leaves the project in place, so the references still hold.
    g.openingTitle = settings;
    clip.hold = d;
    // A shortened card could leave the playhead past its end, so it is held a thirtieth of a
    // second before it: at most 1.967 on a 2 s card. localTime belongs to the selected clip, hence
    // the index test.
    if (static_cast<int>(location->segmentIndex) == store.selected())
        store.localTime = std::min(std::max(d - 1.0 / 30, 0.0), store.localTime);
    store.refresh();
    store.markChanged();
    emit store.playheadMoved();
}

// `start` counts from the start of clip `segmentID` but may lie outside it; the title then moves
// to the clip found at that project time. True is also returned when the title already had this
// range.
bool setOpeningTitleRange(EditorStore& store, const Uuid& segmentID, const Uuid& graphicID, double start,
                          double duration) {
    if (!std::isfinite(start) || !canAddOpeningTitle(store) || !std::isfinite(duration) || !(duration > 0))
        return false;
    Project& project = store.project;
    const auto ownerIt = std::ranges::find(project.segments, segmentID, &Segment::id);
    if (ownerIt == project.segments.end()) return false;
    const std::size_t ownerIndex = static_cast<std::size_t>(ownerIt - project.segments.begin());
    const auto titleIt = std::ranges::find_if(ownerIt->graphics, [&](const Graphic& g) {
        return g.id == graphicID && g.kind == GraphicKind::openingTitle;
    });
    if (titleIt == ownerIt->graphics.end()) return false;
    const auto titleIndex = titleIt - ownerIt->graphics.begin();
    // A card's own title is refused because its length is tied to the clip's hold, which this
    // function does not change.
    if (!titleIt->openingTitle || !titleIt->openingTitle->valid() || cardOwnTitle(*ownerIt, *titleIt))
        return false;
    const double total = project.duration();
    if (!std::isfinite(total) || total < shortestRangedTitle) return false;
    double at = project.offset(ownerIndex) + start;
    if (!std::isfinite(at)) return false;
    // Leaves room for the shortest title: in a 20 s project a start of 25 becomes 19.75, and one
    // before the project becomes 0. The check on `total` keeps the upper limit from falling below
    // 0.
    at = std::min(total - shortestRangedTitle, std::max(at, 0.0));
    const auto landing = project.location(at);
    if (!landing) return false;
    const std::size_t newIndex = landing->index;
    const Segment& newOwner = project.segments[newIndex];
    const Media* media = project.mediaFor(newOwner);
    if (!media || !std::isfinite(media->fps) || !(media->fps > 0) || !usableSpeed(newOwner)) return false;

    // A copy, since the original slot is overwritten or erased below and the split-off pieces are
    // compared with the title as it was.
    const Graphic before = *titleIt;
    OpeningTitleSettings settings = *before.openingTitle;
    if (newOwner.kind == Segment::Kind::video) {
        // The start snaps to the source frame shown there.
        settings.startFrame = newOwner.sourceFrame(landing->localTime, media->fps);
        settings.localStartTime.reset();
        // The start is worked out again from the snapped frame, so that length and overlaps are
        // measured from where the title really begins: frame 70 of a 30 fps clip at offset 10,
        // starting at frame 0 with speed 1, gives 12.333.
        at = project.offset(newIndex) +
             static_cast<double>(settings.startFrame - newOwner.startFrame) / media->fps / newOwner.speed;
    } else {
        // Time does not advance the source frame on a held clip, so the start is kept in seconds;
        // startFrame is reset only when the title arrives from another clip.
        settings.localStartTime = landing->localTime;
        if (newIndex != ownerIndex) settings.startFrame = newOwner.startFrame;
    }
    settings.spansClips = true;
    // The project's end wins over the wish: starting at 18 in a 20 s project, a request for 5 s
    // gives 2.
    settings.duration = std::min({std::max(duration, shortestRangedTitle), total - at, longestSpanningTitle});
    if (!settings.valid()) return false;
    // Returns before playback is stopped or an undo step made. A title that did not span clips yet
    // differs in spansClips and goes on to be stored.
    if (newIndex == ownerIndex && settings == *before.openingTitle) return true;

    // Playhead and selection are read before the edit, as the indices in selectedLocation describe
    // the graphics as they stand now.
    const double playhead = store.timelineTime();
    const auto selectedLocation = store.selectedGraphicLocation();
    std::set<TimelineSelectionID> selection = store.timelineSelection;
    std::optional<Uuid> selectedID = store.selectedGraphic();
    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();

    const Segment& oldOwner = project.segments[ownerIndex];
    const Uuid oldOwnerID = oldOwner.id;
    const Uuid newOwnerID = newOwner.id;
    const double end = at + settings.duration;
    // Other clips may hold titles with the same id. Unchanged pieces under the new range are
    // absorbed into the title and the rest get ids of their own, so afterwards the id stands for
    // this one title. The owner is skipped, which keeps titleIndex valid.
    for (std::size_t k = 0; k < project.segments.size(); ++k) {
        if (k == ownerIndex) continue;
        Segment& clip = project.segments[k];
        // Going backwards, an erase shifts only entries already visited, so `i` still matches the
        // index remembered in selectedLocation.
        for (std::size_t i = clip.graphics.size(); i-- > 0;) {
            Graphic& piece = clip.graphics[i];
            if (piece.id != graphicID || piece.kind != GraphicKind::openingTitle) continue;
            // A piece the timeline once split off the title, still exactly as the title was.
            const bool unchanged = (!piece.openingTitle || piece.openingTitle->spansClips != true) &&
                                   oldOwner.kind == Segment::Kind::video &&
                                   clip.kind == Segment::Kind::video && oldOwner.mediaID == clip.mediaID &&
                                   piece == before;
            // Looked up by id, so this has to come before the piece gets a fresh one.
            const auto range = titleTimelineRange(project, clip.id, graphicID);
            // With a new range of 3 to 8, an unchanged piece starting at 7 is absorbed, while one
            // starting at 8 stays as a title of its own.
            if (unchanged && range && range->lower < end - overlapSlack && range->upper > at + overlapSlack) {
                clip.graphics.erase(clip.graphics.begin() + static_cast<std::ptrdiff_t>(i));
                selection = renamed(selection, clip.id, graphicID,
                                    TimelineSelectionID::graphic(newOwnerID, graphicID));
                continue;
            }
            const Uuid fresh = Uuid::random();
            piece.id = fresh;
            selection = renamed(selection, clip.id, graphicID, TimelineSelectionID::graphic(clip.id, fresh));
            // A selected piece stays selected under its new id. For an absorbed piece selectedID
            // keeps the shared id, which now means the retimed title.
            if (selectedLocation && selectedLocation->segmentIndex == k &&
                selectedLocation->graphicIndex == i)
                selectedID = fresh;
        }
    }

    Graphic stored = before;
    stored.openingTitle = settings;
    Segment& owner = project.segments[ownerIndex];
    if (newIndex == ownerIndex) {
        owner.graphics[static_cast<std::size_t>(titleIndex)] = stored;
    } else {
        owner.graphics.erase(owner.graphics.begin() + titleIndex);
        project.segments[newIndex].graphics.push_back(stored);
    }

    // Clip lengths were not touched, so the same project time shows the same moment as before.
    store.seekGlobal(playhead);
    store.setSelectedGraphic(selectedID);
    store.timelineSelection =
        renamed(selection, oldOwnerID, graphicID, TimelineSelectionID::graphic(newOwnerID, graphicID));
    store.refresh();
    store.status = L10n::choose("タイトルの表示位置・長さを変更しました • ⌘Zで戻せます",
                                "Title timing changed • Undo with ⌘Z");
    store.markChanged();
    emit store.playheadMoved();
    return true;
}

// Builds the result on a copy of the project and puts it in the store only once it validates. The
// ids are taken by value, so they hold even if they came from the project that is replaced.
bool moveTitleCardToOverlay(EditorStore& store, Uuid sourceID, Uuid targetID, double localTime) {
    if (!canAddOpeningTitle(store) || sourceID == targetID || !std::isfinite(localTime)) return false;
    const Project& project = store.project;
    const auto source = std::ranges::find(project.segments, sourceID, &Segment::id);
    const auto target = std::ranges::find(project.segments, targetID, &Segment::id);
    if (source == project.segments.end() || target == project.segments.end()) return false;
    if (source->titleCard != true || target->titleCard == true || source->graphics.empty()) return false;
    // The whole clip is removed, and a graphic of another kind on it would be lost, so such a card
    // is refused.
    if (!std::ranges::all_of(source->graphics,
                             [](const Graphic& g) { return g.kind == GraphicKind::openingTitle; }))
        return false;
    const Media* media = project.mediaFor(*target);
    if (!media) return false;
    const double fps = media->fps;
    const double length =
        target->kind == Segment::Kind::freeze
            ? target->hold
            : static_cast<double>(target->endFrame - target->startFrame) / fps / target->speed;
    // Written as a negation so that a NaN length, as from 0 frames at 0 fps, is refused too.
    if (!(length >= shortestRangedTitle)) return false;
    // On a 4 s clip a drop at 10 s becomes 3.75, leaving room for the shortest title.
    const double t = std::max(std::min(localTime, length - shortestRangedTitle), 0.0);

    std::vector<Graphic> moved;
    for (const Graphic& g : source->graphics) {
        Graphic overlay = g;
        OpeningTitleSettings settings = g.openingTitle.value_or(OpeningTitleSettings{});
        // A card's own title lasts as long as its card.
        if (cardOwnTitle(*source, g)) settings.duration = source->hold;
        settings.spansClips = true;
        if (target->kind == Segment::Kind::freeze) {
            settings.startFrame = target->startFrame;
            settings.localStartTime = t;
        } else {
            settings.startFrame = target->sourceFrame(t, fps);
            settings.localStartTime.reset();
        }
        overlay.openingTitle = settings;
        // An id already used on the target clip is replaced, since selection and lookup go by clip
        // and graphic id.
        if (std::ranges::find(target->graphics, g.id, &Graphic::id) != target->graphics.end())
            overlay.id = Uuid::random();
        moved.push_back(std::move(overlay));
    }

    Project copy = project;
    auto& targetGraphics =
        copy.segments.edit(std::ranges::find(copy.segments, targetID, &Segment::id)).graphics;
    targetGraphics.insert(targetGraphics.end(), moved.begin(), moved.end());
    erase_if(copy.segments, [&](const Segment& s) { return s.id == sourceID; });
    // Removing the card moves later clips down: a target at index 2 behind a card at index 1 is
    // now at 1, so it is searched for again.
    const auto placed = std::ranges::find(copy.segments, targetID, &Segment::id);
    if (placed == copy.segments.end()) return false;
    const auto targetIndex = static_cast<std::size_t>(placed - copy.segments.begin());
    const double titleStart = copy.offset(targetIndex) + t;
    // Just short of the end, so that a marker carried past it still finds a clip.
    const double lastMoment = std::max(copy.duration() - 0.0001, 0.0);
    // Markers on the card follow its titles: one 1.5 s into the card goes to 21.5 when the titles
    // start at 20, which may already be in a later clip than the target.
    for (Marker& marker : copy.markers.edit()) {
        if (marker.segmentID != sourceID) continue;
        const auto landing = copy.location(std::min(titleStart + marker.localTime.value_or(0), lastMoment));
        if (!landing) return false;
        const Segment& clip = copy.segments[landing->index];
        const Media* clipMedia = copy.mediaFor(clip);
        marker.segmentID = clip.id;
        marker.frame = clip.sourceFrame(landing->localTime, clipMedia ? clipMedia->fps : 30);
        // A held clip needs the seconds to tell its moments apart; elsewhere the frame is enough.
        marker.localTime =
            clip.kind == Segment::Kind::freeze ? std::optional<double>(landing->localTime) : std::nullopt;
    }
    try {
        copy.validate();
    } catch (...) {
        return false;
    }

    store.setRate(0);
    store.movementPreviewID.reset();
    store.checkpoint();
    // From here `source` and `target` refer to the replaced project, so the steps below use only
    // the index, ids and time worked out before.
    store.project = std::move(copy);
    store.choose(static_cast<int>(targetIndex));
    // Set after choose(), because the time counts within the chosen clip.
    store.localTime = t;
    store.setSelectedGraphic(moved.front().id);
    setTimelineSelection(store, {TimelineSelectionID::graphic(targetID, moved.front().id)});
    store.refresh();
    store.status = L10n::choose("タイトルを映像の上へ移動しました • ⌘Zで戻せます",
                                "Title moved over footage • ⌘Z to undo");
    store.markChanged();
    emit store.playheadMoved();
    return true;
}

} // namespace zb
