/*
 * Builds the menu bar once and afterwards changes its texts, enabled states and check marks.
 * Enabling runs in two steps: flags() gathers a snapshot from the store, the updater, the delegate
 * and the keyboard map, and menuCommandEnabled judges it without touching anything else. Store and
 * updater signals lead to refresh, a language change leads to showLanguage, and an opening menu
 * runs both. A triggered item passes the same test again before its action runs.
 */
#include "app/AppMenus.h"

#include "app/AppDelegate.h"
#include "app/AppUpdates.h"
#include "editor/KeyboardMap.h"
#include "editor/KeyboardMonitor.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace zb {

bool menuCommandEnabled(MenuCommand command, const MenuFlags& f) {
    switch (command) {
    case MenuCommand::settings:
    case MenuCommand::checkForUpdates:
    case MenuCommand::quit:
        return true;
    case MenuCommand::automaticChecks:
        return f.updatesReady;
    case MenuCommand::newProject:
    case MenuCommand::openProject:
    case MenuCommand::save:
    case MenuCommand::undo:
    case MenuCommand::redo:
        // Undo and redo do not depend on whether there is a step to take back, so they stay
        // enabled with an empty history.
        return !f.cutoutEditing && !f.projectBusy;
    case MenuCommand::importVideo:
    case MenuCommand::shareZip:
        return !f.cutoutEditing && !f.projectBusy && !f.showingProjectStart;
    case MenuCommand::copy:
        return f.canCopy;
    case MenuCommand::paste:
        return f.canPaste;
    case MenuCommand::addCrossDissolve:
        // With the feature installed and an editable timeline, an empty selection still disables
        // the item.
        return f.transitionsAvailable && f.canEditTimeline && !f.timelineSelectionEmpty;
    case MenuCommand::addTitle:
        // The gates on sheets, modal windows and text focus are not part of this rule. The
        // delegate tests them when the command runs, so an enabled item may still do nothing.
        return f.titlesAvailable && f.canAddOpeningTitle && !f.showingProjectStart;
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new command lacks a rule.
    return false;
}

// The store, updater and delegate are held by reference and used whenever an item fires, so they
// must outlive the menus.
AppMenus::AppMenus(QMenuBar* bar, EditorStore& store, AppUpdates& updates, AppDelegate& delegate,
                   Actions actions, QObject* parent)
    : QObject(parent), store_(store), updates_(updates), delegate_(delegate), callbacks_(std::move(actions)) {
    app_ = bar->addMenu("ZEMBROLITE");
    add(app_, MenuCommand::settings, QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (callbacks_.showSettings) callbacks_.showSettings();
    });
    app_->addSeparator();
    add(app_, MenuCommand::checkForUpdates, {}, [this] { updates_.check(); });
    // Passing no function makes add() skip its own connection, because this item needs the checked
    // state that the signal carries.
    QAction* automatic = add(app_, MenuCommand::automaticChecks, {}, nullptr);
    automatic->setCheckable(true);
    // The toggle writes the updater's setting only; the shown state comes back from the updater.
    connect(automatic, &QAction::triggered, this, [this](bool on) {
        // Qt has already flipped the check mark by now. If the updater is not ready, nothing is
        // written and the refresh below puts the mark back.
        if (menuCommandEnabled(MenuCommand::automaticChecks, flags())) updates_.setAutomaticChecks(on);
        refresh();
    });
    app_->addSeparator();
    add(app_, MenuCommand::quit, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (callbacks_.quit) callbacks_.quit();
    });

    // The title stays empty until showLanguage fills it in at the end of the constructor.
    file_ = bar->addMenu(QString());
    add(file_, MenuCommand::newProject, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { store_.newProject(); });
    add(file_, MenuCommand::openProject, QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { store_.openProject(); });
    add(file_, MenuCommand::save, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { store_.save(); });
    add(file_, MenuCommand::importVideo, QKeySequence(Qt::CTRL | Qt::Key_I),
        [this] { store_.importPanel(); });
    add(file_, MenuCommand::shareZip, {}, [this] { store_.shareProject(); });

    edit_ = bar->addMenu(QString());
    add(edit_, MenuCommand::undo, QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { store_.undo(); });
    add(edit_, MenuCommand::redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { store_.redo(); });
    edit_->addSeparator();
    // The keyboard map takes Ctrl+C and Ctrl+V wherever they act, before these shortcuts; the
    // items do the same from the menu.
    add(edit_, MenuCommand::copy, QKeySequence(Qt::CTRL | Qt::Key_C), [this] { runClipboardKey(false); });
    add(edit_, MenuCommand::paste, QKeySequence(Qt::CTRL | Qt::Key_V), [this] { runClipboardKey(true); });
    edit_->addSeparator();
    add(edit_, MenuCommand::addCrossDissolve, QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        if (features.addDefaultTransitions) features.addDefaultTransitions(store_);
    });
    // Qt::META is the Control key on macOS and the Windows key on Windows, which keeps this apart
    // from the Ctrl+T above.
    add(edit_, MenuCommand::addTitle, QKeySequence(Qt::META | Qt::Key_T),
        [this] { delegate_.addTitleFromMenu(); });

    language_ = bar->addMenu(toQString(languagePickerTitle));
    language_->addSection(toQString(languagePickerTitle));
    languageOptions_ = new QActionGroup(this);
    languageOptions_->setExclusive(true);
    for (const DisplayLanguage option : allCases<DisplayLanguage>()) {
        QAction* a = language_->addAction(QString());
        a->setCheckable(true);
        // The raw value identifies the option when it is chosen, so the handler does not depend on
        // the visible label, which showLanguage rewrites.
        a->setData(toQString(rawValue(option)));
        languageOptions_->addAction(a);
    }
    connect(languageOptions_, &QActionGroup::triggered, this, [](QAction* a) {
        if (const auto option = enumFromRaw<DisplayLanguage>(a->data().toString().toStdString()))
            AppLanguage::shared().setSelection(*option);
    });

    // Opening a menu re-reads the focus and the clipboard, whose changes reach no signal connected
    // here.
    for (QMenu* menu : {app_, file_, edit_, language_})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            showLanguage();
            refresh();
        });
    connect(&store_, &EditorStore::changed, this, &AppMenus::refresh);
    connect(&updates_, &AppUpdates::stateChanged, this, &AppMenus::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &AppMenus::showLanguage);
    // Both calls look commands up with at(), which throws for a missing one, so they must follow
    // the last add().
    showLanguage();
    refresh();
}

