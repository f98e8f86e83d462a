#pragma once

// Every tuned number of the click cut-out's pipeline (src/repair/CutoutPipeline.cpp), grouped by the
// stage it tunes, in the order the stages run. The unit is the name's last word: Units (canvas units,
// the 1920 × 1080 canvas), Px (crop pixels), BoxHeights / BoxWidths (shares of the box being cut),
// BodyHeights (shares of the figure's or the found person's height), CropShare (a share of the crop's
// area), Share (a share of what the comment names), Rgb (a distance of RGB colours, 0…1), Levels8
// (8-bit channel levels), Lab8 (a distance of 8-bit Lab colours), Ratio (a factor). These were tuned on
// the footage of bench/CutoutFootageBench.cpp and bench/EraseFootageBench.cpp; `scripts/bench
// --ablation` shows what each stage and rule earns there.

#include <cstddef>
#include <cstdint>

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

// --- Found whole: a grown box's cut short of the person found about it ---------------------------
// He is looked for over the tallest box with this share of its room above the box: a chest click
// lies nearer his head than his feet...
inline constexpr double kTallestRoomAboveShare = 0.3;
// ... over its own columns, then this much wider at each side: which columns the detector's
// windows fall on tips whether it finds him beside a neighbour.
inline constexpr double kTallestLookWiderUnits = 10;
// The cut again around him takes in this share of his found width of ground at each side: enough
// to keep the box's sides off his back, little enough to leave a neighbour beside him out.
inline constexpr double kRecutSideFoundShare = 0.1;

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

// --- The crop's ground model (CutoutGround.cpp), which every strategy reads

// The ring of border pixels sampled, as a share of the crop's shorter side (at least a pixel).
inline constexpr double kGroundRingSideShare = 0.02;

// Border samples closer than this (in the feature space below) join one shade.
inline constexpr double kShadeRadiusFeature = 0.05;

// A shade needs this share of the border samples (and at least 3): a pixel of noise or a boot
// tip at the edge is no ground, while a pitch line crossing the border is (about 1 %).
inline constexpr double kLeastShadeBorderShare = 0.004;
inline constexpr int kLeastShadeSamples = 3;

// A shade whose longest stretch along the border is at most this share of the crop's shorter
// side is a painted line (or a tape, a kerb's edge) and ground wherever it lies; a wider one must
// cover this share of the border to be ground rather than a person cut by the crop's edge.
inline constexpr double kThinRunSideShare = 0.08;
inline constexpr double kLeastWideBorderShare = 0.12;

// The blend of a line and the ground beside it, in border samples: a lens blurs a line's edge
// over about a pixel.
inline constexpr std::ptrdiff_t kLineRimSamples = 2;

// Brightness in the feature space: the logarithm of the channel sum, so shade (about half as
// bright) is a fixed step whatever the ground's own brightness. Darker than the ground counts
// little (shade and shadow darken ground); lighter counts more (nothing makes ground lighter, a
// white shirt on grey tarmac is a player).
inline constexpr double kDarkerWeightRatio = 0.08;
inline constexpr double kLighterWeightRatio = 0.2;
inline constexpr double kBrightnessFloorRgb = 0.05;

// A pixel within a shade's own spread plus this of it is ground, one a softness further out is not.
inline constexpr double kShadeToleranceFeature = 0.045;
inline constexpr double kMostShadeSpreadFeature = 0.05;
inline constexpr double kShadeSoftnessFeature = 0.04;

// How much greener than red and blue (in chromaticity) grass is at the least: pale or shaded
// grass lies near 0.2, a line's blurred edge on grass near 0.08.
inline constexpr double kLeastGreenChroma = 0.12;

// Grass is sure only this bright at the least, as a share of its shade's brightness: the
// chromaticity of a dark sock or boot is mostly noise.
inline constexpr float kSureGrassBrightnessShare = 0.5f;

// The ground key's softness (as in its alpha).
inline constexpr double kGrassSoftnessChroma = 0.045;

// --- Parting a touching neighbour from the clicked player (CutoutSeparation.cpp)

