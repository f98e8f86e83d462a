/*
 * Plays a movie's sound on a thread of its own, with the public methods acting as a thin front
 * that posts work to it. Loading, seeking, muting and rate changes are queued to one engine
 * object, so they run there in the order they were called and its members need no locks. A timer
 * on that thread moves samples from the tempo source to the audio output whenever the output has
 * room. Readiness and position come back through shared atomics, while a seek's outcome returns as
 * a queued call on the owner's thread. Sound flows only after a successful load, a successful seek
 * and a rate above zero.
 */
#include "platform/media/SoundPlayer.h"

#include "platform/media/MediaError.h"
#include "platform/media/TempoAudioSource.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

// The threshold is critical, so the warnings logged here stay silent unless a logging rule enables
// this category.
Q_LOGGING_CATEGORY(lcSound, "zembrolite.media.sound", QtCriticalMsg)

namespace zb::media {

namespace {

// Stands for "no known position". NaN compares unequal even to itself, so callers have to test for
// it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Sound queued at the output: small enough that pausing and re-positioning feel immediate,
// large enough to ride out a late wake-up of the feeding thread.
constexpr int kBufferMicroseconds = 120000;
// Far shorter than the queue: twelve ticks fit into its 120 ms, so a few late ones do not empty
// it.
constexpr int kPumpMilliseconds = 10;
constexpr int kPreferredRate = 48000;

// The output format: float where the device takes it, else 16-bit; always the device's own
// rate and channel count when 48 kHz stereo is not offered.
QAudioFormat outputFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(kPreferredRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(format)) return format;
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return format;
    // write() produces only float and 16-bit samples, so the device's rate and channel count are
    // kept but its sample format is replaced.
    QAudioFormat preferred = device.preferredFormat();
    preferred.setSampleFormat(QAudioFormat::Int16);
    return preferred;
}

} // namespace

// Both threads write `ready` and `position`: the engine publishes real values, while load() and
// seek() reset them at once, before the queued work has had its turn.
struct SoundPlayer::Shared {
    std::atomic<std::uint64_t> loadGeneration{0};
    std::atomic<bool> ready{false};
    std::atomic<double> position{kNaN};
};

