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
    double extraBytes = 0; // the most memory held while playing beyond what was held before
};

// Runs `zbtool play` with `args` and prints its output after `label`. None, with the case
// marked failed, when it fails or tells no count.
inline std::optional<PlayCount> zbtoolPlay(benchmark::State& state, const QStringList& args,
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
    const auto count = QRegularExpression("published (\\d+) of (\\d+) frames due").match(out);
    const auto memory = QRegularExpression("memory: at most (-?[0-9.]+) MB more").match(out);
    if (!count.hasMatch() || !memory.hasMatch()) {
        state.SkipWithError("no count in zbtool's output");
        return std::nullopt;
    }
    return PlayCount{count.captured(1).toInt(), count.captured(2).toInt(),
                     memory.captured(1).toDouble() * 1e6};
}

} // namespace zb::bench