// A shirt reaches from the shoulders to the hips: about a third of a standing player's height.
// Taken a little high so that a torso the shorts or an arm cut short still gives a body big
// enough for the player's own limbs.
inline constexpr double kTorsoBodyHeights = 0.3;

// The room a player's body takes around his torso, in player heights: the head above the
// shoulders, the boots below them, the arms out to the side at a full stride.
inline constexpr double kAboveShouldersBodyHeights = 0.28;
inline constexpr double kBelowShouldersBodyHeights = 0.9;
inline constexpr double kSidewaysBodyHeights = 0.34;

// How far (8-bit levels per channel, on a lightly smoothed crop) an even region's colour may
// stray from its first pixel: folds and sensor noise stay inside, a neighbouring kit or skin
// does not.
inline constexpr int kEvenSpreadLevels8 = 28;

// A torso smaller than this share of the crop's pixels is a number, a stripe or a hand, not a
// shirt to measure a player by.
inline constexpr double kLeastTorsoCropShare = 0.004;

// The least height (in player heights) of a piece beyond the body for it to count as another
// player: a shadow lies flat on the grass, a leg or a shoulder does not.
inline constexpr double kLeastOtherBodyHeights = 0.15;

// ... unless it lies right below the body under his torso and is no taller than this (player
// heights): his shins and shoes in a stride.
inline constexpr double kStrideBelowBodyHeights = 0.3;

// The crop cuts a neighbour at its side where the figure runs down the crop's first or last column
// for this share of the clicked player's height (or of the crop's, the smaller): a neighbour's
// torso and legs do, an arm held out or a stride does not.
inline constexpr double kAlongSideBodyHeights = 0.4;

// The least area, as a share of the torso's, of an even colour beside the torso for it to be
// another player's shirt: an arm beside the torso covers about a sixth of its area.
inline constexpr double kOtherShirtTorsoShare = 0.3;

// ... and it must differ from the torso's colour by this in chromaticity, or be this many times
// brighter or darker: a jacket's shaded side is an even region of its own beside the lit one.
inline constexpr double kOtherKitHueChroma = 0.05;
inline constexpr double kOtherKitBrightnessRatio = 2;

// ... and he and it together must be wider than one person (player heights): a jacket of two
// colours, its shaded back, an arm bent at the hip are as wide as his shoulders at most, two
// players side by side are twice that.
inline constexpr double kPairWidthBodyHeights = 0.36;

// A pitch line the player stands on is as even as a shirt but long and thin: longer than any
// limb of one colour (player heights; a limb crossing it cuts it in two), thinner on average
// than an arm (about 0.07).
inline constexpr double kEvenLineLengthBodyHeights = 0.4;
inline constexpr double kEvenLineWidthBodyHeights = 0.05;

// ... and it runs wider than this many of his torso's widths, or down more than this share of his
// height.
inline constexpr double kLineAcrossTorsoWidths = 2;
inline constexpr double kLineDownBodyHeights = 0.8;
// --- Recognize (CutoutRecognize.cpp): body box → ground model → graph cut, and its refinements

// The body is cut at this height in working pixels: measured on the synthetic test set (people
// 40 to 100 pixels tall), 120 px lost forearms and shins of the smallest, 200 px kept them all,
// 300 px gained nothing more and doubled the graph cut's time.
inline constexpr double kBodyWorkHeightPx = 200;

// Never shrunk below the crop's size by more than this, nor enlarged beyond: a body filling a
// 4K crop needs no more pixels, a speck of a player no more than eight times his own.
inline constexpr double kLeastWorkScaleRatio = 0.5;
inline constexpr double kMostWorkScaleRatio = 8;

// GrabCut's rounds: the second still moves the edge by a pixel or two, a third hardly at all.
inline constexpr int kGrabCutRounds = 2;

// Where the graph cut's random numbers start (OpenCV's own default state).
inline constexpr std::uint64_t kCutRandomState = 0xffffffff;

