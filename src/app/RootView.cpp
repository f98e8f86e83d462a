#include "app/RootView.h"

#include "app/EditorRoot.h"
#include "app/MainWindowSize.h"
#include "app/OpeningView.h"
#include "app/ProjectStartView.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

QString qtext(std::string_view japanese) {
    return QString::fromStdString(L10n::text(japanese));
}

// An alert taller than its screen (one line for every file an import could not open, say) would
// have its OK button out of reach below the screen's edge. Its message then scrolls in the room the
// screen leaves, and the alert is moved onto the screen. An alert that fits is left as it is.
void keepAlertOnScreen(QMessageBox& box) {
    const QScreen* screen = box.screen();
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* message = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    if (!screen || !grid || !message) return;
    const QRect room = screen->availableGeometry();
    constexpr int frame = 40; // a window manager's title bar
    // A new message lays the alert out afresh with the message back in its place (and a scroll
    // area of an earlier message left empty).
    const int index = grid->indexOf(message);
    if (index < 0) return;
    delete box.findChild<QScrollArea*>("alertMessageScroll");
    // Put back in its place the message is shown only later: shown now, the alert takes its size.
    if (message->isHidden()) {
        message->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (box.height() + frame <= room.height()) return;

    // The message as wide as the alert laid it out, in the height the rest of the alert leaves.
    const QSize laidOut = message->size();
    const QSize others = box.size() - laidOut;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(message);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName("alertMessageScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setWidget(message);
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    scroll->setFixedSize(std::min(laidOut.width() + bar, room.width() - others.width()),
                         std::max(3 * message->fontMetrics().lineSpacing(), room.height() - frame - others.height()));
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
    scroll->show();
    box.setFixedSize(others + scroll->size());

    QRect placed(box.pos(), box.frameGeometry().size());
    if (const QWidget* owner = box.parentWidget()) placed.moveCenter(owner->window()->frameGeometry().center());
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
    placed.moveLeft(
        std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
    box.move(placed.topLeft());
}

} // namespace

// ------------------------------------------------------------------- long-operation sheet

BusySheet::BusySheet(EditorStore& store, QWidget* parent) : QDialog(parent), store_(store) {
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("ZEMBROLITE");
    setFixedWidth(380);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(30, 30, 30, 30);
    box->setSpacing(18);
    auto* title = new QLabel("ZEMBROLITE", this);
    title->setFont(Studio::font(Studio::TextStyle::headline));
    box->addWidget(title);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    box->addWidget(bar);
    activity_ = new QLabel(this);
    activity_->setFont(Studio::font(Studio::TextStyle::caption));
    activity_->setWordWrap(true);
    // At most three lines.
    activity_->setMaximumHeight(QFontMetrics(activity_->font()).lineSpacing() * 3);
    box->addWidget(activity_);
    note_ = new QLabel(this);
    note_->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(note_, Studio::TextRole::secondary);
    note_->setWordWrap(true);
    box->addWidget(note_);
    connect(&store_, &EditorStore::activityChanged, this, &BusySheet::showLanguage);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &BusySheet::showLanguage);
    showLanguage();
}

void BusySheet::showLanguage() {
    activity_->setText(QString::fromStdString(L10n::displayStatus(store_.projectActivity)));
    note_->setText(qtext("映像が大きい場合は時間がかかります。"));
}

void BusySheet::closeEvent(QCloseEvent* event) {
    if (store_.projectBusy()) event->ignore();
}

// ------------------------------------------------------------------- root view

RootView::RootView(EditorStore& store, bool reduceMotion, QWidget* parent, OpeningView* adoptedSplash)
    : QWidget(parent), store_(store) {
    content_ = new QWidget(this);
    content_->setObjectName("rootContent");
    auto* box = new QVBoxLayout(content_);
    box->setContentsMargins(0, 0, 0, 0);
    if (store_.showingIntro && adoptedSplash) {
        splash_ = adoptedSplash;
        splash_->setParent(this);
        splash_->show();
        splash_->raise();
    } else if (store_.showingIntro) {
        splash_ = new OpeningView({}, reduceMotion, this);
        splash_->raise();
    }
    setMinimumFrame(MainWindowSize::minimum);
    connect(&store_, &EditorStore::changed, this, &RootView::sync);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        if (alert_) alert_->setWindowTitle(qtext("操作を完了できませんでした"));
        if (alert_) alert_->setText(qtext("操作を完了できませんでした"));
    });
    sync();
    // Installed last: an adopted splash that was skipped already finishes at once.
    if (splash_) splash_->setFinish([this] { finishSplash(); });
}

