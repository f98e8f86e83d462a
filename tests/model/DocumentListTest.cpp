/*
 * Checks a list that lets undo snapshots and the live document share elements instead of copying
 * them all. historyCopy() takes a snapshot, restoredCopy() turns one back into a document, and
 * later edits to the document must not show in a snapshot already taken. Values are compared to
 * see that each side keeps its own content, and addresses to see which elements are shared. An
 * edit separates only the path it touches, such as a clip and one of its materials.
 */
#include "model/DocumentList.h"
#include "model/Model.h"

#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ranges>
#include <utility>

namespace zb {
namespace document_list_test {

static_assert(std::random_access_iterator<DocumentList<Graphic>::const_iterator>);
static_assert(std::random_access_iterator<DocumentList<Graphic>::iterator>);
static_assert(std::ranges::random_access_range<DocumentListEditing<Graphic>>);
// Iterators stay valid after the temporary that edit() returns is gone, so an algorithm run on it
// can hand one back.
static_assert(std::ranges::borrowed_range<DocumentListEditing<Graphic>>);

// The element a list holds, read without counting as a change.
template <class T> const T* at(const DocumentList<T>& list, std::size_t i) {
    // The const parameter selects the reading operator[]; the address then tells whether two lists
    // hold one object or two equal ones.
    return &list[i];
}

Graphic named(const char* text) {
    Graphic g = test::graphic(GraphicKind::text);
    g.text = text;
    return g;
}

Segment clipOf(std::initializer_list<const char*> texts) {
    Segment s;
    s.id = Uuid::random();
    for (const char* t : texts)
        s.graphics.push_back(named(t));
    return s;
}

Project project() {
    Project p;
    p.segments = {clipOf({"a", "b"}), clipOf({"c"}), clipOf({"d", "e", "f"})};
    // as_const keeps reading the id from being taken as a change to the clip.
    p.markers = {
        Marker{.id = Uuid::random(), .segmentID = std::as_const(p.segments)[0].id, .frame = 3, .name = "M1"}};
    return p;
}

TEST(DocumentList, HistoryCopiesShareTheElementsAnEditDidNotTouch) {
    Project document = project();
    const Project first = historyCopy(document);
    EXPECT_EQ(first, document);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(at(first.segments, i), at(document.segments, i)) << i;

    // Indexing through the non-const document takes clip 2 and its material 1 for change; the
    // other clips and materials are only left alone, and so stay shared.
    document.segments[2].graphics[1].text = "E";
    const Project second = historyCopy(document);

    // The snapshot taken before keeps the old text; the document and the next snapshot the new.
    EXPECT_EQ(first.segments[2].graphics[1].text, "e");
    EXPECT_EQ(second.segments[2].graphics[1].text, "E");
    EXPECT_EQ(second, document);
    // Only the touched material and its clip are new to the second snapshot.
    EXPECT_EQ(at(second.segments, 0), at(first.segments, 0));
    EXPECT_EQ(at(second.segments, 1), at(first.segments, 1));
    EXPECT_NE(at(second.segments, 2), at(first.segments, 2));
    EXPECT_EQ(at(second.segments[2].graphics, 0), at(first.segments[2].graphics, 0));
    EXPECT_NE(at(second.segments[2].graphics, 1), at(first.segments[2].graphics, 1));
    EXPECT_EQ(at(second.segments[2].graphics, 2), at(first.segments[2].graphics, 2));
    EXPECT_EQ(&second.markers[0], &first.markers[0]);

    // Nothing changed since: the third snapshot is the second over again.
    const Project third = historyCopy(document);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(at(third.segments, i), at(second.segments, i)) << i;
}

TEST(DocumentList, TheDocumentKeepsItsObjectsWhenItChangesWhatASnapshotShares) {
    Project document = project();
    const Segment* clip = at(document.segments, 1);
    const Graphic* material = at(document.segments[1].graphics, 0);
    const Project snapshot = historyCopy(document);

    // The document's object stays where it was, and the snapshot ends up with a separate one
    // holding the old "c". Pointers into the document therefore survive a snapshot, but a pointer
    // into a snapshot may not follow it through an edit of the document.
    Graphic& changed = document.segments[1].graphics[0];
    changed.text = "C";
    EXPECT_EQ(&changed, material);
    EXPECT_EQ(at(document.segments, 1), clip);
    EXPECT_EQ(material->text, "C");
    EXPECT_EQ(snapshot.segments[1].graphics[0].text, "c");
}

TEST(DocumentList, AReferenceHeldAcrossASnapshotDoesNotReachIt) {
    Project document = project();
    Segment& clip = document.segments[0]; // taken for change before the checkpoint
    Graphic& material = clip.graphics[1];
    // `clip` and `material` can still be written without going through the document's list again,
    // so this snapshot must hold their state as of now, and the next one must look at them afresh.
    const Project snapshot = historyCopy(document);
    clip.graphics.push_back(named("g"));
    // `material` was taken before the push_back, so elements must keep their addresses as the list
    // grows, which a std::vector does not promise.
    material.text = "B";
    clip.hold = 7;

    EXPECT_EQ(snapshot.segments[0].graphics.size(), 2u);
    EXPECT_EQ(snapshot.segments[0].graphics[1].text, "b");
    EXPECT_EQ(snapshot.segments[0].hold, 0);
    EXPECT_EQ(document.segments[0].graphics[1].text, "B");
    // The next snapshot takes what was written through the references.
    const Project next = historyCopy(document);
    EXPECT_EQ(next.segments[0].graphics.size(), 3u);
    EXPECT_EQ(next.segments[0].graphics[1].text, "B");
    EXPECT_EQ(next.segments[0].hold, 7);
}

TEST(DocumentList, ARestoredDocumentSharesTheSnapshotAndLeavesItAsItIs) {
    Project document = project();
    const Project snapshot = historyCopy(document);
    document.segments[1].graphics[0].text = "C";

    document = restoredCopy(snapshot);
    EXPECT_EQ(document, snapshot);
    EXPECT_EQ(at(document.segments, 1), at(snapshot.segments, 1));
    // The clip is shared with the snapshot at this point, so the edit has to separate the two
    // before the new text lands.
    document.segments[1].graphics[0].text = "changed after the undo";
    document.segments.pop_back();
    EXPECT_EQ(snapshot.segments.size(), 3u);
    EXPECT_EQ(snapshot.segments[1].graphics[0].text, "c");
}

TEST(DocumentList, AnOrdinaryCopyIsItsOwnAndCostsTheHistoryNothingWhenPutBack) {
    Project document = project();
    const Project before = historyCopy(document);

    Project working = document;
    EXPECT_NE(at(working.segments, 0), at(document.segments, 0));
    working.segments[0].graphics[0].text = "A";
    EXPECT_EQ(document.segments[0].graphics[0].text, "a");
    EXPECT_EQ(before.segments[0].graphics[0].text, "a");

    document = std::move(working);
    const Project after = historyCopy(document);
    EXPECT_EQ(after.segments[0].graphics[0].text, "A");
    // `working` had elements of its own, yet after the move back the unchanged clips are the very
    // objects `before` holds, so the edit costs the history one clip and one material.
    EXPECT_EQ(at(after.segments, 1), at(before.segments, 1));
    EXPECT_EQ(at(after.segments, 2), at(before.segments, 2));
    EXPECT_EQ(at(after.segments[0].graphics, 1), at(before.segments[0].graphics, 1));
    EXPECT_EQ(&after.markers[0], &before.markers[0]);
}

TEST(DocumentList, ChangesTheListAsAVectorWould) {
    DocumentList<Marker> list;
    for (const char* name : {"a", "b", "c", "d"})
        list.push_back(Marker{.name = name});
    const auto names = [&] {
        std::string out;
        for (const Marker& m : list)
            out += m.name;
        return out;
    };
    const DocumentList<Marker> snapshot = historyCopy(list);

    list.insert(list.begin() + 1, Marker{.name = "x"});
    EXPECT_EQ(names(), "axbcd");
    list.erase(list.begin() + 3);
    EXPECT_EQ(names(), "axbd");
    EXPECT_EQ(erase_if(list, [](const Marker& m) { return m.name == "x"; }), 1u);
    // Entry i names the old place of the element that moves to i: "abd" becomes d, a, b.
    list.arrange({2, 0, 1});
    EXPECT_EQ(names(), "dab");
    for (Marker& m : list.edit())
        m.name += "!";
    std::ranges::sort(list.edit(), {}, &Marker::name);
    EXPECT_EQ(names(), "a!b!d!");
    list.emplace_back().name = "e";
    list.pop_back();
    EXPECT_EQ(std::ranges::find(list, "b!", &Marker::name) - list.begin(), 1);
    EXPECT_EQ(list, (std::vector<Marker>{{.name = "a!"}, {.name = "b!"}, {.name = "d!"}}));

    std::string kept;
    for (const Marker& m : snapshot)
        kept += m.name;
    EXPECT_EQ(kept, "abcd");
}

} // namespace document_list_test
} // namespace zb
