/*
 * Checks an edited project against the document's validation, words the refusal, and shortens text
 * without splitting a character.
 */
#include "canvas/CanvasEditLimits.h"

#include "model/Localization.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace zb {

namespace {

bool valid(const Project& project) {
    try {
        project.validate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool documentAccepts(const Project& before, const Project& edited) {
    // The earlier project is validated only when the edited one fails.
    return valid(edited) || !valid(before);
}

std::string limitRefusedStatus() {
    return L10n::choose("プロジェクトの上限を超えるため、この変更は追加できません",
                        "This change would exceed the project's limits and was not applied");
}

std::string graphemePrefix(std::string_view text, std::int64_t count) {
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    // `end` remembers the last boundary reached, so a count beyond the text keeps all of it and
    // zero or less gives an empty string. An "e" followed by a combining accent counts as one.
    qsizetype end = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
    }
    return whole.left(end).toStdString();
}

} // namespace zb
