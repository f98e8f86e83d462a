#include "app/ZembroliteApp.h"

#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/DialogFocusReturn.h"
#include "app/MainWindowSize.h"
#include "app/RootView.h"
#include "app/WindowScreenFit.h"
#include "clips/ClipTransitions.h"
#include "editor/KeyboardMonitor.h"
#include "export/ExportTask.h"
#include "model/AppLanguage.h"
#include "model/LanguageSettingsView.h"
#include "model/Localization.h"
#include "store/DialogsPanel.h"
#include "store/PreviewDisplayClock.h"
#include "store/PreviewWorkerThread.h"
#include "store/QtAudioBackend.h"
#include "store/QtPasteboard.h"
#include "timeline/TimelineCanvasView.h"
#include "titles/OpeningTitleEditing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// Places `window` (a top-level window of its own, not a dialog, so Qt does not place it) centred
// over `owner` and inside the screen `owner` is on. Done by the program itself: without a window
// manager, or with one that places new windows at a corner, it would open wherever the window
// system puts it.
void centreOver(QWidget& window, const QWidget& owner) {
    // Its size once shown stays the user's.
    if (!window.windowHandle()) window.adjustSize();
    QRect frame(QPoint(0, 0), window.frameGeometry().size().expandedTo(window.size()));
    frame.moveCenter(owner.frameGeometry().center());
    if (const QScreen* screen = owner.screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(
            std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width() + 1)));
        frame.moveTop(
            std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height() + 1)));
    }
    window.move(frame.topLeft());
}

// Notes that Escape was typed in an open list (a combo box's) until the key has been handled:
// the list closes on it and hands the key on to its window, where a window's own Escape would
// then close the whole window.
class ListEscape : public QObject {
  public:
    using QObject::QObject;
    bool closedList() const { return closedList_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && !closedList_) {
            closedList_ = true;
            QTimer::singleShot(0, this, [this] { closedList_ = false; });
        }
        return false;
    }

  private:
    bool closedList_ = false;
};

} // namespace

ZembroliteApp::ZembroliteApp(AppOptions options) {
    delegate_ = std::make_unique<AppDelegate>();
    if (options.window) {
        window_.reset(options.window);
    } else {
        window_ = std::make_unique<QMainWindow>();
        window_->setWindowTitle("ZEMBROLITE");
        MainWindowSize::fitToScreen(*window_);
    }
    window_->installEventFilter(this);
    new DialogFocusReturn(window_.get(), this);
    new WindowScreenFit(window_.get(), this);

    EditorServices services;
    if (options.services) {
        services = *options.services;
    } else {
        services.dialogs = std::make_shared<DialogsPanel>(window_.get());
        services.clock = std::make_shared<PreviewDisplayClock>();
        services.audio = std::make_shared<QtAudioBackend>();
        services.previewWorker = std::make_shared<PreviewWorkerThread>();
        services.pasteboard = std::make_shared<QtPasteboard>();
    }
    EditorStoreOptions storeOptions = options.store;
    storeOptions.demo = false;
    store_ = std::make_unique<EditorStore>(std::move(services), storeOptions);
    delegate_->cancelExport = [](EditorStore& store) { ExportTask::of(store).cancelAndWait(); };
    delegate_->titles = {.canAddOpeningTitle = canAddOpeningTitle, .addOpeningTitleShortcut = addOpeningTitleShortcut};

    UpdateAlerts alerts = options.updateAlerts;
    if (!alerts.show)
        alerts.show = [this](const std::string& message, const std::string& informative) {
            QMessageBox box(window_.get());
            box.setIcon(QMessageBox::Information);
            box.setWindowTitle("ZEMBROLITE");
            box.setText(QString::fromStdString(message));
            box.setInformativeText(QString::fromStdString(informative));
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
        };
    // No updater is built into this program: the checker stays "not configured".
    updates_ = std::make_unique<AppUpdates>(options.updateConfiguration, nullptr, std::move(alerts));

    root_ = new RootView(*store_, options.reduceMotion, nullptr, options.splash);
    window_->setCentralWidget(root_);
    menus_ = new AppMenus(window_->menuBar(), *store_, *updates_, *delegate_,
                          {.showSettings =
                               [this] {
                                   QWidget* w = settingsWindow();
                                   if (!w->isVisible()) {
                                       centreOver(*w, *window_);
                                       // Once more with the frame the window manager gives it.
                                       whenFramed(*w, [w, this] { centreOver(*w, *window_); });
                                   }
                                   w->show();
                                   w->raise();
                                   w->activateWindow();
                               },
                           .quit =
                               [this] {
                                   // Other windows (settings) do not keep a program alive that
                                   // was asked to quit.
                                   if (window_->close()) QApplication::quit();
                               }},
                          this);
    menus_->features.addDefaultTransitions = [](EditorStore& store) { addDefaultTransitions(store); };
    menus_->refresh();
    // Known only now that the menu bar has taken its share of the window.
    root_->setMinimumFrame(MainWindowSize::contentMinimum(*window_));

    // Ctrl+T of the keyboard map runs what the menu item runs, once a feature installs it.
    delegate_->keyboard().commands.addDefaultTransitions = [this](EditorStore& store) {
        if (menus_->features.addDefaultTransitions) menus_->features.addDefaultTransitions(store);
    };

    delegate_->keyboard().setEditorWindow(window_.get());
    installTimelineTransitionKeys(delegate_->keyboard().commands);
    installTimelineTitleDragKeys(delegate_->keyboard().commands);

    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ZembroliteApp::languageChanged);
    const QLocale locale(QString::fromStdString(L10n::resolvedLanguage()));
    QLocale::setDefault(locale);
    window_->setLocale(locale);
}

