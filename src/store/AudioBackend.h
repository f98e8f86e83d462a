#pragma once

// The sound of the preview: plays one movie file's audio at a rate with the pitch kept. Called
// on the main thread only; completions come back on the main thread.

#include <functional>
#include <string>

namespace zb {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;

    // Replaces the current file (muted and paused until told otherwise); an empty path unloads.
    virtual void load(const std::string& path) = 0;
    // The loaded file is decodable and ready to play.
    virtual bool ready() const = 0;
    // Position in the file in seconds; may be NaN before the first seek.
    virtual double position() const = 0;
    // Moves to `seconds` exactly; `done(finished)` is called once on the main thread.
    virtual void seek(double seconds, std::function<void(bool finished)> done) = 0;
    virtual void setMuted(bool muted) = 0;
    // 0 pauses; other values play at that speed with the pitch kept.
    virtual void setRate(float rate) = 0;
};

} // namespace zb
