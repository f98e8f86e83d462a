/*
 * Builds the row of view commands and keeps it matched to the selected segment, the language and
 * the window's layout flags. Clicks take one of two paths: viewer commands write to the shared
 * store and mark it changed, while layout, output and clip-settings commands leave as signals for
 * the window to answer. State returns through the store's change signal and the setters, and
 * checkable buttons are set with their signals blocked so that showing a value is not mistaken for
 * a click. The popover follows the same loop: the button only asks, and setClipSettingsOpen does
 * the opening.
 */
#include "editor/WorkspaceTopBar.h"

#include "app/StudioDesign.h"
#include "canvas/ProtectionBrush.h"
#include "editor/ClipFacts.h"
#include "editor/EditorFeatures.h"
#include "editor/EditorSymbols.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace zb {

namespace {

// Buttons made here take no keyboard focus, so clicking one leaves the focus, and the keys that
// depend on it, where they were.
QToolButton* barButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(Studio::font(Studio::TextStyle::caption));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The popover of the clip settings: a panel that closes when the pointer goes down elsewhere.
class Popover : public QFrame {
  public:
    // Runs after every hide, whether a click elsewhere or a call to hide() caused it; the callback
    // has to tell the two apart itself.
    std::function<void()> onHide;
    explicit Popover(QWidget* parent) : QFrame(parent, Qt::Popup) {
        setObjectName(QStringLiteral("top.clipSettingsPopover"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Studio::panel());
        setPalette(p);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->setSpacing(12);
        layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // The popover follows its panel's height as the selected clip changes kind.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

  protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (onHide) onHide();
    }
};

} // namespace

WorkspaceTopBar::WorkspaceTopBar(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("workspaceTopBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* badgeBox = new QWidget(this);
    auto* badgeLayout = new QHBoxLayout(badgeBox);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(7);
    badge_ = new QLabel(badgeBox);
    badge_->setObjectName(QStringLiteral("top.badge"));
    QFont badgeFont = Studio::font(9, QFont::Bold, Studio::FontDesign::monospaced);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    badge_->setFont(badgeFont);
    motto_ = new QLabel(badgeBox);
    motto_->setObjectName(QStringLiteral("top.motto"));
    motto_->setFont(Studio::font(10));
    Studio::setTextRole(motto_, Studio::TextRole::secondary);
    badgeLayout->addWidget(badge_);
    badgeLayout->addWidget(motto_);
    layout->addWidget(badgeBox);
    layout->addStretch(1);

    original_ = barButton("top.original", this);
    original_->setCheckable(true);
    margins_ = barButton("top.margins", this);
    view_ = barButton("top.view", this);
    view_->setPopupMode(QToolButton::InstantPopup);
    viewMenu_ = new QMenu(view_);
    viewMenu_->setObjectName(QStringLiteral("top.viewMenu"));
    view_->setMenu(viewMenu_);
    fit_ = barButton("top.fit", this);
    focus_ = barButton("top.focus", this);
    focus_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    focus_->setIconSize({12, 12});
    protect_ = barButton("top.protect", this);
    // This is a fixed build-time or feature switch read once here; showState later changes only
    // the button's visibility, not whether it is enabled.
    protect_->setEnabled(EditorFeatures::protectionEditing);
    clipSettings_ = barButton("top.clipSettings", this);
    clipSettings_->setCheckable(true);
    clipSettings_->setEnabled(false);
    for (QToolButton* b : {original_, margins_, view_, fit_, focus_, protect_, clipSettings_})
        layout->addWidget(b);

    popover_ = new Popover(this);
    // A button that is still checked means the popover closed by itself, so the window has to be
    // told. When setClipSettingsOpen closes it, the button is already unchecked and this returns
    // without a signal.
    static_cast<Popover*>(popover_)->onHide = [this] {
        if (!clipSettings_->isChecked()) return;
        {
            // Unblocked, the toggled connection would also emit clipSettingsRequested(false), and
            // the window would get the request twice.
            const QSignalBlocker blocker(clipSettings_);
            clipSettings_->setChecked(false);
        }
        emit clipSettingsRequested(false);
    };

    // Connected to toggled rather than clicked, so any unblocked setChecked call would also write
    // the store; showState therefore blocks it.
    connect(original_, &QToolButton::toggled, this, [this](bool on) {
        store_.hiddenGraphics = on;
        store_.markChanged();
    });
    connect(margins_, &QToolButton::clicked, this, [this] {
        // The request is a counter, not a flag: each click yields a new value, so a second click
        // differs from the first without anything having to reset it.
        ++store_.viewerMarginRequest;
        store_.markChanged();
    });
    connect(fit_, &QToolButton::clicked, this, [this] {
        ++store_.viewerResetRequest;
        store_.markChanged();
    });
    connect(focus_, &QToolButton::clicked, this, &WorkspaceTopBar::focusModeToggled);
    connect(protect_, &QToolButton::clicked, this, [this] { editProtection(store_); });
    // Checking the button does not show the popover. The window receives the request and answers
    // with setClipSettingsOpen.
    connect(clipSettings_, &QToolButton::toggled, this, &WorkspaceTopBar::clipSettingsRequested);
    connect(viewMenu_, &QMenu::aboutToShow, this, &WorkspaceTopBar::fillViewMenu);

    connect(&store_, &EditorStore::changed, this, &WorkspaceTopBar::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &WorkspaceTopBar::showLanguage);
    // Ends in showState, so this one call fills both the fixed texts and the parts that depend on
    // the clip.
    showLanguage();
    // Filling once now means the menu's actions exist before it is first opened.
    fillViewMenu();
}

void WorkspaceTopBar::setFocusMode(bool focusMode) {
    focusMode_ = focusMode;
    showLanguage();
}

// The flags are only stored; the menu's check marks pick them up at the next fillViewMenu, which
// runs when the menu is about to show.
void WorkspaceTopBar::setPanelsHidden(bool library, bool inspector, bool timeline) {
    libraryHidden_ = library;
    inspectorHidden_ = inspector;
    timelineHidden_ = timeline;
}

void WorkspaceTopBar::setClipEditor(QWidget* editor) {
    clipEditor_ = editor;
    // Adding the editor to the layout makes it a child of the popover, which then owns it through
    // Qt's parent relation.
    if (editor) popover_->layout()->addWidget(editor);
    clipSettings_->setEnabled(editor != nullptr);
}

bool WorkspaceTopBar::clipSettingsOpen() const {
    return clipSettings_->isChecked();
}

void WorkspaceTopBar::setClipSettingsOpen(bool open) {
    // Without an editor there is nothing to show, so a request to open is treated as a request to
    // close.
    open = open && clipEditor_ != nullptr;
    {
        // The call already comes from the window's flag; an unblocked change would send the same
        // request back to it.
        const QSignalBlocker blocker(clipSettings_);
        clipSettings_->setChecked(open);
    }
    if (!open) {
        // The button must be unchecked before this hide, because the hide callback uses its
        // checked state to detect a close the window did not ask for.
        popover_->hide();
        return;
    }
    // An open popover keeps its place, so repeating the call does not move it.
    if (popover_->isVisible()) return;
    // The size has to be settled before the move, since the width is used for centring. With a
    // button 80 wide and a popover 300 wide, the left edge lands at 40 - 150 = -110 from the
    // button's left, 4 pixels below its bottom.
    popover_->adjustSize();
    const QPoint below =
        clipSettings_->mapToGlobal(QPoint(clipSettings_->width() / 2, clipSettings_->height() + 4));
    popover_->move(below.x() - popover_->width() / 2, below.y());
    popover_->show();
}

// Also serves focus mode changes, because the focus button's text and icon depend on that flag as
// well as on the language.
void WorkspaceTopBar::showLanguage() {
    original_->setText(toQString(L10n::text("元映像")));
    original_->setToolTip(toQString(L10n::text("素材を隠して元の映像と比較")));
    margins_->setText(toQString(L10n::text("余白で編集")));
    margins_->setToolTip(toQString(L10n::text(
        "映像を小さくして周囲の余白で素材を編集。ピンチでさらに縮小できます。Nで全体表示へ戻ります。")));
    view_->setText(toQString(L10n::choose("表示", "View")));
    fit_->setText(toQString(L10n::text("全体 N")));
    fit_->setToolTip(toQString(L10n::text("ピンチで拡大・縮小、2本指スクロールで移動。Nで全体表示。")));
    focus_->setText(toQString(focusButtonText(focusMode_)));
    focus_->setIcon(
        editorSymbol(focusMode_ ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                     Studio::primaryText()));
    focus_->setToolTip(toQString(L10n::text("左右のパネルをたたんで映像を大きく表示")));
    protect_->setText(toQString(L10n::text("選手の保護")));
    clipSettings_->setText(toQString(L10n::text("クリップ設定")));
    showState();
}

// Runs on every store change, so it only copies state into widgets and must not write to the
// store.
void WorkspaceTopBar::showState() {
    const ClipFacts clip = ClipFacts::of(store_.segment());
    badge_->setText(toQString(modeBadgeWord(clip)));
    Studio::setTextRole(badge_,
                        modeBadgeAccented(clip) ? Studio::TextRole::accent : Studio::TextRole::secondary);
    motto_->setText(toQString(modeMotto(clip)));
    original_->setVisible(clip.freeze);
    {
        // Without the blocker, showing the stored value would run the toggled handler, which
        // writes it back and marks the store changed again.
        const QSignalBlocker blocker(original_);
        original_->setChecked(store_.hiddenGraphics);
    }
    margins_->setEnabled(clip.hasClip);
    protect_->setVisible(clip.freeze && !clip.titleCard);
}

void WorkspaceTopBar::fillViewMenu() {
    // Clearing deletes the actions the menu owns together with their connections, so refilling
    // does not pile up duplicate handlers.
    viewMenu_->clear();
    const auto add = [this](const char* name, const std::string& title, QKeySequence keys) {
        QAction* action = viewMenu_->addAction(toQString(title));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // The global keyboard map owns these keys; in the menu they only name them.
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    const auto toggle = [&](const char* name, const std::string& title, int digit, bool checked,
                            void (WorkspaceTopBar::*signal)(bool)) {
        // The digit keys have consecutive codes, so Key_0 + 2 is Key_2.
        QAction* action = add(name, title, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + digit)));
        action->setCheckable(true);
        // Set before the connection below is made; otherwise filling the menu with a hidden panel
        // would itself emit a change request.
        action->setChecked(checked);
        connect(action, &QAction::toggled, this, signal);
    };
    toggle("view.library", L10n::choose("ライブラリを隠す", "Hide library"), 1, libraryHidden_,
           &WorkspaceTopBar::libraryHiddenChanged);
    toggle("view.inspector", L10n::choose("インスペクターを隠す", "Hide inspector"), 2, inspectorHidden_,
           &WorkspaceTopBar::inspectorHiddenChanged);
    toggle("view.timeline", L10n::choose("タイムラインを隠す", "Hide timeline"), 3, timelineHidden_,
           &WorkspaceTopBar::timelineHiddenChanged);
    connect(add("view.reset", L10n::choose("配置をリセット", "Reset layout"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0)),
            &QAction::triggered, this, &WorkspaceTopBar::resetLayoutRequested);
    viewMenu_->addSeparator();
    connect(add("view.fullscreen", L10n::choose("映像を全画面表示", "Video fullscreen"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)),
            &QAction::triggered, this, &WorkspaceTopBar::videoFullScreenRequested);
    connect(add("view.window", L10n::choose("映像を別ウインドウで表示", "Video in separate window"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)),
            &QAction::triggered, this, &WorkspaceTopBar::videoWindowRequested);
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<std::string> names;
    for (QScreen* screen : screens)
        names.push_back(screen->name().toStdString());
    const auto entries = displayMenuEntries(names);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Object names count from 1 like the titles, while the emitted index counts from 0:
        // "view.display2" requests display 1.
        const QByteArray name = "view.display" + QByteArray::number(qsizetype(i + 1));
        const QKeySequence keys =
            entries[i].shortcutDigit
                ? QKeySequence(Qt::CTRL | Qt::META | Qt::ALT | Qt::Key(Qt::Key_0 + *entries[i].shortcutDigit))
                : QKeySequence();
        // The index is captured by value because the handler runs long after the loop has ended.
        // It refers to the screen list as read during this fill.
        connect(add(name.constData(), entries[i].title, keys), &QAction::triggered, this,
                [this, i] { emit videoDisplayRequested(int(i)); });
    }
}

} // namespace zb
