// What an export of one minute of a long match file reads from the disk, against what that minute
// holds. The file (30 minutes, 6 with --quick) is made with the ffmpeg command line: small pictures
// at a low bit rate, as the proportion is what is measured, an H.264 track with a keyframe every
// 10 s and AAC sound, as a camera or a broadcast recording keeps them. The export runs in this
// process as the editor runs it (`Exporter::exportMovie`, sound included) over the minute from the
// middle of the file (an IN and OUT range on a clip of the whole file), and its bytes read are
// what the kernel counted for this process meanwhile (/proc/self/io `rchar`: every byte handed to
// a read, from the disk or the page cache alike). The minute's own bytes are its packets' sizes,
// every track, summed from a listing of the file made before.
//
// Prints the bytes read and the minute's bytes, and the ratio of the two.

#include "BenchSupport.h"

#include "export/ExportTestSupport.h"
#include "export/Exporter.h"
#include "model/Model.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr double kMinute = 60;

// The bytes this process has read so far, as the kernel counts them.
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    throw std::runtime_error("no rchar in /proc/self/io");
}

void makeMatch(const std::string& path, int seconds) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=320x180:rate=25",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=48000",
                            "-t",
                            QString::number(seconds),
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-g",
                            "250",
                            "-b:v",
                            "600k",
                            "-c:a",
                            "aac",
                            "-b:a",
                            "96k",
                            "-pix_fmt",
                            "yuv420p",
                            QString::fromStdString(path)});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the match file");
}

// The sizes of the packets, of every track, whose time lies in [from, to) seconds.
long long bytesHeld(const std::string& path, double from, double to) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open");
    avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    long long held = 0;
    while (av_read_frame(format, packet) >= 0) {
        const AVStream& stream = *format->streams[packet->stream_index];
        const std::int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        const double time = double(stamp - start) * av_q2d(stream.time_base);
        if (stamp != AV_NOPTS_VALUE && time >= from && time < to) held += packet->size;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return held;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int seconds = 30 * 60;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) seconds = 6 * 60;
    QTemporaryDir folder;
    const std::string match = folder.filePath("match.mp4").toStdString();
    makeMatch(match, seconds);
    const double from = seconds / 2.0;
    const long long held = bytesHeld(match, from, from + kMinute);

    const zb::Media media = zb::test::movieMedia(match, 25, std::int64_t(seconds) * 25);
    zb::Project project = zb::Project::makeNew();
    project.media = {media};
    project.segments = {zb::test::exportClip(media, 0, media.frameCount)};

    zb::ExportRequest request;
    request.destination = folder.filePath("minute.mp4").toStdString();
    request.range = zb::TimelineExportRange{from, from + kMinute};
    const long long before = bytesRead();
    zb::Exporter::exportMovie(project, request);
    const long long read = bytesRead() - before;

    std::printf(
        "match: %d s, %lld bytes; the minute from %.0f s holds %lld bytes; its export read %lld bytes\n",
        seconds, (long long)std::filesystem::file_size(match), from, held, read);
    zb::bench::printRatio("export-minute-read-vs-minute", double(read) / double(held), "<=", 3);
    return 0;
}
