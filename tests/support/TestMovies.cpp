/*
 * Writes small H.264 test movies, most usefully ones whose frames show their own number as a grid
 * of coloured cells, and reads that number back from decoded pictures. The writer opens encoders,
 * streams and header when constructed, takes pictures one by one, and completes the file when
 * finished; each picture goes through scaler, encoder and muxer, followed by enough tone to keep
 * pace. Painter and reader share the same cell geometry and colours, so a change to either affects
 * both. Other helpers fetch reference frames through the ffmpeg program or damage a finished file
 * on purpose.
 */
#include "TestMovies.h"

#include "platform/media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace zb::test {

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 4;
// That leaves 14 bits, so indexes 0 to 16383 can be told apart; 16384 would look like 0.
constexpr int kBits = kColumns * kRows - 2; // the first and last cells are orientation marks
const QColor kFirstMark(220, 30, 30);
const QColor kLastMark(30, 30, 220);
const QColor kOne(240, 230, 40);
const QColor kZero(20, 40, 70);

// Edges are computed from the whole size, so rounding never leaves a gap between cells, and a
// tenth is trimmed from every side. In a 320 × 240 picture cell 5 spans x 80 to 160 and y 60 to
// 120, and the result runs from (88, 66) to (151, 113). QRect takes both corners as inclusive,
// hence the -1.
QRect cell(int i, QSize size) {
    const int column = i % kColumns;
    const int row = i / kColumns;
    const int x0 = column * size.width() / kColumns;
    const int x1 = (column + 1) * size.width() / kColumns;
    const int y0 = row * size.height() / kRows;
    const int y1 = (row + 1) * size.height() / kRows;
    const int mx = (x1 - x0) / 10;
    const int my = (y1 - y0) / 10;
    return QRect(QPoint(x0 + mx, y0 + my), QPoint(x1 - 1 - mx, y1 - 1 - my));
}

// Averaging a square patch evens out compression noise. Pixels outside the image are skipped, and
// a patch with none inside gives an invalid colour.
QColor averageAround(const QImage& image, QPoint centre, int radius) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.valid(x, y)) continue;
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    if (n == 0) return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Compares the sum of the three channel differences. `kOne` and `kZero` are 440 apart and the two
// marks 380; as long as such a pair is at least 240 apart, no colour can be near both.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
           120;
}

// FFmpeg reports errors as negative numbers, so zero and positive results pass. `what` names the
// step in the exception's text.
void check(int result, const char* what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string("test movie: ") + what + ": " + text);
    }
}

} // namespace

// Bit 0 goes into cell 1, right after the first mark. Index 5 paints cells 1 and 3 in `kOne` and
// the other twelve bit cells in `kZero`; the grey stays visible between the cells.
QImage indexPicture(int index, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    QPainter painter(&picture);
    painter.fillRect(cell(0, size), kFirstMark);
    painter.fillRect(cell(kColumns * kRows - 1, size), kLastMark);
    for (int bit = 0; bit < kBits; ++bit)
        painter.fillRect(cell(bit + 1, size), (index >> bit) & 1 ? kOne : kZero);
    return picture;
}

// Returns nothing for a null image, a picture without the marks, or one that is turned: upside
// down the marks have changed places, and after a quarter turn the corners hold bit cells.
std::optional<int> indexShown(const QImage& frame) {
    if (frame.isNull()) return std::nullopt;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    const auto colourOf = [&](int i) {
        // The cells follow the frame's own size, so a scaled copy can still be read.
        const QRect r = cell(i, image.size());
        // A quarter of the shorter side keeps the patch away from the cell's blurred edges: a 64 ×
        // 48 cell is sampled with a radius of 12, or 25 × 25 pixels.
        return averageAround(image, r.center(), std::max(0, std::min(r.width(), r.height()) / 4));
    };
    if (!near(colourOf(0), kFirstMark) || !near(colourOf(kColumns * kRows - 1), kLastMark))
        return std::nullopt;
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // A cell that is near neither colour makes the whole picture unreadable instead of
        // yielding a wrong number.
        const QColor c = colourOf(bit + 1);
        if (near(c, kOne))
            index |= 1 << bit;
        else if (!near(c, kZero))
            return std::nullopt;
    }
    return index;
}

