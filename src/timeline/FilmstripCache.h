#pragma once

// The small pictures of source frames that the timeline's clips show. Pictures are made one at
// a time on a background queue ("zembrolite.filmstrip") and handed back on the main thread;
// drawing never waits for one. A picture is named by a key that carries the media revision, so
// pictures asked for before the media files changed are dropped when they arrive.
//
// Bounds: 6 requests in flight, 180 pictures (oldest dropped first), 180 remembered failures,
// decoders for 4 files. Everything but the picture making runs on the main thread.

#include "model/Model.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class QThreadPool;

namespace zb {

class FilmstripCache : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t capacity = 180;
    static constexpr std::size_t maxPending = 6;
    static constexpr std::size_t maxFailed = 180;
    static constexpr std::size_t maxDecoders = 4;
    static constexpr QSize pictureSize{240, 135};

    // Makes one picture on the queue; none when the frame cannot be read.
    using Maker = std::function<std::optional<QImage>(const Media&, std::int64_t frame)>;

    explicit FilmstripCache(QObject* parent = nullptr);
    // Waits for the picture being made, if any; queued requests are dropped.
    ~FilmstripCache() override;

    // "<revision>:<MEDIUM-ID>:<path or demo>:<frame>".
    static std::string key(std::int64_t revision, const Media& media, std::int64_t frame);
    // The source frame under the left edge of tile `tile` (88 points each) of a clip.
    static std::int64_t tileFrame(const Segment& segment, double fps, double scale, int tile);
    // The time a picture of `frame` is read at.
    static double frameTime(std::int64_t frame, double fps);

    std::int64_t revision() const { return revision_; }
    // A new media revision: every key changes and the pictures and failures are forgotten.
    void setRevision(std::int64_t revision);

    const QImage* picture(const std::string& key) const;
    // Asks for a picture unless it is pending, failed, or 6 are in flight. Returns at once.
    void request(const Media& media, std::int64_t frame, const std::string& key);
    // Takes a picture made for `revision` (main thread).
    void complete(const std::string& key, std::int64_t revision, std::optional<QImage> picture);

    std::size_t pendingCount() const { return pending_.size(); }
    bool isPending(const std::string& key) const { return pending_.contains(key); }
    bool hasFailed(const std::string& key) const { return failed_.contains(key); }
    std::size_t size() const { return pictures_.size(); }

    // Replaces the picture making (tests).
    void setMaker(Maker maker);
    // The standard maker: a decoded frame of the file, or the demo pitch for a medium without one.
    static Maker standardMaker();

  signals:
    // A picture was stored or a request failed: the clips showing it need a repaint.
    void pictureArrived();

  private:
    std::int64_t revision_ = 0;
    std::unordered_map<std::string, QImage> pictures_;
    std::deque<std::string> order_;
    std::set<std::string> pending_;
    std::set<std::string> failed_;
    Maker maker_;
    std::unique_ptr<QThreadPool> queue_;
};

} // namespace zb
