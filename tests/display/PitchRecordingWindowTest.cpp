// Recording the pitch in the running editor window on a real X server: "Record pitch (4 points)"
// is pressed in the library, four ground points are clicked in the viewer, and the real tracker
// runs on a generated clip whose camera pans over textured grass. Then a space is anchored from
// the space section with its travelling glow on, and on a clip that cuts to another view the
// section reports the stopped track. Screenshots go to the folder named by ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/ProjectFixtures.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace zb {
namespace pitch_recording_window_test {

constexpr double kFps = 25;
constexpr int kFrames = 51;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A clip panning over textured grass; with `cutAt`, the view jumps to another part of the pitch.
struct PanningClip {
    QTemporaryDir dir;
    std::unique_ptr<test::SyntheticMatch> match;
    Media media;

    explicit PanningClip(int cutAt = -1) {
        test::SyntheticMatchOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.frameCount = kFrames;
        o.fps = kFps;
        o.groundTexture = true;
        const auto camera =
            test::SyntheticMatch::movingCamera(QSizeF(kWidth, kHeight), {1.6, 0.3}, 0.0003, 0.0001);
        o.camera = [camera, cutAt](int i) {
            if (cutAt >= 0 && i >= cutAt) return QTransform::fromTranslate(1500, -900) * camera(i);
            return camera(i);
        };
        match = std::make_unique<test::SyntheticMatch>(o);
        const std::string path = dir.filePath("pan.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = kWidth;
        movie.height = kHeight;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        movie.keyframeInterval = 25;
        test::TestMovieWriter writer(path, movie);
        for (int i = 0; i < kFrames; ++i)
            writer.add(match->frame(i));
        writer.finish();
        media = Media{.id = Uuid::random(), .name = "pan", .path = path, .fps = kFps, .frameCount = kFrames};
    }
};

const std::vector<Point> kGround{{0.33, 0.42}, {0.67, 0.4}, {0.72, 0.78}, {0.28, 0.8}};

void click(CanvasView* view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

// Whether a push button shows its whole title: on one line with a little margin at either side,
// or broken onto lines of its width and tall enough for them.
bool titleShows(const QWidget* w) {
    const auto* button = qobject_cast<const QPushButton*>(w);
    if (!button || button->text().isEmpty()) return true;
    // A button whose title wraps must be given the height of its lines.
    if (button->hasHeightForWidth() && button->height() < button->heightForWidth(button->width()))
        return false;
    const QFontMetrics metrics = button->fontMetrics();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 6;
    if (metrics.horizontalAdvance(button->text()) + icon + 8 <= button->width()) return true;
    const QRect broken = metrics.boundingRect(QRect(0, 0, button->width() - 24 - icon, 1000),
                                              Qt::TextWordWrap, button->text());
    return broken.height() > metrics.height() && broken.height() <= button->height() - 4;
}

// The visible controls and texts of the space section that reach past the right edge of the
// inspector column's viewport or cut their title short, by object name.
QStringList clippedInSection(QWidget* editor) {
    QStringList clipped;
    auto* column = editor->findChild<QScrollArea*>("inspectorColumn");
    auto* section = editor->findChild<QWidget*>("spaceSection");
    if (!column || !section) return {"(no section)"};
    const int right = column->viewport()->width();
    for (QWidget* w : section->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w))) continue;
        if (w->mapTo(column->viewport(), QPoint(w->width(), 0)).x() > right || !titleShows(w))
            clipped << (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName());
    }
    return clipped;
}

// Whether a button can take a click as a user makes it: shown, enabled, and given its height by
// the layout. A row the column has just shown is laid out in a later pass of the event loop; until
// then its buttons may have no height, and a click on one misses it.
bool clickable(const QPushButton* button) {
    return button->isVisible() && button->isEnabled() &&
           button->height() >= button->minimumSizeHint().height();
}

struct PitchRecordingWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

// The editor window on one clip, with a screenshot helper named after the language.
struct Window {
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    std::unique_ptr<EditorView> editor;
    QString suffix;

