#pragma once

// The frame composition and the drawing of one material.
//
// Renderer::draw composes one output frame of one clip: the source frame under the clip's zoom
// and position, the colour spot, the clip's materials in layer order (ground-level ones cut away
// where players are), the repaired ground of erased players, titles and scoreboards. The viewer,
// the movie export, the transitions and the story thumbnails all draw with it; what differs
// between them (skipping late frames, never skipping) is their own policy, not this code's.
//
// Everything here draws on the 1280×720 reference canvas (origin top left, y down), leaves the
// painter's state as it found it, reads only its arguments and may run on any thread. Nothing
// throws: missing data draws less.

#include "model/Model.h"
#include "model/Uuid.h"
#include "render/PixelRows.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerGroundRepair.h"
#include "titles/OpeningTitleRenderer.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace zb::Renderer {

// Per material id: the current frame of its movie, or the cut-out of its player.
using SpriteMap = std::unordered_map<Uuid, QImage>;
// Per material id: the ground patch over its erased or moved player.
using RepairMap = std::unordered_map<Uuid, PlayerGroundRepair::Patch>;

// Everything a frame is made of besides the clip itself, prepared by the caller (the frame
// reader and its extensions read the pictures; nothing here touches files).
struct FrameInputs {
    const Segment* previous = nullptr;   // the clip whose materials cross-fade into a freeze
    double localTime = 0;                // seconds inside the clip
    std::int64_t sourceFrame = 0;        // the frame of the clip's medium shown at localTime
    const QImage* base = nullptr;        // the source frame; none draws the demo pitch
    const QImage* foreground = nullptr;  // the players cut out of the source frame
    bool hidden = false;                 // only the picture and the clip transform
    std::optional<double> animationTime; // on freezes: the drawing time of most kinds
    const SpriteMap* sprites = nullptr;
    const RepairMap* repairs = nullptr;
    std::optional<Uuid> editingRepair; // the material whose ground repair is being edited
    double sourceFPS = 30;
    std::optional<Uuid> editingTitle;
    // Titles that span clips, with their owner and time at this frame; none when the caller
    // does not resolve spans.
    const std::vector<RenderedTimelineTitle>* spanningTitles = nullptr;
    // Given, gets the darkness a spotlight lays over the whole frame around its hole (with the
    // picture, or in its turn), when one does: a pixel nothing else was drawn over then shows the
    // picture darkened by it.
    std::optional<PixelRows::Darkness>* frameDarkness = nullptr;
    // Given, gets where the frame's materials drew over its picture, in the painter's device
    // pixels: every pixel outside it shows the picture as laid (darkened by the frame's darkness
    // where that falls). None when they may have drawn anywhere.
    std::optional<QRegion>* drawnArea = nullptr;
    // Given, with `drawnArea`, on a frame that tells where its materials drew (see
    // tellsDrawnArea): the picture is laid only within this region of device pixels, and the
    // frame's pixels outside it are left as they were. The materials are drawn as ever; what they
    // draw over lies within the region when the region holds the drawn area.
    const QRegion* pictureWithin = nullptr;
};

// Whether draw() tells where the frame's materials drew when asked (FrameInputs::drawnArea): a
// video frame over its whole picture, unzoomed and without colour spots (which draw on the
// picture itself).
bool tellsDrawnArea(const Segment& segment, const FrameInputs& frame);

// The length of the cross-fade of the previous freeze's materials into a freeze.
inline constexpr double freezeCrossFadeSeconds = 0.35;
// The eased progress of that cross-fade at a freeze's local time: 0 at 0 (and before, or for
// NaN), 1 from 0.35 s on.
double freezeCrossFadeProgress(double localTime);

// Composes the frame of `segment` into `c`, whose device is `size` large in the painter's
// current units; the canvas is scaled onto it.
void draw(QPainter& c, const QSizeF& size, const Segment& segment, const FrameInputs& frame);

// The time at which a title-like material (opening title, timeline text, image material) of a
// clip is drawn at the clip's local time. A title being edited whose time falls in its first
// frame is shown a little into its animation, so it is visible while edited.
double titleDisplayTime(const Graphic& graphic, const Segment& segment, double localTime, double sourceFPS,
                        const std::optional<Uuid>& editingTitle);
// The same for a title that spans clips.
double timelineTitleDisplayTime(const RenderedTimelineTitle& title, double sourceFPS,
                                const std::optional<Uuid>& editingTitle);

// The lens of a zoom material as entrance effects draw it: the picture (`base`, else the demo
// pitch of `sourceFrame`) magnified inside a rimmed circle at `alpha`.
void zoomLensContent(const Graphic& graphic, QPainter& c, const QImage* base, std::int64_t sourceFrame,
                     double alpha);

// The default colour of every material, calibrated RGB (0.7, 1.0, 0.22).
const QColor& mint();

// Draws one material with its entrance: the effects that own their whole drawing, the
// broadcast and trace entrances, otherwise the material's opacity and the entrance pop around
// drawGraphic. `alpha` multiplies everything; `drawProgress` (0…1) reveals arrows; `time` is the
// material's animation clock; `sprite` is its movie frame or player cut-out; `entranceTime`
// (seconds since it came on screen) defaults to `time`.
void graphic(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha, double drawProgress,
             double time, const QImage* sprite, std::optional<double> entranceTime = std::nullopt);

// Where `graphic` (drawn with the same arguments) can put pixels, in the painter's units: an
// empty rectangle when it draws nothing, none when that is not known for its kind or state.
// Known for spaces, straight lines, rotating and plain rings and the moving arrows outside their
// entrances; the rest draw anywhere as far as this tells.
std::optional<QRectF> extent(const Graphic& graphic, const Segment& segment, double time,
                             std::optional<double> entranceTime = std::nullopt);

// Whether graphic() draws the material as drawGraphic does at alpha 1: no entrance effect or pop
// at `time`, full opacity, no layer of its own.
bool drawsStraight(const Graphic& graphic, double time, std::optional<double> entranceTime = std::nullopt);

// Draws one material without an entrance: the common set-up (alpha, round caps and joins, the
// mint colour, line width 4 × size) and the drawing of its kind.
void drawGraphic(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha,
                 double drawProgress, double time, const QImage* sprite);

// The halo of a ring's entrance pop at `phase` (0…1), drawn around the unscaled ring.
void ringEntranceHalo(const Graphic& graphic, const Segment& segment, QPainter& c, double phase, double alpha,
                      const QImage* sprite);

} // namespace zb::Renderer
