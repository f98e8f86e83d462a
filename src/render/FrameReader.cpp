/*
 * Pulls still pictures out of movie files by source frame, by playback time or by looped asset
 * time, and keeps the results for the next request. A request builds a string key, looks in its
 * cache, and otherwise goes through generator() to an open file, decodes and stores only once the
 * work has succeeded. Playback works differently: a stream swaps between a forward decoder and a
 * backward window, depending on how the new time compares with the last one asked for. Both mask
 * operations end in segmented(), which also holds the memory of failures. The playback sizes,
 * cache bounds and mask refusals depend on the preview flag fixed at construction.
 */
#include "render/FrameReader.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/SourceMovie.h"
#include "repair/KeyRows.h"
#include "repair/RecycledFrames.h"
#include "rings/MotionAssets.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

constexpr std::size_t kPreviewFrames = 3;
constexpr std::size_t kFullFrames = 8;
// This bound holds for the still-frame generators and for the sprite generators separately, as
// each has its own table.
constexpr std::size_t kGenerators = 4;
constexpr std::size_t kPlaybackDecoders = 3;
constexpr std::size_t kPreviewMasks = 2;
constexpr std::size_t kFullMasks = 12;
constexpr std::size_t kFailedMasks = 4;
constexpr std::size_t kSprites = 25;
// A playback stream keeps its decoder while requests go forward by at most this much: reading
// ahead half a second is cheaper than opening a new decoder.
constexpr double kPlaybackReach = 0.5;

std::string flag(bool value) {
    return value ? "true" : "false";
}

void requireRate(const Media& media) {
    // The finiteness test is needed beside the comparison, because NaN <= 0 is false. Callers
    // divide by or multiply with the rate right after this.
    if (!std::isfinite(media.fps) || media.fps <= 0) throw ModelError();
}

// Runs just before an insertion, so a table never holds more than its bound: with a bound of 4,
// the fifth entry finds four, clears them and ends up alone. References into the table are dead
// afterwards.
template <class Table> void emptyWhenFull(Table& table, std::size_t bound) {
    if (table.size() >= bound) table.clear();
}

// The segmenter's mask as the coverage a cut-out of `size` is made with.
QImage personCoverage(QImage mask, QSize size) {
    // A null mask passes through both steps and comes out null, which is what the callers test
    // for. Smooth scaling leaves in-between values along the outline, so edges stay soft.
    if (mask.size() != size) mask = mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return mask.convertToFormat(QImage::Format_Grayscale8);
}

// The image with everything the mask does not cover made transparent. Written in one pass from
// the image into a new one: a copy first and a pass over the copy would touch every pixel twice.
QImage cutOut(const QImage& image, QImage mask) {
    // With premultiplied pixels, fading one by the mask means scaling all four channels by the
    // same factor.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) return {};
    // Reused pixels and the keyed frames' own row multiply (the same rounding): a cut-out is made
    // for every frame of playback and export.
    QImage result = GroundKey::recycledFrame(source.size());
    if (result.isNull()) return {};
    mask = personCoverage(std::move(mask), result.size());
    if (mask.isNull()) return {};
    const auto width = std::size_t(result.width());
    // Each row is written over its full width, so nothing of the picture that last used this
    // memory can show through. Source, mask and result have the same size by now.
    for (int y = 0; y < result.height(); ++y)
        GroundKey::maskRow(reinterpret_cast<const QRgb*>(source.constScanLine(y)), mask.constScanLine(y),
                           reinterpret_cast<QRgb*>(result.scanLine(y)), width);
    return result;
}

// A ring without a style counts as needing its movie.
bool drawnWithoutMovie(const Graphic& graphic) {
    const bool ringKind = graphic.kind == GraphicKind::ring || graphic.kind == GraphicKind::teamRing ||
                          graphic.kind == GraphicKind::manToMan;
    return ringKind && graphic.ringStyle && !usesMovie(*graphic.ringStyle);
}

// Assets a document should never hold (no frames, no crop, no rate) are skipped rather than
// divided by.
bool playable(const MotionAsset& asset) {
    if (asset.frameCount < 1 || asset.crop.size() != 4 || !std::isfinite(asset.fps) || asset.fps <= 0)
        return false;
    // std::clamp passes NaN through, and converting NaN to int in cropRect() would be undefined.
    return std::all_of(asset.crop.begin(), asset.crop.end(), [](double c) { return std::isfinite(c); });
}

