/*
 * Tests the filmstrip cache from its pure functions up to its background work. Tile frames, read
 * times and keys are checked as plain calculations; size limit, revisions and failures by handing
 * results to complete() directly; and the request path with a maker the test can hold back. The
 * last test runs the standard maker itself, without a cache.
 */
#include "timeline/FilmstripCache.h"

#include "../store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

namespace zb {
namespace filmstrip_cache_test {

// The tests ask only whether a picture is there, so its size and colour carry no meaning.
QImage solid() {
    QImage image(24, 13, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
}

TEST(FilmstripCacheTest, TilesKeysAndReadTimes) {
    const Media m = test::footage(30, 10'000, "/footage/a.mp4");
    const Segment clip = test::videoClip(m, 0, 700);
    EXPECT_EQ(FilmstripCache::tileFrame(clip, 30, 8, 0), 0);
    // Tiles are 88 points wide: 88 / 8 = 11 s, times 30 fps is frame 330. Tile 3 would be frame
    // 990, beyond the clip.
    EXPECT_EQ(FilmstripCache::tileFrame(clip, 30, 8, 1), 330);
    EXPECT_EQ(FilmstripCache::tileFrame(clip, 30, 8, 2), 660);
    EXPECT_EQ(FilmstripCache::tileFrame(clip, 30, 8, 3), 699); // held to the clip's last frame
    // The whole product is truncated: at 7 points per second tile 1 is 12.571… s = 377.1 frames.
    EXPECT_EQ(FilmstripCache::tileFrame(clip, 30, 7, 1), 377);
    const Segment freeze = test::freezeClip(m, 42, 3);
    // A freeze has a single source frame, so its tiles all show the same one.
    EXPECT_EQ(FilmstripCache::tileFrame(freeze, 30, 8, 0), FilmstripCache::tileFrame(freeze, 30, 8, 5));

    EXPECT_DOUBLE_EQ(FilmstripCache::frameTime(90, 30), 3.0);
    EXPECT_EQ(FilmstripCache::key(4, m, 330), "4:" + m.id.toString() + ":/footage/a.mp4:330");
    Media demo = m;
    demo.path.reset();
    EXPECT_EQ(FilmstripCache::key(0, demo, 1), "0:" + m.id.toString() + ":demo:1");
}

TEST(FilmstripCacheTest, CacheBoundsStaleResultsAndFailures) {
    FilmstripCache cache;
    int arrivals = 0;
    QObject::connect(&cache, &FilmstripCache::pictureArrived, [&] { ++arrivals; });
    // One more than the cache holds, so that exactly one entry has to go.
    for (int i = 0; i < 181; ++i)
        cache.complete("k" + std::to_string(i), 0, solid());
    EXPECT_EQ(cache.size(), 180u);
    EXPECT_FALSE(cache.picture("k0")); // the 181st evicted the oldest
    EXPECT_TRUE(cache.picture("k1"));
    EXPECT_TRUE(cache.picture("k180"));

    // A new revision empties the cache, and results carrying the old number are dropped on arrival
    // without a signal.
    cache.setRevision(1);
    EXPECT_EQ(cache.size(), 0u);
    const int before = arrivals;
    cache.complete("0:stale", 0, solid()); // made for the old media files
    EXPECT_FALSE(cache.picture("0:stale"));
    EXPECT_EQ(arrivals, before);

    // No picture at the current revision marks the key as failed.
    cache.complete("bad", 1, std::nullopt);
    EXPECT_TRUE(cache.hasFailed("bad"));
}

TEST(FilmstripCacheTest, RequestsRunOnTheQueueAtMostSixAtATime) {
    FilmstripCache cache;
    std::atomic<bool> open{false};
    std::atomic<int> made{0};
    cache.setMaker([&](const Media&, std::int64_t frame) -> std::optional<QImage> {
        // Holds each job until the test opens the gate, so the pending count below does not depend
        // on how fast jobs finish. It also means request() must not run the maker itself, or the
        // test would hang here.
        while (!open)
            std::this_thread::yield();
        ++made;
        if (frame == 99) return std::nullopt;
        return solid();
    });
    const Media m = test::footage();
    for (int f = 0; f < 8; ++f)
        cache.request(m, f, "f" + std::to_string(f));
    // Requests beyond the sixth are dropped, not queued: f6 and f7 are still unmade once the rest
    // is done, which is why `made` ends at 6.
    EXPECT_EQ(cache.pendingCount(), 6u);
    EXPECT_FALSE(cache.isPending("f6"));
    cache.request(m, 0, "f0"); // already pending: not asked twice
    open = true;
    // Waiting has to run the event loop so that finished jobs can be delivered to this thread.
    ASSERT_TRUE(test::waitUntil([&] { return cache.pendingCount() == 0; }));
    EXPECT_EQ(made, 6);
    EXPECT_TRUE(cache.picture("f5"));

    cache.request(m, 99, "broken");
    ASSERT_TRUE(test::waitUntil([&] { return cache.hasFailed("broken"); }));
    cache.request(m, 99, "broken"); // a failed key is not asked again
    EXPECT_FALSE(cache.isPending("broken"));
}

TEST(FilmstripCacheTest, DemoMediumGetsTheDrawnPitch) {
    Media demo = test::footage();
    demo.path.reset();
    const std::optional<QImage> picture = FilmstripCache::standardMaker()(demo, 10);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(256, 144));
    // The centre pixel tells a drawn picture from a blank black one.
    EXPECT_NE(picture->pixelColor(128, 72), QColor(Qt::black));
    // A path that cannot be opened gives no picture; the drawn pitch is not used as a fallback.
    Media nowhere = test::footage(30, 100, "/nonexistent/clip.mp4");
    EXPECT_FALSE(FilmstripCache::standardMaker()(nowhere, 10));
}

} // namespace filmstrip_cache_test
} // namespace zb
