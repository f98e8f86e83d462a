/*
 * Exercises copying and pasting of timeline items and of graphics that sit on freeze frames,
 * checking payload limits, status lines, errors, selection and undo steps. One fixture opens a
 * timeline of four segments, and a derived one reopens it with several freezes and a title card.
 * Copy commands put an encoded payload on the pasteboard; timeline pastes read it and leave the
 * decoding to background tasks, so the paste helpers wait for those tasks and deliver the queued
 * calls before a test looks at the store. Some tests write pasteboard entries directly to stand
 * for damaged, oversized or foreign data.
 */
#include "timeline/FreezeMaterialClipboard.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineEditing.h"

#include "TimelineTestSupport.h"
#include "store/StoreTasks.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>

namespace zb {
namespace timeline_clipboard_commands_test {

using test::footage;
using test::freezeClip;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;

RingTrackSample sample(std::int64_t frame, Point foot) {
    return {frame, foot, std::nullopt};
}

// S: a 10 s clip with a tracked ring (breaks and a correction) and a manually keyed ring;
// D: a 10 s clip of the same file at equal rate; H: a 20 s clip at half speed; F: a freeze.
struct TimelineClipboardCommandsTest : test::TimelineStoreTest {
    Media m = footage(30, 10'000);
    // The segments lie end to end: 300 frames at 30 fps put S at 0–10 s and D at 10–20 s, half
    // speed stretches H over 20–40 s, and F holds 40–44 s. The seek times 10, 20 and 41 in the
    // tests depend on these lengths.
    Segment s = videoClip(m, 0, 300);
    Segment d = videoClip(m, 1000, 1300);
    Segment h = videoClip(m, 2000, 2300, 0.5);
    Segment f = freezeClip(m, 40, 4);
    Graphic tracked = trackedGraphic(GraphicKind::ring, straightTrack(30, {0.1, 0.5}, 60, {0.4, 0.5}));
    Graphic manual = test::graphic(GraphicKind::ring);
    Graphic onFreeze = test::graphic(GraphicKind::arrow);

    void SetUp() override {
        TimelineStoreTest::SetUp();
        // The gaps of 6, 9 and 15 frames differ on purpose of the checks: a paste that kept only
        // the ends or spaced samples evenly would give other frame numbers.
        tracked.ringTrack->samples = {sample(30, {0.1, 0.5}), sample(36, {0.2, 0.5}), sample(45, {0.3, 0.5}),
                                      sample(60, {0.4, 0.5})};
        tracked.ringTrack->breaks = std::vector<std::int64_t>{45};
        // Shares frame 36 with a sample but has another foot (y 0.7 against 0.5), so a test can
        // tell that a paste carries both and does not merge one into the other.
        tracked.ringTrack->corrections = std::vector{sample(36, {0.2, 0.7})};
        // Runs from frame 30 to 90 with its first key at 30; the next line adds a second key at
        // 45.
        manual.ringTrack = RingTrack::manual(30, 90, {0.1, 0.5});
        manual.ringTrack->setManualPosition(45, {0.3, 0.5});
        manual.points = {{0.1, 0.5}};
        // The graphics are copied into the clips here and the clips into the project below, so the
        // rings must be complete before this line. Later changes to these members do not reach the
        // store; the tests use them for their ids.
        s.graphics = {tracked, manual};
        f.graphics = {onFreeze};
        open(timeline({m}, {s, d, h, f}));
    }
    // Pastes, and lets the decoded copy reach the store as the event loop would.
    void paste() {
        pasteTimelineSelection(*store, *pasteboard);
        settlePastes();
    }
    void pasteFreeze() {
        pasteFreezeMaterial(*store, *pasteboard);
        settlePastes();
    }
    void settlePastes() {
        // The wait comes first: a task posts its result to the event loop when it ends, so
        // delivering the posted calls earlier could miss it and leave the paste unapplied.
        StoreTasks::waitForAll(store.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    void copyBand(const Graphic& g) {
        // Replaces the whole selection, so the copy holds this one band of S and not the clip
        // around it.
        store->timelineSelection = {Item::graphic(s.id, g.id)};
        copyTimelineSelection(*store, *pasteboard);
    }
    std::vector<std::int64_t> frames(const RingTrack& t) const {
        std::vector<std::int64_t> out;
        for (const auto& x : t.samples)
            out.push_back(x.frame);
        return out;
    }
};

// A band keeps its distances from its own start, scaled by the speed of the destination, and lands
// on the source frame under the playhead. On D the offsets 0, 6, 15 and 30 are added to 1000; on H
// they are halved first and added to 2000.
TEST_F(TimelineClipboardCommandsTest, BandsPasteAtThePlayheadAtEqualRateAndAtHalfSpeed) {
    copyBand(tracked);
    EXPECT_EQ(store->status, "Copied 1 items • Move to the destination and press Ctrl+V");
    ASSERT_TRUE(pasteboard->offers(timelinePasteboardType));
    // Copying is not an edit and leaves no undo step.
    EXPECT_TRUE(store->undoStack.empty());

    timelineSeek(*store, 10); // the start of D
    paste();
    ASSERT_FALSE(store->error) << *store->error;
    EXPECT_EQ(store->status, "Pasted 1 items • Ctrl+Z to undo together");
    EXPECT_EQ(store->undoStack.size(), 1u);
    const Graphic& equal = store->project.segments[1].graphics.back();
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(d.id, equal.id)}));
    EXPECT_EQ(store->selectedGraphic(), equal.id);
    EXPECT_EQ(frames(*equal.ringTrack), (std::vector<std::int64_t>{1000, 1006, 1015, 1030}));
    EXPECT_EQ(equal.ringTrack->breaks, std::vector<std::int64_t>{1015});
    ASSERT_TRUE(equal.ringTrack->corrections);
    EXPECT_EQ(equal.ringTrack->corrections->front(), sample(1006, {0.2, 0.7}));
    // The sample keeps its own foot although a correction exists for the same frame.
    EXPECT_EQ(equal.ringTrack->samples[1].foot, (Point{0.2, 0.5}));
    EXPECT_EQ(equal.ringTrack->samples.front().bodyBox, std::nullopt);

