#include "export/Exporter.h"

#include "export/ExportAudioStream.h"
#include "export/ExportFrames.h"
#include "model/Localization.h"
#include "model/TemporaryItems.h"
#include "platform/media/MovieWriter.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "rings/ManToManMotionAssets.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zb {

namespace {

using SteadyClock = std::chrono::steady_clock;

double since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The writer's failures in the user's words, with FFmpeg's own for the log.
RenderError writerError(const media::WriterError& error) {
    using Kind = media::WriterError::Kind;
    switch (error.kind()) {
    case Kind::videoEncoderUnavailable:
        return RenderError(L10n::text("H.264エンコーダーを利用できません。"));
    case Kind::audioEncoderUnavailable:
        return RenderError(
            L10n::choose("音声エンコーダーを利用できません。", "The audio encoder is unavailable."));
    case Kind::cannotStart:
        return RenderError(L10n::text("書き出しを開始できません。"));
    case Kind::encodingFailed:
        return RenderError(L10n::text("エンコード失敗"));
    case Kind::writeFailed:
        return RenderError(
            L10n::choose("ムービーファイルに書き込めませんでした。", "Could not write the movie file."));
    case Kind::diskFull:
        return RenderError(L10n::choose(
            "ムービーファイルに書き込めませんでした。\nディスクの空き容量が足りません。"
            "空きを増やすか、別のディスクに書き出してください。",
            "Could not write the movie file.\nThe disk is full. Free some space or export to another disk."));
    case Kind::incomplete:
        return RenderError(L10n::text("書き出し未完了"));
    }
    return RenderError(L10n::text("エンコード失敗"));
}

int composeThreads() {
    static const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    return threads;
}

// Frames between the start of their reading and their encoding: one being read, one with each
// composing thread and one ready for the encoder; while the encoder has nothing waiting, that
// place holds a frame read ahead for the next free composer, so no stage waits while another
// could go on. Each frame holds a picture of the output size, and its players until it is
// composed, so this bounds the export's memory however long the movie is.
int framesInFlight() {
    return composeThreads() + 2;
}

// Reading runs on one thread in frame order; the players' cut-outs and the composition on a few
// threads, a frame at a time each, so several frames' masks are made at once and reading never
// waits for one; encoding on the caller's thread in frame order. At most framesInFlight() frames
// exist between the first and the last stage, and a frame's pictures are released as soon as
// the encoder has its own copy.
class FramePipeline {
  public:
    // How often a wait for a picture looks at the cancellation.
    static constexpr std::chrono::milliseconds kIdlePeriod{20};

    // Starts reading at once: opening the clip's movie and decoding its first frames goes on
    // while the caller prepares the sound and starts the encoder.
    FramePipeline(ExportFrameSource& source, QSize size, std::int64_t frames, double start, FrameRate rate)
        : source_(source), size_(size), frames_(frames), start_(start), rate_(rate) {
        reader_ = std::thread([this] { readLoop(); });
    }

    // Starts composing the frames read into pictures for `writer`, which outlives the pipeline.
    void startComposing(const media::MovieWriter& writer) {
        writer_ = &writer;
        // Composers run on threads of Qt's shared pool where one is free. Qt's painter and image
        // conversions split a large fill or conversion into pieces for that pool's threads and
        // wait for them, unless they are called on one of them; the pipeline already keeps every
        // core busy with whole frames, and on a machine with few cores each piece handed over
        // costs two switches of threads that the decoder and the encoder pay for. A composer
        // never waits for the pool: when it has no free thread (the editor's analysis runs
        // there), the composer gets a thread of its own.
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int i = 0; i < composeThreads(); ++i) {
            {
                std::lock_guard guard(lock_);
                ++composing_;
            }
            const auto composer = [this] {
                composeLoop();
                std::lock_guard guard(lock_);
                --composing_;
                composersEnded_.notify_all();
            };
            if (!pool.tryStart(composer)) ownComposers_.emplace_back(composer);
        }
    }

    ~FramePipeline() {
        std::unique_lock guard(lock_);
        stopped_ = true;
        guard.unlock();
        wakeAll();
        reader_.join();
        guard.lock();
        composersEnded_.wait(guard, [&] { return composing_ == 0; });
        guard.unlock();
        for (std::thread& t : ownComposers_)
            t.join();
    }

    // The encoder's picture of frame `index`, waiting for it. `idle` (cancellation checks, sound)
    // is called once the wait begins and then every kIdlePeriod while it lasts: the sound only
    // becomes due when a picture is appended, so calling it more often would only wake this
    // thread for nothing, a switch of threads the decoder and the encoder pay for on a machine
    // with few cores. Rethrows a reading or composing error.
    media::FramePtr take(std::int64_t index, const std::function<void()>& idle) {
        std::unique_lock guard(lock_);
        bool idled = false;
        for (;;) {
            if (error_) std::rethrow_exception(error_);
            const auto done = done_.find(index);
            if (done != done_.end()) {
                media::FramePtr picture = std::move(done->second);
                done_.erase(done);
                taken_ = index + 1;
                guard.unlock();
                roomToRead_.notify_one();
                return picture;
            }
            if (!idled) {
                guard.unlock();
                idle();
                guard.lock();
                idled = true;
                continue;
            }
            if (doneChanged_.wait_for(guard, kIdlePeriod) == std::cv_status::timeout) idled = false;
        }
    }

