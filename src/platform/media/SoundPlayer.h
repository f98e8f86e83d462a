#pragma once

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zb::media {

// Plays the sound of one movie file through the system's default audio output, at a rate with
// the pitch kept (decoding, tempo and output run on a thread of their own, so a busy main
// thread does not make the sound stutter). The file loads in the background; until it has
// loaded and an output exists, `ready()` is false and the player stays silent. It starts
// muted and paused.
//
// Call everything on the thread that made the player; seek completions come back there.
class SoundPlayer : public QObject {
    Q_OBJECT

  public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Replaces the file (muted and paused until told otherwise); an empty path unloads.
    void load(const std::string& path);
    bool ready() const;
    // Movie time of the sound playing now; NaN before the first seek of a file.
    double position() const;
    // Positions exactly at `seconds`; `done(finished)` comes once, on this thread.
    void seek(double seconds, std::function<void(bool finished)> done);
    void setMuted(bool muted);
    // 0 pauses; a positive rate plays at that speed.
    void setRate(float rate);

    struct Shared; // what the audio thread publishes for the getters above
    class Engine;

  private:
    void seekFinished(std::uint64_t id, bool finished);

    std::shared_ptr<Shared> shared_;
    QThread thread_;
    Engine* engine_ = nullptr; // lives on thread_, deleted when it finishes
    std::uint64_t nextSeek_ = 0;
    std::map<std::uint64_t, std::function<void(bool)>> seeks_;
};

} // namespace zb::media
