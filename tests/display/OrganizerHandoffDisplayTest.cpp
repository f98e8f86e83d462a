// A clip request of the organizer application round-trips through the editor on a real X server:
// handed over as on the command line, received as a project with one timeline per clip, shown in
// the clip picker (screenshots in both languages go to ZB_SHOT_DIR when it is set), switched by a
// click, and returned with the header's button as 720p movies with sound, project files and
// "result.json", after which the organizer's desktop entry is started.

#include "app/AppDelegate.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "editor/EditorView.h"
#include "export/ExportTestSupport.h"
#include "export/HandoffTestSupport.h"
#include "export/OrganizerTimelinePickerView.h"
#include "model/Localization.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "timeline/TimelineCanvasView.h"
#include "app/AppTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace zb {
namespace organizer_handoff_display_test {

namespace fs = std::filesystem;

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void keep(const QImage& image, const QString& name) {
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The colour of a card's outline, half-way down its left edge, in the picker's screenshot.
QColor outline(const QImage& shot, const OrganizerClipCard* card, const QWidget* picker) {
    const QPoint at = card->mapTo(picker, QPoint(1, card->height() / 2)) * shot.devicePixelRatio();
    return shot.pixelColor(at);
}

TEST(OrganizerHandoffDisplay, RequestRoundTripsThroughTheEditor) {
    Studio::install();
    test::DataHomeScope data;
    const fs::path root = OrganizerHandoffFiles::root();

    // The organizer: a registered desktop entry whose program notes that it ran.
    const fs::path organizer = data.elsewhere() / "organizer.sh";
    const fs::path ran = data.elsewhere() / "organizer.ran";
    std::ofstream(organizer) << "#!/bin/sh\necho started > \"" << ran.string() << "\"\n";
    fs::permissions(organizer, fs::perms::owner_all);
    fs::create_directories(data.home() / "applications");
    std::ofstream(data.home() / "applications" / "com.brontavelix.ostrevin.desktop")
        << "[Desktop Entry]\nType=Application\nName=Organizer\nExec=\"" << organizer.string() << "\" %U\n";

    // A request of three 2 s clips at 25 fps with sound; its sender names a program that must
    // never run.
    auto folder =
        test::handoffRequest(root, 2, {"Goal", "Save", "Corner kick from the left after a long spell"});
    const fs::path sender = data.elsewhere() / "sender.sh";
    std::ofstream(sender) << "#!/bin/sh\necho started > \"" << (data.elsewhere() / "sender.ran").string()
                          << "\"\n";
    fs::permissions(sender, fs::perms::owner_all);
    folder.request.senderApp = sender.string();
    folder.writeMovies(test::shortMovie(50));
    folder.writeRequest();

    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    AppDelegate delegate;
    delegate.setStore(&store);
    EditorView view(store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    delegate.open({QString::fromStdString(folder.requestFile().string())}, QDir::currentPath());
    ASSERT_TRUE(test::waitUntil([&] { return !store.projectBusy() && store.project.organizerTimelineID; }, 60000))
        << store.error.value_or("not received");
    ASSERT_TRUE(store.projectURL);
    EXPECT_EQ(store.projectURL->parent_path(), folder.folder());
    EXPECT_EQ(store.project.organizerTimelines->size(), 2u);

    auto* picker = view.findChild<OrganizerTimelinePicker*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return picker->isVisible(); }, 2000));
    ASSERT_EQ(picker->cards().size(), 3u);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto* card : picker->cards())
                if (!card->hasThumbnail()) return false;
            return true;
        },
        20000));
    for (const auto* card : picker->cards())
        EXPECT_EQ(card->durationLabel()->text(), "2.0 s");

    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        test::waitUntil([] { return false; }, 150);
        const QImage shot = picker->grab().toImage();
        const QString lang = language == DisplayLanguage::en ? "en" : "ja";
        keep(shot, "picker-" + lang + ".png");
        keep(view.grab().toImage(), "editor-with-picker-" + lang + ".png");
        // The first card carries the accent outline, the others none; the header sits above them.
        EXPECT_TRUE(near(outline(shot, picker->cards()[0], picker), Studio::accent(), 40));
        EXPECT_FALSE(near(outline(shot, picker->cards()[1], picker), Studio::accent(), 40));
        EXPECT_LT(picker->header()->geometry().bottom(), picker->cards()[0]->mapTo(picker, QPoint(0, 0)).y());
    }

    // Switching saves the project and moves the highlight.
    QTest::mouseClick(picker->cards()[1], Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return store.project.organizerTimelineID == folder.request.items->at(1).id; }, 5000));
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(picker->cards()[1]->cardSelected());
    EXPECT_FALSE(picker->cards()[0]->cardSelected());
    EXPECT_FALSE(store.dirty);
    EXPECT_EQ(store.status, L10n::choose("クリップを切り替えました • Save", "Switched clip • Save"));

    // The return, from the header's button.
    auto* returnButton = view.findChild<QPushButton*>("returnToOrganizerButton");
    ASSERT_TRUE(returnButton && returnButton->isVisible() && returnButton->isEnabled());
    QTest::mouseClick(returnButton, Qt::LeftButton);
    EXPECT_TRUE(store.exporting);
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(picker->isEnabled()) << "no switching while the clips are exported";
    ASSERT_TRUE(test::waitUntil([&] { return !store.exporting; }, 300000));
    ASSERT_FALSE(store.error) << *store.error;
    EXPECT_EQ(store.status, L10n::text("編集版を返しました。PLIMSOVARKETで元クリップの隣に追加されます。"));

    const Json summary = Json::parse(readText(folder.folder() / "result.json"));
    EXPECT_EQ(summary["version"], 2);
    EXPECT_EQ(summary["id"], folder.request.id.toString());
    ASSERT_EQ(summary["items"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& entry = summary["items"][i];
        EXPECT_EQ(entry["itemID"], "item-" + std::to_string(i));
        EXPECT_EQ(entry["rowID"], "row-" + std::to_string(i));
        EXPECT_DOUBLE_EQ(entry["duration"].get<double>(), 2.0);
        const std::string id = entry["resultID"];
        const test::ProbedMovie movie = test::probeMovie((folder.folder() / (id + ".mp4")).string());
        ASSERT_TRUE(movie.ok) << id;
        EXPECT_EQ(movie.width, 1280);
        EXPECT_EQ(movie.height, 720);
        EXPECT_TRUE(movie.hasAudio);
        EXPECT_EQ(movie.frames, 50);
        const Project returned = Project::fromJsonText(readText(folder.folder() / (id + ".json")));
        EXPECT_EQ(returned.media.at(0).handoffItemID, folder.request.items->at(i).id);
        EXPECT_FALSE(returned.organizerHandoff);
    }
    EXPECT_TRUE(test::waitUntil([&] { return fs::exists(ran); }, 5000)) << "the organizer's entry was started";
    test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(fs::exists(data.elsewhere() / "sender.ran")) << "the request's sender path never runs";
}

