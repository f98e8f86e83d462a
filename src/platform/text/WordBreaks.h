#pragma once

// Where a short text may be broken between two lines without cutting a word. Japanese is written
// without spaces and the line-breaking rules allow a break between almost any two kana or kanji,
// so a name such as "マンツーマンリング" may be broken inside "リング"; ICU's dictionary-based word
// boundaries tell where its words meet.

#include <QString>

#include <vector>

namespace zb::text {

// The offsets (UTF-16 code units, ascending, strictly inside the text) after which a line may
// end: places that are both a word boundary and a line-break opportunity, so never inside a word,
// never after an opening bracket nor before a closing one. Any thread.
std::vector<qsizetype> wordBreaks(const QString& text);

} // namespace zb::text