    // Pastes the same clipboard contents a second time, so the new frames must come from the
    // original offsets and not from the band placed on D.
    timelineSeek(*store, 20); // the start of H
    paste();
    const Graphic& half = store->project.segments[2].graphics.back();
    // Offset 15 becomes 7.5 at half speed and is rounded up to 8, which gives 2008; the break at
    // that sample has to round the same way to stay on it.
    EXPECT_EQ(frames(*half.ringTrack), (std::vector<std::int64_t>{2000, 2003, 2008, 2015}));
    EXPECT_EQ(half.ringTrack->breaks, std::vector<std::int64_t>{2008});
    EXPECT_EQ(store->undoStack.size(), 2u);

    copyBand(manual);
    paste();
    const Graphic& keyed = store->project.segments[2].graphics.back();
    ASSERT_TRUE(keyed.ringTrack->manualKeys);
    EXPECT_EQ(*keyed.ringTrack->manualKeys,
              (std::vector{sample(2000, {0.1, 0.5}), sample(2008, {0.3, 0.5})}));
    // The requested end scales as well: 90 - 30 = 60 frames become 30, so the band ends at 2000 +
    // 30.
    EXPECT_EQ(keyed.ringTrack->requestedEnd, 2030);
    // Undo takes back the keyed ring alone; the tracked ring pasted onto H before it remains.
    store->undo();
    EXPECT_EQ(store->project.segments[2].graphics.size(), 1u);
}

TEST_F(TimelineClipboardCommandsTest, RefusalsAndAlertsChangeNothing) {
    const Project before = store->project;
    const auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(store->project, before) << what;
        EXPECT_TRUE(store->undoStack.empty()) << what;
    };
    paste();
    EXPECT_EQ(store->status, "Select timeline items and press Ctrl+C to copy");
    expectUnchanged("empty");

    pasteboard->entries[std::string(timelinePasteboardType)] = "{\"version\": 1}";
    paste();
    EXPECT_EQ(store->error, "Could not read the copied graphics. Copy them again.");
    expectUnchanged("undecodable");