// Owns the decoder and the audio output; every call arrives queued on the audio thread.
class SoundPlayer::Engine : public QObject {
  public:
    Engine(std::shared_ptr<Shared> shared, SoundPlayer* owner)
        : shared_(std::move(shared)), owner_(owner), pump_(this) {
        // The timer is a child of the engine so that moveToThread() takes it along; its ticks then
        // run on the audio thread.
        pump_.setInterval(kPumpMilliseconds);
        pump_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pump_, &QTimer::timeout, this, [this] { pump(); });
    }

    void open(const std::string& path, const QAudioDevice& device, std::uint64_t generation) {
        // The old output goes first, and `ready` with it, so each early return below leaves the
        // player silent and not ready.
        closeOutput();
        source_.reset();
        positioned_ = false;
        publishPosition();
        if (path.empty()) return;
        if (device.isNull()) {
            qCWarning(lcSound, "no audio output");
            return;
        }
        format_ = outputFormat(device);
        try {
            source_ = std::make_unique<TempoAudioSource>(
                path, AudioFormat{format_.sampleRate(), format_.channelCount()});
        } catch (const MediaError& e) {
            qCWarning(lcSound, "%s", e.what());
            return;
        }
        sink_ = new QAudioSink(device, format_, this);
        sink_->setBufferSize(format_.bytesForDuration(kBufferMicroseconds));
        sink_->setVolume(muted_ ? 0.0 : 1.0);
        // If load() was called again in the meantime, this file is already outdated and must not
        // be announced as ready.
        if (shared_->loadGeneration.load() == generation) shared_->ready = true;
    }

    void seek(double seconds, std::uint64_t id) {
        bool finished = false;
        // Sound queued from the old position is dropped even if the seek then fails.
        stopOutput();
        if (source_) {
            try {
                source_->seek(seconds);
                finished = true;
            } catch (const MediaError& e) {
                qCWarning(lcSound, "%s", e.what());
            }
        }
        positioned_ = finished;
        publishPosition();
        if (finished && rate_ > 0) play();
        QPointer<SoundPlayer> owner(owner_);
        // Reported on failure and without a source too, since the owner keeps the callback until
        // an answer with this id arrives.
        QMetaObject::invokeMethod(
            owner_,
            [owner, id, finished] {
                if (owner) owner->seekFinished(id, finished);
            },
            Qt::QueuedConnection);
    }

    void setMuted(bool muted) {
        muted_ = muted;
        if (sink_) sink_->setVolume(muted ? 0.0 : 1.0);
    }

    void setRate(float rate) {
        // Negative, infinite and NaN rates all count as a pause.
        const double next = std::isfinite(rate) && rate > 0 ? rate : 0;
        if (next == rate_) return;
        if (next == 0) {
            rate_ = 0;
            pump_.stop();
            // Suspending keeps the queued sound, so resuming at the same tempo continues without a
            // gap; stopping would discard it.
            if (sink_ && io_) sink_->suspend();
            publishPosition();
            return;
        }
        if (source_ && positioned_ && next != source_->tempo()) {
            // Sound already queued was made at the old tempo: drop it and continue from what
            // is playing now.
            const double at = playedPosition();
            stopOutput();
            try {
                source_->setTempo(next);
                source_->seek(at);
            } catch (const MediaError& e) {
                qCWarning(lcSound, "%s", e.what());
                positioned_ = false;
            }
        }
        rate_ = next;
        if (positioned_) play();
    }

  private:
    void play() {
        // Requires `positioned_`, which both callers check. The direct pump() call fills the
        // output now instead of one tick later.
        if (!sink_ || !source_) return;
        if (io_ && sink_->state() == QAudio::SuspendedState) sink_->resume();
        pump_.start();
        pump();
    }

    // Drops what the output still holds; the output restarts at the next pump.
    void stopOutput() {
        pump_.stop();
        if (sink_) sink_->stop();
        // Clearing `io_` makes pump() start the output again and makes playedPosition() count
        // nothing as queued.
        io_ = nullptr;
    }

    void closeOutput() {
        stopOutput();
        delete sink_;
        sink_ = nullptr;
        shared_->ready = false;
    }

    double playedPosition() const {
        if (!source_ || !positioned_) return kNaN;
        double queued = 0;
        if (sink_ && io_) {
            // The source is ahead of the ear by what the output still holds. That is output time,
            // so it is multiplied by the tempo: with 0.12 s queued at tempo 2 and the source at 10
            // s, the position heard is 9.76 s.
            const int bytes = std::max(0, int(sink_->bufferSize()) - int(sink_->bytesFree()));
            queued = format_.durationForBytes(bytes) / 1e6;
        }
        return source_->position() - queued * source_->tempo();
    }

    void publishPosition() { shared_->position = playedPosition(); }

    void pump() {
        if (!sink_ || !source_ || rate_ <= 0) return;
        if (!io_) {
            io_ = sink_->start();
            if (!io_ || sink_->error() != QAudio::NoError) {
                qCWarning(lcSound, "audio output failed to start");
                io_ = nullptr;
                pump_.stop();
                return;
            }
        }
        const int frameBytes = format_.bytesPerFrame();
        try {
            // Gaps under 64 frames wait for a later tick. The division rounds down to whole
            // frames: 11520 free bytes of stereo float, 8 bytes a frame, ask for 1440 frames.
            for (int free = int(sink_->bytesFree()); frameBytes > 0 && free >= frameBytes * 64;
                 free = int(sink_->bytesFree())) {
                const auto samples = source_->read(std::size_t(free / frameBytes));
                // The timer keeps running after an empty read, so the published position still
                // advances while the queue drains.
                if (samples.empty()) break;
                write(samples);
            }
        } catch (const MediaError& e) {
            qCWarning(lcSound, "%s", e.what());
            pump_.stop();
        }
        publishPosition();
    }

    void write(const std::vector<float>& samples) {
        if (format_.sampleFormat() == QAudioFormat::Float) {
            io_->write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
            return;
        }
        converted_.resize(samples.size());
        std::transform(samples.begin(), samples.end(), converted_.begin(), [](float v) {
            // Clamping comes before scaling because a sample beyond full scale would not fit 16
            // bits: 1.5 becomes 32767, and 0.5 becomes 16384.
            return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        });
        io_->write(reinterpret_cast<const char*>(converted_.data()),
                   qint64(converted_.size() * sizeof(std::int16_t)));
    }

    std::shared_ptr<Shared> shared_;
    SoundPlayer* owner_; // only a target for queued calls back to the owner's thread
    QTimer pump_;
    std::unique_ptr<TempoAudioSource> source_;
    QAudioSink* sink_ = nullptr; // child of this engine
    QIODevice* io_ = nullptr;    // the output's device while started
    QAudioFormat format_;
    std::vector<std::int16_t> converted_;
    double rate_ = 0;
    bool muted_ = true;
    bool positioned_ = false;
};

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    thread_.setObjectName("zembrolite.sound");
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. It is deleted through the thread's finished signal instead.
    engine_ = new Engine(shared_, this);
    engine_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, engine_, &QObject::deleteLater);
    thread_.start();
}

SoundPlayer::~SoundPlayer() {
    // Waiting matters: the engine holds a plain pointer to this object and must have stopped using
    // it before the members go.
    thread_.quit();
    thread_.wait();
}

void SoundPlayer::load(const std::string& path) {
    const std::uint64_t generation = ++shared_->loadGeneration;
    shared_->ready = false;
    shared_->position = kNaN;
    // The default output is looked up once per load, so a later change of device takes effect with
    // the next load. An empty path just unloads.
    const QAudioDevice device = path.empty() ? QAudioDevice() : QMediaDevices::defaultAudioOutput();
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, path, device, generation] { engine->open(path, device, generation); },
        Qt::QueuedConnection);
}

bool SoundPlayer::ready() const {
    return shared_->ready.load();
}

double SoundPlayer::position() const {
    return shared_->position.load();
}

void SoundPlayer::seek(double seconds, std::function<void(bool)> done) {
    const std::uint64_t id = ++nextSeek_;
    // Only the owner's thread touches this map; the engine carries nothing but the id.
    seeks_[id] = std::move(done);
    shared_->position = kNaN;
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, seconds, id] { engine->seek(seconds, id); }, Qt::QueuedConnection);
}

void SoundPlayer::setMuted(bool muted) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, muted] { engine->setMuted(muted); }, Qt::QueuedConnection);
}

void SoundPlayer::setRate(float rate) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, rate] { engine->setRate(rate); }, Qt::QueuedConnection);
}

void SoundPlayer::seekFinished(std::uint64_t id, bool finished) {
    const auto it = seeks_.find(id);
    if (it == seeks_.end()) return;
    auto done = std::move(it->second);
    // The entry is removed before the callback runs, so the callback may itself call seek() and
    // add to the map.
    seeks_.erase(it);
    if (done) done(finished);
}

} // namespace zb::media
