/*
 * Pulls the composed sound out of the source files and feeds it to the movie writer in small
 * buffers. The reader walks the pieces in order, emits zeros where no piece sounds, and opens a
 * decoder only when a piece is reached. The stream compares the writer's audio and video times to
 * decide whether to append more. The caller makes the stream, calls appendAvailable between video
 * frames, and calls finish once after the last one.
 */
#include "export/ExportAudioStream.h"

#include "export/Exporter.h"
#include "model/Localization.h"
#include "platform/media/MediaError.h"
#include "render/SourceMovie.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// The sound may run this far ahead of the picture in the file. The muxer interleaves by time;
// keeping the two close keeps its queue (and our memory) small.
constexpr double kAudioLead = 0.25;
// Bounds one call to 8 × 1024 frames, about 0.17 s of sound, so control soon returns to the
// picture.
constexpr int kBuffersPerCall = 8;

// Piece boundaries all pass through this rounding, so a piece that ends at the same time as the
// next one starts shares its frame number and leaves no gap or overlap.
std::int64_t framesAt(double seconds) {
    return std::llround(seconds * ExportAudioReader::sampleRate);
}

} // namespace

ExportAudioReader::ExportAudioReader(ExportAudioComposition composition)
    : composition_(std::move(composition)), total_(framesAt(composition_.length)) {}

ExportAudioReader::~ExportAudioReader() = default;

// Each call fills its buffer completely, joining silence and pieces as needed; only the last may
// be short. A total of 2500 frames comes out as 1024, 1024 and 452.
bool ExportAudioReader::next(std::vector<float>& samples) {
    samples.clear();
    if (position_ >= total_) return false;
    const std::int64_t want = std::min<std::int64_t>(bufferFrames, total_ - position_);
    samples.reserve(std::size_t(want * channels));
    while (std::int64_t(samples.size()) / channels < want) {
        // Position does not move until the buffer is full, so the current frame is derived from
        // what has been collected so far.
        const std::int64_t here = position_ + std::int64_t(samples.size()) / channels;
        const std::int64_t room = want - std::int64_t(samples.size()) / channels;
        // Past the pieces that are over.
        while (piece_ < composition_.pieces.size() &&
               framesAt(composition_.pieces[piece_].at + composition_.pieces[piece_].duration) <= here) {
            // The decoder and the leftover samples belong to the finished piece; kept, they would
            // sound inside the next one.
            ++piece_;
            decoder_.reset();
            carry_.clear();
            pieceRead_ = 0;
        }
        if (piece_ >= composition_.pieces.size() || framesAt(composition_.pieces[piece_].at) > here) {
            // Silence up to the next piece (or the end).
            const std::int64_t until =
                piece_ < composition_.pieces.size() ? framesAt(composition_.pieces[piece_].at) : total_;
            samples.insert(samples.end(), std::size_t(std::min(room, until - here) * channels), 0.0f);
            continue;
        }
        const ExportAudioPiece& piece = composition_.pieces[piece_];
        const std::int64_t pieceEnd = framesAt(piece.at + piece.duration);
        if (!decoder_) {
            try {
                decoder_ = std::make_unique<media::AudioDecoder>(piece.path,
                                                                 media::AudioFormat{sampleRate, channels});
                // Seeks to the source time that matches the current frame. For a piece at 2 s with
                // source start 5 s, frame 96000 gives 5 + (2 - 2) = 5 s.
                decoder_->seek(piece.sourceStart + (double(here) / sampleRate - piece.at));
            } catch (const media::MediaError& error) {
                throw renderError(error);
            }
            carry_.clear();
        }
        if (carry_.empty()) {
            std::optional<media::AudioBlock> block;
            try {
                block = decoder_->read();
            } catch (const media::MediaError& error) {
                throw renderError(error);
            }
            if (!block) {
                // The file's sound ended early: the rest of the piece is silent.
                samples.insert(samples.end(), std::size_t(std::min(room, pieceEnd - here) * channels), 0.0f);
                continue;
            }
            carry_ = std::move(block->samples);
        }
        // Takes the smallest of three limits: space in the buffer, frames left in the piece, and
        // decoded frames at hand. With 1024, 5000 and 600 it takes 600, and the next pass decodes
        // again for the other 424.
        const std::int64_t take = std::min({room, pieceEnd - here, std::int64_t(carry_.size()) / channels});
        samples.insert(samples.end(), carry_.begin(), carry_.begin() + take * channels);
        // What is left stays for the next pass or the next call, since decoded blocks need not
        // match the buffer size.
        carry_.erase(carry_.begin(), carry_.begin() + take * channels);
    }
    position_ += want;
    return true;
}

std::unique_ptr<ExportAudioStream> ExportAudioStream::make(const Project& project,
                                                           const std::optional<TimelineExportRange>& range,
                                                           Stage stage,
                                                           const ExportCancellation* cancellation) {
    // The stage callback is copied here and moved only in the return below, so it is still usable
    // for the report in between.
    auto composition = ExportAudioTimeline::composition(project, range, stage, cancellation);
    if (!composition) return nullptr;
    if (stage) stage(L10n::choose("音声の読み出しを準備中", "Preparing audio playback"));
    return std::unique_ptr<ExportAudioStream>(
        new ExportAudioStream(std::move(*composition), std::move(stage), cancellation));
}

ExportAudioStream::ExportAudioStream(ExportAudioComposition composition, Stage stage,
                                     const ExportCancellation* cancellation)
    : reader_(std::move(composition)), stage_(std::move(stage)), cancellation_(cancellation) {}

media::AudioEncoding ExportAudioStream::encoding() {
    return {ExportAudioReader::sampleRate, ExportAudioReader::channels, 192'000};
}

void ExportAudioStream::start() {
    if (stage_) stage_(L10n::choose("音声の読み出しを開始中", "Starting audio playback"));
}

bool ExportAudioStream::ready(const media::MovieWriter& writer) const {
    // With the picture at 1.0 s, sound is accepted while it is below 1.25 s. Once the video is
    // done there is nothing to wait for and the limit is dropped.
    return videoDone_ || writer.audioSeconds() < writer.videoSeconds() + kAudioLead;
}

bool ExportAudioStream::appendAvailable(media::MovieWriter& writer) {
    if (finished_) return false;
    int count = 0;
    while (ready(writer)) {
        if (cancellation_) cancellation_->check();
        if (pending_.empty()) {
            bool read;
            // The first read is reported separately, and the stage text then goes back to the
            // video work that continues around it.
            if (!requestedFirstSample_) {
                requestedFirstSample_ = true;
                if (stage_)
                    stage_(L10n::choose("最初の音声フレームを読み込み中", "Reading the first audio frame"));
                read = reader_.next(pending_);
                if (stage_) stage_(L10n::choose("映像を描画・圧縮中", "Rendering and encoding video"));
            } else {
                read = reader_.next(pending_);
            }
            if (!read) {
                // Reached once, as finished_ makes later calls return at the top and so keeps the
                // track from being ended twice.
                writer.finishAudio();
                finished_ = true;
                return count != 0;
            }
        }
        writer.appendAudio(pending_.data(), std::int64_t(pending_.size()) / ExportAudioReader::channels);
        pending_.clear();
        if (++count == kBuffersPerCall) return true;
    }
    return count != 0;
}

void ExportAudioStream::finish(media::MovieWriter& writer) {
    // Must be set before the loop: with the lead limit still active, appendAvailable could append
    // nothing and the loop would never end.
    videoDone_ = true;
    while (!finished_) {
        if (cancellation_) cancellation_->check();
        appendAvailable(writer);
    }
}

} // namespace zb
