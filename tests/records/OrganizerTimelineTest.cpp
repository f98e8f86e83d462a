/*
 * Exercises splitting a project made from a multi-item request into one timeline per item, then
 * switching between, reading and checking those timelines. requestProject() builds the plain
 * starting state and separated() the linked one. In the linked state the project's own fields hold
 * the active timeline, while the others wait in organizerTimelines under the id of their item. The
 * active id and the stored ids together have to cover each handoff item exactly once. Several
 * failing calls are compared with an earlier copy to show that the project did not change.
 */
#include "model/Model.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace organizer_timeline_test {

OrganizerHandoff::Item item(const std::string& name) {
    return {Uuid::random(), "item-" + name, "row-" + name, name, std::nullopt};
}

// A plain project made from a request with one item per name: each item brings one movie, one
// clip of it and one marker; a title background belongs to no item.
Project requestProject(const std::vector<std::string>& names) {
    Project p = Project::makeNew();
    p.name = "Match request";
    // A manual 60 fps differs from both media rates used below, 25 and 29.97, so a setting that
    // survived the split would be noticed.
    p.frameRateSettings = FrameRateSettings{.automatic = false, .resolved = FrameRate{60, 1}};
    // The list starts empty but present, because the loop below pushes through the optional.
    OrganizerHandoff handoff{2, Uuid::random(), "Match 12", "/opt/organizer/bin/organizer",
                             std::vector<OrganizerHandoff::Item>{}};
    double fps = 25;
    for (const auto& name : names) {
        const auto it = item(name);
        handoff.items->push_back(it);
        // Only the medium names its item. The clip points to the medium and the marker points to
        // the clip, so both reach their item through this chain alone.
        Media m{.id = Uuid::random(),
                .name = name,
                .path = "/clips/" + name + ".mp4",
                .handoffItemID = it.id,
                .fps = fps,
                .frameCount = 100};
        // The first medium keeps 25 fps and every later one gets 29.97, which lets a test tell
        // whose rate a timeline took.
        fps = 29.97;
        Segment s;
        s.id = Uuid::random();
        s.mediaID = m.id;
        s.endFrame = 100;
        s.hold = 5;
        p.media.push_back(m);
        p.segments.push_back(s);
        p.markers.push_back(Marker{.id = Uuid::random(), .segmentID = s.id, .frame = 10, .name = name});
    }
    // It has no handoffItemID and no clip uses it, so a split has no timeline to put it in.
    p.media.push_back(
        Media{.id = Uuid::random(), .name = "Title", .titleBackground = true, .fps = 30, .frameCount = 1});
    p.organizerHandoff = std::move(handoff);
    return p;
}

// With a single name the project stays plain, so tests that need the linked state pass two or
// more.
Project separated(const std::vector<std::string>& names) {
    Project p = requestProject(names);
    p.separateOrganizerTimelines();
    return p;
}

// Reads the request's item list, not the timelines, so it works before and after a split. The
// project needs a handoff with items, and at() throws for an index past the end.
Uuid itemID(const Project& p, std::size_t index) {
    return p.organizerHandoff->items->at(index).id;
}

// Gives the names of the stored entries in stored order, without the active timeline. The project
// has to be linked, since the optional list is dereferenced unchecked.
std::vector<std::string> storedNames(const Project& p) {
    std::vector<std::string> names;
    for (const auto& t : *p.organizerTimelines)
        names.push_back(t.name);
    return names;
}

// This is the shape of a project on its own: version 1 and none of the three link fields.
// Timelines are stored and handed out in this form.
bool isPlain(const Project& p) {
    return p.version == 1 && !p.organizerHandoff && !p.organizerTimelineID && !p.organizerTimelines;
}

TEST(OrganizerTimelines, RequestsThatAreNotSeparated) {
    const Project one = requestProject({"A"});
    Project p = one;
    p.separateOrganizerTimelines();
    EXPECT_EQ(p, one); // a one-clip request stays plain with its handoff attached
    EXPECT_NO_THROW(p.validate());

    Project withoutHandoff = requestProject({"A", "B"});
    withoutHandoff.organizerHandoff.reset();
    p = withoutHandoff;
    p.separateOrganizerTimelines();
    EXPECT_EQ(p, withoutHandoff);

    // Splitting a project that is already linked changes nothing, so the call can be repeated.
    const Project linked = separated({"A", "B"});
    p = linked;
    p.separateOrganizerTimelines();
    EXPECT_EQ(p, linked);
}

