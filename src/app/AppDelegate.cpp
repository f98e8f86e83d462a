/*
 * Ties application-wide events to the editor store: key events through an installed filter, loss
 * of focus, files handed over, quitting and the add-title command. The store arrives after
 * construction through setStore, so the paths here check for a null store before using it. Code
 * that writes the store's fields directly calls markChanged afterwards. The title command takes a
 * snapshot of the window state first and then tests it in a free function that does not query the
 * widgets itself.
 */
#include "app/AppDelegate.h"

#include "editor/KeyboardMonitor.h"
#include "materials/MaterialPresetEditing.h"
#include "model/Localization.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/EditorStore.h"
#include "store/HoldToPlay.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QUrl>

namespace zb {

KeyWindowState KeyWindowState::current() {
    return of(QApplication::activeWindow());
}

KeyWindowState KeyWindowState::of(QWidget* key) {
    KeyWindowState state;
    // A null window leaves sheetOrHasSheet false, while the modal window and the text focus are
    // still looked up.
    state.exists = key != nullptr;
    state.modalWindow = QApplication::activeModalWidget() != nullptr;
    if (key) {
        // Window modality alone makes a sheet. A dialog with a parent also counts when it is
        // application-modal, but a modeless one does not.
        const bool isSheet = key->windowModality() == Qt::WindowModal ||
                             (qobject_cast<QDialog*>(key) && key->parentWidget() != nullptr &&
                              key->windowModality() != Qt::NonModal);
        bool hasSheet = false;
        // Hidden windows stay in Qt's top-level list, so without the visibility test a sheet that
        // was closed but not destroyed would still count.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != key && top->isVisible() && top->windowModality() == Qt::WindowModal &&
                top->parentWidget() && top->parentWidget()->window() == key)
                hasSheet = true;
        state.sheetOrHasSheet = isSheet || hasSheet;
    }
    QWidget* focus = QApplication::focusWidget();
    // The application may have no focus widget while the window still remembers one of its own. A
    // null focus passes through the casts below and gives false.
    if (!focus && key) focus = key->focusWidget();
    state.textFocus = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                      qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
    return state;
}

bool titleFromMenuAllowed(const EditorStore* store, const TitleCommands& titles,
                          const KeyWindowState& window) {
    if (!store) return false;
    // The functions are tested before the call because calling an empty std::function throws.
    if (!titles.canAddOpeningTitle || !titles.addOpeningTitleShortcut || !titles.canAddOpeningTitle(*store))
        return false;
    if (store->showingIntro || store->squadLibraryPresented) return false;
    if (!window.exists || window.sheetOrHasSheet || window.modalWindow || window.textFocus) return false;
    if (store->pitchCoverCropping || store->pitchCoverAdjusting) return false;
    return !store->playerRepairPicking.has_value();
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    keyboard_ = new KeyboardMonitor(this);
    keyboard_->commands.addTitle = [this] { addTitleFromMenu(); };
    keyboard_->commands.recallMaterialPreset = [](EditorStore& store, int shortcut) {
        return zb::recallMaterialPreset(store, shortcut);
    };
    keyboard_->commands.cancelPitchCoverEditing = [](EditorStore& store) {
        zb::cancelPitchCoverEditing(store);
    };
    keyboard_->commands.cancelChoosingPlayerRepairSource = [](EditorStore& store) {
        zb::cancelChoosingPlayerRepairSource(store);
    };
    qApp->installEventFilter(keyboard_);
    // Inactive, hidden and suspended states count alike as losing the focus.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) resign();
    });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setStore(EditorStore* store) {
    store_ = store;
    // The old hold object goes before the new one is made, and the monitor then receives the store
    // and hold together, so it is not left with the deleted pointer. A null store clears both.
    delete hold_;
    hold_ = store ? new HoldToPlay(*store, HoldToPlay::defaultHoldMilliseconds, this) : nullptr;
    keyboard_->setStore(store, hold_);
}

void AppDelegate::resign() {
    if (store_) {
        store_->setRate(0);
        store_->movementPreviewID.reset();
        store_->markChanged();
    }
    if (hold_) hold_->cancel();
}

void AppDelegate::open(const QStringList& items, const QString& workingDirectory) {
    if (items.isEmpty()) return;
    if (!store_) {
        // Resolved now: the working directory belongs to the caller.
        const auto local = localFileFromArgument(items.first(), workingDirectory);
        // A refused item is kept as it was given, so that opening it later can meet the same
        // refusal and report it.
        pendingProjectURL = std::holds_alternative<std::filesystem::path>(local)
                                ? QString::fromStdString(std::get<std::filesystem::path>(local).string())
                                : items.first();
        return;
    }
    openItem(items.first(), workingDirectory);
}

void AppDelegate::openItem(const QString& item, const QString& workingDirectory) {
    if (!store_) return;
    const auto local = localFileFromArgument(item, workingDirectory);
    // The variant holds either a refusal message or an accepted path. Returning here guarantees
    // that the std::get below finds a path.
    if (const auto* message = std::get_if<std::string>(&local)) {
        store_->error = *message;
        store_->markChanged();
        return;
    }
    store_->openProjectURL(std::get<std::filesystem::path>(local));
}

bool AppDelegate::shouldTerminate() {
    if (!store_) return true;
    // The question comes first: if the user declines, the analysis and the export carry on
    // untouched.
    if (!store_->confirmDiscard()) return false;
    // An analysis would otherwise run on to its end while the program waits to close.
    store_->cancelTracking();
    // A clean project may quit during an export, but not with the export's temporary file left
    // beside its destination: the export is stopped (which removes it) first.
    if (store_->exporting && cancelExport) cancelExport(*store_);
    return true;
}

void AppDelegate::addTitleFromMenu() {
    if (!titleFromMenuAllowed(store_, titles, KeyWindowState::current())) return;
    titles.addOpeningTitleShortcut(*store_);
    // A counter rather than a flag, so that two requests in a row still give different values.
    ++store_->titleLibraryRequest;
    store_->markChanged();
}

} // namespace zb
