/*
 * Gathers the texts that visible widgets show and tests strings for Japanese characters, so a test
 * can pass each gathered text to hasJapanese.
 */
#include "support/ShownTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace zb::test {

QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    // findChildren searches the whole tree below root but leaves out root itself, so root is put
    // in first.
    QList<const QWidget*> widgets{root};
    for (const QWidget* w : root->findChildren<QWidget*>())
        widgets.push_back(w);
    for (const QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        if (!w->toolTip().isEmpty()) texts.push_back(w->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts.push_back(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts.push_back(button->text());
        } else if (const auto* picker = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < picker->count(); ++i)
                texts.push_back(picker->itemText(i));
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            texts.push_back(field->placeholderText());
        }
    }
    texts.removeAll(QString());
    return texts;
}

bool hasJapanese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges take in hiragana and katakana, the ideographs from 0x3400 to 0x9FFF, and
        // half-width katakana. Japanese punctuation such as 0x3001 falls outside, so a text of
        // punctuation alone gives false.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F))
            return true;
    }
    return false;
}

} // namespace zb::test
