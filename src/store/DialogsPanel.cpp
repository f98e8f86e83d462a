#include "store/DialogsPanel.h"

#include "model/ProjectFiles.h"
#include "model/QtText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>

#include <algorithm>

namespace zb {

namespace {

QString qtPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path stdPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The file types FFmpeg reads that people bring from cameras and phones.
const char* const movieFilter =
    "Movies (*.mp4 *.m4v *.mov *.mkv *.avi *.mts *.m2ts *.mpg *.mpeg *.webm *.wmv *.3gp)";

// The folder the user last chose from in a panel, for this session: a panel opens there, and
// in the user's home before the first choice, never in the program's working folder.
QString& lastChosenFolder() {
    static QString folder;
    return folder;
}

QString startFolder() {
    const QString& last = lastChosenFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

} // namespace

bool choosesFolderAsItem(const std::filesystem::path& item, bool packagesAsItems) {
    return packagesAsItems && ProjectFiles::isPackage(item);
}

void showPlacesWhole(QFileDialog& panel) {
    auto* splitter = panel.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* places = panel.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!splitter || !places || !places->model() || splitter->count() < 2) return;
    int widest = 0;
    const QFontMetrics metrics(places->font());
    for (int row = 0; row < places->model()->rowCount(); ++row)
        widest =
            std::max(widest, metrics.horizontalAdvance(places->model()->index(row, 0).data().toString()));
    // The icon, the gaps around it and the list's frame and margins beside the name.
    const int wanted = widest + places->iconSize().width() + 32;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[0] >= wanted) return;
    const int total = sizes[0] + sizes[1];
    sizes[0] = wanted;
    sizes[1] = std::max(0, total - wanted);
    splitter->setSizes(sizes);
}

FilePanel::FilePanel(QWidget* parent, const Dialogs::OpenOptions& options) : QFileDialog(parent) {
    // The panel of this program, not the desktop's own: only it lets a package be taken whole.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(toQString(options.message));
    setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    setDirectory(startFolder());
    if (options.moviesOnly) setNameFilter(movieFilter);
    if (!options.fileTypes.empty()) {
        QStringList filters;
        for (const std::string& type : options.fileTypes)
            filters << toQString(type);
        setNameFilters(filters);
    }
    packagesAsItems_ = options.directories;
    takePackagesWhole();
}

FilePanel::FilePanel(QWidget* parent, const Dialogs::SaveOptions& options) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setWindowTitle(toQString(options.title));
    setFileMode(QFileDialog::AnyFile);
    if (options.zipOnly) setNameFilter(QStringLiteral("ZIP (*.zip)"));
    setDirectory(startFolder());
    selectFile(toQString(options.proposedName));
    addMessage(options.message);
    // Choosing an existing package answers with it (the store then refuses to overwrite it)
    // rather than saving a new package inside it.
    packagesAsItems_ = !options.zipOnly;
    takePackagesWhole();
}

void FilePanel::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    showPlacesWhole(*this);
}

void FilePanel::takePackagesWhole() {
    if (!packagesAsItems_) return;
    // A double click enters a folder before anything else sees it: step back out and take it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (!choosesFolderAsItem(stdPath(folder), packagesAsItems_)) return;
        setDirectory(QFileInfo(folder).absolutePath());
        selectFile(folder);
        accept();
    });
}

void FilePanel::addMessage(const std::string& message) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (message.empty() || !grid) return;
    auto* label = new QLabel(toQString(message), this);
    label->setWordWrap(true);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

void FilePanel::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && choosesFolderAsItem(stdPath(files.front()), packagesAsItems_)) {
        package_ = QFileInfo(files.front()).absoluteFilePath();
        lastChosenFolder() = QFileInfo(files.front()).absolutePath();
        QDialog::accept();
        return;
    }
    package_.reset();
    QFileDialog::accept();
    if (result() == QDialog::Accepted) lastChosenFolder() = directory().absolutePath();
}

std::vector<std::filesystem::path> FilePanel::chosen() const {
    if (result() != QDialog::Accepted) return {};
    if (package_) return {stdPath(*package_)};
    std::vector<std::filesystem::path> files;
    for (const QString& file : selectedFiles())
        files.push_back(stdPath(file));
    return files;
}

std::vector<std::filesystem::path> DialogsPanel::openFiles(const OpenOptions& options) {
    FilePanel panel(window_, options);
    panel.exec();
    return panel.chosen();
}

std::optional<std::filesystem::path> DialogsPanel::saveFile(const SaveOptions& options) {
    FilePanel panel(window_, options);
    panel.exec();
    const auto chosen = panel.chosen();
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

bool DialogsPanel::confirmSecond(const Confirmation& confirmation) {
    QMessageBox box(window_);
    box.setText(toQString(confirmation.message));
    box.setInformativeText(toQString(confirmation.informativeText));
    QPushButton* first = box.addButton(toQString(confirmation.firstButton), QMessageBox::RejectRole);
    QPushButton* second = box.addButton(toQString(confirmation.secondButton), QMessageBox::AcceptRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == second;
}

void DialogsPanel::reveal(const std::filesystem::path& file) {
    // File managers that implement the freedesktop interface open the folder with the file
    // selected; without one, opening the folder at least shows it.
    const QUrl folder = QUrl::fromLocalFile(qtPath(file.parent_path()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(qtPath(file)).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* w) {
                         if (w->isError()) QDesktopServices::openUrl(folder);
                         w->deleteLater();
                     });
}

} // namespace zb
