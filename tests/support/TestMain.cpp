#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSettings>

#include "model/Localization.h"

#include <gtest/gtest.h>

// Tests run with a QApplication (fonts and widgets need one) and settings kept in a throw-away
// folder, so no test reads or writes the user's real preferences.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName("ZembroliteTests");
    QCoreApplication::setApplicationName("zb_tests");
    QApplication app(argc, argv);
    // Results must not depend on the machine's locale: the operating system "prefers" Japanese
    // unless a test says otherwise.
    zb::L10n::overridePreferredLanguages(std::vector<std::string>{"ja-JP"});
    return RUN_ALL_TESTS();
}
