#pragma once

// The texts a window shows of its own, for checking that a window in one language shows none of
// the other.

#include <QString>
#include <QStringList>

class QWidget;

namespace zb::test {

// The texts of the visible widgets inside `root` (itself included): labels, buttons, check
// boxes, a picker's choices, a field's hint, tool tips. A field's own text is the user's and is
// left out.
QStringList shownTexts(const QWidget* root);
// Whether `text` holds kana or kanji.
bool hasJapanese(const QString& text);

} // namespace zb::test
