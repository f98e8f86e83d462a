#pragma once

// `zbtool play` as the playback benchmarks run it: a child process playing a project with the
// editor's own store, clock and preview worker, whose counts they read back.

#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace zb::bench {

struct PlayCount {
    int published = 0;
    int due = 0;
    double extraBytes = 0;    // the most memory held while playing beyond what was held before
    double firstPicture = -1; // seconds from the start of playback to its first new picture
};

// Runs `zbtool play` with `args` and prints its output after `label`. None, with the case
// marked failed, when it fails.
inline std::optional<QString> zbtoolPlayOutput(benchmark::State& state, const QStringList& args,
                                               const char* label = "") {
    QProcess play;
    play.start(QString::fromStdString(zb::test::zbtoolPath()), QStringList{"play"} + args);
    if (!play.waitForFinished(-1) || play.exitCode() != 0) {
        std::fprintf(stderr, "%s%s", play.readAllStandardOutput().constData(),
                     play.readAllStandardError().constData());
        state.SkipWithError("zbtool play failed");
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(play.readAllStandardOutput());
    std::printf("%s%s", label, out.toUtf8().constData());
    return out;
}

// The number that `pattern`'s first group finds in `out`, if any.
inline std::optional<double> playFigure(const QString& out, const char* pattern) {
    const auto found = QRegularExpression(pattern).match(out);
    if (!found.hasMatch()) return std::nullopt;
    return found.captured(1).toDouble();
}

// `zbtool play` with `args`, its counts read back. None, with the case marked failed, when it
// fails or tells no count.
inline std::optional<PlayCount> zbtoolPlay(benchmark::State& state, const QStringList& args,
                                           const char* label = "") {
    const auto out = zbtoolPlayOutput(state, args, label);
    if (!out) return std::nullopt;
    const auto count = QRegularExpression("published (\\d+) of (\\d+) frames due").match(*out);
    const auto memory = playFigure(*out, "memory: at most (-?[0-9.]+) MB more");
    if (!count.hasMatch() || !memory) {
        state.SkipWithError("no count in zbtool's output");
        return std::nullopt;
    }
    return PlayCount{count.captured(1).toInt(), count.captured(2).toInt(), *memory * 1e6,
                     playFigure(*out, "first new picture after ([0-9.]+) ms").value_or(-1) / 1000};
}

} // namespace zb::bench