    double readSeconds() const {
        std::lock_guard guard(lock_);
        return readSeconds_;
    }
    double maskSeconds() const {
        std::lock_guard guard(lock_);
        return maskSeconds_;
    }
    double composeSeconds() const {
        std::lock_guard guard(lock_);
        return composeSeconds_;
    }

  private:
    void fail(std::exception_ptr error) {
        {
            std::lock_guard guard(lock_);
            if (!error_) error_ = error;
            stopped_ = true;
        }
        wakeAll();
    }

    void wakeAll() {
        roomToRead_.notify_all();
        toComposeChanged_.notify_all();
        doneChanged_.notify_all();
    }

    void readLoop() {
        try {
            for (std::int64_t i = 0; i < frames_; ++i) {
                {
                    std::unique_lock guard(lock_);
                    roomToRead_.wait(guard, [&] { return stopped_ || i - taken_ < framesInFlight(); });
                    if (stopped_) return;
                }
                const auto began = SteadyClock::now();
                const double t = start_ + double(i) * rate_.denominator / rate_.numerator;
                ExportFrameInputs inputs = source_.read(i, t);
                const double took = since(began);
                {
                    std::lock_guard guard(lock_);
                    readSeconds_ += took;
                    toCompose_.push_back(std::move(inputs));
                }
                toComposeChanged_.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void composeLoop() {
        try {
            // A reader of this thread's own, with a segmenter of its own, so that the threads
            // cut out players side by side. It keeps one cut-out: a freeze's, for its hold.
            FrameReader players(false);
            players.keepMasks(1);
            QImage canvas; // drawn over again frame after frame
            for (;;) {
                ExportFrameInputs inputs;
                {
                    std::unique_lock guard(lock_);
                    toComposeChanged_.wait(guard, [&] { return stopped_ || !toCompose_.empty(); });
                    if (stopped_) return;
                    inputs = std::move(toCompose_.front());
                    toCompose_.pop_front();
                }
                const std::int64_t index = inputs.index;
                ExportPictureTimes times;
                // The encoder's own check of the picture's size and form.
                media::FramePtr picture =
                    writer_->picture(exportPicture(std::move(inputs), players, size_, canvas, &times));
                const double took = times.compose;
                const double masking = times.mask;
                {
                    std::lock_guard guard(lock_);
                    maskSeconds_ += masking;
                    composeSeconds_ += took;
                    done_.emplace(index, std::move(picture));
                }
                doneChanged_.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    ExportFrameSource& source_;
    const media::MovieWriter* writer_ = nullptr;
    const QSize size_;
    const std::int64_t frames_;
    const double start_;
    const FrameRate rate_;

    mutable std::mutex lock_;
    // Each wakes only the stage that waits on it: on a machine with few cores every needless
    // wake-up is a switch of threads that the encoder pays for.
    std::condition_variable roomToRead_;       // the reader: a frame was taken
    std::condition_variable toComposeChanged_; // the composers: a frame was read
    std::condition_variable doneChanged_;      // the encoder: a frame was composed
    std::condition_variable composersEnded_;   // the pipeline's end: a composer returned
    bool stopped_ = false;
    std::exception_ptr error_;
    std::int64_t taken_ = 0;
    std::deque<ExportFrameInputs> toCompose_;
    std::map<std::int64_t, media::FramePtr> done_;
    double readSeconds_ = 0;
    double maskSeconds_ = 0;
    double composeSeconds_ = 0;

    int composing_ = 0; // composers started and not yet returned
    std::thread reader_;
    std::vector<std::thread> ownComposers_; // those the pool had no free thread for
};

// The movie is written under this name beside its destination (see TemporaryItems.h).
constexpr TemporaryKind movieTemporary{"", ".zembrolite-", ".mp4"};

} // namespace

void ExportCancellation::check() const {
    if (cancelled()) throw ExportCancelled();
}

ExportSize exportSize(ExportResolution resolution) {
    switch (resolution) {
    case ExportResolution::hd720:
        return {1280, 720, 8'000'000};
    case ExportResolution::fullHD1080:
        return {1920, 1080, 18'000'000};
    }
    return {};
}

namespace Exporter {

FrameRate exportFrameRate(const Project& project, const std::optional<FrameRate>& requested) {
    FrameRate rate{30, 1};
    if (requested)
        rate = *requested;
    else if (project.frameRateSettings && project.frameRateSettings->resolved)
        rate = *project.frameRateSettings->resolved;
    const double fps = double(rate.numerator) / double(rate.denominator);
    if (rate.numerator < 1 || rate.numerator > 240000 || rate.denominator < 1 || rate.denominator > 1001 ||
        !(fps >= 1.0 && fps <= 240.0))
        throw ModelError(ModelError::Case::invalid);
    return rate;
}

std::filesystem::path temporaryPath(const std::filesystem::path& destination) {
    return movieTemporary.newPath(destination.parent_path());
}

ExportReport exportMovie(const Project& original, const ExportRequest& request) {
    const auto began = SteadyClock::now();
    const auto checkCancelled = [&] {
        if (request.cancellation) request.cancellation->check();
    };
    const auto stage = [&](const char* japanese, const char* english) {
        if (request.stage) request.stage(L10n::choose(japanese, english));
    };

    checkCancelled();
    original.validate();
    if (original.segments.empty()) throw RenderError(L10n::text("タイムラインが空です。"));
    double start = 0, end = original.duration();
    if (request.range) {
        const auto normalized = request.range->normalized(original.duration());
        if (!normalized)
            throw RenderError(L10n::choose("書き出す範囲がありません。I / Oで範囲を選び直してください。",
                                           "The export range is empty. Set new IN and OUT points."));
        start = normalized->start;
        end = normalized->end;
    }
    const FrameRate rate = exportFrameRate(original, request.frameRate);
    // Rings saved before their movie was loaded get the shipped movies they play.
    Project project;
    try {
        project = ManToManMotionAssets::prepare(
            original, [&] { return request.cancellation && request.cancellation->cancelled(); });
    } catch (const LoadCancelled&) {
        throw ExportCancelled();
    }

    checkCancelled();
    const std::filesystem::path destination = request.destination;
    const TemporaryPlace place(destination.parent_path(), {movieTemporary});
    const TemporaryItem temporary(temporaryPath(destination));
    const ExportSize size = exportSize(request.resolution);
    const std::int64_t frames = rate.frameCount(end - start);

    std::unique_ptr<ExportAudioStream> audio;
    std::unique_ptr<media::MovieWriter> writer;
    ExportReport report;
    report.frames = frames;
    try {
        FrameReader reader(false);
        ExportFrameSource source(project, reader, QSize(size.width, size.height));
        double encodeSeconds = 0;
        {
            // Reading starts first, beside the preparation of the sound and the encoder.
            FramePipeline pipeline(source, QSize(size.width, size.height), frames, start, rate);
            if (request.includeAudio) {
                stage("音声を書き出す準備中", "Preparing audio export");
                audio = ExportAudioStream::make(project, TimelineExportRange{start, end}, request.stage,
                                                request.cancellation);
            }
            report.audio = audio != nullptr;

            media::VideoEncoding video;
            video.width = size.width;
            video.height = size.height;
            video.bitRate = size.bitRate;
            video.rateNumerator = rate.numerator;
            video.rateDenominator = rate.denominator;
            if (request.faults.encoderPreset) video.preset = *request.faults.encoderPreset;
            writer = std::make_unique<media::MovieWriter>(temporary.path().string(), video,
                                                          audio ? std::optional(ExportAudioStream::encoding())
                                                                : std::nullopt);
            if (request.faults.failWritesAfter) writer->failWritesAfter(*request.faults.failWritesAfter);
            if (request.faults.failSync) writer->failSync();

            checkCancelled();
            stage("エンコーダーを起動中", "Starting the encoder");
            writer->start();

            if (audio) audio->start();
            stage("映像を描画・圧縮中", "Rendering and encoding video");
            pipeline.startComposing(*writer);
            const auto idle = [&] {
                checkCancelled();
                if (audio) audio->appendAvailable(*writer);
            };
            for (std::int64_t i = 0; i < frames; ++i) {
                checkCancelled();
                if (audio) audio->appendAvailable(*writer);
                media::FramePtr picture = pipeline.take(i, idle);
                const auto encodeBegan = SteadyClock::now();
                writer->appendVideo(std::move(picture), i);
                encodeSeconds += since(encodeBegan);
                if (i % 15 == 0 && request.progress) request.progress(double(i + 1) * 0.98 / double(frames));
            }
            checkCancelled();
            report.decodeSeconds = pipeline.readSeconds();
            report.maskSeconds = pipeline.maskSeconds();
            report.composeSeconds = pipeline.composeSeconds();
        }

        const auto finishBegan = SteadyClock::now();
        writer->finishVideo();
        stage("音声と映像を仕上げ中", "Finishing audio and video");
        if (audio) audio->finish(*writer);
        stage("MP4を保存中", "Saving the MP4");
        writer->finish();
        encodeSeconds += since(finishBegan);
        report.encodeSeconds = encodeSeconds;
    } catch (const media::WriterError& error) {
        if (writer) writer->cancel();
        throw writerError(error);
    } catch (...) {
        if (writer) writer->cancel();
        throw;
    }
    writer.reset();
    audio.reset();

    checkCancelled();
    // Same folder, so the rename replaces an existing movie in one step: a reader of the
    // destination sees the old movie or the new one, never a partial file.
    std::error_code error;
    std::filesystem::rename(temporary.path(), destination, error);
    if (error)
        throw RenderError(
            L10n::choose("書き出したムービーを保存できませんでした：", "Could not save the movie: ") +
            destination.filename().string() + " (" + error.message() + ")");
    syncFolder(destination.parent_path());
    if (request.progress) request.progress(1.0);
    report.totalSeconds = since(began);
    return report;
}

} // namespace Exporter
} // namespace zb