// Room beyond the body box that still takes part in the cut (and teaches the ground model),
// and the slack beyond it that may still be player, in body heights.
inline constexpr double kCutMarginBodyHeights = 0.15;
inline constexpr double kBodySlackBodyHeights = 0.06;

// The seed disc that is surely player, and how far sideways of the body's axis a row's player
// pixel may lie to seed the cut, in body heights.
inline constexpr double kSeedRadiusBodyHeights = 0.03;
inline constexpr double kAxisReachBodyHeights = 0.06;

// The shortest painted line taken out before the cut, in body heights: longer than shorts are
// wide or socks are long.
inline constexpr double kLeastLineBodyHeights = 0.3;

// Two runs of a line's colour whose directions differ by less than this (the sine of the angle)
// and which pass through each other are one line.
inline constexpr double kLineBendSine = 0.1;

// From a chest click down to the hips, in body heights: shirt and shorts, never ground.
inline constexpr double kClickToHipsBodyHeights = 0.22;

// The vertical bridge that joins the shirt to the legs across shorts the key took for ground,
// as a share of the crop's height.
inline constexpr double kBridgeCropHeights = 0.12;

// The axis leaves out the box's ends, where the detector's box may hold a little ground.
inline constexpr double kAxisTopBodyHeights = 0.04;
inline constexpr double kAxisBottomBodyHeights = 0;

// The widest seam that still joins two parts of the figure, in body heights.
inline constexpr double kSeamBodyHeights = 0.03;

// How tall the detected person is taken to be, at least, when a touching neighbour is parted from
// him (a share of the box's height: it may hold a little ground at either end), and how much of
// the body's height the figure kept must span.
inline constexpr double kKnownHeightBoxShare = 0.85;
inline constexpr double kLeastFigureBodyHeights = 0.5;

// The component kept must come this close to the seed (normalised crop units).
inline constexpr double kSeedReachCropUnits = 0.16;

// How far past the detector's box the region joined to the click may widen the body, in body heights.
inline constexpr double kDetectorSlackBodyHeights = 0.12;

// The crop is shown to the detector this high: a player clicked on the chest fills at least two
// fifths of the crop, which is then above the detector's window, and a larger picture only
// costs time (a click must answer within about a second of decoding).
inline constexpr int kDetectionHeightPx = 256;

// The people looked for, in crop heights: the box is 100 canvas units high and a player clicked
// on the chest is 40 to 100 pixels tall at 720p; a little either side for the detector's boxes.
inline constexpr double kLeastBodyCropHeights = 0.3;
inline constexpr double kMostBodyCropHeights = 1.3;

// The people looked for are this much shorter or taller than the region joined to the click that
// stands out from the ground: the key may miss a dark head or boots, or join a shadow or a line.
inline constexpr double kKeyedShorterRatio = 0.7;
inline constexpr double kKeyedTallerRatio = 1.5;

// ... and this much shorter or taller than a height known beforehand: the detector's box holds a
// little ground at either end, and a stride or a crouch changes the height.
inline constexpr double kToldShorterRatio = 0.75;
inline constexpr double kToldTallerRatio = 1.3;

// A detector's box counts from this confidence (the tracker's floor).
inline constexpr double kLeastDetectorConfidence = 0.4;

// A person found within this share of the least or the most height looked for may have been
// cut short by it: he may be smaller or taller than found.
inline constexpr double kWholeRatio = 1.05;

// Where his head is: on the body's top rows, from its top this far down (body heights), the
// middle of the run of what stands out from the ground (`keyed`) nearest the click's column
// (a cone or a sign beside his head stands out as plainly), the median over the rows where that
// run is at least this wide (body heights: a speck of the ground's noise is not his head). None
// when nothing stands out there.
inline constexpr double kHeadRowsBodyHeights = 0.1;
inline constexpr double kHeadLeastBodyHeights = 0.03;

// The edge, at the crop's own size: its constants are in crop pixels.
// The edge's alpha is unmixed from the colours of pixels this far away at most (crop pixels),
// the surest of them lying this deep inside the player or the ground, where both sides differ
// by this much at least (8-bit levels): closer colours say nothing about the blend.
inline constexpr int kUnmixReachPx = 3;
inline constexpr float kUnmixDepthPx = 2;
inline constexpr double kUnmixContrastLevels8 = 24;