ZembroliteApp::~ZembroliteApp() {
    delete settings_.data();
    // The window's views observe the store: they go first.
    window_.reset();
    store_.reset();
}

bool ZembroliteApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close && !delegate_->shouldTerminate()) {
        event->ignore();
        return true;
    }
    return false;
}

QWidget* ZembroliteApp::settingsWindow() {
    if (!settings_) {
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* box = new QVBoxLayout(w);
        box->setContentsMargins(20, 20, 20, 20);
        box->addWidget(new LanguageSettingsView(AppLanguage::shared(), w));
        const auto title = [w] {
            w->setWindowTitle(QString::fromStdString(L10n::choose("設定", "Settings")));
        };
        connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, w, title);
        title();
        // Escape and Ctrl+W close it, as they close a sheet: without a window manager (or with one
        // that draws no title bar) they are the only way.
        // Escape that closes the open language list closes only the list.
        auto* listEscape = new ListEscape(w);
        for (QComboBox* list : w->findChildren<QComboBox*>())
            list->view()->installEventFilter(listEscape);
        connect(new QShortcut(QKeySequence(Qt::Key_Escape), w), &QShortcut::activated, w, [w, listEscape] {
            if (!listEscape->closedList()) w->close();
        });
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), w), &QShortcut::activated, w, &QWidget::close);
        settings_ = w;
    }
    return settings_;
}

void ZembroliteApp::show() {
    window_->show();
    if (appeared_) return;
    MainWindowSize::refitOnceFramed(
        *window_, [this] { root_->setMinimumFrame(MainWindowSize::contentMinimum(*window_)); });
    appeared_ = true;
    delegate_->setStore(store_.get());
    updates_->setStore(store_.get());
    updates_->start();
    if (delegate_->pendingProjectURL) {
        const QString pending = *delegate_->pendingProjectURL;
        delegate_->pendingProjectURL.reset();
        delegate_->openItem(pending, QDir::currentPath());
    }
    window_->raise();
    window_->activateWindow();
}

void ZembroliteApp::languageChanged() {
    const QLocale locale(QString::fromStdString(L10n::resolvedLanguage()));
    QLocale::setDefault(locale);
    window_->setLocale(locale);
    store_->markChanged();
}

} // namespace zb
