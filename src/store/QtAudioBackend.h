#pragma once

// The preview sound of the application: the movie's own audio track decoded with FFmpeg,
// paced with `atempo` (pitch kept) and played through the system's audio output.

#include "platform/media/SoundPlayer.h"
#include "store/AudioBackend.h"

namespace zb {

class QtAudioBackend : public AudioBackend {
  public:
    void load(const std::string& path) override { player_.load(path); }
    bool ready() const override { return player_.ready(); }
    double position() const override { return player_.position(); }
    void seek(double seconds, std::function<void(bool finished)> done) override {
        player_.seek(seconds, std::move(done));
    }
    void setMuted(bool muted) override { player_.setMuted(muted); }
    void setRate(float rate) override { player_.setRate(rate); }

  private:
    media::SoundPlayer player_;
};

} // namespace zb