    // Another process's payload naming a file by a relative path or a URL.
    auto payload = TimelineClipboardPayload::capture(store->project, {Item::segment(d.id)}).value();
    payload.source.media[0].path = "file://host/footage.mp4";
    // The expected message equals the one from the previous paste, so it is cleared to prove that
    // this paste reports it again.
    store->error.reset();
    pasteboard->entries[std::string(timelinePasteboardType)] = payload.encoded();
    paste();
    EXPECT_EQ(store->error, "Could not read the copied graphics. Copy them again.");
    expectUnchanged("non-local path");

    copyBand(tracked);
    timelineSeek(*store, 41); // on the freeze
    paste();
    EXPECT_EQ(store->error, "Paste video overlays onto a video clip. They cannot be pasted onto a freeze.");
    expectUnchanged("onto a freeze");

    pasteboard->clearContents();
    pasteboard->refusesWrites = true;
    copyBand(tracked);
    EXPECT_EQ(store->status, "Could not copy to the clipboard. Please try again.");

    pasteboard->refusesWrites = false;
    store->exporting = true;
    // With the status and the pasteboard both empty, the checks below cover both commands: a copy
    // would leave an entry, and a paste that ran would show the hint to select items first.
    store->status.clear();
    copyBand(tracked);
    paste();
    EXPECT_TRUE(pasteboard->entries.empty());
    EXPECT_EQ(store->status, "");
    expectUnchanged("exporting");
}

// Every thread of the pool the store's background work runs on, held until the test lets them
// go: work handed to the pool meanwhile cannot start.
class HeldPool {
  public:
    HeldPool() {
        // One blocker per pool thread is needed; with fewer, a free thread could start decoding
        // while the test still expects nothing to happen.
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            blockers_.push_back(QtConcurrent::run([held = held_] { held.wait(); }));
    }
    // Also releases the blockers when a failed assertion leaves the test early; otherwise the pool
    // threads would wait forever.
    ~HeldPool() { letGo(); }
    void letGo() {
        // Makes a second call harmless, since the destructor runs after an explicit letGo() and
        // setting a promise twice throws.
        if (released_) return;
        released_ = true;
        release_.set_value();
        for (auto& b : blockers_)
            b.waitForFinished();
    }

  private:
    // Must stay declared before held_, whose initializer takes the future from this promise;
    // members are initialized in declaration order.
    std::promise<void> release_;
    std::shared_future<void> held_ = release_.get_future().share();
    std::vector<QFuture<void>> blockers_;
    bool released_ = false;
};

// The copied data is decoded in the background: the command returns and the window goes on
// while it is read, the pastes land in the order they were asked for once their decoding ends
// (each as one undo step, selected as before), and a refused one says so and changes nothing.
TEST_F(TimelineClipboardCommandsTest, PastesAreDecodedInTheBackgroundAndAppliedInTheirOrder) {
    timelineSeek(*store, 10); // the start of D
    const Project before = store->project;
    HeldPool pool;
    copyBand(tracked);
    pasteTimelineSelection(*store, *pasteboard);
    // Overwrites the clipboard while the first paste is still waiting. The tracked ring must
    // arrive all the same, so each paste has to take its data when the command is given and not
    // when decoding starts.
    copyBand(manual);
    pasteTimelineSelection(*store, *pasteboard);
    pasteboard->entries[std::string(timelinePasteboardType)] = "{\"version\": 1}";
    pasteTimelineSelection(*store, *pasteboard);
    // The commands returned while no thread could decode anything.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(store->project, before);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->error);

    pool.letGo();
    settlePastes();
    const auto& pasted = store->project.segments[1].graphics;
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0].kind, GraphicKind::ring);
    EXPECT_FALSE(pasted[0].ringTrack->manualKeys) << "the tracked ring, pasted first";
    EXPECT_TRUE(pasted[1].ringTrack->manualKeys) << "the keyed ring, pasted second";
    EXPECT_EQ(store->undoStack.size(), 2u);
    // The selection is that of the second paste: the refused third one reports its error but
    // leaves the selection alone.
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(d.id, pasted[1].id)}));
    EXPECT_EQ(store->error, "Could not read the copied graphics. Copy them again.");
    store->undo();
    store->undo();
    EXPECT_EQ(store->project.segments[1].graphics, before.segments[1].graphics);
}