// `rotation` is how far the frame has been turned clockwise, in degrees. It is turned back before
// reading, since the marks must be in their own corners.
std::optional<int> indexShown(const QImage& frame, int rotation) {
    if (rotation % 360 == 0) return indexShown(frame);
    return indexShown(frame.transformed(QTransform().rotate(-rotation)));
}

bool ffmpegAvailable() {
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

// Gives the wanted frames by number. A frame that ffmpeg did not deliver is missing from the map,
// and the map is empty when ffmpeg fails, cannot start or takes longer than 60 seconds.
std::map<int, QImage> ffmpegFrames(const std::string& movie, std::vector<int> frames) {
    // ffmpeg numbers its output files in movie order from 1, so the list must be sorted and free
    // of duplicates to match. {7, 2, 7} becomes {2, 7}: 1.png is frame 2 and 2.png is frame 7.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    QStringList selected;
    // The backslash keeps the comma from ending the filter. The terms are joined by '+', and a
    // frame is selected when the sum is not zero.
    for (const int n : frames)
        selected << QString("eq(n\\,%1)").arg(n);
    QTemporaryDir dir;
    QProcess ffmpeg;
    // With `-vsync 0` each selected frame is written once; otherwise ffmpeg could repeat frames to
    // fill the gaps in time between them.
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(movie), "-vf",
                            "select=" + selected.join('+'), "-vsync", "0", "-y", dir.filePath("%d.png")});
    std::map<int, QImage> result;
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return result;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QImage image(dir.filePath(QString("%1.png").arg(i + 1)));
        if (!image.isNull()) result[frames[i]] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return result;
}

// Owns every FFmpeg object of one movie. The pointers start as null, so when the writer's
// constructor throws half way, this destructor still releases what had been made.
struct TestMovieWriter::State {
    TestMovieOptions options;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Timestamp of the next video frame, counted in frames.
    std::int64_t next = 0;
    bool finished = false;
    // The tone track, when asked for.
    AVCodecContext* audioCodec = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* audioFrame = nullptr;
    std::int64_t audioNext = 0; // samples written, counted from the first video frame's time