QAction* AppMenus::add(QMenu* menu, MenuCommand command, const QKeySequence& shortcut,
                       std::function<void()> run) {
    QAction* a = menu->addAction(QString());
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    // Lets the shortcut work while another window of the application has the focus.
    a->setShortcutContext(Qt::ApplicationShortcut);
    if (run)
        connect(a, &QAction::triggered, this, [this, command, run = std::move(run)] {
            // The flags may have changed since the item was last enabled.
            if (menuCommandEnabled(command, flags())) run();
        });
    // One item is kept per command; adding the same command twice would leave the first item out
    // of later refreshes.
    actions_[command] = a;
    return a;
}

MenuFlags AppMenus::flags() const {
    MenuFlags f;
    f.cutoutEditing = store_.cutoutEditing();
    f.projectBusy = store_.projectBusy();
    f.showingProjectStart = store_.showingProjectStart();
    f.updatesReady = updates_.ready();
    f.transitionsAvailable = bool(features.addDefaultTransitions);
    f.canEditTimeline = canEditTimeline(store_);
    f.timelineSelectionEmpty = store_.timelineSelection.empty();
    f.titlesAvailable =
        bool(delegate_.titles.addOpeningTitleShortcut) && bool(delegate_.titles.canAddOpeningTitle);
    // The availability test short-circuits, so an empty function is not called.
    f.canAddOpeningTitle = f.titlesAvailable && delegate_.titles.canAddOpeningTitle(store_);
    const KeyEnvironment keys = keyEnvironment();
    // These calls ask for a decision without performing it. Enabling and running therefore share
    // one rule.
    f.canCopy = clipboardKeyDecision(false, keys).consume;
    f.canPaste = clipboardKeyDecision(true, keys).consume;
    return f;
}

