// The per-clip timelines of a project made from a multi-clip organizer request: the active
// clip's timeline is the project itself, every other one is stored in `organizerTimelines`.

#include "model/Model.h"

#include <algorithm>
#include <unordered_set>

namespace zb {

namespace {

constexpr std::size_t kMinItems = 2;
constexpr std::size_t kMaxItems = 200;

[[noreturn]] void fail() {
    throw ModelError(ModelError::Case::invalid);
}

// The content of one timeline as a project of its own.
Project plain(Project project) {
    project.version = 1;
    project.organizerHandoff.reset();
    project.organizerTimelineID.reset();
    project.organizerTimelines.reset();
    return project;
}

// The linked form: `active` is the document, `stored` the other timelines.
Project linked(Project active, const Uuid& activeID, const OrganizerHandoff& handoff,
               std::vector<OrganizerTimeline> stored) {
    active.version = 2;
    active.organizerHandoff = handoff;
    active.organizerTimelineID = activeID;
    active.organizerTimelines = std::move(stored);
    return active;
}

// The timeline of one requested clip: the media brought for that item, their clips and markers.
Project timelineProject(const Project& base, const OrganizerHandoff::Item& item) {
    Project p = plain(base);
    p.name = item.name;
    p.media.clear();
    p.segments.clear();
    p.markers.clear();
    std::unordered_set<Uuid> mediaIDs;
    for (const auto& m : base.media)
        if (m.handoffItemID == item.id) {
            p.media.push_back(m);
            mediaIDs.insert(m.id);
        }
    std::unordered_set<Uuid> segmentIDs;
    for (const auto& s : base.segments)
        if (mediaIDs.contains(s.mediaID)) {
            p.segments.push_back(s);
            segmentIDs.insert(s.id);
        }
    for (const auto& marker : base.markers)
        if (segmentIDs.contains(marker.segmentID)) p.markers.push_back(marker);
    p.frameRateSettings = FrameRateSettings{.automatic = true, .resolved = std::nullopt};
    if (!p.media.empty()) p.frameRateSettings->resolved = FrameRate::source(p.media.front().fps);
    return p;
}

} // namespace

void Project::validateOrganizerTimelines() const {
    if (!organizerTimelineID) {
        if (organizerTimelines) fail();
        return;
    }
    if (!organizerHandoff || !organizerHandoff->items) fail();
    if (!organizerTimelines) fail();
    const auto& items = *organizerHandoff->items;
    const auto& stored = *organizerTimelines;
    if (items.size() < kMinItems || items.size() > kMaxItems) fail();
    if (items.size() != stored.size() + 1) fail();

    std::unordered_set<Uuid> itemIDs;
    for (const auto& item : items)
        if (!itemIDs.insert(item.id).second) fail();
    std::unordered_set<Uuid> storedIDs;
    for (const auto& timeline : stored)
        if (!storedIDs.insert(timeline.id).second) fail();
    if (storedIDs.contains(*organizerTimelineID)) fail();
    // With the counts and distinctness above, the active and stored ids cover the items exactly
    // when each of them names an item.
    if (!itemIDs.contains(*organizerTimelineID)) fail();
    for (const auto& id : storedIDs)
        if (!itemIDs.contains(id)) fail();

    for (const auto& timeline : stored) {
        const Project& p = timeline.project;
        if (p.organizerTimelineID || p.organizerTimelines || p.organizerHandoff) fail();
        p.validate();
    }
}

void Project::separateOrganizerTimelines() {
    if (organizerTimelineID || !organizerHandoff || !organizerHandoff->items ||
        organizerHandoff->items->size() < kMinItems)
        return;
    const auto& items = *organizerHandoff->items;
    // A request with too many clips or repeated item ids would make a document that can no
    // longer be saved or opened; refuse it while the project is still intact.
    std::unordered_set<Uuid> itemIDs;
    for (const auto& item : items)
        if (!itemIDs.insert(item.id).second) fail();
    if (items.size() > kMaxItems) fail();

    std::vector<OrganizerTimeline> timelines;
    for (const auto& item : items) {
        Project p = timelineProject(*this, item);
        p.validate();
        timelines.push_back({.id = item.id, .name = item.name, .project = std::move(p)});
    }
    if (timelines.empty()) fail();

    const Uuid activeID = timelines.front().id;
    Project active = std::move(timelines.front().project);
    timelines.erase(timelines.begin());
    *this = linked(std::move(active), activeID, *organizerHandoff, std::move(timelines));
}

void Project::selectOrganizerTimeline(const Uuid& id) {
    if (!organizerTimelineID || !organizerTimelines || !organizerHandoff) fail();
    auto stored = *organizerTimelines;
    const auto chosen = std::find_if(stored.begin(), stored.end(), [&](const auto& t) { return t.id == id; });
    if (chosen == stored.end()) fail();
    Project next = std::move(chosen->project);
    stored.erase(chosen);
    // The outgoing timeline goes last, under the name the project has now.
    stored.push_back({.id = *organizerTimelineID, .name = name, .project = plain(*this)});
    *this = linked(std::move(next), id, *organizerHandoff, std::move(stored));
}

std::optional<Project> Project::organizerProject(const Uuid& id) const {
    if (organizerTimelineID == id) return plain(*this);
    if (organizerTimelines)
        for (const auto& timeline : *organizerTimelines)
            if (timeline.id == id) return timeline.project;
    return std::nullopt;
}

} // namespace zb