// A blend of player and ground shows once it differs from the ground by this much on some
// channel (8-bit levels). Where the two differ by less than twice that, the half-covered mark
// moves in to where the blend starts to show (the blend's share of player there, up to twice a
// full one's, scales it): the edge of a dark coat on dark tarmac is ground to the eye and to the patch that
// replaces him. Moved outward, past the halfway blend, it took in the ground's own noise along contrasting
// edges.
inline constexpr double kUnmixVisibleLevels8 = 28;
inline constexpr double kVisibleLeastRatio = 0.5;
inline constexpr double kVisibleMostRatio = 2;

// The soft edge: a Gaussian of this many crop pixels.
inline constexpr double kEdgeSoftnessPx = 0.52;

// The edge of a player shorter than this (crop pixels) takes this share of its alpha from the
// unmixing and the rest from how much of each pixel the cut covers: his limbs are two or three
// pixels wide, the surest colours of him within reach lie in another garment or are half ground
// themselves, and unmixed alone his sleeves, shins and shoes came out thinner than the
// footage shows them.
inline constexpr double kFullyUnmixedHeightPx = 70;
inline constexpr double kSmallUnmixedShare = 0.5;

// --- Rim: the pixels beside his edge that are more him than ground, at the crop's size (CutoutRim)
// Only where the unmixing gives him at least this alpha already: a pixel it finds none of him in
// is the ground's, whatever colour the ground has there.
inline constexpr double kRimLeastUnmixedRatio = 0.1;
// The ground beyond a pixel beside him: the pixels within this reach (crop pixels) that lie at
// least this far from the figure (crop pixels: past his blend), at least this many of them (fewer,
// at the crop's edge, say nothing of the ground there).
inline constexpr int kRimGroundReachPx = 4;
inline constexpr float kRimGroundClearPx = 2.5f;
inline constexpr int kRimLeastGroundSamples = 3;
// A pixel as like the ground as a visible blend is (kUnmixVisibleLevels8) to more than this share of
// those pixels is that ground's, a patch of it, not his: an odd pixel of another colour among them
// (a speck, the tip of a shadow) does not make the ground one.
inline constexpr double kRimGroundAlikeShare = 0.1;
// His colours: the figure's pixels within this reach (crop pixels) at least this deep inside it
// (crop pixels: past his edge's own blend; a diagonal step counts).
inline constexpr int kRimFigureReachPx = 4;
inline constexpr float kRimFigureDepthPx = 1.3f;
// A pixel of his misses the line from the ground's middle colour to one of his by this much at
// most (8-bit levels, RGB distance): a cone, a line or another's kit beside him lies off it.
inline constexpr double kRimMissLevels8 = 12;
// ... and lies at least this share of the way along it: a lesser blend is where the unmixing put
// the edge's half mark (taken too, it added a ring round the lens-softened synthetic players, and
// the ground's noise along contrasting edges).
inline constexpr double kRimLeastShare = 0.5;
// A pixel beside him taken is more his than the ground's: at least this alpha, above the half an
// 8-bit alpha rounds down to.
inline constexpr double kRimLeastAlphaRatio = 0.53;

// A part of the figure at least this wide (in body heights: wider than an arm or a shin, narrower
// than a cone or a sign beside him) that none of his axis runs through is something he touches.
inline constexpr double kTouchedWidthBodyHeights = 0.08;

// ... unless it comes down to his feet, this close in body heights: his other leg.
inline constexpr double kFootLevelBodyHeights = 0.08;

// ... or lies mostly inside the detector's box widened by this, in body heights: a foot raised
// behind him, an arm held out.
inline constexpr double kTouchedSlackBodyHeights = 0.06;

// ... or is mostly of colours within this (8-bit Lab) of those his axis runs over.
inline constexpr double kSameClothLab8 = 12;

