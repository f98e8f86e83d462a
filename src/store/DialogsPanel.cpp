#include "store/DialogsPanel.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace zb {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The file types FFmpeg reads that people bring from cameras and phones.
const char* const movieFilter =
    "Movies (*.mp4 *.m4v *.mov *.mkv *.avi *.mts *.m2ts *.mpg *.mpeg *.webm *.wmv *.3gp)";

} // namespace

std::vector<std::filesystem::path> DialogsPanel::openFiles(const OpenOptions& options) {
    QFileDialog panel(window_);
    panel.setWindowTitle(qt(options.message));
    panel.setLabelText(QFileDialog::LookIn, qt(options.message));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directories) {
        // Project packages are folders; the panel must let either a folder or a file be chosen.
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setOption(QFileDialog::DontUseNativeDialog, true);
    } else {
        panel.setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (options.moviesOnly) panel.setNameFilter(movieFilter);
    if (panel.exec() != QDialog::Accepted) return {};
    std::vector<std::filesystem::path> files;
    for (const QString& file : panel.selectedFiles())
        files.emplace_back(file.toStdString());
    return files;
}

std::optional<std::filesystem::path> DialogsPanel::saveFile(const SaveOptions& options) {
    const QString file =
        QFileDialog::getSaveFileName(window_, qt(options.title), qt(options.proposedName),
                                     options.zipOnly ? QStringLiteral("ZIP (*.zip)") : QString());
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

bool DialogsPanel::confirmSecond(const Confirmation& confirmation) {
    QMessageBox box(window_);
    box.setText(qt(confirmation.message));
    box.setInformativeText(qt(confirmation.informativeText));
    QPushButton* first = box.addButton(qt(confirmation.firstButton), QMessageBox::RejectRole);
    QPushButton* second = box.addButton(qt(confirmation.secondButton), QMessageBox::AcceptRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == second;
}

void DialogsPanel::reveal(const std::filesystem::path& file) {
    // Desktops have no common "select this file" call; opening the folder shows it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

} // namespace zb
