// The switches are read once: a click reads them on the thread that cuts it, and a cut-out made
// on the tracker's thread reads the same.

#include "repair/CutoutSwitches.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace zb::cutout {
namespace {

struct Switches {
    std::set<std::string, std::less<>> off;
    QString stagesFolder;
};

const Switches& switches() {
    static const Switches read = [] {
        Switches s;
        for (const QByteArray& name : qgetenv("ZB_CUTOUT_OFF").split(','))
            if (const QByteArray trimmed = name.trimmed(); !trimmed.isEmpty())
                s.off.insert(trimmed.toStdString());
        s.stagesFolder = qEnvironmentVariable("ZB_CUTOUT_STAGES");
        if (!s.stagesFolder.isEmpty()) QDir().mkpath(s.stagesFolder);
        return s;
    }();
    return read;
}

std::atomic<int> clicks{0};
std::atomic<int> written{0};
// The click the thread cuts: a cut-out made on the tracker's thread is numbered apart.
thread_local int shownClick = 0;

} // namespace

bool switchedOn(std::string_view name) {
    const auto& off = switches().off;
    return off.empty() || off.find(name) == off.end();
}

void beginClick() {
    if (!switches().stagesFolder.isEmpty()) shownClick = ++clicks;
}

bool stagesWritten() {
    return !switches().stagesFolder.isEmpty();
}

void writeStage(std::string_view name, const QImage& cut) {
    const QString& folder = switches().stagesFolder;
    if (folder.isEmpty() || cut.isNull()) return;
    QString file = QString::fromUtf8(name.data(), qsizetype(name.size()));
    file.replace(' ', '-');
    cut.save(QDir(folder).filePath(QStringLiteral("click%1-%2-%3.png")
                                       .arg(shownClick, 3, 10, QChar('0'))
                                       .arg(++written, 4, 10, QChar('0'))
                                       .arg(file)));
}

void writeStage(std::string_view name, const cv::Mat& mask) {
    if (switches().stagesFolder.isEmpty() || mask.empty() || mask.type() != CV_8UC1) return;
    QImage image(mask.cols, mask.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.rows; ++y)
        std::copy_n(mask.ptr<std::uint8_t>(y), mask.cols, image.scanLine(y));
    writeStage(name, image);
}

} // namespace zb::cutout