void RootView::setMinimumFrame(QSize size) {
    setMinimumSize(size);
    // The editor holds a minimum of its own, which would push past a smaller frame.
    if (editor_) editor_->setMinimumSize(size);
}

void RootView::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    if (splash_) splash_->setGeometry(rect());
}

void RootView::finishSplash() {
    if (!store_.showingIntro) return;
    store_.showingIntro = false;
    store_.markChanged();
}

void RootView::sync() {
    syncScreens();
    syncSplash();
    syncAlert();
    syncBusy();
}

void RootView::syncScreens() {
    // While the splash shows, nothing under it takes clicks or keys.
    content_->setEnabled(!store_.showingIntro);
    auto* box = static_cast<QVBoxLayout*>(content_->layout());
    if (store_.showingProjectStart()) {
        if (!start_) {
            // A fresh start screen each time it is shown anew: empty name, media copied.
            start_ = new ProjectStartView(store_, content_);
            box->addWidget(start_);
        }
        if (editor_) editor_->hide();
        start_->show();
        // The name is what a new user types first: it takes the keys as soon as the start
        // screen is usable, without a click.
        if (content_->isEnabled() && !start_->isAncestorOf(QApplication::focusWidget()))
            start_->nameField()->setFocus(Qt::OtherFocusReason);
    } else {
        if (start_) {
            start_->hide();
            start_->deleteLater();
            start_ = nullptr;
        }
        if (!editor_) {
            editor_ = makeEditorRoot(store_, content_);
            editor_->setMinimumSize(minimumSize());
            box->addWidget(editor_);
        }
        editor_->show();
    }
}

void RootView::syncSplash() {
    if (store_.showingIntro || !splash_) return;
    OpeningView* leaving = splash_;
    splash_ = nullptr;
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", leaving);
    animation->setDuration(200);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
    animation->start();
}

void RootView::syncAlert() {
    if (!store_.error) {
        if (alert_) {
            QMessageBox* closing = alert_;
            alert_ = nullptr;
            closing->done(0);
            closing->deleteLater();
        }
        return;
    }
    const QString message = QString::fromStdString(*store_.error);
    if (!alert_) {
        alert_ = new QMessageBox(window());
        alert_->setIcon(QMessageBox::Warning);
        alert_->setStandardButtons(QMessageBox::Ok);
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setWindowTitle(qtext("操作を完了できませんでした"));
        alert_->setText(qtext("操作を完了できませんでした"));
        // OK, Escape and the window's close button all end here; each clears the error.
        connect(alert_, &QMessageBox::finished, this, [this, shown = alert_] {
            if (alert_ != shown) return;
            alert_ = nullptr;
            shown->deleteLater();
            store_.error.reset();
            store_.markChanged();
        });
        alert_->setInformativeText(message);
        alert_->open();
        keepAlertOnScreen(*alert_);
    } else if (alert_->informativeText() != message) {
        alert_->setInformativeText(message);
        keepAlertOnScreen(*alert_);
    }
}

void RootView::syncBusy() {
    if (store_.projectBusy()) {
        if (!busy_) busy_ = new BusySheet(store_, window());
        busy_->showLanguage();
        if (!busy_->isVisible()) busy_->open();
    } else if (busy_) {
        BusySheet* closing = busy_;
        busy_ = nullptr;
        closing->hide();
        closing->deleteLater();
    }
}

} // namespace zb
