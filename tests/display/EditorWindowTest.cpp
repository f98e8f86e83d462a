// The editor window on a real X server: the demo project at the default and the minimum window
// size, in both languages. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "editor/EditorViewState.h"
#include "editor/HeaderBar.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/ScreenProbes.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace editor_window_test {

// Every shown child lies inside its parent and over none of its shown siblings, all the way down.
void expectTidy(const QWidget* parent, const std::string& path) {
    std::vector<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible()) continue;
        shown.push_back(w);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget* w = shown[i];
        const std::string name =
            path + "/" +
            (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString());
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << name << " lies outside its parent: " << w->geometry().x() << "," << w->geometry().y() << " "
            << w->width() << "x" << w->height() << " in " << parent->width() << "x" << parent->height();
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(w->geometry().intersects(shown[j]->geometry()))
                << name << " overlaps " << shown[j]->objectName().toStdString() << " ("
                << shown[j]->metaObject()->className() << ")";
        expectTidy(w, name);
    }
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

struct EditorWindowTest : ::testing::TestWithParam<std::tuple<QSize, DisplayLanguage>> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(EditorWindowTest, DemoProjectFitsTheWindowWithNothingOverlapping) {
    const auto [size, language] = GetParam();
    test::LanguageScope scope(language);
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    EditorView view(store);
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::waitUntil([&] { return view.size() == size && !store.loading; }, 20000);
    test::applyPendingLayouts();
    ASSERT_EQ(view.size(), size);

    const QImage shot = view.grab().toImage();
    const QString lang = language == DisplayLanguage::en ? "en" : "ja";
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        shot.save(
            QDir(QString::fromLocal8Bit(dir))
                .filePath(QString("editor-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(lang)));
    }

    expectTidy(&view.header(), "header");
    if (QWidget* transport = view.transportWidget()) expectTidy(transport, "transport");

    // Rows in order, the timeline by its height rule, the columns at their default widths.
    const QWidget* header = &view.header();
    const QWidget* timeline = view.findChild<QWidget*>("timelineRow");
    const QWidget* viewer = view.viewerWidget();
    EXPECT_EQ(header->y(), 0);
    EXPECT_EQ(timeline->height(), view.timelineHeight());
    EXPECT_EQ(view.findChild<QWidget*>("libraryColumn")->width(), 220);
    EXPECT_EQ(view.findChild<QWidget*>("inspectorColumn")->width(), 224);
    const QRect viewerRect(viewer->mapTo(&view, QPoint(0, 0)), viewer->size());
    EXPECT_GT(viewerRect.top(), header->geometry().bottom());
    EXPECT_LT(viewerRect.bottom(), timeline->y());
    EXPECT_GT(viewerRect.width(), 400);

    // Probes: the header and timeline on the panel colour, the demo frame in the viewer.
    const qreal dpr = shot.devicePixelRatio();
    auto pixel = [&](QPoint p) { return shot.pixelColor(QPoint(int(p.x() * dpr), int(p.y() * dpr))); };
    EXPECT_TRUE(near(pixel({4, 4}), Studio::panel()));
    EXPECT_TRUE(near(pixel({timeline->x() + 4, timeline->geometry().bottom() - 2}), Studio::panel()));
    // The timeline panel sits in its row with the demo's clips on the canvas.
    const QWidget* canvas = view.findChild<QWidget*>("timelineCanvas");
    ASSERT_TRUE(canvas);
    const QRect canvasRect(canvas->mapTo(&view, QPoint(0, 0)), canvas->size());
    EXPECT_TRUE(timeline->geometry().contains(canvasRect));
    EXPECT_GT(canvasRect.height(), 100);
    const QColor middle = pixel(viewerRect.center());
    EXPECT_FALSE(near(middle, Qt::black, 10)) << "the preview frame is shown";
}

// The one-line texts of the window, the project's name in the header and the status line in the
// footer: drawn as a plain label where they fit; a text longer than its room ends in "…" instead of
// being cut inside a letter (at the project menu, at the version line).
TEST_P(EditorWindowTest, OneLineTextsEndInAnEllipsisWhereTheyDoNotFit) {
    const auto [size, language] = GetParam();
    test::LanguageScope scope(language);
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    EditorView view(store);
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const bool en = language == DisplayLanguage::en;
    const std::string longName = en ? "Matchday 15 Northern United versus Southern Rovers, second half: attacking "
                                      "transitions, pressing triggers and set pieces, with the full-back overlaps "
                                      "and the keeper's distribution, for the coaching staff"
                                    : "第15節 ノーザン・ユナイテッド対サザン・ローヴァーズ 後半の攻撃への切り替えと"
                                      "前線からの守備のきっかけ、セットプレー、サイドバックの攻撃参加とゴールキーパーの"
                                      "配球 コーチ陣向けの振り返り";
    const std::string longStatus =
        (en ? "Import complete • " : "読み込み完了 • ") +
        std::string("Matchday_15_Northern_United_vs_Southern_Rovers_second_half_full_broadcast_camera_angle_"
                    "from_the_main_stand_wide_view_with_commentary_and_the_referee_microphone_and_the_"
                    "tactical_camera_behind_the_goal_for_the_analysis_department.mp4");
    struct Case {
        const char* label;
        std::function<void(const std::string&)> show;
        std::string usual;
        std::string tooLong;
    };
    const Case cases[] = {
        {"projectName",
         [&](const std::string& text) {
             store.project.name = text;
             view.header().update();
         },
         store.project.name, longName},
        {"statusLine",
         [&](const std::string& text) {
             store.status = text;
             store.markChanged();
         },
         en ? "Project opened" : "プロジェクトを開きました", longStatus},
    };
    for (const Case& c : cases) {
        auto* label = view.findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr) << c.label;
        for (const std::string& text : {c.usual, c.tooLong}) {
            c.show(text);
            QCoreApplication::processEvents();
            const QString full = label->text();
            ASSERT_TRUE(full.endsWith(QString::fromStdString(text).right(12))) << c.label;
            const int room = label->contentsRect().width();
            const QString expected = label->fontMetrics().elidedText(full, Qt::ElideRight, room);
            if (text == c.tooLong) {
                ASSERT_NE(expected, full) << c.label << ": the long text must not fit in " << room;
            }

            // A plain label showing what should be seen, in the same place and look.
            QLabel reference(label->parentWidget());
            reference.setFont(label->font());
            reference.setPalette(label->palette());
            reference.setForegroundRole(label->foregroundRole());
            reference.setTextFormat(Qt::PlainText);
            reference.setAlignment(label->alignment());
            reference.setGeometry(label->geometry());
            reference.setText(expected);
            reference.show();
            const QImage shown = label->grab().toImage();
            EXPECT_EQ(shown, reference.grab().toImage()) << c.label << ": " << text << " in " << room << " px";
            if (text == c.tooLong)
                test::keepShot(shown,
                               QString("%1-%2-%3.png").arg(c.label).arg(size.width()).arg(en ? "en" : "ja"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndLanguages, EditorWindowTest,
                         ::testing::Combine(::testing::Values(QSize(1440, 930), QSize(1120, 760)),
                                            ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en)));

} // namespace editor_window_test
} // namespace zb
