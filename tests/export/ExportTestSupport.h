#pragma once

// What the export tests share: small projects over generated movies, and an independent reading
// of the written movie through the ffprobe and ffmpeg command lines.

#include "model/Model.h"
#include "support/Processes.h"
#include "support/TestMovies.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::test {

inline Media movieMedia(const std::string& path, double fps, std::int64_t frames) {
    Media media;
    media.id = Uuid::random();
    media.name = std::filesystem::path(path).filename().string();
    media.path = path;
    media.fps = fps;
    media.frameCount = frames;
    return media;
}

// A medium without a file: the renderer draws its demo pitch.
inline Media generatedMedia(double fps, std::int64_t frames) {
    Media media;
    media.id = Uuid::random();
    media.name = "generated";
    media.fps = fps;
    media.frameCount = frames;
    return media;
}

// Named apart from the shared fixture of the same shape: these clips hold 3 s and cut nobody out.
inline Segment exportClip(const Media& media, std::int64_t from, std::int64_t to, double speed = 1) {
    Segment clip;
    clip.id = Uuid::random();
    clip.mediaID = media.id;
    clip.startFrame = from;
    clip.endFrame = to;
    clip.speed = speed;
    clip.hold = 3;
    clip.playerMask = false;
    return clip;
}

inline Segment exportFreeze(const Media& media, std::int64_t frame, double hold) {
    Segment clip = exportClip(media, frame, frame + 1);
    clip.kind = Segment::Kind::freeze;
    clip.hold = hold;
    return clip;
}

// What ffprobe reads of a movie's streams (frames counted by decoding).
struct ProbedMovie {
    bool ok = false;
    std::string videoCodec, pixelFormat, frameRate;
    int width = 0, height = 0;
    long long frames = 0;
    double lastFrameTime = -1;
    double duration = 0;
    bool hasAudio = false;
    std::string audioCodec;
    int sampleRate = 0, channels = 0;
};

inline ProbedMovie probeMovie(const std::string& path) {
    ProbedMovie m;
    const ProcessRun run = runProcess(
        "ffprobe",
        {"-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,sample_rate,"
         "channels,duration",
         "-of", "json", QString::fromStdString(path)});
    if (run.exitCode != 0) return m;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    if (json.is_discarded()) return m;
    for (const auto& s : json.value("streams", nlohmann::json::array())) {
        if (s.value("codec_type", "") == "video") {
            m.videoCodec = s.value("codec_name", "");
            m.pixelFormat = s.value("pix_fmt", "");
            m.frameRate = s.value("r_frame_rate", "");
            m.width = s.value("width", 0);
            m.height = s.value("height", 0);
            m.frames = std::stoll(s.value("nb_read_frames", "0"));
            m.duration = std::stod(s.value("duration", "0"));
        } else if (s.value("codec_type", "") == "audio") {
            m.hasAudio = true;
            m.audioCodec = s.value("codec_name", "");
            m.sampleRate = std::stoi(s.value("sample_rate", "0"));
            m.channels = s.value("channels", 0);
        }
    }
    const ProcessRun times =
        runProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                               "-of", "csv=p=0", QString::fromStdString(path)});
    for (const QString& line : QString::fromStdString(times.out).split('\n', Qt::SkipEmptyParts))
        m.lastFrameTime = std::max(m.lastFrameTime, line.trimmed().toDouble());
    m.ok = true;
    return m;
}

// True when ffmpeg decodes the whole movie without reporting an error.
inline bool decodesCleanly(const std::string& path) {
    const ProcessRun run = runProcess(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(path), "-f", "null", "-"});
    return run.exitCode == 0 && run.err.empty();
}

// The movie's sound as 48 kHz mono float samples (the channels mixed).
inline std::vector<float> decodedSound(const std::string& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(path), "-vn", "-ac", "1",
                            "-ar", "48000", "-f", "f32le", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Root mean square of the sound between two times.
inline double rms(const std::vector<float>& samples, double from, double to) {
    const auto a = std::size_t(std::max(0.0, from) * 48000);
    const auto b = std::min(samples.size(), std::size_t(to * 48000));
    if (b <= a) return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
}

// Peak signal-to-noise ratio of two pictures of one size, over RGB.
inline double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Hidden files left beside a destination by an export.
inline QStringList leftovers(const QDir& dir) {
    return dir.entryList({".zembrolite-*"}, QDir::Files | QDir::Hidden);
}

} // namespace zb::test
