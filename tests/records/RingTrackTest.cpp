/*
 * Pins down how a RingTrack gives a foot position per frame, how it is written to and read from
 * JSON, which tracks count as valid, and how hand-placed keys are created and edited. Small
 * builders make tracks from frames and x values, and several tests then run a table of cases
 * through the track's own methods. Positions come in two steps that the cases check side by side:
 * rawPosition() interpolates between samples and respects breaks, and position() adds the fading
 * pull of corrections on top. In a manual track the samples follow from manualKeys, so those tests
 * look at both lists.
 */
#include "tracking/RingTrack.h"

#include "support/RecordTestSupport.h"

#include <limits>

namespace zb {
namespace ring_track_test {

using test::decoded;
using test::encoded;

// The default y sits mid-range so that a case can vary x alone. The box stays absent, and cases
// about boxes set one themselves.
RingTrackSample sample(std::int64_t frame, double x, double y = 0.5) {
    return {frame, {x, y}, std::nullopt};
}

// Fills in just the samples and the end; everything else stays at RingTrack's defaults, so a test
// adds only the field it is about.
RingTrack track(std::vector<RingTrackSample> samples, std::int64_t requestedEnd) {
    RingTrack t;
    t.samples = std::move(samples);
    t.requestedEnd = requestedEnd;
    return t;
}

// A manual track in the form its keys rebuild to.
RingTrack manual(std::vector<RingTrackSample> keys, std::int64_t requestedEnd) {
    // Copies the keys instead of moving them, because the last key is read again below and the
    // whole list becomes manualKeys at the end.
    auto t = track(keys, requestedEnd);
    // Needs at least one key, since back() on an empty vector is undefined. Keys at 0 and 10 with
    // an end of 30 give samples at 0, 10 and 30, the last repeating the foot of 10. A last key
    // already at the end adds nothing, as a second sample on the same frame would make the track
    // invalid.
    if (keys.back().frame < requestedEnd) t.samples.push_back({requestedEnd, keys.back().foot, std::nullopt});
    t.manualKeys = std::move(keys);
    return t;
}

void expectPosition(const std::optional<Point>& actual, const std::optional<Point>& expected,
                    const char* what) {
    // ASSERT leaves only this helper and not the calling test, so later table rows still run. It
    // also guards the reads below: past this line either both sides hold a point or neither does.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (!expected) return;
    // Interpolation rounds, so halfway from 0.2 to 0.4 need not equal the literal 0.3 bit for bit.
    EXPECT_NEAR(actual->x, expected->x, 1e-12) << what;
    EXPECT_NEAR(actual->y, expected->y, 1e-12) << what;
}

TEST(TrackingTarget, RawStrings) {
    EXPECT_EQ(rawValue(TrackingTarget::player), "選手");
    EXPECT_EQ(rawValue(TrackingTarget::ball), "ボール");
    TrackingTarget target{};
    json::decodeValue(Json("ボール"), target);
    EXPECT_EQ(target, TrackingTarget::ball);
    // Matching is exact: the English enumerator names are refused, and so is the right word with a
    // trailing space.
    for (const char* raw : {"player", "ball", "Player", "選手 "})
        EXPECT_THROW(json::decodeValue(Json(raw), target), json::DecodeError) << raw;
}

TEST(RingTrack, JsonForm) {
    auto t = track({sample(0, 0.2), {5, {0.3, 0.4}, NormalizedRect{0.1, 0.2, 0.3, 0.4}}}, 9);
    t.lost = true;
    t.corrections = std::vector{sample(3, 0.25)};
    t.lastBox = NormalizedRect{0.5, 0.5, 0.25, 0.125};
    const auto j = encoded(t);
    // A box is written as two pairs, origin first and then size, without named members.
    EXPECT_EQ(j["lastBox"], Json::parse("[[0.5, 0.5], [0.25, 0.125]]"));
    EXPECT_EQ(j["samples"][1]["bodyBox"], Json::parse("[[0.1, 0.2], [0.3, 0.4]]"));
    // Absent optionals leave out the key altogether; they are not written as null.
    EXPECT_FALSE(j["samples"][0].contains("bodyBox"));
    EXPECT_FALSE(j.contains("breaks"));
    EXPECT_FALSE(j.contains("manualKeys"));
    EXPECT_EQ(test::roundTrip(t), t);
    test::expectRequired<RingTrack>(j, {"samples", "requestedEnd", "lost"});
    test::expectRequired<RingTrackSample>(j["samples"][1], {"frame", "foot"});

    // An empty list is not an absent one and survives a round trip as [].
    t.breaks = std::vector<std::int64_t>{};
    EXPECT_EQ(encoded(t)["breaks"], Json::array());
    EXPECT_EQ(test::roundTrip(t), t);
    EXPECT_NE(test::roundTrip(t), track(t.samples, 9));
}

TEST(RingTrack, AbsentAndEmptyListsStayApart) {
    // Each optional list written only when present, and an empty one written as [].
    const auto base = track({sample(0, 0.5)}, 4);
    // Captureless lambdas convert to plain function pointers, so each row can pair a JSON key with
    // the edit that sets the matching field.
    const struct {
        const char* key;
        void (*set)(RingTrack&);
    } lists[] = {
        {"breaks", [](RingTrack& t) { t.breaks = std::vector<std::int64_t>{}; }},
        {"corrections", [](RingTrack& t) { t.corrections = std::vector<RingTrackSample>{}; }},
        {"manualKeys", [](RingTrack& t) { t.manualKeys = std::vector<RingTrackSample>{}; }},
    };
    for (const auto& list : lists) {
        EXPECT_FALSE(encoded(base).contains(list.key)) << list.key;
        auto empty = base;
        list.set(empty);
        EXPECT_EQ(encoded(empty)[list.key], Json::array()) << list.key;
        const auto back = test::roundTrip(empty);
        // Both comparisons are needed: an equality that took an empty list for an absent one would
        // pass this check but fail the next.
        EXPECT_EQ(back, empty) << list.key;
        EXPECT_NE(back, base) << list.key;
        EXPECT_EQ(test::roundTrip(base), base) << list.key;
    }
}

TEST(RingTrack, OffsetsFollowChangesMadeInPlace) {
    // The corrections' offsets are reused between calls; every change a caller can make to the
    // fields must still show in the next position.
    auto t = track({sample(0, 0.5), sample(40, 0.5), sample(100, 0.5)}, 200);
    // Raw x is 0.5 throughout, so this correction pulls by 0.1. The pull shrinks evenly to zero at
    // the first and the last sample; at frame 25 half of it is left, which gives 0.55.
    t.corrections = std::vector{sample(50, 0.6)};
    expectPosition(t.position(25), Point{0.55, 0.5}, "first use");
    // Taken after position() has run once, so that the copy is made from a track whose offsets are
    // already in use.
    const RingTrack copy = t;

    // The rows must keep their order: each edit lands on the same track, and each expected point
    // counts on the edits above it. The second correction is appended behind the one at 50, so the
    // list need not be sorted by frame. The "break gap" row edits nothing and only reads another
    // frame of the broken track.
    const struct {
        const char* what;
        void (*edit)(RingTrack&);
        std::int64_t frame;
        // For the appended sample, raw x is 0.2 from 100 to 200. At 125 there are 75 of the 150
        // fading frames left, so half of the 0.25 pull is added: 0.2 + 0.125 = 0.325.
        std::optional<Point> expected;
    } steps[] = {
        {"correction moved", [](RingTrack& t) { (*t.corrections)[0].foot.x = 0.7; }, 25, Point{0.6, 0.5}},
        // Raw at 50 is now 0.45, so the correction pulls by 0.25; at 25 raw 0.5 + half of it.
        {"anchor sample moved", [](RingTrack& t) { t.samples[2].foot.x = 0.2; }, 25, Point{0.625, 0.5}},
        {"second correction", [](RingTrack& t) { t.corrections->push_back(sample(20, 0.5)); }, 20,
         Point{0.5, 0.5}},
        // The correction at 50 now lies in the gap before 100 and pulls nothing; 20 still does.
        {"break added", [](RingTrack& t) { t.breaks = std::vector<std::int64_t>{100}; }, 30, Point{0.5, 0.5}},
        {"break gap", [](RingTrack& t) { (void)t; }, 50, std::nullopt},
        {"breaks dropped", [](RingTrack& t) { t.breaks.reset(); }, 50, Point{0.7, 0.5}},
        // With the last sample at 200, the pull of the correction at 50 fades over 150 frames.
        {"samples appended", [](RingTrack& t) { t.samples.push_back(sample(200, 0.2)); }, 125,
         Point{0.325, 0.5}},
        {"corrections cleared", [](RingTrack& t) { t.corrections.reset(); }, 50, Point{0.45, 0.5}},
    };
    for (const auto& step : steps) {
        step.edit(t);
        expectPosition(t.position(step.frame), step.expected, step.what);
    }
    // The copy taken before the edits shares nothing that changed.
    expectPosition(copy.position(25), Point{0.55, 0.5}, "copy");
    EXPECT_EQ(copy, copy);
}

TEST(RingTrack, NullOptionalsReadAsAbsent) {
    const auto j = Json::parse(R"({"samples": [{"frame": 0, "foot": {"x": 0.5, "y": 0.5}, "bodyBox": null}],
        "requestedEnd": 0, "lost": false, "breaks": null, "corrections": null, "lastBox": null,
        "manualKeys": null, "confidence": 0.9})");
    // Equality with a plain track shows that null leaves a list unset and does not turn it into an
    // empty one. The unknown confidence key is passed over without an error.
    EXPECT_EQ(decoded<RingTrack>(j), track({sample(0, 0.5)}, 0));
}

TEST(RingTrack, MalformedRectanglesFail) {
    // The shapes cover a short second pair, four flat numbers, an object, a number given as a
    // string, and a missing second pair.
    for (const char* box : {"[[0.1, 0.2], [0.3]]", "[0.1, 0.2, 0.3, 0.4]", R"({"x": 0, "y": 0})",
                            "[[0.1, 0.2], [0.3, \"0.4\"]]", "[[0.1, 0.2]]"}) {
        // Starts from a record that is good in all other fields, so the box is the only possible
        // cause of the error.
        auto j = encoded(track({sample(0, 0.5)}, 0));
        j["lastBox"] = Json::parse(box);
        EXPECT_THROW(decoded<RingTrack>(j), json::DecodeError) << box;
    }
}

TEST(TrackingSizeKey, JsonForm) {
    const TrackingSizeKey key{12, 1.5};
    EXPECT_EQ(encoded(key), Json::parse(R"({"frame": 12, "size": 1.5})"));
    EXPECT_EQ(test::roundTrip(key), key);
    test::expectRequired<TrackingSizeKey>(encoded(key), {"frame", "size"});
    // A frame has to be a whole number; 1.5 is refused and not cut down to 1.
    EXPECT_THROW(decoded<TrackingSizeKey>(Json::parse(R"({"frame": 1.5, "size": 1})")), json::DecodeError);
}

TEST(RingTrack, Positions) {
    auto broken = track({sample(0, 0.1), sample(10, 0.2), sample(20, 0.8)}, 20);
    // A break names the sample at which tracking resumes, so 20 empties frames 11 to 19 and leaves
    // 10 and 20 themselves readable. No sample sits at 7, so that entry has no effect and frame 5
    // still interpolates to 0.15. The list is out of order on purpose of the case: order does not
    // matter here.
    broken.breaks = std::vector<std::int64_t>{20, 7};

    auto corrected = track({sample(0, 0.5), sample(100, 0.5)}, 100);
    corrected.corrections = std::vector{sample(50, 0.6)};

    auto twice = corrected;
    // Two corrections on one frame: the one later in the list counts, so 0.6 is expected and not
    // 0.9.
    twice.corrections = std::vector{sample(50, 0.9), sample(50, 0.6)};

    auto atStart = corrected;
    // A correction on the first sample moves that sample itself, then fades over the full 100
    // frames: 0.1 at frame 0, 0.05 at frame 50.
    atStart.corrections = std::vector{sample(0, 0.6)};

    auto ignored = corrected;
    // Frame 150 lies past the last sample, where there is no raw position to measure a pull from,
    // so the whole track reads as uncorrected.
    ignored.corrections = std::vector{sample(150, 0.9)};

    // The correction at 25 lifts y by 0.25; at 50 a sixth of a unit of it is left on top of a raw 1.
    auto beyond = track({sample(0, 0.5), sample(50, 0.5, 1), sample(100, 0.5)}, 100);
    beyond.corrections = std::vector{sample(25, 0.5, 1)};

    const std::optional<Point> none;
    const struct {
        const char* what;
        // Several rows bind this reference to a temporary from track(). Brace initialisation of an
        // aggregate keeps such a temporary alive as long as the array; giving the struct a
        // constructor would end that and leave the references dangling.
        const RingTrack& t;
        std::int64_t frame;
        // Raw and corrected results are listed apart, so a row shows whether a value comes from
        // the samples or from a correction. A gap is empty in both. The "after single" row shows
        // that positions stop at the last sample even though requestedEnd is 50.
        std::optional<Point> raw;
        std::optional<Point> position;
    } cases[] = {
        {"single sample", track({sample(10, 0.3)}, 50), 10, Point{0.3, 0.5}, Point{0.3, 0.5}},
        {"before single", track({sample(10, 0.3)}, 50), 9, none, none},
        {"after single", track({sample(10, 0.3)}, 50), 11, none, none},
        {"midway", track({sample(0, 0.2), sample(10, 0.4)}, 10), 5, Point{0.3, 0.5}, Point{0.3, 0.5}},
        {"upper sample exactly", track({sample(0, 0.1), sample(3, 0.3)}, 3), 3, Point{0.3, 0.5},
         Point{0.3, 0.5}},
        {"before break", broken, 10, Point{0.2, 0.5}, Point{0.2, 0.5}},
        {"break gap start", broken, 11, none, none},
        {"break gap end", broken, 19, none, none},
        {"break frame", broken, 20, Point{0.8, 0.5}, Point{0.8, 0.5}},
        {"non-sample break", broken, 5, Point{0.15, 0.5}, Point{0.15, 0.5}},
        {"correction frame", corrected, 50, Point{0.5, 0.5}, Point{0.6, 0.5}},
        {"correction fades", corrected, 25, Point{0.5, 0.5}, Point{0.55, 0.5}},
        {"first sample", corrected, 0, Point{0.5, 0.5}, Point{0.5, 0.5}},
        {"last sample", corrected, 100, Point{0.5, 0.5}, Point{0.5, 0.5}},
        {"later correction wins", twice, 50, Point{0.5, 0.5}, Point{0.6, 0.5}},
        {"correction at first sample", atStart, 0, Point{0.5, 0.5}, Point{0.6, 0.5}},
        {"start correction fades", atStart, 50, Point{0.5, 0.5}, Point{0.55, 0.5}},
        {"outside correction ignored", ignored, 50, Point{0.5, 0.5}, Point{0.5, 0.5}},
        {"clamped to 1", beyond, 50, Point{0.5, 1}, Point{0.5, 1}},
        {"after the samples", corrected, 101, none, none},
        {"empty track", track({}, 10), 0, none, none},
    };
    for (const auto& c : cases) {
        expectPosition(c.t.rawPosition(c.frame), c.raw, c.what);
        expectPosition(c.t.position(c.frame), c.position, c.what);
    }
    // Clamping gives exactly 1, not a value a rounding step away.
    EXPECT_EQ(beyond.position(50)->y, 1.0);
}

TEST(RingTrack, ManualTrackPositions) {
    // The last key is at 10 and the end at 30, so a third sample at 30 holds the foot of the last
    // key. That is why frame 20 still reads 0.6.
    const auto t = manual({sample(0, 0.2), sample(10, 0.6)}, 30);
    ASSERT_EQ(t.samples.size(), 3u);
    EXPECT_TRUE(t.valid());
    expectPosition(t.position(5), Point{0.4, 0.5}, "between keys");
    expectPosition(t.position(20), Point{0.6, 0.5}, "held to the end");
}

TEST(RingTrack, Validity) {
    // Gives frames 0 to n - 1, so the last frame is one below the count; the size-limit rows set
    // their end to match, leaving the count as the only thing under test.
    const auto many = [](std::size_t n) {
        std::vector<RingTrackSample> s;
        s.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            s.push_back(sample(static_cast<std::int64_t>(i), 0.5));
        return s;
    };
    // Takes the track by value, so each row edits its own copy and base and keyed stay untouched
    // for the rows that follow.
    const auto edited = [](RingTrack t, auto edit) {
        edit(t);
        return t;
    };
    const auto base = track({sample(0, 0.2), sample(10, 0.4), sample(20, 0.6)}, 30);
    const auto keyed = manual({sample(0, 0.2), sample(10, 0.6)}, 30);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Each invalid row departs from a sound track in one respect. The two manual limit rows end
    // exactly at their last key, so no end sample is added: 100,000 keys give 100,000 samples,
    // which an automatic track may have, and it is the lower limit on keys that refuses them.
    const struct {
        const char* what;
        RingTrack t;
        bool valid;
    } cases[] = {
        {"plain", base, true},
        {"no samples", track({}, 0), false},
        {"100000 samples", track(many(100'000), 99'999), true},
        {"100001 samples", track(many(100'001), 100'000), false},
        {"end before last sample", track({sample(0, 0.5), sample(10, 0.5)}, 9), false},
        {"end at last sample", track({sample(0, 0.5), sample(10, 0.5)}, 10), true},
        {"negative first frame", track({sample(-1, 0.5)}, 0), false},
        {"repeated frame", track({sample(1, 0.5), sample(1, 0.5)}, 1), false},
        {"foot beyond 1", track({sample(0, 1.0001)}, 0), false},
        {"NaN foot", track({sample(0, nan)}, 0), false},
        {"lost is allowed", edited(base, [](auto& t) { t.lost = true; }), true},
        {"body box inside",
         edited(base,
                [](auto& t) {
                    // The edges belong to the allowed range, so a box covering the whole unit
                    // square passes.
                    t.samples[0].bodyBox = NormalizedRect{0, 0, 1, 1};
                }),
         true},
        {"body box outside",
         edited(base,
                [](auto& t) {
                    // The last two numbers are a size, so the right edge is 0.5 + 0.6 = 1.1 and
                    // lies outside, although each number alone is within 0 to 1.
                    t.samples[0].bodyBox = NormalizedRect{0.5, 0, 0.6, 0.5};
                }),
         false},
        {"empty body box",
         edited(base,
                [](auto& t) {
                    // The box lies inside the image range but has zero width, and a box without
                    // area is refused.
                    t.samples[1].bodyBox = NormalizedRect{0.1, 0.1, 0, 0.2};
                }),
         false},
        {"bad last box",
         edited(base,
                [](auto& t) {
                    t.lastBox = NormalizedRect{-0.1, 0, 0.2, 0.2};
                }),
         false},
        {"correction inside", edited(base, [](auto& t) { t.corrections = std::vector{sample(15, 0.9)}; }),
         true},
        {"correction after samples",
         edited(base, [](auto& t) { t.corrections = std::vector{sample(25, 0.5)}; }), false},
        {"correction in break gap",
         edited(base,
                [](auto& t) {
                    // Without this break the correction at 15 is accepted, as the "correction
                    // inside" row shows; with it, frames 11 to 19 have no position to correct.
                    t.breaks = std::vector<std::int64_t>{20};
                    t.corrections = std::vector{sample(15, 0.5)};
                }),
         false},
        {"correction off frame", edited(base, [](auto& t) { t.corrections = std::vector{sample(15, 1.5)}; }),
         false},
        {"manual", keyed, true},
        {"manual key at the end", manual({sample(0, 0.2), sample(30, 0.6)}, 30), true},
        {"manual 99999 keys", manual(many(99'999), 99'998), true},
        {"manual 100000 keys", manual(many(100'000), 99'999), false},
        {"manual lost", edited(keyed, [](auto& t) { t.lost = true; }), false},
        {"manual correction", edited(keyed, [](auto& t) { t.corrections = std::vector{sample(5, 0.4)}; }),
         false},
        {"manual empty lists",
         edited(keyed,
                [](auto& t) {
                    // A manual track may hold these lists as long as they are empty; one entry in
                    // corrections is enough to refuse it, as the row above shows.
                    t.corrections = std::vector<RingTrackSample>{};
                    t.breaks = std::vector<std::int64_t>{};
                }),
         true},
        {"manual last box",
         edited(keyed,
                [](auto& t) {
                    t.lastBox = NormalizedRect{0, 0, 0.1, 0.1};
                }),
         false},
        {"manual without end sample", edited(keyed, [](auto& t) { t.samples.pop_back(); }), false},
        {"manual sample differs", edited(keyed, [](auto& t) { t.samples[1].foot.x = 0.61; }), false},
        {"manual no keys", edited(keyed, [](auto& t) { t.manualKeys->clear(); }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.t.valid(), c.valid) << c.what;
}

TEST(RingTrack, ManualTrackCreation) {
    const struct {
        std::int64_t start, end;
        std::int64_t keyFrame, requestedEnd;
        std::vector<std::int64_t> sampleFrames;
    } cases[] = {
        {10, 40, 10, 40, {10, 40}},
        {-5, 3, 0, 3, {0, 3}}, // a negative start is raised to the first frame
        {7, 2, 7, 7, {7}},     // an end before the start holds the key alone
        {5, 5, 5, 5, {5}},
    };
    for (const auto& c : cases) {
        // This is the track's own factory, not the helper of the same name above, and the rows
        // check the two against the same form: one key, plus a held sample when the end lies
        // later.
        const RingTrack t = RingTrack::manual(c.start, c.end, {0.3, 0.4});
        const std::string what = std::to_string(c.start) + "…" + std::to_string(c.end);
        // Stops the test before the dereference below if the factory returned a track without
        // keys.
        ASSERT_TRUE(t.manualKeys) << what;
        EXPECT_EQ(*t.manualKeys, std::vector<RingTrackSample>{sample(c.keyFrame, 0.3, 0.4)}) << what;
        EXPECT_EQ(t.requestedEnd, c.requestedEnd) << what;
        std::vector<std::int64_t> frames;
        for (const auto& s : t.samples) {
            frames.push_back(s.frame);
            EXPECT_EQ(s.foot, (Point{0.3, 0.4})) << what;
            EXPECT_FALSE(s.bodyBox) << what;
        }
        EXPECT_EQ(frames, c.sampleFrames) << what;
        // Tests whether the lists are present, not whether they have entries, so even an empty
        // list would fail here.
        EXPECT_FALSE(t.lost || t.breaks || t.corrections || t.lastBox) << what;
        EXPECT_TRUE(t.valid()) << what;
    }
}

TEST(RingTrack, SettingManualKeys) {
    const auto base = manual({sample(0, 0.2), sample(10, 0.6)}, 30);
    // Fixes the starting form that the cases below rely on: two keys and a held end sample.
    ASSERT_EQ(base.samples, (std::vector{sample(0, 0.2), sample(10, 0.6), sample(30, 0.6)}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto keyFrames = [](const RingTrack& t) {
        std::vector<std::int64_t> frames;
        for (const auto& k : *t.manualKeys)
            frames.push_back(k.frame);
        return frames;
    };

    // Refused requests leave the track exactly as it was.
    const struct {
        const char* what;
        std::int64_t frame;
        Point point;
    } refused[] = {
        {"before the first key", -1, {0.5, 0.5}},
        {"after the requested end", 31, {0.5, 0.5}},
        {"x beyond 1", 5, {1.0001, 0.5}},
        {"y below 0", 5, {0.5, -0.0001}},
        {"NaN", 5, {nan, 0.5}},
        {"infinite", 5, {0.5, std::numeric_limits<double>::infinity()}},
    };
    // The point is checked as well as the frame, and a refusal must come before any write, since
    // the whole track is compared with base afterwards.
    for (const auto& c : refused) {
        auto t = base;
        EXPECT_FALSE(t.setManualPosition(c.frame, c.point)) << c.what;
        EXPECT_EQ(t, base) << c.what;
    }
    // Without manualKeys the track is an automatic one and takes no keys, though frame and point
    // are both in range. An empty key list is refused in the same way.
    auto automatic = track({sample(0, 0.2), sample(10, 0.6)}, 30);
    EXPECT_FALSE(automatic.setManualPosition(5, {0.5, 0.5}));
    auto noKeys = base;
    noKeys.manualKeys->clear();
    const auto noKeysBefore = noKeys;
    EXPECT_FALSE(noKeys.setManualPosition(5, {0.5, 0.5}));
    EXPECT_EQ(noKeys, noKeysBefore);

    // A key between the others is sorted in; the end sample follows the last key.
    auto between = base;
    EXPECT_TRUE(between.setManualPosition(20, {0.9, 0.1}));
    EXPECT_EQ(keyFrames(between), (std::vector<std::int64_t>{0, 10, 20}));
    // The end sample used to repeat the key at 10. It now repeats the new last key, so both
    // coordinates change with it.
    EXPECT_EQ(between.samples.back(), sample(30, 0.9, 0.1));
    // Halfway between the keys at 10 and 20: x is (0.6 + 0.9) / 2 = 0.75 and y is (0.5 + 0.1) / 2
    // = 0.3.
    expectPosition(between.position(15), Point{0.75, 0.3}, "between the new keys");
    EXPECT_TRUE(between.valid());

    // At the first key's frame the key is replaced, not doubled.
    auto first = base;
    EXPECT_TRUE(first.setManualPosition(0, {0.4, 0.5}));
    EXPECT_EQ(*first.manualKeys, (std::vector{sample(0, 0.4), sample(10, 0.6)}));
    EXPECT_EQ(first.samples.front(), sample(0, 0.4));

    // At requestedEnd the key takes the place of the held end sample.
    auto atEnd = base;
    EXPECT_TRUE(atEnd.setManualPosition(30, {0.8, 0.5}));
    // There are still three samples. Keeping the held one beside the new key would put frame 30 in
    // the list twice.
    EXPECT_EQ(atEnd.samples, (std::vector{sample(0, 0.2), sample(10, 0.6), sample(30, 0.8)}));
    EXPECT_TRUE(atEnd.valid());

    // Keying rebuilds the track into its manual form, dropping what only tracking runs write.
    auto stray = base;
    // Each of these four fields by itself would make a manual track invalid, yet setting a key is
    // accepted and leaves a valid track behind.
    stray.lost = true;
    stray.breaks = std::vector<std::int64_t>{10};
    stray.corrections = std::vector{sample(5, 0.5)};
    stray.lastBox = NormalizedRect{0, 0, 0.1, 0.1};
    EXPECT_TRUE(stray.setManualPosition(5, {0.5, 0.5}));
    EXPECT_FALSE(stray.lost || stray.breaks || stray.corrections || stray.lastBox);
    EXPECT_TRUE(stray.valid());
}

TEST(RingTrack, ManualKeyLimit) {
    std::vector<RingTrackSample> keys;
    // Keys go on even frames only, which leaves the odd frames free for trying a new key between
    // existing ones.
    for (std::int64_t f = 0; f < static_cast<std::int64_t>(RingTrack::maxManualKeys); ++f)
        keys.push_back(sample(2 * f, 0.5));
    // The last key is at 2 * 99,998 = 199,996, so the end at 200,000 adds a held sample. That
    // makes 100,000 samples, the most a valid track may have, and explains why the key limit is
    // one lower.
    const auto full = manual(keys, 2 * 100'000);
    ASSERT_TRUE(full.valid());

    auto t = full;
    EXPECT_FALSE(t.setManualPosition(1, {0.1, 0.1})); // a new frame would make 100,000 keys
    EXPECT_EQ(t, full);
    EXPECT_TRUE(t.setManualPosition(2, {0.1, 0.1})); // an existing key's frame is replaced
    EXPECT_EQ(t.manualKeys->size(), RingTrack::maxManualKeys);
    EXPECT_EQ((*t.manualKeys)[1], sample(2, 0.1, 0.1));
    EXPECT_TRUE(t.valid());
}

} // namespace ring_track_test
} // namespace zb