// A paste whose decoding ends after another document was opened is not applied to that one.
TEST_F(TimelineClipboardCommandsTest, APasteDecodedAfterAnotherDocumentOpenedIsDropped) {
    copyBand(tracked);
    timelineSeek(*store, 10);
    HeldPool pool;
    pasteTimelineSelection(*store, *pasteboard);
    // Replaces the document while the decoding is held back, so the result can only arrive after
    // the switch.
    store->newProject();
    const Project replaced = store->project;
    pool.letGo();
    settlePastes();
    EXPECT_EQ(store->project, replaced);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->error);

    // The next paste goes on as usual.
    open(timeline({m}, {s, d}));
    timelineSeek(*store, 10);
    paste();
    EXPECT_EQ(store->project.segments[1].graphics.size(), 1u);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineClipboardCommandsTest, PayloadsAreLimitedTo64MiBBothWays) {
    constexpr std::size_t limit = 67'108'864;
    // Starts from an empty name so that each letter added later makes the encoded text exactly one
    // byte longer.
    store->project.name.clear();
    store->timelineSelection = {Item::segment(d.id)};
    // A text holds far less than 64 MiB: the copied clip's protection strokes (plain numbers) make
    // up the bulk, the project name the last bytes.
    const auto size = [&] {
        // Captures the same selection that copyTimelineSelection uses below, so the measured size
        // is the size of the real copy.
        return TimelineClipboardPayload::capture(store->project, {Item::segment(d.id)})->encoded().size();
    };
    auto& strokes = store->project.segments[1].protectionStrokes.emplace();
    const ProtectionStroke full{std::vector<Point>(10'000, Point{0.5, 0.5}), 10,
                                ProtectionStroke::Mode::erase};
    strokes.push_back(full);
    const std::size_t one = size();
    strokes.push_back(full);
    // Measured as a difference, so it includes the separator between two strokes.
    const std::size_t perStroke = size() - one;
    // Two strokes exist already, hence the - 1. If (limit - one) / perStroke were 5, 4 more would
    // be inserted, giving one + 5 * perStroke bytes, which is at most the limit and less than one
    // stroke below it.
    strokes.insert(strokes.end(), (limit - one) / perStroke - 1, full); // less than a stroke short
    strokes.push_back({{Point{0.5, 0.5}, Point{0.5, 0.5}}, 10, ProtectionStroke::Mode::erase});
    const std::size_t twoPoints = size();
    // Fills the remaining gap with single points if a stroke of two points fits, up to 10'000
    // points; if it does not fit, the gap is already small and the probe stroke is removed.
    if (twoPoints <= limit) {
        strokes.back().points.push_back(Point{0.5, 0.5});
        const std::size_t perPoint = size() - twoPoints;
        strokes.back().points.resize(std::min<std::size_t>(10'000, 2 + (limit - twoPoints) / perPoint),
                                     Point{0.5, 0.5});
    } else {
        strokes.pop_back();
    }
    const std::size_t filled = size();
    ASSERT_LE(filled, limit);
    ASSERT_GT(filled + 1000, limit);

    // The gap plus one letter brings the text to limit + 1 bytes; removing one letter below makes
    // it exactly the limit, which must still be accepted.
    store->project.name.assign(limit - filled + 1, 'a');
    copyTimelineSelection(*store, *pasteboard);
    EXPECT_EQ(store->status, "The selected graphics are too large to copy. Select fewer items.");
    EXPECT_TRUE(pasteboard->entries.empty());

    store->project.name.pop_back();
    copyTimelineSelection(*store, *pasteboard);
    ASSERT_EQ(pasteboard->data(timelinePasteboardType)->size(), limit);
    store->project.name = "Match";
    paste();
    EXPECT_EQ(store->status, "Pasted 1 items • Ctrl+Z to undo together");
    // Pasting a whole clip inserts a segment, unlike a band, which is added to an existing one:
    // four become five.
    EXPECT_EQ(store->project.segments.size(), 5u);

    // One trailing space takes the entry over the limit again, this time on the paste side. The
    // undo stack stays at the single step of the accepted paste.
    pasteboard->entries[std::string(timelinePasteboardType)].push_back(' ');
    paste();
    EXPECT_EQ(store->status, "The copied data is too large. Select fewer items.");
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineClipboardCommandsTest, StatusLinesFollowTheDisplayLanguage) {
    settings::setValue(L10n::languageSettingKey, "ja");
    // Three items are selected, but the ring already belongs to S. The copy counts all 3, the
    // paste reports 2 because the ring comes along inside its clip.
    store->timelineSelection = {Item::segment(s.id), Item::graphic(s.id, tracked.id), Item::segment(d.id)};
    copyTimelineSelection(*store, *pasteboard);
    EXPECT_EQ(store->status, "3項目をコピーしました • 貼り付け先へ移動してCtrl+V");
    paste();
    EXPECT_EQ(store->status, "2項目を貼り付けました • Ctrl+Zでまとめて戻せます");
    pasteboard->clearContents();
    paste();
    EXPECT_EQ(store->status, "タイムラインで素材を選び、Ctrl+Cでコピーしてください");
}

struct FreezeMaterialCommandsTest : TimelineClipboardCommandsTest {
    Segment other = freezeClip(m, 80, 3);
    Segment card = freezeClip(m, 0, 3);

    void SetUp() override {
        // The base must run first: it puts the arrow into f, which is opened again below.
        TimelineClipboardCommandsTest::SetUp();
        Media black = footage(30, 1);
        black.path.reset();
        card.mediaID = black.id;
        card.titleCard = true;
        // The order fixes the indices used in the tests: 0 is the video clip S, 1 is F with the
        // arrow, 2 is the empty freeze that receives pastes, 3 is the title card.
        open(timeline({m, black}, {s, f, other, card}), 1);
    }
    // Copies the arrow of F.
    void copyArrow() {
        store->setSelectedGraphic(onFreeze.id);
        copyFreezeMaterial(*store, *pasteboard);
    }
};

TEST_F(FreezeMaterialCommandsTest, AMaterialIsPastedOntoAnotherFreezeAsANewMaterial) {
    copyArrow();
    EXPECT_EQ(store->status, "Material copied · Select another freeze and press Ctrl+V");
    EXPECT_TRUE(hasFreezeMaterialClipboard(*store));
    // Copied timeline items are still on the clipboard beside it: the material wins.
    pasteboard->entries[std::string(timelinePasteboardType)] =
        TimelineClipboardPayload::capture(store->project, {Item::segment(s.id)})->encoded();

    store->choose(2);
    paste();
    ASSERT_EQ(store->project.segments[2].graphics.size(), 1u);
    // Held by value because the second paste adds to the same vector and could invalidate a
    // reference.
    const Graphic pasted = store->project.segments[2].graphics.back();
    EXPECT_EQ(pasted.kind, GraphicKind::arrow);
    EXPECT_NE(pasted.id, onFreeze.id);
    EXPECT_EQ(store->selectedGraphic(), pasted.id);
    // The destination freeze is selected on the timeline, while a pasted band of a video clip is
    // selected itself.
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(other.id)}));
    EXPECT_EQ(store->status, "Material pasted · Ctrl+Z to undo");
    // Still four segments: had the timeline payload been used, the copied clip S would have been
    // inserted.
    EXPECT_EQ(store->project.segments.size(), 4u);

    pasteFreeze(); // the entry stays for more pastes
    EXPECT_EQ(store->project.segments[2].graphics.size(), 2u);
    EXPECT_NE(store->project.segments[2].graphics[1].id, pasted.id);
    EXPECT_EQ(store->undoStack.size(), 2u);
}

