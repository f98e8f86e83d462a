#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSettings>

#include "model/Localization.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// A shard runs many cases in one process; when one of them crashes, the shard's output names it
// on the line before the signal's own report.
char runningCase[512];

void nameTheCrashedCase(int signal) {
    constexpr char prefix[] = "\n[  CRASHED ] ";
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, runningCase, std::strlen(runningCase));
    [[maybe_unused]] auto c = ::write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class CrashNamer : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::snprintf(runningCase, sizeof runningCase, "%s.%s", info.test_suite_name(), info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { runningCase[0] = '\0'; }
};

void nameCrashedCases() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CrashNamer);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, nameTheCrashedCase);
}

} // namespace

// Tests run with a QApplication (fonts and widgets need one) and settings kept in a throw-away
// folder, so no test reads or writes the user's real preferences.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nameCrashedCases();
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