    Window(const Media& media, bool english) : suffix(english ? "-en.png" : "-ja.png") {
        store.project = test::timeline({media}, {test::videoClip(media, 0, kFrames)});
        store.setShowingProjectStart(false);
        store.normalize();
        store.choose(0);
        store.undoStack.clear();
        editor = std::make_unique<EditorView>(store);
        editor->resize(EditorView::defaultSize);
        editor->show();
    }
    bool ready() {
        return QTest::qWaitForWindowExposed(editor.get()) &&
               test::waitUntil([&] { return !store.loading && store.base; }, 20000);
    }
    QImage shoot(const QString& name) {
        test::waitUntil([] { return false; }, 200);
        const QImage image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QByteArray dir = qgetenv("ZB_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + suffix));
        }
        return image;
    }
    // A four-point space on the grass, selected, as if it had just been drawn; returns once the
    // column shows its section laid out (a fixed pause does not cover that on a loaded machine).
    void placeSpace() {
        Graphic space = test::graphic(GraphicKind::space);
        space.spaceShape = SpaceShape::polygon;
        space.points = kGround;
        store.project.segments[0].graphics.push_back(space);
        store.setSelectedGraphic(space.id);
        store.markChanged();
        auto* record = child<QPushButton>("recordPitchFromSpace");
        ASSERT_TRUE(record);
        ASSERT_TRUE(test::waitUntil([&] { return clickable(record); }));
    }
    template <class T> T* child(const char* name) { return editor->findChild<T*>(name); }
};

TEST_P(PitchRecordingWindowTest, FourClickedGroundPointsRecordThePitch) {
    const bool english = GetParam() == DisplayLanguage::en;
    test::LanguageScope scope(GetParam());
    const PanningClip clip;
    Window w(clip.media, english);
    ASSERT_TRUE(w.ready());
    auto* view = w.editor->viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(view);
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));

    auto* record = w.child<QToolButton>("library.recordPitch");
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->isEnabled());
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(w.store.recordingPitch);
    EXPECT_EQ(w.store.status, english ? "Select four ground points clockwise"
                                      : "ピッチ上の広い範囲を時計回りに4点指定してください");
    for (const Point& p : kGround)
        click(view, geometry.viewPoint(p, view->editingViewport()));
    ASSERT_TRUE(test::waitUntil([&] { return !w.store.trackingJob; }, 120000));

    const Segment& segment = w.store.project.segments[0];
    ASSERT_TRUE(segment.pitchRecording);
    EXPECT_FALSE(segment.pitchRecording->lost);
    EXPECT_EQ(segment.pitchRecording->samples.front().frame, 0);
    EXPECT_EQ(segment.pitchRecording->samples.back().frame, kFrames - 1);
    // The four points were only the reference: no space is left behind.
    EXPECT_TRUE(segment.graphics.empty());
    EXPECT_EQ(w.store.status, english ? "Pitch recorded. New spaces can use the same recording"
                                      : "ピッチを記録しました。新しいスペースにも同じ記録を使えます");
    // The whole recording is one step: the first undo takes it back.
    EXPECT_EQ(w.store.undoStack.size(), 1u);
    auto* recorded = w.child<QLabel>("library.pitchRecorded");
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(test::waitUntil([&] { return recorded->isVisible(); }, 2000));
    w.shoot("pitch-recorded");
}