// The crop rectangle (fractions x, y, width, height) in pixels of a w × h frame: widened to whole
// pixels and kept inside the frame.
QRect cropRect(const std::vector<double>& crop, int w, int h) {
    const auto at = [](double fraction, int size, double (*round)(double)) {
        return int(std::clamp(round(fraction * size), 0.0, double(size)));
    };
    // Near edges round down and far edges round up. With x 0.33 and width 0.25 of 960 pixels,
    // 316.8 becomes 316 and 556.8 becomes 557, so the crop is 241 pixels wide. A crop wholly
    // outside the frame ends with both edges on the border and is empty.
    const int x0 = at(crop[0], w, std::floor);
    const int y0 = at(crop[1], h, std::floor);
    const int x1 = at(crop[0] + crop[2], w, std::ceil);
    const int y1 = at(crop[1] + crop[3], h, std::ceil);
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

} // namespace

FrameReader::FrameReader(bool preview, std::shared_ptr<vision::PersonSegmenter> segmenter)
    : preview_(preview), segmenter_(std::move(segmenter)), masksKept_(preview ? kPreviewMasks : kFullMasks) {}

void FrameReader::keepMasks(std::size_t count) {
    std::lock_guard guard(lock_);
    masksKept_ = std::max<std::size_t>(count, 1);
    // No order is kept for masks, so shrinking below what is held drops them all.
    if (masks_.size() > masksKept_) masks_.clear();
}

FrameReader::~FrameReader() = default;

QSize FrameReader::frameSize(bool detail) const {
    return preview_ && !detail ? QSize(1280, 720) : QSize(1920, 1080);
}

QSize FrameReader::playbackSize() const {
    return preview_ ? QSize(1280, 720) : QSize(1920, 1080);
}

