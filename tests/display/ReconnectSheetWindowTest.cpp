#include "timeline/ReconnectSheet.h"

#include "app/StudioDesign.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zb {
namespace reconnect_sheet_window_test {

// A project of one clip for each movie path, every movie missing, with the reconnect sheet asked
// for; each movie is named after the last part of its path.
void missingMovies(EditorStore& store, const std::vector<std::string>& paths) {
    std::vector<Media> media;
    std::vector<Segment> clips;
    for (const std::string& path : paths) {
        Media m = test::footage(30, 100, path);
        m.name = path.substr(path.rfind('/') + 1);
        media.push_back(m);
        clips.push_back(test::videoClip(m, 0, 10));
    }
    store.project = test::withHolds(test::timeline(media, clips));
    for (const Media& m : media)
        store.missingMedia.insert(m.id);
    store.showingReconnect = true;
}

// Paths of `count` movies of a match.
std::vector<std::string> matchMovies(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back("/footage/away/match-" + std::to_string(i) + ".mp4");
    return paths;
}

// The list of missing movies is as tall as its rows: one missing movie shows whole without a
// scroll bar; a list longer than the screen scrolls, and the sheet stays on the screen.
TEST(ReconnectSheetWindow, TheListIsAsTallAsItsRowsUpToTheScreen) {
    Studio::install();
    struct Case {
        int missing;
        bool scrolls;
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        for (const Case c : {Case{1, false}, Case{3, false}, Case{30, true}}) {
            const std::string what = std::to_string(c.missing) + " missing";
            test::StoreFixture fixture;
            auto store = fixture.make();
            missingMovies(*store, matchMovies(c.missing));

            ReconnectSheet sheet(*store);
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet)) << what;
            QTest::qWait(20);
            auto* list = sheet.findChild<QScrollArea*>("reconnectList");
            ASSERT_NE(list, nullptr);
            const QList<QLabel*> names = sheet.findChildren<QLabel*>("reconnectName");
            ASSERT_EQ(names.size(), c.missing) << what;
            const QRect screen = sheet.screen()->availableGeometry();
            EXPECT_LE(sheet.frameGeometry().height(), screen.height()) << what;
            EXPECT_EQ(list->verticalScrollBar()->isVisible(), c.scrolls) << what;
            if (!c.scrolls) {
                // Every row whole in view.
                for (const QLabel* name : names) {
                    const QWidget* row = name->parentWidget();
                    const QRect inView(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
                    EXPECT_TRUE(list->viewport()->rect().contains(inView)) << what;
                }
                // Nothing drawn at the list's trailing edge, where a scroll bar would stand.
                const QImage shot = sheet.grab().toImage();
                const QRect edge(list->mapTo(&sheet, QPoint(list->width() - 6, 0)), QSize(4, list->height()));
                const QColor background = shot.pixelColor(edge.left(), sheet.height() - 4);
                int differs = 0;
                for (int y = edge.top() + 20; y < edge.bottom() - 20; y += 2)
                    differs += test::nearColor(shot.pixelColor(edge.center().x(), y), background, 12) ? 0 : 1;
                EXPECT_EQ(differs, 0) << what;
                test::keepShot(shot, QString("reconnect-%1-%2.png")
                                         .arg(c.missing)
                                         .arg(language == DisplayLanguage::en ? "en" : "ja"));
            }
            sheet.close();
        }
    }
}

