/*
 * Hands a finished movie to the upload window, which lives in a shared library beside the
 * executable. presentUpload checks uploadBlocker first, then loads the library, resolves its entry
 * point and passes it a Qt copy of the hand-over. A failure at any of these steps ends in one
 * modal warning that carries the reason.
 */
#include "app/UploadModule.h"

#include "model/Localization.h"
#include "upload/UploadRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMessageBox>

#include <unistd.h>

namespace zb {

namespace {

QString modulePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(uploadModuleFile));
}

void tell(QWidget* parent, const QString& reason) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(
        L10n::choose("アップロード画面を開けません", "The upload window cannot open")));
    box.setInformativeText(reason);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

bool uploadModuleInstalled() {
    return QFileInfo(modulePath()).isFile();
}

// An empty result means the engine may start. For root, the sandbox variable must be exactly "1"
// ("true" still blocks), while the flag may stand anywhere among others, as in "--disable-gpu
// --no-sandbox".
std::optional<QString> uploadBlocker() {
    if (geteuid() != 0) return std::nullopt;
    // Only the environment may switch the sandbox off; the program never does it by itself.
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1" ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")))
        return std::nullopt;
    return QString::fromStdString(L10n::choose(
        "Webエンジン（Qt WebEngine）は安全のため root "
        "ユーザーでは動きません。通常のユーザーで起動してください。",
        "The web engine (Qt WebEngine) does not run as the root user, for safety. Start the program "
        "as a normal user."));
}

void presentUpload(const UploadHandOver& handOver, QWidget* parent) {
    if (const auto blocker = uploadBlocker()) {
        tell(parent, *blocker);
        return;
    }
    // Static, so later calls reuse the loaded library; after a failed load isLoaded() stays false
    // and the next call tries again.
    static QLibrary module;
    if (!module.isLoaded()) {
        module.setFileName(modulePath());
        if (!module.load()) {
            tell(parent, QString::fromStdString(L10n::choose("Webエンジンを読み込めませんでした: ",
                                                             "The web engine could not be loaded: ")) +
                             module.errorString());
            return;
        }
    }
    // The cast is unchecked: the module's exported function must match UploadPresentFunction
    // exactly.
    const auto present = reinterpret_cast<UploadPresentFunction>(module.resolve(uploadPresentSymbol));
    if (!present) {
        tell(parent, module.errorString());
        return;
    }
    UploadRequest request;
    request.app = QString::fromStdString(handOver.app);
    request.title = QString::fromStdString(handOver.title);
    request.english = L10n::english();
    // Paths go over as their native bytes, decoded the way Qt decodes file names.
    for (const auto& file : handOver.files)
        request.files << QFile::decodeName(QByteArray::fromStdString(file.string()));
    QString failure;
    // The failure text is read only when the module returns false.
    if (!present(request, parent, &failure)) tell(parent, failure);
}

} // namespace zb