TEST(OrganizerTimelines, SeparatingGivesOneTimelinePerItem) {
    const Project base = requestProject({"A", "B", "C"});
    Project p = base;
    p.separateOrganizerTimelines();
    ASSERT_NO_THROW(p.validate());

    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.organizerHandoff, base.organizerHandoff);
    // The first item becomes the active timeline: its id is the active id, and its name replaces
    // the project's own "Match request".
    EXPECT_EQ(p.organizerTimelineID, itemID(base, 0));
    EXPECT_EQ(p.name, "A");
    // base.media also holds B, C and the title at index 3. Only A's medium may remain here, so the
    // title is gone as well.
    EXPECT_EQ(p.media, std::vector{base.media[0]});
    EXPECT_EQ(p.segments, std::vector{base.segments[0]});
    EXPECT_EQ(p.markers, std::vector{base.markers[0]});
    // The stored frame rate is replaced by the first medium's.
    EXPECT_EQ(p.frameRateSettings, (FrameRateSettings{.automatic = true, .resolved = FrameRate{25, 1}}));

    // The items after the first are stored in request order.
    EXPECT_EQ(storedNames(p), (std::vector<std::string>{"B", "C"}));
    const auto& b = (*p.organizerTimelines)[0];
    EXPECT_EQ(b.id, itemID(base, 1));
    EXPECT_TRUE(isPlain(b.project));
    EXPECT_EQ(b.project.name, "B");
    EXPECT_EQ(b.project.media, std::vector{base.media[1]});
    EXPECT_EQ(b.project.markers, std::vector{base.markers[1]});
    // The medium carries the rounded 29.97, but the timeline gets the exact fraction, 30000/1001 =
    // 29.97003 when rounded.
    EXPECT_EQ(b.project.frameRateSettings->resolved, (FrameRate{30000, 1001}));
}

TEST(OrganizerTimelines, AnItemWithoutMediaGetsAnEmptyTimeline) {
    Project p = requestProject({"A", "B"});
    p.organizerHandoff->items->push_back(item("Empty"));
    p.separateOrganizerTimelines();
    // Of the three items A is active, which leaves B and the empty one stored, the empty one last.
    ASSERT_EQ(p.organizerTimelines->size(), 2u);
    const Project& empty = p.organizerTimelines->back().project;
    EXPECT_TRUE(empty.media.empty());
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_TRUE(empty.markers.empty());
    // Without a medium there is no rate to take over, so the setting is automatic with nothing
    // resolved.
    EXPECT_EQ(empty.frameRateSettings, (FrameRateSettings{.automatic = true, .resolved = std::nullopt}));
    EXPECT_NO_THROW(p.validate());
}

TEST(OrganizerTimelines, SeparatingFailsWithoutChangeOnABadTimeline) {
    // The bad clip belongs to B, so the fault lies in a timeline that is yet to be stored and not
    // in the one that becomes active. Repeated ids would give two timelines the same key, and 201
    // items are one over the limit.
    const std::vector<std::pair<const char*, std::function<void(Project&)>>> cases = {
        {"a clip of item B with speed 0", [](Project& p) { p.segments[1].speed = 0; }},
        {"repeated item ids", [](Project& p) { (*p.organizerHandoff->items)[2].id = itemID(p, 1); }},
        {"201 items",
         [](Project& p) {
             while (p.organizerHandoff->items->size() < 201)
                 p.organizerHandoff->items->push_back(item("x"));
         }},
    };
    for (const auto& [name, edit] : cases) {
        Project p = requestProject({"A", "B", "C"});
        edit(p);
        // Copied after the edit, so the comparison covers what the failed split did and not the
        // edit itself.
        const Project before = p;
        EXPECT_THROW(p.separateOrganizerTimelines(), ModelError) << name;
        EXPECT_EQ(p, before) << name;
    }
}

TEST(OrganizerTimelines, SwitchingMovesTheOutgoingTimelineLast) {
    Project p = separated({"A", "B", "C"});
    const Uuid a = itemID(p, 0), c = itemID(p, 2);
    const Project activeA = *p.organizerProject(a);

    // A change made to the active timeline has to go with it when it is put away, here into the
    // stored entry's name.
    p.name = "A renamed";
    p.selectOrganizerTimeline(c);
    ASSERT_NO_THROW(p.validate());
    EXPECT_EQ(p.organizerTimelineID, c);
    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.name, "C");
    // The stored list was B, C. C leaves it to become active and A joins at the end, giving B, A.
    // Switching back takes A out and appends C, so the list is B, C again.
    EXPECT_EQ(storedNames(p), (std::vector<std::string>{"B", "A renamed"}));
    EXPECT_EQ(p.organizerTimelines->back().id, a);
    EXPECT_TRUE(isPlain(p.organizerTimelines->back().project));
    EXPECT_EQ(p.organizerTimelines->back().project.media, activeA.media);

    p.selectOrganizerTimeline(a);
    EXPECT_EQ(p.organizerTimelineID, a);
    EXPECT_EQ(p.name, "A renamed");
    EXPECT_EQ(storedNames(p), (std::vector<std::string>{"B", "C"}));
    EXPECT_NO_THROW(p.validate());
}

