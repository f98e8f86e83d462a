#include "repair/CutoutMethod.h"

#include "model/Localization.h"

namespace zb {

namespace {

std::string_view japaneseLabel(CutoutMethod method) {
    switch (method) {
    case CutoutMethod::recognize:
    case CutoutMethod::personMask:
        return "人物認識";
    case CutoutMethod::localContrast:
        return "周囲との差から推定";
    case CutoutMethod::manual:
        break;
    }
    return "手動修正が必要";
}

// The English forms are fixed here rather than read from the table: a label written in English
// must still be recognised when the table's wording of the moment differs.
struct MethodLabel {
    CutoutMethod method;
    std::string_view japanese;
    std::string_view english;
};
constexpr MethodLabel kLabels[] = {
    {CutoutMethod::recognize, "人物認識", "Person detection"},
    {CutoutMethod::localContrast, "周囲との差から推定", "Estimated from surrounding contrast"},
    {CutoutMethod::manual, "手動修正が必要", "Manual correction needed"},
};

} // namespace

std::string cutoutMethodLabel(CutoutMethod method) {
    return L10n::text(japaneseLabel(method));
}

std::optional<CutoutMethod> cutoutMethodFromLabel(std::string_view label) {
    for (const MethodLabel& l : kLabels)
        if (label == l.japanese || label == l.english) return l.method;
    return std::nullopt;
}

bool needsManualCorrection(const std::optional<std::string>& label) {
    return label && cutoutMethodFromLabel(*label) == CutoutMethod::manual;
}

std::string_view cutoutMethodName(CutoutMethod method) {
    switch (method) {
    case CutoutMethod::recognize:
        return "recognize";
    case CutoutMethod::personMask:
        return "personMask";
    case CutoutMethod::localContrast:
        return "localContrast";
    case CutoutMethod::manual:
        break;
    }
    return "manual";
}

} // namespace zb