    // FFmpeg's free functions accept null. The streams belong to `format` and go with it, and the
    // file has to be closed before the context that holds its handle is freed.
    ~State() {
        av_frame_free(&audioFrame);
        avcodec_free_context(&audioCodec);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (!(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void drain(AVFrame* input) { drain(codec, stream, input); }

    // Sends one frame, or null to flush, then writes every packet the encoder has ready. With
    // B-frames a call may give no packet or several: EAGAIN means it wants more input, EOF that it
    // is empty. Both tracks share `packet`, which the muxer leaves blank after each write.
    void drain(AVCodecContext* encoder, AVStream* target, AVFrame* input) {
        check(avcodec_send_frame(encoder, input), "encode");
        for (;;) {
            const int result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            check(result, "encode");
            // The muxer may choose a finer clock than the encoder's when the header is written. At
            // 25 frames a second and a stream clock of 1/12800 s, timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet, encoder->time_base, target->time_base);
            packet->stream_index = target->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    }

    // Has to run before the header is written, because the header describes all streams.
    void openTone() {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder) throw std::runtime_error("test movie: the aac encoder is missing");
        audioStream = avformat_new_stream(format, nullptr);
        audioCodec = avcodec_alloc_context3(encoder);
        if (!audioStream || !audioCodec) throw std::runtime_error("test movie: out of memory");
        audioCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioCodec->sample_rate = options.toneSampleRate;
        av_channel_layout_default(&audioCodec->ch_layout, 2);
        audioCodec->bit_rate = 128000;
        audioCodec->time_base = AVRational{1, options.toneSampleRate};
        // Some containers keep the codec's setup in their header instead of in the stream; the
        // encoder must know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audioCodec, encoder, nullptr), "audio encoder");
        check(avcodec_parameters_from_context(audioStream->codecpar, audioCodec), "audio parameters");
        audioStream->time_base = audioCodec->time_base;
        audioFrame = av_frame_alloc();
        if (!audioFrame) throw std::runtime_error("test movie: out of memory");
        audioFrame->format = audioCodec->sample_fmt;
        audioFrame->sample_rate = audioCodec->sample_rate;
        check(av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout), "audio layout");
        // The encoder dictates how many samples a frame holds; 1024 is used when it sets no size.
        // Format, channel layout and count must all be set before the buffer is allocated.
        audioFrame->nb_samples = audioCodec->frame_size > 0 ? audioCodec->frame_size : 1024;
        check(av_frame_get_buffer(audioFrame, 0), "audio frame");
    }

    // Writes the tone up to `seconds` after the first video frame, in whole encoder frames.
    void writeTone(double seconds) {
        // Does nothing without a tone track. `add` calls this after every picture, so sound and
        // picture advance together in the file.
        if (!audioCodec) return;
        // At 48000 samples a second a picture of 0.04 s needs 1920 samples, which takes two frames
        // of 1024. The surplus of 128 counts towards the next call, so the tone runs ahead by less
        // than one frame.
        const auto until = std::int64_t(std::ceil(seconds * options.toneSampleRate));
        const std::int64_t first = std::llround(options.startSeconds * options.toneSampleRate);
        while (audioNext < until) {
            // The encoder may still hold the last buffer; this gives the frame a fresh copy if so,
            // instead of changing samples under it.
            check(av_frame_make_writable(audioFrame), "audio frame");
            for (int i = 0; i < audioFrame->nb_samples; ++i) {
                // Time runs on from `audioNext`, so the sine continues without a jump between
                // frames.
                const double t = double(audioNext + i) / options.toneSampleRate;
                const auto value = float(0.5 * std::sin(2 * std::numbers::pi * options.toneHz * t));
                for (int channel = 0; channel < audioFrame->ch_layout.nb_channels; ++channel)
                    reinterpret_cast<float*>(audioFrame->data[channel])[i] = value;
            }
            // Shifted by the start time, so the tone begins together with the first picture.
            audioFrame->pts = first + audioNext;
            audioNext += audioFrame->nb_samples;
            drain(audioCodec, audioStream, audioFrame);
        }
    }
};

// The order matters: streams and open encoders first, then the rotation, then the file and its
// header, and last the buffers that `add` reuses. Any failure throws, and `State` cleans up.
TestMovieWriter::TestMovieWriter(const std::string& path, const TestMovieOptions& options)
    : state_(std::make_unique<State>()) {
    media::installMediaLogging(); // the encoder's chatter goes to the silent media log
    State& s = *state_;
    s.options = options;
    check(avformat_alloc_output_context2(&s.format, nullptr, options.format.c_str(), path.c_str()), "format");
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) throw std::runtime_error("test movie: libx264 is missing");
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(encoder);
    if (!s.stream || !s.codec) throw std::runtime_error("test movie: out of memory");
    s.codec->width = options.width;
    s.codec->height = options.height;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // The inverse of the frame rate, so one step of the timestamp is one frame: 30000/1001 frames
    // a second give a time base of 1001/30000.
    s.codec->time_base = AVRational{options.rateDenominator, options.rateNumerator};
    s.codec->framerate = AVRational{options.rateNumerator, options.rateDenominator};
    s.codec->gop_size = options.keyframeInterval;
    s.codec->max_b_frames = options.bFrames;
    s.codec->thread_count = 1;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(s.codec->priv_data, "preset", "veryfast", 0);
    // A high quality setting, so the flat cells keep colours close to the painted ones after
    // decoding.
    av_opt_set(s.codec->priv_data, "crf", "18", 0);
    // Fixed keyframe positions: no extra keyframes at scene cuts (every frame is a "cut" here).
    av_opt_set(s.codec->priv_data, "x264-params",
               options.steadyBFrames ? "scenecut=0:b-adapt=0" : "scenecut=0", 0);
    check(avcodec_open2(s.codec, encoder, nullptr), "encoder");
    check(avcodec_parameters_from_context(s.stream->codecpar, s.codec), "parameters");
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = s.codec->framerate;
    if (options.toneHz > 0) s.openTone();
    // The matrix is part of the stream's description and must be attached before the header is
    // written.
    if (options.rotation != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(s.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        if (!matrix) throw std::runtime_error("test movie: out of memory");
        // Written as the mp4 muxer stores it, this reads back (in FFmpeg and in players) as a
        // clockwise turn of `rotation` degrees.
        av_display_rotation_set(matrix, options.rotation);
    }
    if (!(s.format->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    AVDictionary* muxing = nullptr;
    if (options.faststart) av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(s.format, &muxing);
    // Freed before the result is checked, so a failed header does not leak the options.
    av_dict_free(&muxing);
    check(header, "header");

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) throw std::runtime_error("test movie: out of memory");
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = options.width;
    s.frame->height = options.height;
    check(av_frame_get_buffer(s.frame, 0), "frame");
    // Format_RGB32 holds each pixel as a 32-bit word that lies in memory as blue, green, red,
    // alpha on little-endian machines, which is FFmpeg's BGRA.
    s.scaler = sws_getContext(options.width, options.height, AV_PIX_FMT_BGRA, options.width, options.height,
                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler) throw std::runtime_error("test movie: scaler");
    // The start time in whole frames: 2 seconds at 30000/1001 is 59.94 and becomes frame 60.
    s.next = std::llround(options.startSeconds * options.rateNumerator / options.rateDenominator);
}

// Completes the file if nobody has, but swallows errors, since an exception leaving a destructor
// would end the program. Callers who need to know about failures call `finish` themselves.
TestMovieWriter::~TestMovieWriter() {
    try {
        finish();
    } catch (...) {
    }
}

// Pictures of another size are stretched to the movie's size without keeping their proportions.
// After `finish` the flushed encoder refuses frames, so a late call throws.
void TestMovieWriter::add(const QImage& picture) {
    State& s = *state_;
    const QSize size(s.options.width, s.options.height);
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The encoder may keep references to earlier frames, for B-frames above all; without this the
    // next picture would overwrite them.
    check(av_frame_make_writable(s.frame), "frame");
    const std::uint8_t* planes[1] = {image.constBits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(s.scaler, planes, strides, 0, size.height(), s.frame->data, s.frame->linesize);
    s.frame->pts = s.next++;
    s.drain(s.frame);
    // `next` already points past this picture, so the tone is asked to reach its end: 0.04 s after
    // the first picture at 25 frames a second.
    s.writeTone(double(s.next) * s.options.rateDenominator / s.options.rateNumerator -
                s.options.startSeconds);
}

void TestMovieWriter::finish() {
    State& s = *state_;
    if (s.finished) return;
    // Set before the work, so that a failure here is not tried again by the destructor.
    s.finished = true;
    // Flushes the pictures the encoder still holds back. Both tracks must be empty before the
    // trailer, as no packet may follow it.
    s.drain(nullptr);
    if (s.audioCodec) s.drain(s.audioCodec, s.audioStream, nullptr);
    check(av_write_trailer(s.format), "trailer");
}

// Keeps the leading share of the file: 0.5 of 1000 bytes leaves the first 500.
void cutShort(const std::string& path, double fraction) {
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, std::uintmax_t(double(size) * fraction));
}

void overwriteMiddle(const std::string& path, double from, double to) {
    const auto size = double(std::filesystem::file_size(path));
    // Opening for reading as well keeps the existing contents; output alone would empty the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const auto first = std::streamoff(size * from);
    const auto last = std::streamoff(size * to);
    file.seekp(first);
    // A fixed seed writes the same bytes on every run. In a file of 1000 bytes, 0.25 to 0.75
    // replaces bytes 250 to 749 and leaves the length as it was.
    std::mt19937 noise(92);
    for (std::streamoff at = first; at < last; ++at)
        file.put(char(noise()));
    // A failed open, seek or write leaves the stream in its error state, so one test after the
    // loop covers them.
    if (!file) throw std::runtime_error("could not overwrite " + path);
}

void writeIndexMovie(const std::string& path, const TestMovieOptions& options) {
    TestMovieWriter writer(path, options);
    for (int i = 0; i < options.frames; ++i)
        writer.add(indexPicture(i, {options.width, options.height}));
    // Called here, not left to the destructor, so that an error while completing the file reaches
    // the test.
    writer.finish();
}

void writeStillMovie(const std::string& path, const QImage& picture, int frames) {
    // Everything except size and length keeps its default. The encoder's 4:2:0 format needs an
    // even width and height, so the picture must have them.
    TestMovieOptions options;
    options.width = picture.width();
    options.height = picture.height();
    options.frames = frames;
    TestMovieWriter writer(path, options);
    for (int i = 0; i < options.frames; ++i)
        writer.add(picture);
}

} // namespace zb::test
