// zbtool render: one composed frame of a clip, read and drawn the way the export does it, so a
// frame can be checked without the editor.

#include "Commands.h"
#include "ProjectSource.h"

#include "model/Model.h"
#include "model/ProjectFiles.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "repair/ProtectedForeground.h"
#include "store/PreviewSeams.h"
#include "titles/TimelineTitleRendering.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zbtool {

namespace {

constexpr const char* usage = "zbtool render (PROJECT | --demo) --clip I --time T [--size WxH] -o OUT.png";

// Width and height have working defaults, while parse refuses a command line that leaves out the
// clip, the time or the output.
struct Options {
    ProjectSource source;
    std::int64_t clip = 0;
    double time = 0;
    int width = 1280;
    int height = 720;
    std::string output;
};

// Reads a whole number and accepts it only if the entire text was used. std::stoll stops at the
// first character that doesn't fit, so "12x" would pass as 12; here used is 2, the size is 3, and
// it throws. Empty text and overflow already throw inside stoll, and the command catches both as
// std::exception.
std::int64_t integer(const std::string& text) {
    std::size_t used = 0;
    const long long n = std::stoll(text, &used);
    if (used != text.size()) throw std::invalid_argument(text);
    return n;
}

// Throws std::invalid_argument for anything that is not the documented command line.
Options parse(const Args& args) {
    Options o;
    // Zero is a valid clip and a valid time, so the values in Options can't show whether the
    // argument was given. These flags do.
    bool clip = false, time = false, output = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Fetches the word after the current option and moves i onto it, so the loop's own ++i
        // then steps past the value. An option at the very end has no value and throws.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            return args[++i];
        };
        if (arg == "--clip") {
            o.clip = integer(value());
            clip = true;
        } else if (arg == "--time") {
            o.time = finiteNumber(value());
            time = true;
        } else if (arg == "--size") {
            const std::string& text = value();
            const auto x = text.find('x');
            if (x == std::string::npos) throw std::invalid_argument(text);
            // For "1920x1080" x is 4, giving "1920" and "1080". In "1920x" the second part is
            // empty, and in "1x2x3" it is "2x3"; integer rejects both.
            const std::int64_t w = integer(text.substr(0, x));
            const std::int64_t h = integer(text.substr(x + 1));
            // Beyond 8K the frame is no longer a preview or an export size.
            if (w < 1 || h < 1 || w > 7680 || h > 4320) throw std::invalid_argument(text);
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (arg == "-o") {
            o.output = value();
            output = true;
        } else {
            // Words that are no option of this command go to the project source, which is how
            // PROJECT and --demo arrive.
            o.source.take(arg);
        }
    }
    if (!o.source.chosen() || !clip || !time || !output) throw std::invalid_argument("arguments");
    return o;
}

// Whether the players must be cut out: the export does it only when the clip protects players
// and some material could pass under them.
bool wantsForeground(const zb::Segment& segment) {
    // The mask setting decides first: without it even a freeze gets no cut-out. With it a freeze
    // always does, and another clip only if one of its graphics is of a kind that uses the
    // protection.
    if (!segment.playerMask) return false;
    if (segment.kind == zb::Segment::Kind::freeze) return true;
    for (const zb::Graphic& g : segment.graphics)
        if (zb::Renderer::materialUsesPlayerProtection(g.kind)) return true;
    return false;
}

// When this is false, render skips reading the motion frames and the sprite map starts empty.
bool wantsMotion(const zb::Segment& segment) {
    if (segment.kind == zb::Segment::Kind::freeze) return true;
    for (const zb::Graphic& g : segment.graphics)
        if (g.ringTrack) return true;
    return false;
}

