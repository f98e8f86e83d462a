/*
 * Supplies timeline thumbnails without blocking the main thread. A request marks its key as
 * pending and queues the maker on a single-thread pool; the result returns as a queued call to
 * complete, which stores the picture or records the failure and then signals a repaint. Pending
 * keys, pictures and failures are touched only on the main thread and so need no lock, while the
 * standard maker's decoders are used only on the queue.
 */
#include "timeline/FilmstripCache.h"

#include "platform/media/FrameGenerator.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <map>

namespace zb {

FilmstripCache::FilmstripCache(QObject* parent)
    : QObject(parent), maker_(standardMaker()), queue_(std::make_unique<QThreadPool>()) {
    queue_->setObjectName("zembrolite.filmstrip");
    queue_->setMaxThreadCount(1); // serial: the decoders are touched by one item at a time
}

FilmstripCache::~FilmstripCache() {
    queue_->clear();
    queue_->waitForDone();
}

std::string FilmstripCache::key(std::int64_t revision, const Media& media, std::int64_t frame) {
    return std::to_string(revision) + ":" + media.id.toString() + ":" + media.path.value_or("demo") + ":" +
           std::to_string(frame);
}

// For a clip starting at frame 100, with 30 fps, scale 44 and speed 1, tile 3 lies 3 * 88 / 44 = 6
// seconds in, which is 180 frames, giving frame 280. A freeze shows its one frame in every tile.
std::int64_t FilmstripCache::tileFrame(const Segment& segment, double fps, double scale, int tile) {
    if (segment.kind == Segment::Kind::freeze) return segment.startFrame;
    // The whole product is truncated, so a tile's frame never drifts by a rounded-down second.
    const double offset = double(tile) * 88 / scale * fps * segment.speed;
    // A zero scale makes the offset infinite or NaN, and converting that to an integer is
    // undefined, so the clip's start is used instead.
    const std::int64_t frame =
        std::isfinite(offset) ? segment.startFrame + static_cast<std::int64_t>(offset) : segment.startFrame;
    // endFrame is exclusive. The lower bound is applied last, so an empty clip still gives its
    // start frame.
    return std::max(std::min(frame, segment.endFrame - 1), segment.startFrame);
}

double FilmstripCache::frameTime(std::int64_t frame, double fps) {
    // Asked on a 1/60000 s grid, as the decoder's seek takes it.
    const double units = std::round(double(frame) / fps * 60000);
    // Frame 1 at 29.97 fps is about 2002.002 units, which rounds to 2002 and gives about 0.033367
    // s.
    return units / 60000;
}

void FilmstripCache::setRevision(std::int64_t revision) {
    if (revision == revision_) return;
    revision_ = revision;
    pictures_.clear();
    failed_.clear();
}

const QImage* FilmstripCache::picture(const std::string& key) const {
    const auto it = pictures_.find(key);
    return it == pictures_.end() ? nullptr : &it->second;
}

void FilmstripCache::setMaker(Maker maker) {
    maker_ = std::move(maker);
}

void FilmstripCache::request(const Media& media, std::int64_t frame, const std::string& key) {
    // A request over the limit is dropped, not kept for later, so the caller has to ask again once
    // a slot is free.
    if (pending_.size() >= maxPending || pending_.contains(key) || failed_.contains(key)) return;
    pending_.insert(key);
    // The revision is captured now so that complete can tell whether it changed while the picture
    // was being made.
    const std::int64_t revision = revision_;
    QPointer<FilmstripCache> self(this);
    Maker maker = maker_;
    queue_->start([self, maker, media, frame, key, revision] {
        std::optional<QImage> picture;
        try {
            picture = maker(media, frame);
        } catch (...) {
            picture.reset();
        }
        // The destructor waits for this item, so the cache is alive while the call is queued.
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, revision, picture = std::move(picture)]() mutable {
                if (self) self->complete(key, revision, std::move(picture));
            },
            Qt::QueuedConnection);
    });
}

void FilmstripCache::complete(const std::string& key, std::int64_t revision, std::optional<QImage> picture) {
    // The slot is freed before the revision check; otherwise outdated results would use up the
    // pending limit for good.
    pending_.erase(key);
    if (revision != revision_) return; // made for media files that have changed since
    if (picture && !picture->isNull()) {
        // Removing an earlier entry keeps each key in the order once, so a picture stored again
        // counts as the newest.
        std::erase(order_, key);
        order_.push_back(key);
        pictures_[key] = std::move(*picture);
        while (order_.size() > capacity) {
            pictures_.erase(order_.front());
            order_.pop_front();
        }
    } else {
        // At the limit all failures are forgotten together, which lets those frames be requested
        // again.
        if (failed_.size() >= maxFailed) failed_.clear();
        failed_.insert(key);
    }
    emit pictureArrived();
}

FilmstripCache::Maker FilmstripCache::standardMaker() {
    // Decoders by file path; only the queue's one thread at a time touches them.
    auto decoders = std::make_shared<std::map<std::string, std::unique_ptr<media::FrameGenerator>>>();
    return [decoders](const Media& media, std::int64_t frame) -> std::optional<QImage> {
        if (!media.path) {
            QImage image(256, 144, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            // At a scale of 0.2 the 256 by 144 image covers 1280 by 720 drawing units.
            painter.scale(0.2, 0.2);
            Renderer::pitch(painter, frame, true);
            return image;
        }
        // Written as a negation so that a NaN rate is rejected along with zero and negative ones.
        if (!(media.fps > 0)) return std::nullopt;
        auto it = decoders->find(*media.path);
        if (it == decoders->end()) {
            // A fifth file closes all four open decoders, not just the oldest.
            if (decoders->size() >= maxDecoders) decoders->clear();
            try {
                it = decoders
                         ->emplace(*media.path, std::make_unique<media::FrameGenerator>(
                                                    *media.path, media::DecoderOptions{.thumbnails = true}))
                         .first;
            } catch (...) {
                return std::nullopt;
            }
        }
        try {
            QImage image = it->second->image(frameTime(frame, media.fps), pictureSize);
            if (image.isNull()) return std::nullopt;
            return image.copy(); // the decoder reuses its buffers
        } catch (...) {
            return std::nullopt;
        }
    };
}

} // namespace zb
