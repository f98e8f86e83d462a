// Source media subcommands: probe a movie, write source frames (random access or in order) and
// the player cut-outs of a frame (all players, or the one clicked). Frames and cut-outs go through the same readers the editor uses.

#include "Commands.h"

#include "model/Model.h"
#include "platform/media/FrameGenerator.h"
#include "render/FrameReader.h"
#include "render/SequentialFrames.h"
#include "render/SourceMovie.h"
#include "repair/ProtectedForeground.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/StoredPng.h"

#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zbtool {

namespace {

// "MOVIE --key value ..." with exactly one positional argument.
struct Options {
    // Empty doubles as "no movie given yet"; parse relies on this to refuse a second positional
    // argument and a missing one.
    std::string movie;
    // Keyed by the option as typed, dashes included. A repeated option overwrites its earlier
    // value, so the last one wins.
    std::map<std::string, std::string> values;

    // A flag that was given returns an empty string, which still tests true as an optional;
    // callers use that to ask whether the flag is present.
    std::optional<std::string> text(const std::string& key) const {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    // The whole text has to be a number: for "12x" stoll reads two of three characters, so it
    // throws instead of returning 12. An absent key gives nullopt, and a negative number passes,
    // so callers check the range.
    std::optional<long long> number(const std::string& key) const {
        const auto value = text(key);
        if (!value) return std::nullopt;
        std::size_t used = 0;
        const long long n = std::stoll(*value, &used);
        if (used != value->size()) throw std::invalid_argument(key);
        return n;
    }
};

// `keys` take a value; `flags` stand alone and are stored with an empty value.
Options parse(const Args& args, std::initializer_list<const char*> keys,
              std::initializer_list<const char*> flags = {}) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool known = false, flag = false;
        for (const char* key : keys)
            known = known || arg == key;
        for (const char* key : flags)
            flag = flag || arg == key;
        if (flag) {
            options.values[arg] = "";
        } else if (known) {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            // The next argument is taken whatever it looks like, so "--from -5" stores "-5" and is
            // not refused here as an unknown option.
            options.values[arg] = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // Unknown options end here rather than being taken for the movie; a file whose name
            // starts with a dash has to be given as "./-name".
            throw std::invalid_argument(arg);
        } else {
            if (!options.movie.empty()) throw std::invalid_argument(arg);
            options.movie = arg;
        }
    }
    if (options.movie.empty()) throw std::invalid_argument("MOVIE");
    return options;
}

// Splits at the first "x", so "1280x720" gives 1280 and 720. Zero, negative or unreadable sides
// throw, which the callers' first try block turns into the usage text.
QSize sizeOption(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) throw std::invalid_argument("--max");
    const int w = std::stoi(text.substr(0, x));
    const int h = std::stoi(text.substr(x + 1));
    if (w <= 0 || h <= 0) throw std::invalid_argument("--max");
    return {w, h};
}

// The medium the editor would make of the file.
zb::Media mediaOf(const std::string& path, const zb::media::MovieInfo& info) {
    zb::Media media;
    // The id is new on every call, so a segment that refers to this medium must copy its id from
    // the same object.
    media.id = zb::Uuid::random();
    media.name = std::filesystem::path(path).filename().string();
    media.path = std::filesystem::absolute(path).string();
    media.fps = info.fps;
    media.frameCount = info.frameCount;
    return media;
}

void save(const QImage& image, const std::string& path) {
    // QImage reports a failed write by returning false; throwing here lets the commands end with
    // exit code 1. The format is fixed to PNG, whatever extension the path has.
    if (!image.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("cannot write " + path);
}

// Exit code 1 stands for work that failed, while usageError returns 2 for a command line that
// could not be accepted.
int failed(const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
}

int usageError(const char* usage) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
}

} // namespace

int probe(const Args& args) {
    if (args.size() != 1) return usageError("zbtool probe MOVIE");
    try {
        const auto info = zb::probeSourceMovie(args[0]);
        // Six significant digits with trailing zeros dropped: 30000/1001 prints as 29.97 and 25 as
        // 25.
        std::printf("%.6g fps · %lld frames · %.3f s · %d×%d · rotation %d\n", info.fps,
                    (long long)info.frameCount, info.duration, info.width, info.height, info.rotation);
        return 0;
    } catch (const std::exception& e) {
        return failed(e);
    }
}

