#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace zb::test {

// A synthetic match clip drawn in memory: a striped green pitch with white lines, players of two
// teams and a referee running on known paths, a ball, optional shadows, sensor noise and a camera
// that pans to the right. Every frame comes with its ground truth, so keying, tracking and pitch
// analysis can be checked against known answers; frame(i) can also be handed to an encoder to
// make a movie file of the clip. The same options and seed always give the same pixels.
struct SyntheticMatchOptions {
    int width = 1280;
    int height = 720;
    int frameCount = 50;
    double fps = 25;
    int players = 10;          // the last one is the referee when there are three or more
    double panPerFrame = 0;    // camera movement to the right, in frame pixels a frame
    bool stripes = true;       // mowing stripes: alternate bands of a lighter grass shade
    bool shadows = true;       // a darker patch of grass beside each player's feet
    bool stadiumShade = false; // the stands' shadow over the left of the pitch, tinted blue by the sky
    bool ball = true;
    int ballHiddenFrom = -1; // from this frame on the ball is not drawn (-1: always drawn)
    int noise = 4;           // amplitude of the per-pixel noise, in 8-bit levels
    QColor grass = QColor(70, 140, 55);
    std::uint32_t seed = 1;
    // Ground that is not grass (a road, a running track, stands, advertising boards), painted in
    // frame pixels over the pitch and under the players of frame i; it does not follow the camera.
    std::function<void(QPainter&, int i)> scenery;
    // A camera that moves by a known homography: maps pitch coordinates (frame pixels as a
    // camera that has not moved sees them) to frame pixels of frame i. When set, `panPerFrame`
    // is not used and everything on the ground (grass, stripes, lines, shade, players, ball)
    // moves through it.
    std::function<QTransform(int)> camera;
    // Mottled turf fixed to the pitch (patches of a few pixels, a few per cent lighter or
    // darker), the fine ground detail real grass shows and pitch analysis matches.
    bool groundTexture = false;
};

// Where one player stands in one frame, in frame pixels.
struct SyntheticPlayer {
    QPointF feet; // on the ground between the feet
    QRectF box;   // everything drawn for the player (shadow excluded)
    bool operator==(const SyntheticPlayer&) const = default;
};

class SyntheticMatch {
  public:
    explicit SyntheticMatch(SyntheticMatchOptions options = {});

    const SyntheticMatchOptions& options() const { return options_; }

    // Pitch coordinates → frame pixels of frame i: the options' camera, else the pan.
    QTransform cameraAt(int i) const;
    // A camera that pans and tilts by (`move` pixels a frame), zooms by `zoom` a frame about the
    // frame's centre and turns its view by `keystone` (the far side of the picture narrows
    // by that share of the frame height a frame), on a frame of `size`.
    static std::function<QTransform(int)> movingCamera(QSizeF size, QPointF move, double zoom,
                                                       double keystone);
    int frameCount() const { return options_.frameCount; }

    // Frame i (0 ≤ i < frameCount; other indexes continue the paths) in Format_ARGB32_Premultiplied.
    QImage frame(int i) const;
    // Ground truth of frame i, Format_Grayscale8 of the frame's size: 255 where a player is drawn
    // (anti-aliased edges in between), 0 elsewhere; the ball and the shadows are not players.
    QImage playerMask(int i) const;
    // Format_Grayscale8: 255 on the painted pitch lines of frame i, players ignored.
    QImage lineMask(int i) const;
    std::vector<SyntheticPlayer> players(int i) const;
    // Centre of the ball in frame i (meaningful when the options draw a ball).
    QPointF ball(int i) const;
    double ballRadius() const;

    // How one player moves and looks (used by the drawing; tests read players(i)).
    struct Runner {
        QPointF start;    // feet in pitch coordinates (frame pixels when the camera has not moved)
        QPointF velocity; // pitch pixels a frame
        double wobble;    // amplitude of a sideways weave, pixels
        double phase;     // of the running stride
        QColor shirt, shorts, socks, skin;
        double height = 0; // frame pixels from the feet to the top of the head; 0: by depth
    };
    // A runner on a straight line without weave, in the red kit or the blue one.
    static Runner straightRunner(QPointF start, QPointF velocity, bool red);
    const std::vector<Runner>& runners() const { return runners_; }
    // Replaces the players the options made (drawn in this order, the last one in front).
    void setRunners(std::vector<Runner> runners) { runners_ = std::move(runners); }

  private:
    QImage cameraFrame(int i) const;
    // The players of frame i with their shadows and the ball (its shadow too when asked).
    void drawPeople(QPainter& p, int i, bool ballShadow) const;

    SyntheticMatchOptions options_;
    std::vector<Runner> runners_;
};

// Adds a sensor's noise of up to ±`amplitude` levels to every channel of `image` (32-bit),
// fast and deterministic: the same for the same seed.
void addNoise(QImage& image, int amplitude, std::uint32_t seed);

struct TestMovieOptions;

// Encodes the first `frames` frames of `match` as the movie at `path`.
void writeMatchMovie(const SyntheticMatch& match, const std::string& path, const TestMovieOptions& movie,
                     int frames);

} // namespace zb::test
