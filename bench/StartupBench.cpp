// Start-up time: from process start to the first painted frame of the splash, against the same
// for a minimal Qt Widgets program showing one window, both on the offscreen platform. Each
// program is started several times; the medians are compared.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Milliseconds from starting `program` to its "painted" line; negative when it failed.
double timeToPaint(const char* program) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromLocal8Bit(program), {});
    while (process.waitForReadyRead(20000)) {
        if (process.readAllStandardOutput().contains("painted")) {
            const double ms = clock.nsecsElapsed() / 1e6;
            process.waitForFinished(5000);
            return ms;
        }
    }
    process.kill();
    process.waitForFinished();
    return -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i)
        quick |= std::strcmp(argv[i], "--quick") == 0;
    const int runs = quick ? 3 : 11;
    // One warm-up each: the first start reads the libraries from disk.
    timeToPaint(ZB_STARTUP_APP);
    timeToPaint(ZB_STARTUP_REFERENCE);
    std::vector<double> app, reference;
    for (int i = 0; i < runs; ++i) {
        const double a = timeToPaint(ZB_STARTUP_APP);
        const double r = timeToPaint(ZB_STARTUP_REFERENCE);
        if (a < 0 || r < 0) {
            std::fprintf(stderr, "startup: a program did not paint\n");
            return 1;
        }
        app.push_back(a);
        reference.push_back(r);
    }
    std::printf("startup: zembrolite %.1f ms, minimal Qt window %.1f ms (medians of %d)\n", median(app),
                median(reference), runs);
    std::printf("ratio startup-vs-qt %.4g goal <= 3\n", median(app) / median(reference));
    return 0;
}
