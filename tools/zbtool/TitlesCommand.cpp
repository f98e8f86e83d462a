// zbtool titles: every opening-title style drawn as a PNG, to look at the styles (and their
// motion, with --time) without the editor.

#include "Commands.h"
#include "ProjectSource.h"

#include "model/EnumStrings.h"
#include "titles/OpeningTitleRenderer.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace zbtool {

namespace {

constexpr const char* usage = "zbtool titles -o DIR [--time T] [--size WxH]";

struct Options {
    std::string folder;
    double time = 2.5; // fully shown: a 5-second title has entered by 0.85 s and leaves from 4.5 s
    int width = 1280;
    int height = 720;
};

// Accepts 1 to 4096 and nothing after the digits: "640" gives 640, while "640p", "0" and "4097"
// throw. The range is checked on the wide value, so the cast can't lose anything.
int dimension(const std::string& text) {
    std::size_t used = 0;
    const long long n = std::stoll(text, &used);
    if (used != text.size() || n < 1 || n > 4096) throw std::invalid_argument(text);
    return static_cast<int>(n);
}

// Only -o is required. There is no positional argument here, so an unknown word is an error.
Options parse(const Args& args) {
    Options o;
    bool output = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg);
            return args[++i];
        };
        if (arg == "-o") {
            o.folder = value();
            output = true;
        } else if (arg == "--time") {
            o.time = finiteNumber(value());
        } else if (arg == "--size") {
            const std::string& text = value();
            const auto x = text.find('x');
            if (x == std::string::npos) throw std::invalid_argument(text);
            o.width = dimension(text.substr(0, x));
            o.height = dimension(text.substr(x + 1));
        } else {
            throw std::invalid_argument(arg);
        }
    }
    if (!output) throw std::invalid_argument("-o");
    return o;
}

// The style's card title (its name, or a Japanese sample on the corner titles) with its own
// subtitle and accent, animated, 5 seconds long.
zb::Graphic sample(zb::OpeningTitleStyle style) {
    zb::Graphic g;
    g.kind = zb::GraphicKind::openingTitle;
    // The title hangs on a single point, the default anchor of its own style.
    g.points = {zb::OpeningTitleRenderer::defaultAnchor(style)};
    g.size = 1;
    g.text = zb::isCornerTitle(style) ? std::string("ハイプレス攻略") : zb::displayName(style);
    zb::OpeningTitleSettings settings;
    settings.style = style;
    settings.subtitle = std::string(zb::defaultSubtitle(style));
    settings.accentRGB = zb::defaultAccent(style);
    // The default time in Options is chosen for this length; change one and the other has to be
    // looked at again.
    settings.duration = 5;
    g.openingTitle = settings;
    return g;
}

} // namespace

// Draws one PNG per style and stops at the first that can't be written, returning 1 and leaving
// the earlier files in place. Each path is printed only after its file was saved, so standard
// output lists just what was written.
int titles(const Args& args) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    // mkpath also creates missing parent folders and succeeds if the folder already exists, so the
    // command can be repeated into the same place.
    if (!QDir().mkpath(QString::fromStdString(options.folder))) {
        std::fprintf(stderr, "error: cannot make %s\n", options.folder.c_str());
        return 1;
    }
    const QDir folder(QString::fromStdString(options.folder));
    // The table supplies both the styles and the file names, so a style added there gets its PNG
    // without a change here.
    for (const auto& [style, name] : zb::EnumStrings<zb::OpeningTitleStyle>::table) {
        QImage image(options.width, options.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgbF(0.025f, 0.035f, 0.045f));
        QPainter painter(&image);
        // Drawing happens in a 1280 by 720 space that is stretched to the image. A size of 640x360
        // scales both axes by 0.5; 1000x1000 scales by about 0.78 across and 1.39 down, which
        // distorts the title.
        painter.scale(options.width / 1280.0, options.height / 720.0);
        zb::OpeningTitleRenderer::draw(painter, sample(style), options.time, 1);
        // Painting has to be finished before the image is saved.
        painter.end();
        // The length is passed along with the pointer, so the conversion doesn't depend on a
        // terminating zero after the name.
        const QString file = folder.filePath(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png");
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "error: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}

} // namespace zbtool