media::FrameGenerator&
FrameReader::generator(std::unordered_map<std::string, std::unique_ptr<media::FrameGenerator>>& table,
                       const std::string& path) {
    if (const auto found = table.find(path); found != table.end()) return *found->second;
    std::unique_ptr<media::FrameGenerator> made;
    try {
        made = std::make_unique<media::FrameGenerator>(path);
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
    // Comes after the open has succeeded, so a file that fails to open does not cost the others
    // their generators.
    emptyWhenFull(table, kGenerators);
    // The reference lasts until a later call empties this table, so callers use it at once and do
    // not store it.
    return *table.emplace(path, std::move(made)).first->second;
}

std::optional<QImage> FrameReader::frame(const Media& media, std::int64_t frame, bool detail) {
    std::lock_guard guard(lock_);
    if (!media.path) return std::nullopt;
    requireRate(media);
    const std::string key = media.id.toString() + ":" + std::to_string(frame) + ":" + flag(detail);
    if (const auto cached = frames_.find(key); cached != frames_.end()) return cached->second;

    media::FrameGenerator& source = generator(generators_, *media.path);
    QImage image;
    requirePictureInFile(source.info(), *media.path, double(frame) / media.fps,
                         double(media.frameCount) / media.fps);
    try {
        // Frame 90 at 30 fps is asked for as second 3.0.
        image = source.image(double(frame) / media.fps, frameSize(detail));
    } catch (const media::MediaError& error) {
        throw renderError(error);
    }
    // Reached only for a key that is not cached, so the queue holds no key twice and stays in step
    // with the table. A failed decode has already thrown and leaves both untouched.
    frames_[key] = image;
    frameOrder_.push_back(key);
    const std::size_t bound = preview_ ? kPreviewFrames : kFullFrames;
    // Age counts from decoding: a cache hit does not move a frame back in the queue. In a preview
    // reader the fourth frame pushes out the first.
    while (frameOrder_.size() > bound) {
        frames_.erase(frameOrder_.front());
        frameOrder_.pop_front();
    }
    return image;
}

std::optional<QImage> FrameReader::playbackFrame(const Media& media, double seconds,
                                                 std::optional<Uuid> streamID) {
    std::lock_guard guard(lock_);
    if (!media.path) return std::nullopt;
    requireRate(media);
    const Uuid stream = streamID.value_or(media.id);
    for (auto& [id, other] : playbackDecoders_)
        if (id != stream) other.backward.reset();
    auto entry = playbackDecoders_.find(stream);
    if (entry != playbackDecoders_.end()) {
        PlaybackStream& s = entry->second;
        // A caller's stream id may come with a different medium than before, so this is settled
        // before holds() is asked about a time.
        if (s.backward && !s.backward->reads(media)) s.backward.reset();
        const bool back = seconds < s.seconds;
        if (back || (s.backward && s.backward->holds(seconds))) {
            if (!s.backward) {
                s.backward = std::make_unique<BackwardFrames>(media, playbackSize());
                // The frames just before the playhead were decoded moments ago.
                if (back && s.decoder) s.backward->seed(s.decoder->takeRecent());
            }
            // Turned forward inside what is kept: nothing earlier is needed any more.
            if (!back) s.backward->dropEarlier();
            // Must follow seed(), which takes its pictures from this decoder.
            s.decoder.reset();
            s.seconds = seconds;
            return s.backward->frame(seconds);
        }
        s.backward.reset();
        // After a request at 2.0 s, one at 2.4 s reads on while one at 2.6 s opens a new decoder.
        // A stream that was going backwards has no decoder left and also falls through to a new
        // one.
        if (s.decoder && seconds - s.seconds <= kPlaybackReach) {
            s.seconds = seconds;
            return s.decoder->frame(seconds);
        }
    }
    // At 30 fps, 2.55 s gives 76.5 and so frame 76. Negative times clamp to frame 0, times past
    // the end to the last frame, and a non-finite time starts at 0.
    const double wanted = std::isfinite(seconds) ? std::trunc(media.fps * seconds) : 0;
    const double last = double(std::max<std::int64_t>(media.frameCount - 1, 0));
    // A temporary clip at normal speed, from the wanted frame to the end of the medium, tells the
    // decoder what to read.
    Segment stretch;
    stretch.id = Uuid::random();
    stretch.kind = Segment::Kind::video;
    stretch.mediaID = media.id;
    stretch.startFrame = std::int64_t(std::clamp(wanted, 0.0, last));
    stretch.endFrame = media.frameCount;
    stretch.speed = 1;
    // Erasing first keeps the stream being replaced out of the count: with three open, the other
    // two survive. A fourth, new stream closes all three.
    if (entry != playbackDecoders_.end()) playbackDecoders_.erase(entry);
    emptyWhenFull(playbackDecoders_, kPlaybackDecoders);
    auto decoder = std::make_unique<SequentialFrames>(media, stretch, playbackSize(), nullptr,
                                                      media::DecoderOptions{}, BackwardFrames::kWindowFrames);
    entry = playbackDecoders_.emplace(stream, PlaybackStream{std::move(decoder), nullptr, seconds}).first;
    return entry->second.decoder->frame(seconds);
}

void FrameReader::releaseKeptFrames() {
    std::lock_guard guard(lock_);
    for (auto& [id, stream] : playbackDecoders_) {
        // A stream that was going backwards is left with neither reader, and its next request
        // builds one afresh.
        stream.backward.reset();
        if (stream.decoder) stream.decoder->releaseRecent();
    }
}

const SequentialFrames* FrameReader::playbackDecoder(const Uuid& stream) {
    std::lock_guard guard(lock_);
    const auto entry = playbackDecoders_.find(stream);
    // Null also while the stream is going backwards. The pointer is borrowed: a later
    // playbackFrame() can close the decoder behind it.
    return entry == playbackDecoders_.end() ? nullptr : entry->second.decoder.get();
}

const BackwardFrames* FrameReader::backwardFrames(const Uuid& stream) {
    std::lock_guard guard(lock_);
    const auto entry = playbackDecoders_.find(stream);
    return entry == playbackDecoders_.end() ? nullptr : entry->second.backward.get();
}

QImage FrameReader::foreground(const Media& media, std::int64_t frame, const QImage& image) {
    return segmented(media, frame, image, true);
}

QImage FrameReader::personMask(const Media& media, std::int64_t frame, const QImage& image,
                               const QImage* halved) {
    return segmented(media, frame, image, false, halved);
}

QImage FrameReader::segmented(const Media& media, std::int64_t frame, const QImage& image, bool cut,
                              const QImage* halved) {
    std::lock_guard guard(lock_);
    // The size is part of the key: the export asks for a frame's players at the size each clip
    // draws them.
    const std::string key = media.id.toString() + ":" + std::to_string(frame) + ":" +
                            std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                            (cut ? "" : ":mask");
    if (const auto cached = masks_.find(key); cached != masks_.end()) return cached->second;
    // Mask keys end in ":mask", so a failed cut-out does not refuse the plain mask of the same
    // frame, or the other way round.
    if (failedMasks_.count(key))
        throw RenderError(
            L10n::text("人物認識が難しいフレームです。地面色のキーイングか手動補正をご利用ください。"));
    try {
        // Thrown inside the try, so a reader without a segmenter also records the frame as failed.
        if (!segmenter_) throw RenderError(L10n::text("人物マスクを生成できませんでした。"));
        const QImage mask = halved ? segmenter_->maskWithHalved(image, *halved) : segmenter_->mask(image);
        if (mask.isNull()) throw RenderError(L10n::text("人物マスクを生成できませんでした。"));
        QImage made = cut ? cutOut(image, mask) : personCoverage(mask, image.size());
        if (made.isNull()) throw RenderError(L10n::text("マスク合成に失敗しました。"));
        emptyWhenFull(masks_, masksKept_);
        masks_.emplace(key, made);
        return made;
    } catch (...) {
        // A preview reader would otherwise run the segmentation again on every refresh.
        if (preview_) {
            // Once four failures are held, the next one clears them, and those frames may be tried
            // again.
            emptyWhenFull(failedMasks_, kFailedMasks);
            failedMasks_.insert(key);
        }
        throw;
    }
}

std::unordered_map<Uuid, QImage> FrameReader::motionFrames(const Segment& segment, const Segment* previous,
                                                           double time) {
    std::lock_guard guard(lock_);
    std::unordered_map<Uuid, QImage> result;
    const auto add = [&](const Graphic& graphic) {
        // The current clip's graphics are added first, so they win when the previous clip has a
        // material with the same id.
        if (!graphic.movie || drawnWithoutMovie(graphic) || result.count(graphic.id)) return;
        const MotionAsset& asset = *graphic.movie;
        if (!playable(asset)) return;
        const double position = std::floor(std::max(std::isfinite(time) ? time : 0.0, 0.0) * asset.fps);
        // At 24 fps, 3.3 s is position 79, which in a 48-frame loop is frame 31. The cap keeps
        // huge times finite for fmod and within the whole numbers a double holds exactly.
        const auto index = std::int64_t(std::fmod(std::min(position, 9e15), double(asset.frameCount)));
        const std::string key =
            asset.id.toString() + ":" + std::to_string(index) + ":" + flag(asset.removeGreen);
        if (const auto cached = sprites_.find(key); cached != sprites_.end()) {
            result.emplace(graphic.id, cached->second);
            return;
        }
        media::FrameGenerator& source = generator(spriteGenerators_, asset.path);
        QImage decoded;
        try {
            decoded = source.image(double(index) / asset.fps, motionFrameSize());
        } catch (const media::MediaError& error) {
            throw renderError(error);
        }
        const QImage keyed = MotionAssets::key(decoded, asset.removeGreen).image;
        // The fractions apply to the size actually decoded, which need not equal the size asked
        // for.
        const QRect crop = cropRect(asset.crop, decoded.width(), decoded.height());
        // The empty case needs its own branch, because QImage::copy() given a null rectangle
        // copies the whole image.
        const QImage cut = crop.isEmpty() ? QImage() : keyed.copy(crop);
        if (cut.isNull()) throw RenderError(L10n::text("素材の切り抜きに失敗しました"));
        emptyWhenFull(sprites_, kSprites);
        sprites_.emplace(key, cut);
        result.emplace(graphic.id, cut);
    };
    for (const Graphic& graphic : segment.graphics)
        add(graphic);
    if (previous)
        for (const Graphic& graphic : previous->graphics)
            add(graphic);
    return result;
}

} // namespace zb
