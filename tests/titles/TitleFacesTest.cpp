// The title faces: each resolves to its pinned file, nothing the user's font configuration adds
// changes a title, drawings on several threads equal one drawing, and the 21 styles match
// their golden images in a Latin and a Japanese sample.
//
// The golden images are written anew (after a deliberate change of a style or a font package)
// with ZB_WRITE_TITLE_GOLDEN=1 build/tests/zb_tests --gtest_filter=TitleGolden.*

#include "model/EnumStrings.h"
#include "render/Fonts.h"
#include "support/BuildPaths.h"
#include "support/Processes.h"
#include "titles/OpeningTitleRenderer.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRawFont>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <vector>

namespace zb {
namespace title_faces_test {

using Fonts::TitleFace;

// The PostScript name (name ID 6) in the font's own name table: which face of which file Qt
// draws with, whatever family it was registered under.
std::string postScriptNameOf(const QRawFont& font) {
    const QByteArray table = font.fontTable("name");
    const auto u16 = [&](qsizetype at) {
        return at + 1 < table.size() ? (quint8(table[at]) << 8) | quint8(table[at + 1]) : 0;
    };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * i;
        if (u16(record + 6) != 6) continue;
        const int platform = u16(record), length = u16(record + 8), offset = u16(record + 10);
        const QByteArray bytes = table.mid(strings + offset, length);
        if (platform == 1) return bytes.toStdString();
        if (platform == 3 || platform == 0) {
            std::string name;
            for (qsizetype k = 1; k < bytes.size(); k += 2) name += bytes[k];
            return name;
        }
    }
    return {};
}

TEST(TitleFaces, EachFaceIsItsPinnedFileAtItsOwnWeight) {
    for (const Fonts::PinnedFace& pinned : Fonts::pinnedFaces()) {
        ASSERT_TRUE(Fonts::pinnedFaceAvailable(pinned.face)) << pinned.file << " of " << pinned.package;
        const QFont font = Fonts::title(pinned.face, 40);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), pinned.family);
        // The face drawn is the pinned one, a real face of its weight (never a synthesised one).
        const QRawFont raw = QRawFont::fromFont(font);
        EXPECT_EQ(postScriptNameOf(raw), pinned.postScriptName) << pinned.family;
        EXPECT_EQ(QFontInfo(font).weight(), pinned.weight) << pinned.family;
    }
    // The system font's weights and the monospaced face's are faces of their own.
    struct Case {
        TitleFace face;
        const char* postScriptName;
    } cases[] = {
        {TitleFace::light, "Inter-Light"},       {TitleFace::medium, "Inter-Medium"},
        {TitleFace::semibold, "Inter-SemiBold"}, {TitleFace::bold, "Inter-Bold"},
        {TitleFace::heavy, "Inter-Black"},       {TitleFace::monospacedBold, "JetBrainsMono-Bold"},
        {TitleFace::captionHeavy, "NotoSansCJKjp-Black"},
        {TitleFace::editorialSerif, "NotoSerifCJKjp-SemiBold"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postScriptNameOf(QRawFont::fromFont(Fonts::title(c.face, 40))), c.postScriptName);
    // The named faces of the styles are pinned faces.
    EXPECT_EQ(Fonts::named("HiraginoSans-W8", 20)->families().front().toStdString(),
              Fonts::pinnedFace(TitleFace::captionHeavy).family);
    EXPECT_EQ(Fonts::named("Georgia", 20)->families().front().toStdString(),
              Fonts::pinnedFace(TitleFace::bookSerif).family);
    // A PostScript name finds exactly that font, nothing close to it.
    EXPECT_TRUE(Fonts::postScriptNamed("DejaVuSans-Bold", 20));
    EXPECT_FALSE(Fonts::postScriptNamed("DejaVuSans-Boldish", 20));
    EXPECT_FALSE(Fonts::postScriptNamed("", 20));
}

Graphic sample(OpeningTitleStyle style, bool japanese) {
    Graphic g;
    g.kind = GraphicKind::openingTitle;
    g.points = {OpeningTitleRenderer::defaultAnchor(style)};
    g.size = 1;
    g.text = japanese ? "守備→攻撃 素早く" : "MATCH DAY";
    OpeningTitleSettings s;
    s.style = style;
    s.subtitle = japanese ? "ハイプレス" : "FOCUS 01";
    s.accentRGB = defaultAccent(style);
    s.animationEnabled = false;
    g.openingTitle = s;
    return g;
}

