// Image materials and timeline text in the program's window on a real X server, in both
// languages: a picture dropped on the window and on a timeline clip becomes an image material;
// its rotation handle and a corner turn and scale it on the viewer; with tracking mode on, moves
// at two times make it glide between them; the text tool adds a caption on video; the inspector
// shows both kinds. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppTestSupport.h"
#include "app/OpeningView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "materials/ImageMaterialEditing.h"
#include "materials/ImageMaterialInspector.h"
#include "materials/ImageTransform.h"
#include "model/QtText.h"
#include "store/StoreTasks.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TestPictures.h"
#include "timeline/TimelineCanvasView.h"
#include "titles/TitleTiming.h"
#include "viewer/CanvasView.h"
#include "viewer/GraphicInteraction.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace image_material_window_test {

void keep(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("ZB_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

void dropFile(QWidget* target, QPointF at, const std::filesystem::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
}

class ImageMaterialWindow : public ::testing::TestWithParam<DisplayLanguage> {
  protected:
    static void SetUpTestSuite() { Studio::install(); }

    test::StoreFixture fixture;
    std::unique_ptr<ZembroliteApp> app;
    QTemporaryDir dir;

    EditorStore& store() { return app->store(); }
    QMainWindow& window() { return app->window(); }
    CanvasView* viewer() { return window().findChild<CanvasView*>("viewerCanvas"); }
    QString suffix() const { return GetParam() == DisplayLanguage::en ? "en" : "ja"; }

    void open() {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = true;
        app = std::make_unique<ZembroliteApp>(std::move(options));
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        if (app->root().splash()) QTest::mouseClick(app->root().splash(), Qt::LeftButton);
        test::waitUntil([&] { return !store().showingIntro; }, 3000);
        store().startDemo();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        test::waitUntil([&] { return !store().loading && viewer() && viewer()->isVisible(); }, 10000);
    }
    void TearDown() override {
        if (!app) return;
        fixture.dialogs->confirmAnswers = {true}; // leave the edited demo
        window().close();
    }
    std::filesystem::path picture() {
        const auto path = std::filesystem::path(dir.path().toStdString()) / "crest.png";
        test::writeBytes(path, test::pngBytes(test::markedPicture({400, 300})));
        return path;
    }
    QPointF inViewer(Point p) {
        const ViewerCanvasGeometry geometry(QRectF(viewer()->rect()));
        return geometry.viewPoint(p, viewer()->editingViewport());
    }
    void send(QEvent::Type type, QPointF at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, viewer()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewer(), &e);
    }
    void dragOnViewer(Point from, Point to) {
        send(QEvent::MouseButtonPress, inViewer(from));
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove,
                 inViewer({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4}));
        send(QEvent::MouseButtonRelease, inViewer(to));
        QApplication::processEvents();
    }
    Graphic selected() { return *store().graphic(); }
    Graphic shown() {
        const Graphic g = selected();
        return evaluatedImage(g, imageTime(store(), g));
    }
    QImage grabViewer() {
        QApplication::processEvents();
        test::waitUntil([&] { return !store().loading; }, 5000);
        viewer()->repaint();
        return viewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QWidget* inspector() { return window().findChild<ImageMaterialInspector*>("imageMaterialInspector"); }
    // The inspector's shown rows that reach past its right edge, or check boxes too narrow for
    // their titles: either is cut where the column ends.
    QStringList cutAtTheRight() {
        QApplication::processEvents();
        QWidget* page = inspector();
        QStringList cut;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const auto* box = qobject_cast<QCheckBox*>(w);
            const bool narrow = box && !box->text().isEmpty() &&
                                box->fontMetrics().horizontalAdvance(box->text()) + 20 > box->width();
            if (narrow || w->mapTo(page, QPoint(w->width(), 0)).x() > page->width())
                cut << (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName());
        }
        return cut;
    }
};

