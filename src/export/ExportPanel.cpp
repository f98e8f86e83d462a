/*
 * Builds a save dialog with export options under the file list and connects it to the export task
 * of an editor's store. The constructor fills the widgets from the setup, the user edits them
 * while exec runs, and choice reads them back. Menu answers travel as row numbers, so the menus
 * must keep the order of the setup's title lists. installExportPanel supplies the callbacks
 * through which the task opens this dialog and hands on a finished movie.
 */
#include "export/ExportPanel.h"

#include "app/StudioDesign.h"
#include "app/UploadModule.h"
#include "editor/EditorView.h"
#include "editor/HeaderBar.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/DialogsPanel.h"
#include "store/EditorStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace zb {

namespace {

// The row is returned without a parent; the caller's addLayout adopts it. The stretch takes the
// spare width, keeping label and menu together.
QHBoxLayout* menuRow(QWidget* parent, const std::string& label, QComboBox* menu) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel(toQString(label), parent));
    row->addWidget(menu);
    row->addStretch(1);
    return row;
}

} // namespace

ExportPanel::ExportPanel(const ExportPanelSetup& setup, QWidget* parent) : QFileDialog(parent) {
    setObjectName("exportPanel");
    // This program's own panel: the desktop's cannot carry the options below.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(toQString(setup.title));
    setNameFilter(QStringLiteral("MPEG-4 (*.mp4)"));
    setDefaultSuffix(QStringLiteral("mp4"));
    // Movies go to the user's movie folder unless the user goes elsewhere.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    setDirectory(QDir(movies).exists() ? movies : QDir::homePath());
    selectFile(toQString(setup.proposedName));

    accessory_ = new QWidget(this);
    accessory_->setObjectName("exportOptions");
    accessory_->setFixedSize(380, setup.hasRangeMarks ? 200 : 150);
    auto* column = new QVBoxLayout(accessory_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    resolution_ = new QComboBox(accessory_);
    resolution_->setObjectName("exportResolution");
    resolution_->setAccessibleName(toQString(L10n::choose("書き出し解像度", "Export resolution")));
    for (const std::string& title : setup.resolutionTitles)
        resolution_->addItem(toQString(title));
    const auto& table = EnumStrings<ExportResolution>::table;
    // The titles carry no enum values, so the row is found by its place in the enum table, from
    // which ExportTask makes the titles in the same order. Without a match the first row stays
    // selected.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].first == setup.resolution) resolution_->setCurrentIndex(int(i));
    column->addLayout(menuRow(accessory_, L10n::choose("解像度", "Resolution"), resolution_));

    frameRate_ = new QComboBox(accessory_);
    frameRate_->setObjectName("exportFrameRate");
    frameRate_->setAccessibleName(toQString(L10n::choose("書き出しフレームレート", "Export frame rate")));
    for (const std::string& title : setup.frameRateTitles)
        frameRate_->addItem(toQString(title));
    frameRate_->setCurrentIndex(0);
    column->addLayout(menuRow(accessory_, L10n::choose("フレームレート", "Frame rate"), frameRate_));

    // Without range marks selectionOnly_ stays null, and choice has to allow for that.
    if (setup.hasRangeMarks) {
        selectionOnly_ = new QCheckBox(
            toQString(L10n::choose("I / O の選択範囲だけを書き出す", "Export only the IN / OUT range")),
            accessory_);
        selectionOnly_->setObjectName("exportSelectionOnly");
        selectionOnly_->setChecked(setup.selectionOnly);
        column->addWidget(selectionOnly_);
        auto* summary = new QLabel(toQString(setup.rangeSummary), accessory_);
        summary->setObjectName("exportRangeSummary");
        summary->setWordWrap(true);
        summary->setFont(Studio::font(11, QFont::Normal, Studio::FontDesign::monospaced));
        column->addWidget(summary);
    }

    audio_ =
        new QCheckBox(toQString(L10n::choose("元映像の音声を含める", "Include original audio")), accessory_);
    audio_->setObjectName("exportAudio");
    audio_->setChecked(setup.includesAudio);
    column->addWidget(audio_);
    auto* note = new QLabel(
        toQString(L10n::choose("速度を変更した区間・フリーズ中・音声のないクリップは無音になります。",
                               "Retimed sections, freeze frames and clips without audio remain silent.")),
        accessory_);
    note->setObjectName("exportAudioNote");
    note->setWordWrap(true);
    note->setFont(Studio::font(11));
    Studio::setTextRole(note, Studio::TextRole::secondary);
    column->addWidget(note);

    send_ = new QCheckBox(
        toQString(L10n::choose("書き出した映像をDREVANQUILへ送る", "Send the exported movie to DREVANQUIL")),
        accessory_);
    send_->setObjectName("exportSend");
    // Sending must be chosen anew for each export: the setup carries no earlier answer.
    send_->setChecked(false);
    send_->setEnabled(setup.canSend);
    column->addWidget(send_);
    column->addStretch(1);

    // Qt's own dialog, unlike a native one, lays itself out in a grid. The options take a new last
    // row across all columns; rows count from 0, so rowCount names the first free one.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(accessory_, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
    // Room for the folder's files above the options.
    resize(760, 620);
}

void ExportPanel::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    showPlacesWhole(*this);
}

ExportPanelChoice ExportPanel::choice() const {
    ExportPanelChoice choice;
    // The dialog can report the proposed file as selected before it is accepted, so the result is
    // tested first. An empty destination counts as a cancel in ExportTask::exportPanel.
    if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
        choice.destination = std::filesystem::path(QFile::encodeName(selectedFiles().front()).toStdString());
    choice.resolutionRow = resolution_->currentIndex();
    // A menu with nothing selected reports -1, which becomes 0 here, the project's own rate. The
    // resolution row goes out unchanged; ExportTask::exportPanel brings it into range.
    choice.frameRateRow = std::max(0, frameRate_->currentIndex());
    choice.selectionOnly = selectionOnly_ ? selectionOnly_->isChecked() : true;
    choice.includesAudio = audio_->isChecked();
    choice.send = send_->isEnabled() && send_->isChecked();
    return choice;
}

void installExportPanel(EditorView& view) {
    EditorStore& store = view.store();
    ExportTask& task = ExportTask::of(store);
    QPointer<EditorView> window(&view);
    // The task belongs to the store, so this callback can outlive the window. The QPointer turns
    // null when the window is destroyed, and the export then counts as cancelled.
    task.panel = [window](const ExportPanelSetup& setup) -> std::optional<ExportPanelChoice> {
        if (!window) return std::nullopt;
        ExportPanel panel(setup, window);
        if (panel.exec() != QDialog::Accepted) return std::nullopt;
        return panel.choice();
    };
    // An upload callback set earlier is kept. If upload stays empty, the setup's canSend is false
    // and the send box is disabled.
    if (!task.upload && uploadModuleInstalled())
        task.upload = [window](const UploadHandOver& handOver) { presentUpload(handOver, window); };
    view.header().setExportCommand([&store] { exportPanel(store); });
}

} // namespace zb