// Composes the frame in the order the inputs depend on each other: times, base picture, cut-out,
// sprites, repairs, titles, drawing. A bad clip number, a missing medium or a failed allocation
// throws; a base frame that can't be had does not, and the renderer then gets a null base.
QImage render(const zb::Project& project, const Options& o) {
    // Compared as signed numbers before the cast below, because -1 turned into size_t would become
    // a huge index. With three clips, 0 to 2 pass.
    if (o.clip < 0 || o.clip >= static_cast<std::int64_t>(project.segments.size()))
        throw std::runtime_error("the project has no clip " + std::to_string(o.clip) + " (it has " +
                                 std::to_string(project.segments.size()) + ")");
    const auto index = static_cast<std::size_t>(o.clip);
    const zb::Segment& segment = project.segments[index];
    const zb::Media* media = project.mediaFor(segment);
    if (!media) throw std::runtime_error("the clip's medium is missing from the project");

    const std::int64_t sourceFrame = segment.sourceFrame(o.time, media->fps);
    const zb::Segment* previous = project.previousFreeze(index);
    const double storyTime = project.storyTime(index, o.time);

    zb::FrameReader reader(false);
    const std::optional<QImage> base = reader.frame(*media, sourceFrame, false);
    std::optional<QImage> foreground;
    if (base && wantsForeground(segment)) {
        try {
            foreground = zb::protectedForeground(reader, *media, sourceFrame, *base, segment);
        } catch (const std::exception& e) {
            // The viewer shows such a frame without cut-out players, and so does this tool.
            std::fprintf(stderr, "warning: no player cut-out: %s\n", e.what());
        }
    }
    zb::Renderer::SpriteMap sprites;
    // The order matters: this assignment replaces the whole map, so it must come before the player
    // frames, which overwrite single entries with the same id. The repairs then receive the
    // finished map.
    if (wantsMotion(segment)) sprites = reader.motionFrames(segment, previous, storyTime);
    // Erased players are covered by ground, as in the viewer and the export.
    if (segment.kind == zb::Segment::Kind::freeze)
        for (auto& [id, sprite] :
             zb::playerFrames(reader, *media, sourceFrame, segment, previous, base ? &*base : nullptr))
            sprites[id] = std::move(sprite);
    const auto repairs =
        zb::playerRepairs(reader, *media, sourceFrame, segment, previous, base ? &*base : nullptr, sprites);

    QImage image(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::runtime_error("cannot allocate the frame");
    // A new QImage has undefined pixels, so whatever the drawing leaves uncovered would show
    // garbage without this fill.
    image.fill(Qt::black);
    QPainter painter(&image);
    // The inputs hold plain pointers to locals of this function, so base, foreground, sprites,
    // repairs and titles must stay alive and unmoved until draw has returned.
    zb::Renderer::FrameInputs inputs;
    inputs.previous = previous;
    inputs.localTime = o.time;
    inputs.sourceFrame = sourceFrame;
    inputs.base = base ? &*base : nullptr;
    inputs.foreground = foreground ? &*foreground : nullptr;
    inputs.animationTime = storyTime;
    inputs.sprites = &sprites;
    inputs.repairs = &repairs;
    inputs.sourceFPS = media->fps;
    // Titles running on from earlier clips, as the viewer and the export draw them.
    const std::vector<zb::RenderedTimelineTitle> titles =
        zb::renderedTimelineTitles(project, project.offset(index) + o.time);
    inputs.spanningTitles = &titles;
    zb::Renderer::draw(painter, QSizeF(o.width, o.height), segment, inputs);
    painter.end();
    return image;
}

} // namespace

// Returns 2 with the usage for a bad command line, 1 when loading, composing or writing fails, and
// 0 once the PNG is saved. Parsing has its own try block to keep the two kinds of failure apart.
int render(const Args& args) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    try {
        const zb::Project project = loadProject(options.source);
        const QImage image = render(project, options);
        // QImage::save reports failure by returning false, so it is turned into an exception to
        // share the error path below. The explicit format makes the file a PNG whatever its
        // extension.
        if (!image.save(QString::fromStdString(options.output), "PNG"))
            throw std::runtime_error("cannot write " + options.output);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

} // namespace zbtool
