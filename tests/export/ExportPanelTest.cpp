/*
 * Drives the export dialog, an export started from the editor window and the web engine's start
 * check. The dialog tests fill a setup by hand, change widgets found by object name and read
 * choice() back, with no store involved. The editor test replaces the task's panel and exporter,
 * so no dialog opens and no movie is written. Its exporter runs beside the test until a shared
 * flag or the request's cancellation lets it go, while the test polls the sheet and the store.
 */
#include "export/ExportPanel.h"

#include "app/UploadModule.h"

#include "editor/EditorView.h"
#include "editor/ExportProgressSheet.h"
#include "render/RenderError.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace zb {
namespace export_panel_test {

// The flag changes only the proposed name and hasRangeMarks. selectionOnly and rangeSummary are
// filled either way, so the test without marks shows that the range rows depend on hasRangeMarks
// and not on those fields.
ExportPanelSetup setupWith(bool marks) {
    ExportPanelSetup setup;
    setup.title = "Export video • MP4";
    setup.proposedName = marks ? "Final-range.mp4" : "Final.mp4";
    setup.hasRangeMarks = marks;
    setup.resolution = ExportResolution::fullHD1080;
    setup.includesAudio = false;
    setup.selectionOnly = true;
    setup.rangeSummary = "Range 00:01:00 – 00:03:00";
    setup.resolutionTitles = exportResolutionTitles();
    Project project;
    // Without a resolved rate the first title falls back to 30 fps, the text the frame rate menu
    // is checked for.
    project.frameRateSettings.reset();
    setup.frameRateTitles = exportFrameRateTitles(project);
    setup.canSend = true;
    return setup;
}

TEST(ExportPanel, RowsFollowTheRangeMarksAndAnswerTheChoice) {
    test::LanguageScope english(DisplayLanguage::en);
    {
        ExportPanel panel(setupWith(false));
        EXPECT_EQ(panel.accessory()->size(), QSize(380, 150));
        EXPECT_FALSE(panel.findChild<QCheckBox*>("exportSelectionOnly")) << "five rows without marks";
        auto* resolution = panel.findChild<QComboBox*>("exportResolution");
        auto* rate = panel.findChild<QComboBox*>("exportFrameRate");
        ASSERT_TRUE(resolution && rate);
        EXPECT_EQ(resolution->currentText(), "1080p · 1920 × 1080");
        EXPECT_EQ(resolution->accessibleName(), "Export resolution");
        EXPECT_EQ(rate->count(), 5);
        EXPECT_EQ(rate->currentText(), "Project setting (30 fps)");
        auto* send = panel.findChild<QCheckBox*>("exportSend");
        EXPECT_FALSE(send->isChecked());
        EXPECT_EQ(send->text(), "Send the exported movie to DREVANQUIL");
        EXPECT_FALSE(panel.findChild<QCheckBox*>("exportAudio")->isChecked());

        // Row 0 is the project's setting and the fixed rates follow, so index 3 stands for 59.94
        // fps.
        rate->setCurrentIndex(3);
        panel.findChild<QCheckBox*>("exportAudio")->setChecked(true);
        send->setChecked(true);
        // choice() can be read without running the dialog: the rows and boxes come from the
        // widgets as they are now, here row 1 from the fullHD1080 of the setup.
        const ExportPanelChoice choice = panel.choice();
        EXPECT_TRUE(choice.destination.empty()) << "not accepted";
        EXPECT_EQ(choice.resolutionRow, 1);
        EXPECT_EQ(choice.frameRateRow, 3);
        EXPECT_TRUE(choice.includesAudio);
        EXPECT_TRUE(choice.send);
    }
    ExportPanel panel(setupWith(true));
    EXPECT_EQ(panel.accessory()->size(), QSize(380, 200));
    auto* only = panel.findChild<QCheckBox*>("exportSelectionOnly");
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->isChecked());
    EXPECT_EQ(only->text(), "Export only the IN / OUT range");
    EXPECT_EQ(panel.findChild<QLabel*>("exportRangeSummary")->text(), "Range 00:01:00 – 00:03:00");
    // The setup asked for the range only, so a false answer shows that the box wins over the value
    // it started with.
    only->setChecked(false);
    EXPECT_FALSE(panel.choice().selectionOnly);
}

TEST(ExportPanel, SendIsOffWithoutAnUploadWindow) {
    ExportPanelSetup setup = setupWith(false);
    setup.canSend = false;
    ExportPanel panel(setup);
    auto* send = panel.findChild<QCheckBox*>("exportSend");
    // Qt lets code tick a disabled box, so the tick alone must not turn into a request to send.
    send->setChecked(true);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(panel.choice().send);
}

