/*
 * Takes an upload request from the choice of a file to an open window. The request is checked, the
 * user picks one file, the file is tested against the upload rules, and only then is a window
 * built, registered by its id and shown. A cancelled choice ends quietly, while a refused file or
 * a failed window is reported through the alert. The question and the alert are replaceable
 * function objects, so the flow can run without its dialogs. The check for the web engine is
 * separate and has to come before the flow, as the window depends on that engine.
 */
#include "upload/VideoUpload.h"

#include "upload/DQUploadWindow.h"
#include "upload/UploadRules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zb::VideoUpload {

namespace {

std::optional<int> askWithDialog(const QStringList& items, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("uploadQuestion"));
    dialog.setWindowTitle(QStringLiteral("DREVANQUIL"));
    auto* column = new QVBoxLayout(&dialog);
    auto* message = new QLabel(upload::wording("DREVANQUILへアップロード", "Upload to DREVANQUIL"), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    auto* informative = new QLabel(
        upload::wording(
            "送信する映像を選びます。次の画面でログインし、チーム・タイトル・種類を確認して送信します。"
            "PCの映像は残ります。複数アングルは1本ずつ登録します。",
            "Choose the movie to send. On the next screen, sign in, check the team, title and type, "
            "and send it. The movie stays on this computer. Register several angles one at a time."),
        &dialog);
    informative->setWordWrap(true);
    column->addWidget(informative);
    auto* menu = new QComboBox(&dialog);
    menu->setObjectName(QStringLiteral("uploadFiles"));
    menu->setFixedSize(430, 28);
    menu->addItems(items);
    column->addWidget(menu);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* open = buttons->addButton(upload::wording("送信画面を開く", "Open the upload page"),
                                           QDialogButtonBox::AcceptRole);
    buttons->addButton(upload::wording("取消", "Cancel"), QDialogButtonBox::RejectRole);
    open->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // An empty list leaves the combo box at index -1, which is treated like a cancel. The index is
    // read while the dialog, which owns the menu, still exists.
    if (dialog.exec() != QDialog::Accepted || menu->currentIndex() < 0) return std::nullopt;
    return menu->currentIndex();
}

void alertWithBox(const QString& message, QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

// A replacement returns an index into the list it was given, or none to cancel.
std::function<std::optional<int>(const QStringList&, QWidget*)> ask = askWithDialog;
std::function<void(const QString&, QWidget*)> alert = alertWithBox;

// Windows now registered, keyed by their id. The table holds plain pointers and does not delete
// them, so an entry must be taken out before its window is destroyed.
QHash<QUuid, DQUploadWindow*>& windows() {
    static QHash<QUuid, DQUploadWindow*> open;
    return open;
}

std::optional<QString> engineMissing() {
    const QString configured = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    // A path set in the environment wins over Qt's own library folder, even if it points to
    // nothing; there is no second try with the default.
    const QString helper = configured.isEmpty() ? QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                                      QStringLiteral("/QtWebEngineProcess")
                                                : configured;
    if (QFileInfo(helper).isExecutable()) return std::nullopt;
    return QStringLiteral("Qt WebEngine (QtWebEngineProcess) is not installed: ") + helper;
}

void present(const QString& app, const QString& title, const QStringList& files,
             const std::optional<QStringList>& names, const std::optional<QString>& xml, QWidget* parent) {
    static const QStringList apps{QStringLiteral("FERNOWALDIC"), QStringLiteral("ZEMBROLITE"),
                                  QStringLiteral("PLIMSOVARKET")};
    // An unknown app name or an empty file list ends the call without any message.
    if (!apps.contains(app) || files.isEmpty()) return;

    QStringList items;
    for (qsizetype i = 0; i < files.size(); ++i)
        items << (names && i < names->size() ? names->at(i) : QFileInfo(files[i]).fileName());
    const std::optional<int> chosen = ask(items, parent);
    // `ask` can be replaced, so its index is checked again before it is used on the list.
    if (!chosen || *chosen < 0 || *chosen >= files.size()) return;

    const QString file = files[*chosen];
    const auto accepted = upload::acceptFile(file);
    if (const auto* refusal = std::get_if<upload::FileRefusal>(&accepted)) {
        alert(refusal->message, parent);
        return;
    }
    DQUploadWindow* window = nullptr;
    try {
        // The refusal case has already returned, so the variant holds the size here. The parent
        // serves just the dialogs; the window is built without one.
        window = new DQUploadWindow(app, title, file, std::get<std::int64_t>(accepted), xml);
    } catch (const std::exception& e) {
        alert(QString::fromUtf8(e.what()), parent);
        return;
    }
    // Registered only once the constructor has succeeded, so a throw leaves no entry behind.
    windows().insert(window->id(), window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace zb::VideoUpload