// The ground beside him on his own rows, shared by the stages that sample it there: sampled
// from this far off the figure (body heights) on the rows this close above and below; a colour
// is the ground's when this share of those samples (at least a few) lie within this many levels
// of it on every channel (8-bit, after a 3 × 3 blur): gravel or a kerb has many colours, each of
// them shared by many of its pixels.
inline constexpr double kBesideNearBodyHeights = 0.04;
inline constexpr double kBesideRowsBodyHeights = 0.02;
inline constexpr double kBesideShare = 0.05;
inline constexpr int kBesideLeastSamples = 4;
inline constexpr int kBesideLevels8 = 16;

// ... and only where it is wider than this (body heights).
inline constexpr double kBesideWidestBodyHeights = 0.02;

// Ground darkened evenly on every channel, down to this share, is his shadow, not his shoe.
inline constexpr double kShadowDarkestShare = 0.45;
inline constexpr double kShadowEvenShare = 0.08;

// The feet: the band from this far above the figure's lowest row to this far below it (body
// heights), the ground beside it sampled from this far to that far off the figure sideways,
// and what differs from that ground by this much on some channel (8-bit) at least.
inline constexpr double kFeetAboveBodyHeights = 0.12;
inline constexpr double kFeetBelowBodyHeights = 0.04;
inline constexpr double kFeetGroundNearBodyHeights = 0.06;
inline constexpr double kFeetGroundFarBodyHeights = 0.25;
inline constexpr double kFeetReachBodyHeights = 0.03;
inline constexpr int kFeetContrastLevels8 = 28;

// Across the foot of the figure, a shoe reaches this far sideways past the columns his shins
// stand in (body heights): its toe in a stride. What the band takes farther out is a kerb, a
// lump of litter or a drain beside his feet that differs from the ground as plainly as a shoe.
inline constexpr double kFeetSidewaysBodyHeights = 0.08;

// The shoes under his legs (a dark shoe darkens the tarmac as evenly as his shadow): what differs
// from the ground beside him on its row (8-bit, after the 3 × 3 blur) hangs from his legs on the
// figure's lowest rows down to a shoe's height below the figure, and out along those rows as far
// as a shoe reaches; a cast shadow runs out farther, below that. The raster's last rows are left
// to the box's growth: a shoe there would grow the box for what is more often the ground's edge.
inline constexpr double kShoesLegsBodyHeights = 0.15;  // his shins and feet, where they meet their shadow
inline constexpr double kShoesBelowBodyHeights = 0.03; // a shoe's height below the lowest of him
inline constexpr double kShoesReachBodyHeights = 0.04; // a toe's or heel's length beside the leg
inline constexpr int kShoesContrastLevels8 = 16;       // above the tarmac's grain after the blur
inline constexpr double kShoesLeastBodyPx = 20;        // smaller figures have no shoe rows to tell
inline constexpr int kShoesClearOfEdgePx = 4;          // raster rows the box's growth decides

// The head: his torso is as wide as the figure's median row within this far above and below the
// click (a chest click) and this far sideways of it, in body heights; his shoulders are where the
// figure, going up from the click, narrows below this share of that. A head sits centred over
// them, up to this share of their width wide (a head is a third to a half as wide as the
// shoulders, a hood a little more) and this far above them (body heights: a head is an eighth
// of a person, and his neck), and joins the figure on the rows this far above them.
// The ground there is sampled beside that window, from this far off it to that far (body heights).
inline constexpr double kTorsoAboveBodyHeights = 0.08;
inline constexpr double kTorsoBelowBodyHeights = 0.04;
inline constexpr double kTorsoReachBodyHeights = 0.2;
inline constexpr double kShoulderShare = 0.7;
inline constexpr double kHeadWidthShoulderShare = 0.55;
inline constexpr double kHeadAboveBodyHeights = 0.18;
inline constexpr double kNeckBodyHeights = 0.08;
inline constexpr double kHeadGroundNearBodyHeights = 0.05;
inline constexpr double kHeadGroundFarBodyHeights = 0.15;