// Works in two steps: the first try block checks the arguments and answers with the usage text,
// the second opens the movie and reports failures. With --frame it writes one picture to a file,
// with --from and --count a numbered series into a folder.
int frame(const Args& args) {
    constexpr const char* usage = "zbtool frame MOVIE --frame N [--max WxH] -o OUT.png | zbtool frame MOVIE "
                                  "--from N --count K [--max WxH] -o DIR";
    Options options;
    try {
        options = parse(args, {"--frame", "--from", "--count", "--max", "-o"});
        // The equality refuses both modes at once as well as neither, and the last test ties
        // --count to --from. "--frame 5 --count 3" passes the second test but fails the third.
        if (!options.text("-o") ||
            options.text("--frame").has_value() == options.text("--from").has_value() ||
            options.text("--from").has_value() != options.text("--count").has_value())
            return usageError(usage);
        // The results are dropped; these calls are here for their exceptions, so that a malformed
        // number gives the usage text before the movie is opened.
        options.number("--frame");
        options.number("--from");
        options.number("--count");
        if (options.text("--max")) sizeOption(*options.text("--max"));
    } catch (const std::exception&) {
        return usageError(usage);
    }
    try {
        const std::string output = *options.text("-o");
        const auto info = zb::probeSourceMovie(options.movie);
        const zb::Media media = mediaOf(options.movie, info);
        const std::optional<QSize> maximum =
            options.text("--max") ? std::optional(sizeOption(*options.text("--max"))) : std::nullopt;

        if (const auto n = options.number("--frame")) {
            QImage image;
            if (maximum) {
                zb::media::FrameGenerator generator(*media.path);
                // The generator is asked by time, not by frame number: frame 50 at 25 fps becomes
                // 2.0 seconds.
                image = generator.image(double(*n) / media.fps, *maximum);
            } else {
                image = *zb::FrameReader(false, nullptr).frame(media, *n, true);
            }
            save(image, output);
            return 0;
        }
        const long long from = *options.number("--from");
        const long long count = *options.number("--count");
        // Signs are checked here because number() accepts negatives; a count below 1 would leave
        // the loop below with nothing to write.
        if (from < 0 || count < 1) return usageError(usage);
        // mkpath also creates missing parent folders and succeeds when the folder already exists.
        if (!QDir().mkpath(QString::fromStdString(output)))
            throw std::runtime_error("cannot create " + output);
        zb::Segment stretch;
        stretch.mediaID = media.id;
        stretch.startFrame = from;
        // One past the last frame the loop asks for: --from 10 --count 5 gives 10 to 15, and
        // frames 10 to 14 are written.
        stretch.endFrame = from + count;
        zb::SequentialFrames frames(media, stretch, maximum.value_or(QSize(1920, 1080)));
        // Frames are requested in rising order within the stretch given to the reader; keep that
        // order, as the reader is the sequential one.
        for (long long n = from; n < from + count; ++n) {
            // Large enough for any frame number: 7 characters of prefix, up to 19 digits, 4 of
            // extension and the terminator make 31.
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06lld.png", n);
            save(frames.frame(double(n) / media.fps), output + name);
        }
        return 0;
    } catch (const zb::media::MediaError& e) {
        return failed(zb::renderError(e));
    } catch (const std::exception& e) {
        return failed(e);
    }
}

// "R,G,B;R,G,B…" with every component in 0…1, at most eight colours (as a clip keeps).
std::vector<zb::RGB> groundColours(const std::string& text) {
    // "0.1,0.6,0.2;0.2,0.7,0.3" gives two colours. An empty item between two semicolons has no
    // components and is refused by the size check; an empty text gives no colours and is refused
    // at the end.
    std::vector<zb::RGB> colours;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ';');) {
        zb::RGB colour;
        std::stringstream parts(item);
        for (std::string part; std::getline(parts, part, ',');) {
            std::size_t used = 0;
            const double v = std::stod(part, &used);
            // Written as a negated range so that "nan", which stod accepts, is refused too: each
            // comparison with it is false.
            if (used != part.size() || !(v >= 0 && v <= 1)) throw std::invalid_argument("--ground");
            colour.push_back(v);
        }
        if (colour.size() != 3) throw std::invalid_argument("--ground");
        colours.push_back(colour);
    }
    if (colours.empty() || colours.size() > 8) throw std::invalid_argument("--ground");
    return colours;
}

double keyDistance(const std::string& text, const char* what) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    // stod also reads "inf" and "nan", so finiteness needs its own test.
    if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(what);
    return v;
}

