#pragma once

// Diagnosis switches of the click cut-out, for the bench and for a developer looking at one click;
// a user never sets them, and with neither set every stage and rule runs.
// - ZB_CUTOUT_OFF=name,name turns the named stages and rules of the pipeline off (the names of
//   kCutStages, kRefusalRules and the rules named where they are asked): `scripts/bench --ablation`
//   turns each off in turn to show what it earns on the footage.
// - ZB_CUTOUT_STAGES=folder writes each stage's cut-out of every click as a PNG there (and each
//   refinement's mask of every recognised cut), numbered by click and in the order written, so that
//   the stage that changed a cut-out can be seen.
// Both are read once, at the first click.

#include <QImage>

#include <opencv2/core.hpp>

#include <string_view>

namespace zb::cutout {

// Whether the stage or rule `name` runs: all do unless ZB_CUTOUT_OFF names it.
bool switchedOn(std::string_view name);

// Numbers the click this thread now cuts, for the pictures `writeStage` writes.
void beginClick();

// Whether ZB_CUTOUT_STAGES names a folder the stages' pictures are written to.
bool stagesWritten();

// Writes `cut` (a cut-out, or a mask of 8-bit values) as the picture of stage `name` of the click
// this thread cuts, where ZB_CUTOUT_STAGES names a folder.
void writeStage(std::string_view name, const QImage& cut);
void writeStage(std::string_view name, const cv::Mat& mask);

} // namespace zb::cutout
