#pragma once

// Runs a program (zbtool, unzip, ffmpeg) to completion and captures what it printed.

#include "support/BuildPaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace zb::test {

struct ProcessRun {
    int exitCode = -1;
    std::string out; // standard output only, so stray library warnings never reach comparisons
    std::string err;
    std::string all() const { return out + err; }
};

inline ProcessRun runProcess(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(timeoutMs);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

inline ProcessRun runZbtool(const QStringList& args) {
    return runProcess(QString::fromStdString(zbtoolPath()), args);
}

} // namespace zb::test
