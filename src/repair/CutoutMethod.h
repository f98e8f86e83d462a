#pragma once

// How a player's cut-out was made. Materials store the label in the language of the moment they
// were made (project files rely on that text), so the label is read back in either language and
// the program works with the method itself.

#include <optional>
#include <string>
#include <string_view>

namespace zb {

// The strategies of the click cut-out in the order they are tried; `manual` is the uncut crop.
enum class CutoutMethod { recognize, personMask, localContrast, manual };

// The label stored in a material, in the display language: "人物認識" for `recognize` and
// `personMask`, "周囲との差から推定" for `localContrast`, "手動修正が必要" for `manual`.
std::string cutoutMethodLabel(CutoutMethod method);

// The method a stored label names, written in Japanese or English; none for any other text.
// `recognize` stands for both segmentations, which share one label.
std::optional<CutoutMethod> cutoutMethodFromLabel(std::string_view label);

// Whether a stored label is the manual-correction mark, in either language.
bool needsManualCorrection(const std::optional<std::string>& label);

// The name of a method in logs, benchmarks and the developer tool.
std::string_view cutoutMethodName(CutoutMethod method);

} // namespace zb
