// The demo in the editor window with the ring movies the build draws: the starter library's
// first movie (the orange ring) becomes the demo rings' movie, and the viewer shows its keyed
// frames. With ZB_SHOT_DIR set the screenshots are written there (English and Japanese).

#include "viewer/CanvasView.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "store/PreviewDisplayClock.h"
#include "store/PreviewWorkerThread.h"
#include "support/LanguageScope.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace ring_movie_viewer_test {

TEST(RingMovieViewer, DemoRingsPlayTheShippedOrangeRing) {
    Studio::install();
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        QTemporaryDir presets;
        EditorStoreOptions options;
        options.demo = true;
        // The display tests live in tests/ of the build; the ring movies in resources/.
        options.resourceFolder = (QApplication::applicationDirPath() + "/../resources").toStdString();
        options.presetLibrary = (presets.path() + "/presets.json").toStdString();
        EditorStore store(EditorServices{.dialogs = nullptr,
                                         .clock = std::make_shared<PreviewDisplayClock>(),
                                         .audio = nullptr,
                                         .previewWorker = std::make_shared<PreviewWorkerThread>()},
                          options);
        EditorView editor(store);
        editor.resize(EditorView::defaultSize);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        ASSERT_TRUE(test::waitUntil([&] { return store.currentRing.has_value(); }));
        EXPECT_EQ(store.currentRing->name, "オレンジ");
        EXPECT_EQ(store.motionLibrary.size(), 4u);

        std::optional<Uuid> ring;
        for (const Graphic& g : store.segment()->graphics)
            if (g.kind == GraphicKind::ring) ring = g.id;
        ASSERT_TRUE(ring);
        ASSERT_TRUE(test::waitUntil([&] { return store.sprites.count(*ring) > 0; }));
        const QImage sprite = store.sprites.at(*ring);
        // The keyed frame: clear corners, the ring's orange inside.
        EXPECT_EQ(qAlpha(sprite.pixel(0, 0)), 0);
        QTest::qWait(200);

        auto* view = editor.viewerWidget()->findChild<CanvasView*>();
        ASSERT_NE(view, nullptr);
        const QImage shot = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(language == DisplayLanguage::en ? "viewer-ring-movie-en.png"
                                                                    : "viewer-ring-movie-ja.png"));
        // Around the ring's point (0.42, 0.59 of the picture) the orange ring shows.
        const QRect viewer(view->mapTo(&editor, QPoint(0, 0)), view->size());
        const QPointF at =
            QPointF(viewer.topLeft()) +
            ViewerCanvasGeometry(QRectF(view->rect())).viewPoint({0.42, 0.59}, view->editingViewport());
        int orange = 0;
        for (int y = int(at.y()) - 30; y < int(at.y()) + 30; ++y)
            for (int x = int(at.x()) - 80; x < int(at.x()) + 80; ++x) {
                const QRgb c = shot.pixel(x, y);
                if (qRed(c) > 170 && qRed(c) > qGreen(c) + 40 && qGreen(c) > qBlue(c) + 20) ++orange;
            }
        EXPECT_GT(orange, 40);
    }
}

} // namespace ring_movie_viewer_test
} // namespace zb
