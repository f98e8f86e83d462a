#pragma once

// Every tuned number of the click cut-out's pipeline (src/repair/CutoutPipeline.cpp), grouped by the
// stage it tunes, in the order the stages run. The unit is the name's last word: Units (canvas units,
// the 1920 × 1080 canvas), Px (crop pixels), BoxHeights / BoxWidths (shares of the box being cut),
// BodyHeights (shares of the figure's or the found person's height), CropShare (a share of the crop's
// area), Share (a share of what the comment names), Rgb (a distance of RGB colours, 0…1), Levels8
// (8-bit channel levels), Lab8 (a distance of 8-bit Lab colours), Ratio (a factor). These were tuned on
// the footage of bench/CutoutFootageBench.cpp and bench/EraseFootageBench.cpp; `scripts/bench
// --ablation` shows what each stage and rule earns there.

namespace zb::cutout::tuning {

// --- First box: the box cut first around a click -------------------------------------------------
// 60 × 100 units around the click, which lies 30 from its left and 45 from its top: a chest click,
// so the legs below get more room than the head above.
inline constexpr double kFirstBoxWidthUnits = 60;
inline constexpr double kFirstBoxHeightUnits = 100;
inline constexpr double kClickFromLeftUnits = 30;
inline constexpr double kClickFromTopUnits = 45;
// A box clipped to the picture this narrow or low or less holds no player.
inline constexpr double kLeastBoxUnits = 4;
// The key tolerance of a material that names none (a distance of chromaticities).
inline constexpr double kDefaultKeyTolerance = 0.085;

// --- Grow: the box grown at the head and the feet ------------------------------------------------
// At most this many first-box heights tall: a close-up's head and feet fit, a crowd does not.
inline constexpr double kMostGrowthBoxHeights = 2.5;
// An end counts as run past when this many of its pixels are mostly player...
inline constexpr int kLeastEdgePx = 2;
// ... within this share of the box's width of the click's column: a neighbour reaches further out.
inline constexpr double kEndReachBoxWidths = 0.3;
// The found person runs past or ends inside an end surely past this margin (his box's slack).
inline constexpr double kSurelyPastBodyHeights = 0.08;
// The tallest box's look is told the found height over this (looks 0.75–1.3 of a told height).
inline constexpr double kTallerThanFoundRatio = 0.75;

// --- Widen: the box widened once at the sides an arm runs out of ---------------------------------
// The narrowest forearm carried past a side, and never under this many pixels.
inline constexpr double kLimbWidthBodyHeights = 0.035;
inline constexpr int kLeastLimbPx = 3;
// A part carried past a side is ground running on (a shadowed strip of tarmac) where this share of
// what lies this far beyond it is within these levels of its median colour on every channel.
inline constexpr int kRunsOnReachPx = 3;
inline constexpr int kRunsOnLevels8 = 28;
inline constexpr double kRunsOnShare = 0.15;
// A part at a side is a thing beside him (a traffic cone) where under this share of the rest of his
// figure has a colour within this distance of its median: his arm has his sleeve's colours.
inline constexpr double kHisColourShare = 0.05;
inline constexpr double kHisClothLab8 = 40;

// --- Checks: the refusals of a cut that cannot hold him whole ------------------------------------
// A cut runs straight across him where his figure fills this share of the click's columns on the
// last row it may reach: a head or two legs fill under half, a torso cut off fills them all.
inline constexpr double kCutAcrossShare = 0.5;
// A grown box's figure under this many first-box heights tall is not one who outgrew the first box.
inline constexpr double kOutgrownBoxHeights = 0.5;
// How far short of the first box's end a grown figure may end and still be him: his outline's blur.
inline constexpr double kLostMarginPx = 1.5;
// The box lies inside him where what is left out runs on out at both ends over this share of the
// figure's columns: a close-up's shirt stripe spans two fifths, a line at his shoes three tenths.
inline constexpr double kInsideHimShare = 1.0 / 3;
// A pixel this far from the ground beside its row is surely not ground (the contrast estimate's).
inline constexpr double kUnlikeGroundRgb = 0.135;
// His soft outline (left out of what is judged left out) and the rim it is judged to join him over.
inline constexpr int kOutlinePx = 5;
inline constexpr int kRimPx = 7;

// --- Recut below: a figure ending above legs that run on out of the box --------------------------
// What is not ground may run on this far below the figure and still be at his shoes (a shadow, a
// line) rather than legs left out under a jacket cut out alone; a recut is kept where it holds him
// this much further down.
inline constexpr double kRunsOnBodyHeights = 0.15;

// --- Strategies: the fall-backs after recognize --------------------------------------------------
// The least share of the crop a fall-back's region covers for it to be a person (a player covers
// some 5 %, a strap or a hand well under 1 %).
inline constexpr double kLeastPersonCropShare = 0.015;
// The person mask: strong mask values this near the click start it, weak ones join it.
inline constexpr double kMaskSeedBoxHeights = 0.15;
inline constexpr int kMaskStartLevels8 = 90;
inline constexpr int kMaskJoinLevels8 = 25;
// The least pixels of a region for it to be anything at all; the person mask's may cover under
// half the crop (this divisor of it), the contrast estimate's under this share of it.
inline constexpr int kLeastRegionPx = 8;
inline constexpr int kMostMaskCropDivisor = 2;
inline constexpr double kMostContrastCropShare = 0.45;
// The contrast estimate's window around the click: above, below (the legs get more room) and to
// either side.
inline constexpr double kWindowAboveBoxHeights = 0.27;
inline constexpr double kWindowBelowBoxHeights = 0.38;
inline constexpr double kWindowSideBoxWidths = 0.22;
// Its ramp from ground to player, over the distance from the ground beside the row.
inline constexpr double kContrastFromRgb = 0.065;
inline constexpr double kContrastRampRgb = 0.07;
// Where it starts (surely player, this near the click) and what joins it.
inline constexpr double kContrastStartShare = 0.5;
inline constexpr double kContrastJoinShare = 0.25;
inline constexpr double kContrastSeedBoxWidths = 0.15;
inline constexpr double kContrastSeedBoxHeights = 0.12;
// Its region must span more than the box's height over this.
inline constexpr int kContrastLeastSpanDivisor = 8;

} // namespace zb::cutout::tuning