int foreground(const Args& args) {
    constexpr const char* usage = "zbtool foreground MOVIE --frame N -o OUT.png [--ground R,G,B[;R,G,B…] "
                                  "[--tolerance T] [--softness S] | "
                                  "--auto] [--freeze]";
    Options options;
    // Filled from the options before the movie is opened; its mediaID follows once the medium
    // exists.
    zb::Segment clip;
    bool composed = false;
    try {
        options =
            parse(args, {"--frame", "-o", "--ground", "--tolerance", "--softness"}, {"--auto", "--freeze"});
        if (!options.text("-o") || !options.number("--frame")) return usageError(usage);
        const auto ground = options.text("--ground");
        if (ground && options.text("--auto")) return usageError(usage);
        // Tolerance and softness belong to the ground key, so without --ground they are a usage
        // error rather than being silently ignored.
        if (!ground && (options.text("--tolerance") || options.text("--softness"))) return usageError(usage);
        // --freeze alone is enough for the composed path, because the clip that carries the freeze
        // kind is handed to protectedForeground and not to the plain reader.
        composed = ground || options.text("--auto") || options.text("--freeze");
        clip.kind = options.text("--freeze") ? zb::Segment::Kind::freeze : zb::Segment::Kind::video;
        if (ground) {
            clip.groundSamples = groundColours(*ground);
            // The last colour listed becomes the single ground colour. groundColours throws rather
            // than return an empty list, so back() has an element.
            clip.groundRGB = clip.groundSamples->back();
            clip.groundKeyEnabled = true;
            // Without these options the clip keeps the tolerance and softness a new Segment starts
            // with.
            if (const auto t = options.text("--tolerance"))
                clip.keyTolerance = keyDistance(*t, "--tolerance");
            if (const auto s = options.text("--softness")) clip.keySoftness = keyDistance(*s, "--softness");
        }
    } catch (const std::exception&) {
        return usageError(usage);
    }
    try {
        const auto info = zb::probeSourceMovie(options.movie);
        const zb::Media media = mediaOf(options.movie, info);
        const std::int64_t n = *options.number("--frame");
        // One reader serves both the frame and the cut-out made from it.
        zb::FrameReader reader(false);
        const QImage image = *reader.frame(media, n, true);
        clip.mediaID = media.id;
        // Without a key or --auto: the person cut-out alone, as before the composition keyed.
        save(composed ? zb::protectedForeground(reader, media, n, image, clip)
                      : reader.foreground(media, n, image),
             *options.text("-o"));
        return 0;
    } catch (const zb::media::MediaError& e) {
        return failed(zb::renderError(e));
    } catch (const std::exception& e) {
        return failed(e);
    }
}

int cutout(const Args& args) {
    constexpr const char* usage = "zbtool cutout MOVIE --frame N --at X,Y [--ground R,G,B] -o OUT.png";
    Options options;
    // Set in the first try block, which returns unless exactly two coordinates were read, so the
    // second can dereference it.
    std::optional<zb::Point> at;
    std::optional<zb::RGB> ground;
    try {
        options = parse(args, {"--frame", "--at", "--ground", "-o"});
        if (!options.text("-o") || !options.number("--frame") || !options.text("--at")) return usageError(usage);
        // Splits at commas, so "320,180" gives 320 and 180. A part without a number makes stod
        // throw, which ends in the usage text; the number of values is left to the caller.
        const auto numbers = [](const std::string& text) {
            std::vector<double> values;
            std::stringstream in(text);
            std::string part;
            while (std::getline(in, part, ','))
                values.push_back(std::stod(part));
            return values;
        };
        const auto xy = numbers(*options.text("--at"));
        if (xy.size() != 2) return usageError(usage);
        at = zb::Point{xy[0], xy[1]};
        // Without --ground the optional stays empty and is passed on that way.
        if (options.text("--ground")) {
            ground = numbers(*options.text("--ground"));
            if (ground->size() != 3) return usageError(usage);
        }
    } catch (const std::exception&) {
        return usageError(usage);
    }
    try {
        const auto info = zb::probeSourceMovie(options.movie);
        const zb::Media media = mediaOf(options.movie, info);
        zb::FrameReader reader(false);
        const QImage image = *reader.frame(media, *options.number("--frame"), true);
        // Passed by address to make and printed at the end; manual is the starting value.
        zb::CutoutMethod method = zb::CutoutMethod::manual;
        const zb::Graphic g = zb::ClickPlayerCutout::make(image, *at, ground, 0.085,
                                                          zb::ClickPlayerCutout::standardStrategies(), &method);
        // A graphic without PNG data and data that does not decode both end as an empty picture,
        // and so in the same error.
        const auto picture = g.playerCutoutPNG ? zb::StoredPng::decode(*g.playerCutoutPNG) : std::nullopt;
        if (!picture) return failed(std::runtime_error("the cut-out could not be encoded"));
        save(*picture, *options.text("-o"));
        // Printed after the save, so this line appears only once the file has been written.
        std::cout << g.cutoutMethod.value_or("") << " (" << zb::cutoutMethodName(method) << ")\n";
        return 0;
    } catch (const zb::media::MediaError& e) {
        return failed(zb::renderError(e));
    } catch (const std::exception& e) {
        return failed(e);
    }
}

} // namespace zbtool