TEST_F(FreezeMaterialCommandsTest, AMotionMovieGetsANewId) {
    MotionAsset movie{.id = Uuid::random(),
                      .name = "ring",
                      .path = "/rings/ring.mov",
                      .fps = 30,
                      .frameCount = 30,
                      .crop = {0, 0, 1, 1}};
    store->project.segments[1].graphics[0].movie = movie;
    copyArrow();
    store->choose(2);
    pasteFreeze();
    const MotionAsset& pasted = *store->project.segments[2].graphics[0].movie;
    EXPECT_NE(pasted.id, movie.id);
    MotionAsset same = pasted;
    // With the id set back, a single comparison proves that every other compared field was carried
    // over.
    same.id = movie.id;
    EXPECT_EQ(same, movie);
}

TEST_F(FreezeMaterialCommandsTest, WrongSourcesAndDestinationsAreRefused) {
    // A material of a video clip is not copied.
    store->choose(0);
    store->setSelectedGraphic(tracked.id);
    copyFreezeMaterial(*store, *pasteboard);
    EXPECT_TRUE(pasteboard->entries.empty());

    store->choose(1);
    copyArrow();
    for (const int destination : {0, 3}) { // a video clip, a black title card
        store->choose(destination);
        store->status.clear();
        pasteFreeze();
        EXPECT_EQ(store->status, "Select a destination freeze frame") << destination;
    }

    const FreezeMaterialClipboard valid =
        FreezeMaterialClipboard::decode(*pasteboard->data(freezeMaterialPasteboardType));
    // Each entry spoils one property of a payload that is otherwise valid, so a refusal can be
    // traced to that property.
    const std::vector<std::pair<const char*, std::function<void(FreezeMaterialClipboard&)>>> broken{
        {"two graphics",
         [](auto& c) { c.source.segments[0].graphics.push_back(test::graphic(GraphicKind::text)); }},
        {"two media", [&](auto& c) { c.source.media.push_back(footage(25, 100, "/footage/b.mov")); }},
        {"a video clip", [](auto& c) { c.source.segments[0].kind = Segment::Kind::video; }},
        {"an unknown graphic", [](auto& c) { c.graphicID = Uuid::random(); }},
        {"version 2", [](auto& c) { c.version = 2; }},
        {"a relative path", [](auto& c) { c.source.media[0].path = "match.mp4"; }},
    };
    store->choose(2);
    for (const auto& [name, fault] : broken) {
        FreezeMaterialClipboard c = valid;
        fault(c);
        pasteboard->entries[std::string(freezeMaterialPasteboardType)] = c.encoded();
        // All cases expect the same message; without the reset, one error would satisfy the cases
        // after it.
        store->error.reset();
        pasteFreeze();
        EXPECT_EQ(store->error, "The project format or edit range is invalid.") << name;
    }
    EXPECT_TRUE(store->project.segments[2].graphics.empty());
    EXPECT_TRUE(store->undoStack.empty());

    // One byte over the limit is ignored without a message.
    pasteboard->entries[std::string(freezeMaterialPasteboardType)] = std::string(67'108'865, ' ');
    store->error.reset();
    store->status.clear();
    pasteFreeze();
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->status, "");
}

TEST_F(FreezeMaterialCommandsTest, ACopyTooLargeOrRefusedSaysSo) {
    // The name alone has as many letters as the limit has bytes, so anything else in the payload
    // takes it over. It belongs to the media that F uses and is therefore part of the copy.
    store->project.media[0].name.assign(67'108'864, 'a');
    copyArrow();
    EXPECT_EQ(store->status, "The selected graphics are too large to copy. Select fewer items.");
    // A failed copy is reported in the status line only, unlike a paste that cannot be decoded,
    // which sets the error.
    EXPECT_FALSE(store->error);
    EXPECT_TRUE(pasteboard->entries.empty());

    store->project.media[0].name = "match";
    pasteboard->refusesWrites = true;
    copyArrow();
    EXPECT_EQ(store->status, "Could not copy to the clipboard. Please try again.");
    EXPECT_FALSE(store->error);
}

} // namespace timeline_clipboard_commands_test
} // namespace zb
