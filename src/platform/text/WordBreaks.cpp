/*
 * Finds line breaks that do not cut a word by intersecting two sets of offsets: ICU's word
 * boundaries and Qt's line-break opportunities. Both count UTF-16 code units, so they compare
 * directly.
 */
#include "platform/text/WordBreaks.h"

#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace zb::text {

namespace {

// ICU's word boundaries; the Japanese locale makes ICU segment kana and kanji by its dictionary.
std::vector<qsizetype> wordBoundaries(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    // Without word boundaries no line break can match, so the text gets no breaks at all.
    if (U_FAILURE(status) || !words) return {};
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    words->setText(unicode);
    std::vector<qsizetype> out;
    // Boundaries come in ascending order, which the binary search in wordBreaks relies on.
    for (int32_t at = words->first(); at != icu::BreakIterator::DONE; at = words->next())
        out.push_back(at);
    return out;
}

} // namespace

std::vector<qsizetype> wordBreaks(const QString& text) {
    const std::vector<qsizetype> words = wordBoundaries(text);
    std::vector<qsizetype> out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    // The finder returns -1 when it runs out; that and the end of the text both stop the loop.
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < text.size(); at = lines.toNextBoundary())
        if (std::binary_search(words.begin(), words.end(), at)) out.push_back(at);
    return out;
}

} // namespace zb::text
