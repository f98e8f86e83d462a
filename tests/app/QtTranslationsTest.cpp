// Qt's own dialogs speak the interface's language: Qt's Japanese translations are loaded while
// the interface is Japanese and dropped when it turns English.

#include "app/QtTranslations.h"

#include "support/LanguageScope.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zb {
namespace qt_translations_test {

// The accept button's title of a freshly built (not native) file dialog for opening files.
QString openButtonTitle() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    EXPECT_TRUE(buttons);
    return buttons ? buttons->button(QDialogButtonBox::Open)->text() : QString();
}

TEST(QtTranslations, QtDialogsFollowTheInterfaceLanguage) {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
    if (!QFile::exists(file))
        GTEST_SKIP() << "Qt's Japanese translations are not installed (Debian package qt6-translations-l10n)";
    test::LanguageScope chosen(DisplayLanguage::ja);
    {
        QObject owner;
        followLanguageInQtTexts(owner);
        EXPECT_EQ(openButtonTitle(), "開く(&O)");
        AppLanguage::shared().setSelection(DisplayLanguage::en);
        EXPECT_EQ(openButtonTitle(), "&Open");
        AppLanguage::shared().setSelection(DisplayLanguage::ja);
        EXPECT_EQ(openButtonTitle(), "開く(&O)");
    }
    // Gone with its owner.
    EXPECT_EQ(openButtonTitle(), "&Open");
}

} // namespace qt_translations_test
} // namespace zb