QImage draw(const Graphic& g, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgbF(0.025f, 0.035f, 0.045f));
    QPainter p(&image);
    p.scale(size.width() / 1280.0, size.height() / 720.0);
    OpeningTitleRenderer::draw(p, g, 1, 1);
    p.end();
    return image;
}

TEST(TitleFaces, DrawingsOnSeveralThreadsEqualOneDrawing) {
    std::vector<Graphic> titles;
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        Graphic g = sample(style, titles.size() % 2 == 1);
        g.text += " " + std::string(name); // texts no other test laid out
        titles.push_back(g);
    }
    std::vector<std::future<std::vector<QImage>>> runs;
    for (int t = 0; t < 4; ++t)
        runs.push_back(std::async(std::launch::async, [&titles] {
            std::vector<QImage> images;
            for (const Graphic& g : titles) images.push_back(draw(g, QSize(480, 270)));
            return images;
        }));
    std::vector<std::vector<QImage>> results;
    for (auto& run : runs) results.push_back(run.get());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const QImage single = draw(titles[i], QSize(480, 270));
        for (const auto& images : results) EXPECT_EQ(images[i], single) << titles[i].text;
    }
}

TEST(TitleFaces, ALookAlikeFamilyInTheUsersConfigurationChangesNoPixel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The user's configuration: the system one, with the family names of the faces' packages
    // (and the program's own names) sent to other fonts.
    FcChar8* system = FcConfigFilename(nullptr);
    ASSERT_TRUE(system);
    QString conf = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                  "<include ignore_missing=\"yes\">%1</include>\n")
                       .arg(QString::fromUtf8(reinterpret_cast<const char*>(system)));
    FcStrFree(system);
    for (const char* family : {"Inter", "JetBrains Mono", "Noto Sans CJK JP", "Noto Serif CJK JP", "DejaVu Serif",
                               "Zembrolite Title Bold", "Zembrolite Title Heavy"})
        conf += QStringLiteral("<match target=\"pattern\"><test name=\"family\"><string>%1</string></test>"
                               "<edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>DejaVu Sans Mono"
                               "</string></edit></match>\n")
                    .arg(QString::fromUtf8(family));
    conf += "</fontconfig>\n";
    QFile file(dir.filePath("fonts.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(conf.toUtf8());
    file.close();

    const auto titles = [&](const QString& folder, bool lookAlike) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (lookAlike) env.insert("FONTCONFIG_FILE", file.fileName());
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(test::zbtoolPath()),
                      {"titles", "-o", dir.filePath(folder), "--size", "320x180"});
        process.waitForFinished(120000);
        return process.exitCode();
    };
    ASSERT_EQ(titles("plain", false), 0);
    ASSERT_EQ(titles("lookalike", true), 0);
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        const QString png = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png";
        const QImage plain(dir.filePath("plain/" + png));
        ASSERT_FALSE(plain.isNull()) << name;
        EXPECT_EQ(QImage(dir.filePath("lookalike/" + png)), plain) << name;
    }
}

// Small pictures of every style, fully shown, compared with the stored ones: at most one pixel
// in 500 more than 24 levels off (an antialiased edge moved by a fraction of a pixel).
TEST(TitleGolden, EveryStyleMatchesItsPicture) {
    const QDir golden(QString::fromStdString(test::sourceDir()) + "/tests/titles/golden");
    const bool write = std::getenv("ZB_WRITE_TITLE_GOLDEN") != nullptr;
    for (const bool japanese : {false, true}) {
        for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
            const QString file = golden.filePath(QStringLiteral("%1-%2.png")
                                                     .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
                                                     .arg(japanese ? "ja" : "en"));
            const QImage image = draw(sample(style, japanese), QSize(320, 180));
            if (write) {
                ASSERT_TRUE(golden.mkpath(".") && image.save(file, "PNG")) << file.toStdString();
                continue;
            }
            const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(expected.size(), image.size()) << file.toStdString();
            int far = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    if (d > 24) ++far;
                }
            EXPECT_LE(far, image.width() * image.height() / 500) << name << (japanese ? " ja" : " en");
        }
    }
}

} // namespace title_faces_test
} // namespace zb
