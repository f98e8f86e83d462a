#pragma once

// Hold-to-play on the arrow keys: a press steps one frame at once; held past 0.29 s it turns
// into slow playback at a quarter speed (backwards for the left arrow) until the key is let go.
// A tap shorter than that moves exactly one frame.
//
// The keyboard handling of the window feeds it key presses and releases. X11 repeats both while
// a key is held, so repeated events (QKeyEvent::isAutoRepeat) are ignored: only the first press
// and the real release count.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace zb {

class EditorStore;

class HoldToPlay : public QObject {
  public:
    enum class Arrow { left, right };

    static constexpr int defaultHoldMilliseconds = 290;

    explicit HoldToPlay(EditorStore& store, int holdMilliseconds = defaultHoldMilliseconds,
                        QObject* parent = nullptr);

    // True when the event was taken (the caller then consumes it).
    bool press(Arrow arrow, bool autoRepeat);
    bool release(Arrow arrow, bool autoRepeat);
    // The application stopped being active: playback stops and the held key is forgotten.
    void cancel();

    std::optional<Arrow> held() const { return held_; }

  private:
    QPointer<EditorStore> store_;
    std::optional<Arrow> held_;
    QTimer timer_;
};

} // namespace zb