TEST(ExportPanel, AcceptedPanelAnswersTheTypedDestination) {
    QTemporaryDir folder;
    ExportPanel panel(setupWith(false));
    panel.setDirectory(folder.path());
    panel.selectFile("Clip");
    // exec() blocks in its own event loop, so the acceptance is queued first and fires once that
    // loop runs. accept() is virtual and public in QDialog, so the cast still reaches the panel's
    // own version. The name typed as "Clip" comes back with .mp4 added.
    QTimer::singleShot(0, &panel, [&] { static_cast<QDialog&>(panel).accept(); });
    ASSERT_EQ(panel.exec(), QDialog::Accepted);
    EXPECT_EQ(panel.choice().destination, std::filesystem::path(folder.filePath("Clip.mp4").toStdString()));
}

// The editor window runs an export from EXPORT: the sheet shows its progress, Cancel stops it,
// and a failure is shown once the sheet has gone.
TEST(ExportInEditor, HeaderStartsSheetShowsProgressCancelAndFailure) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    QTemporaryDir folder;
    // An empty file is enough: the medium has to exist for an export to start, but the replaced
    // exporter never reads it.
    QFile file(folder.filePath("match.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Media m = test::footage(30, 10'000, file.fileName().toStdString());
    store->project = test::timeline({m}, {test::videoClip(m, 0, 300)});
    store->setShowingProjectStart(false);
    EditorView view(*store);
    view.resize(EditorView::defaultSize);
    view.show();

    // release is atomic because it is set here while the exporter polls it on another thread.
    // failure is a plain string, so it may be changed only while no export runs.
    std::atomic<bool> release{false};
    std::string failure;
    ExportTask& task = ExportTask::of(*store);
    task.panel = [&](const ExportPanelSetup&) -> std::optional<ExportPanelChoice> {
        return ExportPanelChoice{.destination = folder.filePath("out.mp4").toStdString()};
    };
    task.exporter = [&](const Project&, const ExportRequest& request) {
        request.stage("Composing");
        request.progress(0.4);
        while (!release && !request.cancellation->cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Comes before the failure line, so that a cancelled run ends as cancelled even if a
        // failure text is set.
        request.cancellation->check();
        if (!failure.empty()) throw RenderError(failure);
        return ExportReport{};
    };

    auto* exportButton = view.findChild<QPushButton*>("exportButton");
    ASSERT_TRUE(exportButton->isEnabled());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ExportProgressSheet* sheet = nullptr;
    // The stage text has to travel from the exporter to the sheet, so it is polled for instead of
    // being checked right after the click.
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = view.findChild<ExportProgressSheet*>();
        return sheet && sheet->isVisible() && sheet->findChild<QLabel*>("exportStage")->text() == "Composing";
    }));
    // The bar counts in thousandths: a progress of 0.4 gives 400, with 1 allowed for rounding.
    EXPECT_NEAR(sheet->findChild<QProgressBar*>("exportProgressBar")->value(), 400, 1);
    EXPECT_FALSE(exportButton->isEnabled()) << "EXPORT rests while an export runs";
    QTest::mouseClick(sheet->findChild<QPushButton*>("exportCancel"), Qt::LeftButton);
    // Waits for the sheet to go as well as for the flag, since a leftover sheet would be found by
    // the check after the second run.
    ASSERT_TRUE(
        test::waitUntil([&] { return !store->exporting && !view.findChild<ExportProgressSheet*>(); }));
    EXPECT_EQ(store->status, "書き出しをキャンセルしました");
    // A cancelled export is reported in the status only; it does not count as an error.
    EXPECT_FALSE(store->error);

    // Both are set before the click: the next exporter then reads a settled text, skips its wait
    // and throws at once.
    failure = "no space left";
    release = true;
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return store->error.has_value(); }));
    // Checked without waiting, which pins the order: the error may not be set while the sheet is
    // still there.
    EXPECT_FALSE(view.findChild<ExportProgressSheet*>());
    EXPECT_EQ(store->error, "no space left");
    EXPECT_EQ(store->status, "書き出しに失敗しました • no space left");
}

// The web engine refuses to start as root with its sandbox on; the program says so instead of
// letting it abort, and only the environment can switch the sandbox off.
TEST(UploadModule, RootWithoutASandboxSwitchIsToldWhy) {
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The result depends on who runs the tests, so each kind of user has its own expectation. With
    // the variable set to 1 below, neither is stopped.
    if (geteuid() == 0) {
        const auto blocker = uploadBlocker();
        ASSERT_TRUE(blocker);
        EXPECT_TRUE(blocker->contains("root"));
    } else {
        EXPECT_FALSE(uploadBlocker());
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_FALSE(uploadBlocker());
    // A null array means the variable was not set at all, which differs from set but empty, so the
    // environment goes back exactly as it was.
    if (saved.isNull())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
}

} // namespace export_panel_test
} // namespace zb