// Each relinked movie takes its row's height with it: the sheet shrinks so that the title, the
// explanation and the buttons keep their spacing instead of drifting apart around empty room.
TEST(ReconnectSheetWindow, RelinkedRowsTakeTheirHeightAway) {
    Studio::install();
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        test::StoreFixture fixture;
        auto store = fixture.make();
        missingMovies(*store, matchMovies(3));

        ReconnectSheet sheet(*store);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(20);
        auto* title = sheet.findChild<QLabel*>("reconnectTitle");
        auto* close = sheet.findChild<QPushButton*>("reconnectClose");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(close, nullptr);
        // The label under the title: the explanation.
        const QLabel* explanation = nullptr;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->parentWidget() == &sheet && label->isVisible() && label->y() > title->y() &&
                (!explanation || label->y() < explanation->y()))
                explanation = label;
        ASSERT_NE(explanation, nullptr);
        const auto titleGap = [&] { return explanation->geometry().top() - title->geometry().bottom(); };
        const auto bottomMargin = [&] { return sheet.height() - close->geometry().bottom(); };
        const int gap = titleGap();
        const int margin = bottomMargin();
        int height = sheet.height();

        for (int left = 2; left >= 0; --left) {
            const std::string what = std::to_string(left) + " still missing";
            store->missingMedia.erase(store->project.media[std::size_t(2 - left)].id);
            store->markChanged();
            // The rows still listed stand whole in the list.
            const auto* list = sheet.findChild<QScrollArea*>("reconnectList");
            const auto inView = [&](const QLabel* name) {
                const QWidget* row = name->parentWidget();
                return list->viewport()->rect().contains(QRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size()));
            };
            // Settled: the relinked row gone, the sheet shorter and the rows left laid out in view.
            test::waitUntil([&] {
                const QList<QLabel*> names = sheet.findChildren<QLabel*>("reconnectName");
                return int(names.size()) == left && sheet.height() < height && titleGap() == gap &&
                       bottomMargin() == margin && std::all_of(names.begin(), names.end(), inView);
            });
            ASSERT_EQ(int(sheet.findChildren<QLabel*>("reconnectName").size()), left) << what;
            EXPECT_EQ(titleGap(), gap) << what;
            EXPECT_EQ(bottomMargin(), margin) << what;
            EXPECT_LT(sheet.height(), height) << what;
            for (const QLabel* name : sheet.findChildren<QLabel*>("reconnectName"))
                EXPECT_TRUE(inView(name)) << what;
            height = sheet.height();
        }
        EXPECT_TRUE(sheet.findChild<QLabel*>("reconnectAllConnected")->isVisible());
        test::keepShot(sheet.grab().toImage(),
                       QString("reconnect-all-connected-%1.png").arg(language == DisplayLanguage::en ? "en" : "ja"));
        sheet.close();
    }
}

// Movies with long file names (no spaces to break at) keep their rows within the sheet: every
// "Locate…" button stays whole in view and clickable, the name ends before it, and the texts
// end in "…" instead of running under the button or off the sheet.
TEST(ReconnectSheetWindow, LongFileNamesLeaveTheLocateButtonsInView) {
    Studio::install();
    const std::vector<std::string> names{
        "Matchday_15_Northern_United_vs_Southern_Rovers_second_half_full_broadcast_camera_angle.mp4",
        "第15節_ノーザン・ユナイテッド対サザン・ローヴァーズ_後半_中継映像_メインスタンド側の広角カメラ.mp4",
        "short.mp4",
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        test::StoreFixture fixture;
        auto store = fixture.make();
        std::vector<std::string> paths;
        for (const std::string& name : names)
            paths.push_back("/footage/away/from/the/main/stand/wide/view/" + name);
        missingMovies(*store, paths);

        ReconnectSheet sheet(*store);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(20);
        auto* list = sheet.findChild<QScrollArea*>("reconnectList");
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        const QRect inView = list->viewport()->rect();
        const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>("reconnectLocate");
        ASSERT_EQ(buttons.size(), qsizetype(names.size()));
        for (const QPushButton* button : buttons) {
            const QWidget* row = button->parentWidget();
            const auto* name = row->findChild<QLabel*>("reconnectName");
            const auto* path = row->findChild<QLabel*>("reconnectPath");
            ASSERT_TRUE(name && path);
            const std::string what = name->text().toStdString();
            const QRect buttonInView(button->mapTo(list->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(inView.contains(buttonInView)) << what;
            EXPECT_TRUE(row->rect().contains(button->geometry())) << what;
            EXPECT_LT(name->geometry().right(), button->geometry().left()) << what;
            EXPECT_LT(path->geometry().right(), button->geometry().left()) << what;
            EXPECT_GE(button->width(), button->sizeHint().width()) << what;
        }
        test::keepShot(sheet.grab().toImage(),
                       QString("reconnect-long-names-%1.png").arg(language == DisplayLanguage::en ? "en" : "ja"));
        sheet.close();
    }
}

} // namespace reconnect_sheet_window_test
} // namespace zb