KeyEnvironment AppMenus::keyEnvironment() const {
    KeyEnvironment keys = delegate_.keyboard().environment();
    QWidget* popup = QApplication::activePopupWidget();
    // An open menu is itself a popup, which would otherwise pass for a sheet and disable Copy and
    // Paste just as the user reaches for them. The real sheet state of the active window replaces
    // it. Popups that are not menus of this bar keep the monitor's answer.
    if (popup && (popup == app_ || popup == file_ || popup == edit_ || popup == language_))
        keys.sheet = KeyWindowState::current().sheetOrHasSheet;
    return keys;
}

void AppMenus::runClipboardKey(bool paste) {
    KeyboardMonitor& keyboard = delegate_.keyboard();
    // The decision is made afresh here, since the focus or clipboard may have moved on since the
    // item was enabled.
    keyboard.perform(clipboardKeyDecision(paste, keyEnvironment()));
}

void AppMenus::refresh() {
    // One snapshot serves the whole pass, so the items agree with one another.
    const MenuFlags f = flags();
    for (const auto& [command, a] : actions_)
        a->setEnabled(menuCommandEnabled(command, f));
    QAction* automatic = actions_.at(MenuCommand::automaticChecks);
    // setChecked does not emit triggered, so showing the updater's value does not write it back to
    // the updater.
    automatic->setChecked(updates_.automaticChecks());
}

void AppMenus::showLanguage() {
    app_->setTitle("ZEMBROLITE");
    file_->setTitle(toQString(L10n::choose("ファイル", "File")));
    edit_->setTitle(toQString(L10n::text("編集")));
    const auto set = [this](MenuCommand c, const std::string& text) {
        actions_.at(c)->setText(toQString(text));
    };
    set(MenuCommand::settings, L10n::choose("設定…", "Settings…"));
    set(MenuCommand::checkForUpdates, L10n::text("アップデートを確認…"));
    set(MenuCommand::automaticChecks, L10n::text("アップデートを自動で確認"));
    set(MenuCommand::quit, L10n::choose("ZEMBROLITEを終了", "Quit ZEMBROLITE"));
    set(MenuCommand::newProject, L10n::text("新規プロジェクト"));
    set(MenuCommand::openProject, L10n::text("プロジェクトを開く…"));
    set(MenuCommand::save, L10n::text("保存…"));
    set(MenuCommand::importVideo, L10n::text("映像をIMPORT…"));
    set(MenuCommand::shareZip, L10n::text("共有用ZIPを作成…"));
    set(MenuCommand::undo, L10n::text("取り消す"));
    set(MenuCommand::redo, L10n::text("やり直す"));
    set(MenuCommand::copy, L10n::text("コピー"));
    set(MenuCommand::paste, L10n::text("貼り付け"));
    set(MenuCommand::addCrossDissolve, L10n::choose("クロスディゾルブを追加", "Add Cross Dissolve"));
    set(MenuCommand::addTitle, L10n::choose("タイトルを追加", "Add Title"));
    const auto options = allCases<DisplayLanguage>();
    const auto items = languageOptions_->actions();
    // Labels and items are matched by index, which works because the constructor added the items
    // in the order of allCases. Changing either order alone would put labels on the wrong options.
    for (int i = 0; i < int(options.size()) && i < items.size(); ++i) {
        items[i]->setText(toQString(languageOptionLabel(options[i])));
        // This emits no triggered signal either, so it does not lead back into setSelection.
        items[i]->setChecked(options[i] == AppLanguage::shared().selection());
    }
}

} // namespace zb