TEST_P(PitchRecordingWindowTest, TheSpaceSectionShowsTheGlowAndAStoppedTrack) {
    const bool english = GetParam() == DisplayLanguage::en;
    test::LanguageScope scope(GetParam());

    // A space anchored from its own section, with the travelling glow on.
    {
        const PanningClip clip;
        Window w(clip.media, english);
        ASSERT_TRUE(w.ready());
        ASSERT_NO_FATAL_FAILURE(w.placeSpace());
        auto* glow = w.child<QCheckBox>("spaceGlow");
        ASSERT_TRUE(glow);
        ASSERT_TRUE(glow->isVisible());
        QTest::mouseClick(glow, Qt::LeftButton, Qt::NoModifier, QPoint(8, glow->height() / 2));
        ASSERT_TRUE(w.store.graphic()->spaceGlowEnabled.value_or(false));
        auto* fromSpace = w.child<QPushButton>("recordPitchFromSpace");
        ASSERT_TRUE(fromSpace);
        ASSERT_TRUE(fromSpace->isVisible());
        // The switched glow reaches the column in a later pass too, and may lay the section out anew.
        ASSERT_TRUE(test::waitUntil([&] { return clickable(fromSpace); }));
        QTest::mouseClick(fromSpace, Qt::LeftButton);
        ASSERT_TRUE(w.store.trackingJob || w.store.graphic()->pitchTrack) << w.store.status;
        ASSERT_TRUE(test::waitUntil([&] { return !w.store.trackingJob; }, 120000));
        ASSERT_TRUE(w.store.graphic());
        ASSERT_TRUE(w.store.graphic()->pitchTrack) << w.store.status;
        EXPECT_FALSE(w.store.graphic()->pitchTrack->lost);
        auto* state = w.child<QLabel>("pitchTrackState");
        ASSERT_TRUE(state);
        EXPECT_TRUE(test::waitUntil([&] { return state->isVisible(); }, 2000));
        EXPECT_EQ(state->text(), english ? "Pitch anchoring is set" : "ピッチ固定を設定済み");
        EXPECT_FALSE(w.child<QPushButton>("correctLastPitchPosition")->isVisible());
        const QImage shot = w.shoot("pitch-space-glow");
        EXPECT_EQ(clippedInSection(w.editor.get()), QStringList());
        // The section lies in the window: its glow switch starts inside it.
        EXPECT_TRUE(shot.rect().contains(glow->mapTo(w.editor.get(), QPoint(2, 2))));
    }

    // On a clip that cuts to another view the track stops and the section says so.
    {
        const PanningClip clip(30);
        Window w(clip.media, english);
        ASSERT_TRUE(w.ready());
        ASSERT_NO_FATAL_FAILURE(w.placeSpace());
        auto* fromSpace = w.child<QPushButton>("recordPitchFromSpace");
        ASSERT_TRUE(fromSpace);
        ASSERT_TRUE(clickable(fromSpace));
        QTest::mouseClick(fromSpace, Qt::LeftButton);
        ASSERT_TRUE(w.store.trackingJob || w.store.graphic()->pitchTrack) << w.store.status;
        ASSERT_TRUE(test::waitUntil([&] { return !w.store.trackingJob; }, 120000));
        ASSERT_TRUE(w.store.graphic());
        ASSERT_TRUE(w.store.graphic()->pitchTrack) << w.store.status;
        EXPECT_TRUE(w.store.graphic()->pitchTrack->lost);
        EXPECT_LT(w.store.graphic()->pitchTrack->samples.back().frame, 30);
        EXPECT_EQ(w.store.status, english ? "Pitch tracking stopped when ground detail was lost. Adjust the "
                                            "last position and analyse again"
                                          : "ピッチを判別できなくなった位置で停止しました。最後の位置で点を直"
                                            "して再解析できます");
        auto* state = w.child<QLabel>("pitchTrackState");
        ASSERT_TRUE(test::waitUntil([&] { return state->isVisible(); }, 2000));
        EXPECT_EQ(state->text(),
                  english ? "Stopped early · check position" : "途中で停止・位置の確認が必要です");
        auto* repair = w.child<QPushButton>("correctLastPitchPosition");
        ASSERT_TRUE(repair->isVisible());
        const QImage shot = w.shoot("pitch-space-lost");
        EXPECT_EQ(clippedInSection(w.editor.get()), QStringList());
        // The warning is drawn in orange.
        const QRect label(state->mapTo(w.editor.get(), QPoint(0, 0)), state->size());
        bool orange = false;
        for (int y = label.top(); y <= label.bottom() && !orange; ++y)
            for (int x = label.left(); x <= label.right() && !orange; ++x) {
                const QColor c = shot.pixelColor(x, y);
                orange = c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 80;
            }
        EXPECT_TRUE(orange);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PitchRecordingWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace pitch_recording_window_test
} // namespace zb