TEST(OrganizerTimelines, SwitchingToNoStoredTimelineFails) {
    const Project linked = separated({"A", "B"});
    // The first id is the timeline that is already active and the second belongs to no item.
    // Neither is in the stored list, so even switching to the current timeline is an error.
    for (const Uuid& id : {itemID(linked, 0), Uuid::random()}) {
        Project p = linked;
        EXPECT_THROW(p.selectOrganizerTimeline(id), ModelError);
        EXPECT_EQ(p, linked);
    }
    // B is still stored here, yet without the handoff the switch is refused. The plain project
    // below is the reverse: it has the handoff but no stored timelines.
    Project withoutHandoff = linked;
    withoutHandoff.organizerHandoff.reset();
    EXPECT_THROW(withoutHandoff.selectOrganizerTimeline(itemID(linked, 1)), ModelError);
    Project plain = requestProject({"A", "B"});
    EXPECT_THROW(plain.selectOrganizerTimeline(itemID(plain, 1)), ModelError);
}

TEST(OrganizerTimelines, ReadingOneTimeline) {
    const Project p = separated({"A", "B"});
    // The active timeline is returned as a separate plain project, with the links removed from the
    // result only.
    const auto active = p.organizerProject(itemID(p, 0));
    ASSERT_TRUE(active.has_value());
    EXPECT_TRUE(isPlain(*active));
    EXPECT_EQ(active->segments, p.segments);
    EXPECT_EQ(p.version, 2); // the project itself keeps its links
    EXPECT_TRUE(p.organizerTimelines.has_value());

    EXPECT_EQ(p.organizerProject(itemID(p, 1)), p.organizerTimelines->front().project);
    EXPECT_FALSE(p.organizerProject(Uuid::random()).has_value());
    EXPECT_FALSE(requestProject({"A"}).organizerProject(Uuid::random()).has_value());
}

TEST(OrganizerTimelines, LinkedShapeCheck) {
    ASSERT_NO_THROW(separated({"A", "B", "C"}).validateOrganizerTimelines());
    // Adds an item and its stored timeline together, so the one-to-one match holds and only the
    // count changes. Growing to 200 items gives 199 stored timelines plus the active one.
    const auto grow = [](Project& p, std::size_t items) {
        while (p.organizerHandoff->items->size() < items) {
            const auto it = item("more");
            p.organizerHandoff->items->push_back(it);
            p.organizerTimelines->push_back({it.id, it.name, Project::makeNew()});
        }
    };
    struct Case {
        const char* name;
        std::function<void(Project&)> edit;
        bool valid;
    };
    // Ids have to match items one to one. Dropping a stored timeline leaves its item uncovered;
    // making B active while it is also stored counts B twice and leaves A uncovered.
    const std::vector<Case> cases = {
        {"200 items", [&](Project& p) { grow(p, 200); }, true},
        {"201 items", [&](Project& p) { grow(p, 201); }, false},
        {"repeated item id", [](Project& p) { (*p.organizerHandoff->items)[2].id = itemID(p, 1); }, false},
        {"repeated stored id",
         [](Project& p) { (*p.organizerTimelines)[1].id = (*p.organizerTimelines)[0].id; }, false},
        {"stored timeline with a handoff",
         [](Project& p) { p.organizerTimelines->front().project.organizerHandoff = p.organizerHandoff; },
         false},
        {"stored timeline with stored timelines",
         [](Project& p) {
             // The list is empty, so its mere presence in a stored project is enough to fail.
             p.organizerTimelines->front().project.organizerTimelines = std::vector<OrganizerTimeline>{};
         },
         false},
        {"stored timeline that is invalid",
         [](Project& p) { p.organizerTimelines->front().project.segments[0].speed = 0; }, false},
        {"stored list without an active id", [](Project& p) { p.organizerTimelineID.reset(); }, false},
        {"active id among the stored",
         [](Project& p) { p.organizerTimelineID = p.organizerTimelines->front().id; }, false},
        {"active id of no item", [](Project& p) { p.organizerTimelineID = Uuid::random(); }, false},
        {"stored id of no item", [](Project& p) { p.organizerTimelines->front().id = Uuid::random(); },
         false},
        {"one timeline missing", [](Project& p) { p.organizerTimelines->pop_back(); }, false},
        {"no stored list", [](Project& p) { p.organizerTimelines.reset(); }, false},
        {"no handoff", [](Project& p) { p.organizerHandoff.reset(); }, false},
        {"handoff without items", [](Project& p) { p.organizerHandoff->items.reset(); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh linked project, so edits do not add up.
        Project p = separated({"A", "B", "C"});
        c.edit(p);
        if (c.valid) {
            EXPECT_NO_THROW(p.validateOrganizerTimelines()) << c.name;
        } else {
            EXPECT_THROW(p.validateOrganizerTimelines(), ModelError) << c.name;
            EXPECT_THROW(p.validate(), ModelError) << c.name; // the first step of the whole check
        }
    }
}

} // namespace organizer_timeline_test
} // namespace zb