// What sticks out of the figure thinner than this and reaches this far from his wider parts
// (body heights) is no limb of his: an arm or a shin at the smallest is as wide as this, while
// the blurred edge of a verge or a kerb crossing behind his head or his waist is one pixel of
// the footage.
inline constexpr double kSliverWidthBodyHeights = 0.035;
inline constexpr double kSliverReachBodyHeights = 0.06;

// A part of the figure of colours at least this far (8-bit Lab) from every colour his axis runs
// over, wider than this (body heights: wider than the blend along his outline), is a thing he
// passes in front of: a traffic cone behind his back is as unlike the ground as he is, and the
// graph cut, taught its colours from the box it lies in, kept it. Not where it reaches within
// this far of the figure's top (body heights): his face or bald head, which his axis may miss.
inline constexpr double kForeignClothLab8 = 40;
inline constexpr double kForeignWidthBodyHeights = 0.04;
inline constexpr double kForeignBelowTopBodyHeights = 0.08;

// ... and within this far (body heights) to either side of his axis's top: half a head's width.
inline constexpr double kHeadBesideAxisBodyHeights = 0.07;

// ---- His hair (stage "hair") --------------------------------------------------------------------
// Fair hair on top of a dark head is as plain as the ground to the ground model, and the head stage
// takes only what hangs from his neck (a post or a line behind a head already there does not): a
// light arc of hair stayed on the grass when she was erased. Hair lies on his head and ends there.
// His head is the figure's top over his axis, on the rows this far down from its top (body
// heights), within kHeadBesideAxisBodyHeights of the axis's top column.
inline constexpr double kHairHeadRowsBodyHeights = 0.08;

// The hair is looked for from this far above the head's top row to this far below it (body
// heights), and this many head widths either side of the head's middle (hair worn up or loose is
// wider than the head); the ground beside that window as the head stage samples it
// (kHeadGroundNearBodyHeights to kHeadGroundFarBodyHeights).
inline constexpr double kHairAboveBodyHeights = 0.1;
inline constexpr double kHairBelowBodyHeights = 0.02;
inline constexpr double kHairBesideHeadWidths = 1.5;

// Hair lies within this far of the figure (body heights): the thin strands nearest the scalp let
// the ground show through, so what stands out of light hair may be parted from the head.
inline constexpr double kHairGapBodyHeights = 0.03;

// ---- The painted line under his feet (stage "line under him") ---------------------------------
// Where the crop's ground model does not know a line crossing the border for ground (its blurred
// rims, lighter grass, read as a person standing there), the cut takes the line he stands on
// along the whole width of the box, and the erase cuts a gap into it. A band of the figure at
// his feet that is lighter than the ground around it, as thin as a painted line and long and
// straight, and that runs on past his legs' columns is that line; so is what of its colour shows
// between his legs. Only what his shoes cover is his.
// The band lies this far up from the figure's lowest row at most (body heights): at his feet,
// never at his arms held out.
inline constexpr double kLineUnderRowsBodyHeights = 0.25;

// It is lighter than the ground around it, taken over this many rows above and below (body
// heights: more than twice a line's width, so the ground there is no line), by this much over
// the three channels at least, and darker on none by more than this (8-bit levels).
inline constexpr double kLineUnderWindowBodyHeights = 0.1;
inline constexpr int kLineUnderLighterLevels8 = 60;
inline constexpr int kLineUnderNotDarkerLevels8 = 12;

// It is no wider than this, in body heights or footage pixels, whichever is more: a line 4 or 5
// pixels wide blurs over about 7, which is a tenth of a player of 80 pixels.
inline constexpr double kLineUnderWidestBodyHeights = 0.1;
inline constexpr double kLineUnderWidestPx = 8;

// A line's edge blends with the ground over this many footage pixels.
inline constexpr double kLineUnderRimPx = 2;

// A gap this wide in the lighter pixels (body heights), where a dark shoe stands on the line, is
// bridged in looking for the line: seen from a box that ends inside the line, it parts the line
// on every row into runs shorter than a line's least length.
inline constexpr double kLineUnderShoeGapBodyHeights = 0.04;

