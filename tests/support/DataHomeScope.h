#pragma once

// A throw-away user data folder for the length of a test: XDG_DATA_HOME points into a temporary
// folder, XDG_DATA_DIRS at an empty one (so no installed file is found), and QStandardPaths
// leaves its test mode so it follows them. Everything is put back afterwards.

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <optional>

namespace zb::test {

class DataHomeScope {
  public:
    DataHomeScope() {
        remember("XDG_DATA_HOME", home_);
        remember("XDG_DATA_DIRS", dirs_);
        QDir(folder_.path()).mkpath("home");
        QDir(folder_.path()).mkpath("system");
        qputenv("XDG_DATA_HOME", (folder_.path() + "/home").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (folder_.path() + "/system").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(false);
    }
    ~DataHomeScope() {
        restore("XDG_DATA_HOME", home_);
        restore("XDG_DATA_DIRS", dirs_);
        QStandardPaths::setTestModeEnabled(true);
    }
    DataHomeScope(const DataHomeScope&) = delete;
    DataHomeScope& operator=(const DataHomeScope&) = delete;

    // The user's data folder (XDG_DATA_HOME).
    std::filesystem::path home() const {
        return std::filesystem::path(folder_.path().toStdString()) / "home";
    }
    // A folder outside the data home, for files that must not count as inside it.
    std::filesystem::path elsewhere() const {
        const auto path = std::filesystem::path(folder_.path().toStdString()) / "elsewhere";
        std::filesystem::create_directories(path);
        return path;
    }

  private:
    static void remember(const char* name, std::optional<QByteArray>& value) {
        if (qEnvironmentVariableIsSet(name)) value = qgetenv(name);
    }
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QTemporaryDir folder_;
    std::optional<QByteArray> home_;
    std::optional<QByteArray> dirs_;
};

} // namespace zb::test
