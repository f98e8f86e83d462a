#pragma once

// Hold-to-play on the arrow keys: a press steps one frame at once; held past 0.29 s it turns
// into slow playback at a quarter speed (backwards for the left arrow) until the key is let go.
// A tap shorter than that moves exactly one frame.
//
// The keyboard handling of the window feeds it key presses and releases. X11 repeats both while
// a key is held, so repeated events (QKeyEvent::isAutoRepeat) are ignored: only the first press
// and the real release count.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace zb {

class EditorStore;

class HoldToPlay : public QObject {
  public:
    enum class Arrow { left, right };

    static constexpr int defaultHoldMilliseconds = 290;

    explicit HoldToPlay(EditorStore& store, int holdMilliseconds = defaultHoldMilliseconds,
                        QObject* parent = nullptr);

    // True when the event was taken (the caller then consumes it). `timestamp` is the event's
    // time in milliseconds (0 when unknown).
    //
    // X11 reports a held key's repeat as a release and a press with the same timestamp; when the
    // press reaches the program late, neither is marked as a repeat. So a press of the arrow just
    // released at that very time, or a marked repeat of it soon after its release, picks the hold
    // up again where it was instead of stepping anew. Other repeats do nothing.
    bool press(Arrow arrow, bool autoRepeat, std::uint64_t timestamp = 0);
    bool release(Arrow arrow, bool autoRepeat, std::uint64_t timestamp = 0);
    // The application stopped being active: playback stops and the held key is forgotten.
    void cancel();

    std::optional<Arrow> held() const { return held_; }

  private:
    QPointer<EditorStore> store_;
    std::optional<Arrow> held_;
    QTimer timer_;
    int holdMilliseconds_;
    // Since the first press of the held key; a repeat that reaches the program as a release and a
    // press keeps counting the delay from there.
    QElapsedTimer heldSince_;
    // The hold ended last, how far it had come and when, for `repeat`.
    std::optional<Arrow> lastReleased_;
    bool lastWasPlaying_ = false;
    std::uint64_t releaseTimestamp_ = 0;
    QElapsedTimer sinceRelease_;
};

} // namespace zb