// His legs' columns: those of the rest of the figure on the rows this far above the band (body
// heights). The band, with what of the lighter pixels joins it, runs on past them by more than a
// shoe's toe reaches (kFeetSidewaysBodyHeights) on both sides, or on one side by this much (body heights).
inline constexpr double kLineUnderLegRowsBodyHeights = 0.12;
inline constexpr double kLineUnderOneSideBodyHeights = 0.15;

// Between his legs, what lies on the band's rows within this (8-bit Lab) of its colour is line.
inline constexpr double kLineUnderAlikeLab8 = 30;

// --- Holds whole (CutoutWholeCheck.cpp): the last check that the cut-out is all of him

// A pixel is of the figure from this alpha.
inline constexpr int kOpaqueAlpha8 = 127;

// A player's trunk is at least this share of his height wide (a fifth standing, a sixth side-on):
// an opening by a disc that wide keeps at least this share of his figure, while a sock's edge, a
// stretch of painted line or strands of hair are thinner and fall away whole.
inline constexpr double kTrunkWidthBodyHeights = 0.1;
inline constexpr double kTrunkKeptShare = 0.15;
inline constexpr int kLeastTrunkPx = 3;

// A box side the figure runs along over at least this share of its rows cuts through him (an arm
// or a stride reaching the side meets it over far fewer).
inline constexpr double kAlongBoxSideShare = 0.3;

// This many of the figure's pixels on the box's top or bottom row: he runs on past it.
inline constexpr int kWholeEndPx = 2;

// A player on his feet is taller than wide, arms and stride included (the tracker's fallback box
// asks the same of a cut-out); a boot lying across the box, a line with a shoe on it or a strand of
// hair is wider than tall.
inline constexpr double kLeastTallerThanWideRatio = 1.0;

// A player standing or walking is at least this many times as tall as his arms and stride are
// wide (every person of the footage is 1.46 times or more, most twice); a figure less tall for its
// width is his only where the detector sees a person in the box (a player in full stride, one
// half hidden behind another), not a patch of the shorts or shirt of a player filling the picture.
inline constexpr double kLeastStandingRatio = 1.4;

// A figure less than this many times as tall as wide that no person is seen in (a shin and shoe
// standing up, a sock, the ball; a walker in full stride is seen) is a piece where what stands out
// beside it and joins it is at least `kPartOfMoreShare` of its own pixels: every person of the
// footage the detector misses is 2.2 times or more, a patch of a player filling the picture 1.5 to
// 1.9.
inline constexpr double kUnseenPieceRatio = 2.0;
// A player cut out whole on open ground leaves out next to nothing that joins his rim (a shadow,
// a touching neighbour's edge); the patches of the close-up leave out half their own size or more.
inline constexpr double kPartOfMoreShare = 0.4;
// What is left out is looked for this many box widths past each side of the box as well: a narrow
// box on the close-up's ball or across his sock holds a third of its figure's size of the rest or
// less, and past its sides lies nine tenths of it or more; a whole player on open ground the
// detector misses leaves out under a tenth of himself there.
inline constexpr double kPartOfMoreSideBoxWidths = 0.5;

// A figure whose rim, just past his soft outline, is at least this share not ground sits amid more
// that stands out, unless the detector sees a person about his size in his box: every person of the
// footage the detector misses has ground about three quarters of his rim or more; a stripe of the
// close-up's shirt, a sock below the knee and a patch of the ball have it about half of theirs or less.
inline constexpr double kAmidMoreRimShare = 0.45;
// A figure whose bounds take less than this share of the box of the person the detector sees in his
// box is a part of that person or of more (a sock the detector took for a person: 0.41); a person
// of the footage whose rim meets as much that stands out takes two thirds of it or more.
inline constexpr double kAmidMoreOfPersonShare = 0.5;

// A box end within this of the picture's edge (canvas units) is the camera's, not the box's.
inline constexpr double kAtPictureEdgeUnits = 0.5;

} // namespace zb::cutout::tuning
