// Captions and fitted names are set smaller than the font they start from. The design's fonts are
// sized in pixels, so scaling them by their point size (which a pixel-sized font gives as -1)
// asked Qt for a negative size and left the text as large as before.

#include "app/StudioDesign.h"
#include "model/LanguageSettingsView.h"
#include "render/ArrowEndSelectorView.h"
#include "render/Fonts.h"
#include "rings/RingStyleInspector.h"
#include "support/LanguageScope.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace zb {
namespace font_scaling_test {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings << message;
}

// The application font as the program installs it, and the warnings Qt prints meanwhile.
struct DesignFont {
    const QFont before = QApplication::font();
    const QtMessageHandler handler;
    DesignFont() : handler(qInstallMessageHandler(collect)) {
        warnings.clear();
        QApplication::setFont(Studio::font(Studio::TextStyle::body));
    }
    ~DesignFont() {
        qInstallMessageHandler(handler);
        QApplication::setFont(before);
    }
};

TEST(FontScaling, ScaledKeepsTheUnitTheFontCarries) {
    QFont points;
    points.setPointSizeF(10);
    struct Case {
        QFont font;
        double factor;
        int pixels; // -1: sized in points
        double pointSize;
    } cases[] = {
        {Studio::font(13), 0.85, 11, -1},
        {Studio::font(9, QFont::Bold), 0.8, 7, -1},
        {Studio::font(1), 0.5, 1, -1}, // never below one pixel
        {points, 0.85, -1, 8.5},
    };
    for (const Case& c : cases) {
        const QFont scaled = Fonts::scaled(c.font, c.factor);
        EXPECT_EQ(scaled.pixelSize(), c.pixels) << c.font.toString().toStdString();
        EXPECT_DOUBLE_EQ(scaled.pointSizeF(), c.pointSize) << c.font.toString().toStdString();
        EXPECT_EQ(scaled.families(), c.font.families());
        EXPECT_EQ(scaled.weight(), c.font.weight());
    }
}

TEST(FontScaling, CaptionsAndRingNamesShrinkWithoutANegativeSize) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        DesignFont design;
        const int body = QApplication::font().pixelSize();
        ASSERT_GT(body, 0);

        LanguageSettingsView settings;
        auto* note = settings.findChild<QLabel*>("languageNote");
        ASSERT_TRUE(note);
        EXPECT_GT(note->font().pixelSize(), 0);
        EXPECT_LT(note->font().pixelSize(), body);

        ArrowEndSelector ends(QString::fromUtf8("始点"));
        auto* title = ends.findChild<QLabel*>("arrowEndTitle");
        ASSERT_TRUE(title);
        EXPECT_GT(title->font().pixelSize(), 0);
        EXPECT_LT(title->font().pixelSize(), body);

        // Cells narrower than their names, so every name is fitted.
        for (const RingStyle style : allCases<RingStyle>()) {
            RingStyleCell cell(style);
            cell.resize(40, cell.sizeHint().height());
            cell.grab();
        }
        for (const QString& warning : warnings)
            EXPECT_FALSE(warning.contains("Point size")) << warning.toStdString();
    }
}

} // namespace font_scaling_test
} // namespace zb
