// The editor window in English shows no Japanese: the header, each tab of the library (the ON
// FRAME list with an image, a timeline text and a title among its rows), the transport, the
// timeline and the inspector, at the window's usual size and on a 1280 × 720 screen. With
// ZB_SHOT_DIR set, each is written there for a person to look at.

#include "../store/StoreTestSupport.h"
#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"
#include "support/ShownTexts.h"
#include "support/TestPictures.h"
#include "support/TimelineFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace english_window_test {

void settle() {
    for (int i = 0; i < 6; ++i)
        QApplication::processEvents();
}

TEST(EnglishWindow, ShowsNoJapaneseInTheLibraryTheWorkspaceOrTheInspector) {
    Studio::install();
    test::LanguageScope english(DisplayLanguage::en);
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    store->project.name = "Final";
    // The freeze holds a title, an image, a timeline text and a name, so the ON FRAME list and
    // the inspector have something to show.
    Graphic title = test::openingTitle(0);
    title.text = "MATCH DAY";
    Graphic image = title;
    image.id = Uuid::random();
    image.imageMaterial = ImageMaterial{};
    const QByteArray png = test::pngBytes(test::markedPicture({32, 18}));
    image.imageMaterial->png = Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
    image.imageMaterial->width = 32;
    image.imageMaterial->height = 18;
    image.text = "photo.png";
    Graphic text = title;
    text.id = Uuid::random();
    text.timelineText = OverlayMotion{};
    text.text = "Press here";
    Graphic name = Graphic::make(GraphicKind::name, 1);
    name.points = {{0.9, 0.5}};
    name.text = "Kaito";
    store->project.segments[1].graphics = {title, image, text, name};
    store->choose(1);

    for (const QSize size : {EditorView::defaultSize, QSize(1280, 720)}) {
        EditorView view(*store);
        view.resize(size);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (const Graphic* selected : {&image, &text, &name}) {
            store->setSelectedGraphic(selected->id);
            for (int tab = 0; tab < 4; ++tab) {
                auto* button = view.findChild<QAbstractButton*>(QStringLiteral("library.tab.%1").arg(tab));
                ASSERT_NE(button, nullptr) << tab;
                button->click();
                store->markChanged();
                settle();
                for (const QString& shown : test::shownTexts(&view))
                    EXPECT_FALSE(test::hasJapanese(shown))
                        << at << ", tab " << tab << ", " << selected->text << ": " << shown.toStdString();
                test::keepShot(view.grab().toImage(),
                               QString::fromStdString("english-window-" + at + "-tab") +
                                   QString::number(tab) + "-" + QString::fromStdString(selected->text) +
                                   ".png");
            }
        }
    }
}

} // namespace english_window_test
} // namespace zb