// The program started with a request, as from the command line: the request is received while
// the splash still shows, and the editor that appears after it shows the whole new timeline.
TEST(OrganizerHandoffDisplay, AColdStartWithARequestFitsTheTimeline) {
    Studio::install();
    test::DataHomeScope data;
    auto folder = test::handoffRequest(OrganizerHandoffFiles::root(), 2, {"Goal"});
    folder.writeMovies(test::shortMovie(250));
    folder.writeRequest();

    test::StoreFixture fixture;
    AppOptions options = test::appOptions(fixture);
    ZembroliteApp app(std::move(options));
    // As the program entry does: the first item before the window shows.
    app.delegate().open({QString::fromStdString(folder.requestFile().string())}, QDir::currentPath());
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    EditorStore& store = app.store();
    ASSERT_TRUE(test::waitUntil([&] { return !store.projectBusy() && store.project.organizerHandoff; }, 60000))
        << store.error.value_or("not received");
    ASSERT_TRUE(test::waitUntil([&] { return !store.showingIntro && !app.root().splash(); }, 10000));
    auto* canvas = app.window().findChild<TimelineCanvas*>("timelineCanvas");
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->isVisible(); }, 2000));
    test::waitUntil([] { return false; }, 300);
    keep(app.window().grab().toImage(), "cold-start-handoff.png");

    // Fitted to the canvas's real width, the clip's end at the right with the fit's margin.
    const double duration = store.project.duration();
    ASSERT_GT(duration, 0);
    const double fitted = std::exp2(std::clamp(std::log2((canvas->width() - 40.0) / duration), -5.0, 7.0));
    EXPECT_NEAR(canvas->scale, fitted, fitted * 1e-6) << "width " << canvas->width();
    EXPECT_EQ(canvas->origin().x(), 0);
}

} // namespace organizer_handoff_display_test
} // namespace zb