TEST_P(ImageMaterialWindow, DroppedPicturesAreTurnedScaledAndKeyedOnTheViewer) {
    test::LanguageScope language(GetParam());
    open();
    ASSERT_NE(viewer(), nullptr);
    store().setRate(0);

    // On the window: a black title clip at the end.
    const std::size_t clips = store().project.segments.size();
    QWidget* workspace = window().findChild<QWidget*>("workspace");
    ASSERT_NE(workspace, nullptr);
    // Pictures load in the background and are added when their load comes back.
    const auto finishLoads = [&] {
        StoreTasks::waitForAll(&store());
        QApplication::processEvents();
    };
    dropFile(workspace, QPointF(workspace->rect().center()), picture());
    finishLoads();
    ASSERT_EQ(store().project.segments.size(), clips + 1);
    EXPECT_TRUE(store().project.segments.back().titleCard);
    ASSERT_TRUE(store().project.segments.back().graphics.at(0).imageMaterial);

    // On the first clip of the timeline: an overlay on it, selected.
    auto* timeline = window().findChild<TimelineCanvas*>();
    ASSERT_NE(timeline, nullptr);
    QApplication::processEvents();
    const QRectF first = timeline->layout().clips().at(0).frame;
    dropFile(timeline, first.center() - timeline->origin(), picture());
    finishLoads();
    ASSERT_TRUE(store().graphic());
    ASSERT_TRUE(selected().imageMaterial);
    const Uuid id = selected().id;
    EXPECT_EQ(store().project.segments[0].graphics.back().id, id);

    // Shown 0.2 s into the picture, at the size it was dropped at.
    const Segment clip = store().project.segments[0];
    const double fps = store().project.mediaFor(clip)->fps;
    const double t0 = store().project.offset(0) - openingTitleTime(selected(), clip, 0, fps);
    const auto seek = [&](double t) {
        store().seekGlobal(t);
        store().setSelectedGraphic(id);
        store().refresh();
        QApplication::processEvents();
    };
    seek(t0 + 0.2);
    Graphic g = shown();
    std::vector<Point> handles = GraphicInteraction::rawCanvasHandles(g, clip);
    ASSERT_EQ(handles.size(), 5u);
    keep(grabViewer(), "image-handles-" + suffix() + ".png");

    // The rotation handle a quarter turn clockwise about the centre.
    const Point c = g.points[0];
    const Point turnedTo{c.x, c.y + (handles[4].x - c.x) * 1280 / 720};
    dragOnViewer(handles[4], turnedTo);
    EXPECT_NEAR(shown().rotation.value_or(0), 90, 3);

    // A corner pulled outward to half as far again from the centre.
    g = shown();
    handles = GraphicInteraction::rawCanvasHandles(g, clip);
    const Point corner = handles[2];
    const Point pulled{c.x + (corner.x - c.x) * 1.5, c.y + (corner.y - c.y) * 1.5};
    const double before = g.size;
    dragOnViewer(corner, pulled);
    EXPECT_NEAR(shown().size, before * 1.5, before * 0.05);
    EXPECT_NEAR(shown().rotation.value_or(0), 90, 3); // scaling keeps the turn
    keep(grabViewer(), "image-turned-" + suffix() + ".png");

    // Tracking mode from the inspector; moves at 0.5 s and 1.5 s make keys it glides between.
    ASSERT_NE(inspector(), nullptr);
    ASSERT_TRUE(inspector()->isVisible());
    auto* tracking = inspector()->findChild<QCheckBox*>("overlayTracking");
    ASSERT_NE(tracking, nullptr);
    tracking->click();
    ASSERT_TRUE(selected().imageMaterial->autoKeyframe);
    seek(t0 + 0.5);
    dragOnViewer(shown().points[0], {0.3, 0.4});
    seek(t0 + 1.5);
    dragOnViewer(shown().points[0], {0.7, 0.6});
    EXPECT_EQ(selected().imageMaterial->keys.size(), 3u);
    seek(t0 + 1.0);
    const Point middle = shown().points[0];
    EXPECT_NEAR(middle.x, 0.5, 0.01);
    EXPECT_NEAR(middle.y, 0.5, 0.01);
    // Drawn there: the picture covers the middle of the frame between its two keyed places.
    const QImage glide = grabViewer();
    keep(glide, "image-glide-" + suffix() + ".png");
    const QColor atMiddle = glide.pixelColor(inViewer(middle).toPoint());
    EXPECT_TRUE(atMiddle.blue() > 200 || atMiddle.red() > 200) << atMiddle.name().toStdString();

    // The inspector of the image, with the key count.
    QApplication::processEvents();
    keep(inspector()->grab().toImage(), "image-inspector-" + suffix() + ".png");
    EXPECT_EQ(cutAtTheRight().join(", ").toStdString(), "");
    auto* heading = inspector()->findChild<QLabel*>("overlayHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isVisible());
    EXPECT_EQ(heading->text(), "crest.png");
    auto* keys = inspector()->findChild<QLabel*>("overlayKeyCount");
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->text().endsWith("3"));
    EXPECT_EQ(keys->text().startsWith("Keyframes"), GetParam() == DisplayLanguage::en);
}

TEST_P(ImageMaterialWindow, TheTextToolAddsACaptionOnVideo) {
    test::LanguageScope language(GetParam());
    open();
    store().choose(0);
    store().setRate(0);
    ASSERT_EQ(store().segment()->kind, Segment::Kind::video);
    store().setTool(GraphicKind::text);
    const std::size_t before = store().project.segments[0].graphics.size();
    QTest::mouseClick(viewer(), Qt::LeftButton, Qt::NoModifier, inViewer({0.3, 0.3}).toPoint());
    QApplication::processEvents();
    ASSERT_EQ(store().project.segments[0].graphics.size(), before + 1);
    const Graphic text = store().project.segments[0].graphics.back();
    ASSERT_TRUE(text.timelineText);
    EXPECT_NEAR(text.points.at(0).x, 0.3, 0.01);
    EXPECT_EQ(store().selectedGraphic(), text.id);
    EXPECT_EQ(text.text, GetParam() == DisplayLanguage::en ? "Text" : "テキスト");

    store().refresh();
    const QImage frame = grabViewer();
    keep(frame, "timeline-text-" + suffix() + ".png");
    ASSERT_NE(inspector(), nullptr);
    ASSERT_TRUE(inspector()->isVisible());
    auto* field = inspector()->findChild<QLineEdit*>("overlayText");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), toQString(text.text));
    EXPECT_FALSE(inspector()->findChild<QWidget*>("overlayBlend")->isVisible());
    keep(inspector()->grab().toImage(), "text-inspector-" + suffix() + ".png");
    EXPECT_EQ(cutAtTheRight().join(", ").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, ImageMaterialWindow,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en),
                         [](const auto& info) { return info.param == DisplayLanguage::en ? "en" : "ja"; });

} // namespace image_material_window_test
} // namespace zb
