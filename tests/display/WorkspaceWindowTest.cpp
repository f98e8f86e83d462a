// The editor window with the library and the workspace panels, on the demo project, on a real X
// server: nothing in the transport and range rows overlaps or leaves its
// row, the viewer shows the frame, and screenshots are written when ZB_SHOT_DIR names a folder.

#include "app/StudioDesign.h"
#include "editor/ClipRangeRow.h"
#include "editor/EditorView.h"
#include "editor/EditorViewState.h"
#include "editor/LibrarySidebar.h"
#include "editor/PendingPointsRow.h"
#include "editor/ShortcutHintRow.h"
#include "editor/TransportRow.h"
#include "editor/ViewerArea.h"
#include "editor/WorkspaceTopBar.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zb {
namespace workspace_window_test {

struct Window {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    EditorView* view;
    QWidget& window;
    TransportRow* transport;
    ClipRangeRow* range;
    WorkspaceTopBar* top;
    ViewerArea* viewer;
    LibrarySidebar* library;

    explicit Window(QSize size) : view(new EditorView(*store)), window(*view) {
        static const bool styled = (Studio::install(), true);
        (void)styled;
        store->startDemo();
        transport = window.findChild<TransportRow*>();
        range = window.findChild<ClipRangeRow*>();
        top = window.findChild<WorkspaceTopBar*>();
        viewer = window.findChild<ViewerArea*>();
        library = window.findChild<LibrarySidebar*>();
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    ~Window() { delete view; }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void select(int index) {
        store->setSelected(index);
        store->normalize();
        store->markChanged();
        settle();
    }
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("ZB_SHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        window.grab().save(dir + "/" + name + ".png");
    }
};

// Every visible child inside its row, clear of its visible siblings and given at least the width
// it needs (a squeezed label or button cuts its text).
void expectTidy(QWidget* row) {
    QList<QWidget*> children;
    for (QObject* o : row->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && !w->isWindow()) children << w;
    for (QWidget* child : children) {
        EXPECT_TRUE(row->rect().contains(child->geometry())) << child->objectName().toStdString();
        EXPECT_GE(child->width(), child->minimumSizeHint().width()) << child->objectName().toStdString();
        for (QWidget* other : children)
            if (other != child) {
                EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                    << child->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
    }
}

void checkRows(Window& w) {
    expectTidy(w.transport);
    expectTidy(w.range);
    expectTidy(w.top);
}

// The usual window and the smallest one, the latter also with both side columns dragged to their
// widest: the workspace between them keeps the room its rows need.
TEST(WorkspaceWindow, RowsStayTidyAtBothSizes) {
    struct Case {
        QSize size;
        bool widePanels;
    };
    for (const Case c : {Case{{1440, 930}, false}, Case{{1120, 760}, false}, Case{{1120, 760}, true}}) {
        for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            test::LanguageScope scope(language);
            const QSize size = c.size;
            Window w(size);
            if (c.widePanels) {
                w.view->viewState().setLibraryWidth(PanelLayout::libraryMax);
                w.view->viewState().setInspectorWidth(PanelLayout::inspectorMax);
                w.settle();
            }
            const QString tag = QStringLiteral("%1x%2%3-%4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(c.widePanels ? "-wide-panels" : "")
                                    .arg(language == DisplayLanguage::en ? "en" : "ja");
            SCOPED_TRACE(tag.toStdString());
            checkRows(w);
            w.shoot("freeze-" + tag);

            // A video clip with IN and OUT marks, playing backwards at half speed.
            w.select(0);
            w.store->localTime = 1;
            w.store->setIn();
            w.store->localTime = 3;
            w.store->setOut();
            w.store->setRate(-0.5);
            w.store->setTool(GraphicKind::ring);
            w.store->markChanged();
            w.settle();
            EXPECT_TRUE(w.range->isVisible());
            checkRows(w);
            // The viewer shows a picture, not only its black backdrop.
            const QImage viewer = w.viewer->grab().toImage();
            const QColor middle = viewer.pixelColor(viewer.width() / 2, viewer.height() / 2);
            EXPECT_GT(middle.red() + middle.green() + middle.blue(), 40);
            w.shoot("video-" + tag);
            w.store->setRate(0);
            w.store->setTool(std::nullopt);

            w.library->setLibraryTab(1);
            w.store->project.segments.clear();
            w.store->normalize();
            w.store->markChanged();
            w.settle();
            EXPECT_FALSE(w.range->isVisible());
            checkRows(w);
            w.shoot("empty-" + tag);
        }
    }
}

// The library's tab titles keep room at either side inside their buttons (4 px at least): where
// the four cannot have equal shares ("Transitions" in English), each gets a share after its
// title, and the columns at a button's inner edges stay clear of ink. Where every title fits an
// equal share, the shares stay equal.
TEST(WorkspaceWindow, LibraryTabTitlesKeepTheirRoomInsideTheirButtons) {
    for (const QSize size : {QSize(1440, 930), QSize(1120, 760)}) {
        for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            test::LanguageScope scope(language);
            Window w(size);
            const std::string tag =
                std::to_string(size.width()) + (language == DisplayLanguage::en ? " en" : " ja");
            QList<QToolButton*> tabs;
            for (int tab = 0; tab < 4; ++tab)
                if (auto* b = w.library->findChild<QToolButton*>(QStringLiteral("library.tab.%1").arg(tab)))
                    tabs << b;
            ASSERT_EQ(tabs.size(), 4) << tag;
            bool allFitEqually = true;
            const int equal = tabs.front()->parentWidget()->width() / 4;
            const auto title = [](const QToolButton* b) {
                return b->fontMetrics().horizontalAdvance(b->text());
            };
            for (QToolButton* b : tabs)
                allFitEqually = allFitEqually && title(b) + 8 <= equal;
            for (QToolButton* b : tabs) {
                const std::string what = tag + ": " + b->text().toStdString();
                EXPECT_GE(b->width(), title(b) + 8) << what;
                if (allFitEqually) {
                    EXPECT_NEAR(b->width(), tabs.front()->width(), 1) << what;
                }
                // No ink three pixels inside either edge: the column is one colour from a
                // quarter to three quarters of the height.
                const QImage image = b->grab().toImage();
                for (const int x : {3, image.width() - 4}) {
                    const QColor first = image.pixelColor(x, image.height() / 4);
                    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
                        EXPECT_TRUE(test::nearColor(image.pixelColor(x, y), first, 24))
                            << what << " at " << x << "," << y;
                }
            }
        }
    }
}

// A project name or a status too long for its room ends in "…" inside its label rather than being
// cut through a letter at the label's edge; the label keeps the whole text.
TEST(WorkspaceWindow, LongProjectNameAndStatusEndInAnEllipsis) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        Window w({1120, 760});
        const std::string name =
            "U-18 REGIONAL LEAGUE FINAL – SECOND HALF PRESSING AND TRANSITIONS vs NORTHERN UNITED";
        const std::string status =
            language == DisplayLanguage::en
                ? std::string("Tracking complete. Play the video to review it. ") + name + " " + name
                : "追跡が完了しました。再生して確認してください " + name + " " + name;
        w.store->project.name = name;
        w.store->status = status;
        w.store->markChanged();
        w.settle();
        for (const char* objectName : {"projectName", "statusLine"}) {
            SCOPED_TRACE(std::string(objectName) + (language == DisplayLanguage::en ? " en" : " ja"));
            auto* label = w.window.findChild<QLabel*>(QString::fromLatin1(objectName));
            ASSERT_NE(label, nullptr);
            const QString whole =
                QString::fromStdString(objectName == std::string("projectName") ? name : status);
            EXPECT_EQ(label->text(), whole);
            ASSERT_GT(label->fontMetrics().horizontalAdvance(whole), label->width())
                << "the case needs a long text";
            // Ink inside the label stops short of its trailing edge, and its last mark is the
            // ellipsis: three dots on one row, clear of ink above and below.
            const QImage image = label->grab().toImage();
            if (!qEnvironmentVariable("ZB_SHOT_DIR").isEmpty())
                image.save(qEnvironmentVariable("ZB_SHOT_DIR") + "/long-" + objectName +
                           (language == DisplayLanguage::en ? "-en" : "-ja") + ".png");
            const QColor ground = image.pixelColor(image.width() - 1, 0);
            int lastInk = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (!test::nearColor(image.pixelColor(x, y), ground, 60)) lastInk = x;
            EXPECT_LT(lastInk, image.width() - 1);
            int runs = 0;
            bool inDot = false;
            int top = image.height(), bottom = -1;
            const int dots = label->fontMetrics().horizontalAdvance(QString::fromUtf8("…"));
            for (int x = std::max(lastInk - dots + 2, 0); x <= lastInk; ++x) {
                bool ink = false;
                for (int y = 0; y < image.height(); ++y)
                    if (!test::nearColor(image.pixelColor(x, y), ground, 110)) { // the dots' cores
                        ink = true;
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                if (ink && !inDot) ++runs;
                inDot = ink;
            }
            EXPECT_GE(runs, 3);
            EXPECT_LE(bottom - top, 3) << "dots, not letters";
        }
    }
}

} // namespace workspace_window_test
} // namespace zb
