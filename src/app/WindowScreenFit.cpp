#include "app/WindowScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace zb {

namespace {

// A scroll area that asks for the whole of its body, so a window lays it out unscrolled wherever
// the screen has the room; the room for its scroll bar is asked for only while it scrolls, so
// the body keeps its width then too. A body that grows later (a taller picture in it) makes its
// window take the room the screen has for it.
class BodyScrollArea : public QScrollArea {
  public:
    explicit BodyScrollArea(QWidget* parent) : QScrollArea(parent) {
        // The scroll bar's range tells whether the body is taller than what it is shown in.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this](int, int maximum) { setScrolls(maximum > 0); });
    }
    QSize sizeHint() const override {
        const QWidget* body = widget();
        if (!body) return QScrollArea::sizeHint();
        return body->sizeHint() + QSize(scrollRoom(), 0);
    }
    QSize minimumSizeHint() const override {
        const QWidget* body = widget();
        return {(body ? body->minimumSizeHint().width() : 0) + scrollRoom(), 80};
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest && !refitting_) {
            // Once the body has laid itself out anew (the request is handled after this filter).
            refitting_ = true;
            QTimer::singleShot(0, this, [this] {
                refitting_ = false;
                QWidget* w = window();
                if (w->isVisible()) fitWindowToScreen(*w);
            });
        }
        return QScrollArea::eventFilter(watched, event);
    }

  private:
    void setScrolls(bool scrolls) {
        if (scrolls == scrolls_) return;
        scrolls_ = scrolls;
        updateGeometry();
        // The window widens for the scroll bar through its minimum size; it gives that room back
        // once it has laid itself out without the bar.
        QWidget* w = window();
        if (scrolls || w == this) return;
        const int room = verticalScrollBar()->sizeHint().width();
        QTimer::singleShot(0, w, [w = QPointer<QWidget>(w), room] {
            if (w) w->resize(std::max(w->width() - room, w->minimumWidth()), w->height());
        });
    }
    int scrollRoom() const { return scrolls_ ? verticalScrollBar()->sizeHint().width() : 0; }
    bool scrolls_ = false;
    bool refitting_ = false;
};

// Watches a window just shown for its frame (see `whenFramed`).
class FrameWatch : public QObject {
  public:
    FrameWatch(QWidget& window, std::function<void()> framed)
        : QObject(&window), window_(window), framed_(std::move(framed)) {
        window.installEventFilter(this);
        QTimer::singleShot(0, this, [this] { check(); });
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

  private:
    void check() {
        if (done_ || !window_.isVisible() || window_.frameGeometry().size() == window_.geometry().size())
            return;
        done_ = true;
        window_.removeEventFilter(this);
        deleteLater();
        framed_();
    }
    QWidget& window_;
    std::function<void()> framed_;
    bool done_ = false;
};

} // namespace

void whenFramed(QWidget& window, std::function<void()> framed) {
    new FrameWatch(window, std::move(framed));
}

QRect fittedFrame(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x =
        std::clamp(frame.x(), available.left(), available.left() + available.width() - size.width());
    const int y =
        std::clamp(frame.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

void fitWindowToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || !window.isWindow()) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The frame the window manager puts around the window, kept out of the window's own size.
    const QSize margins = frame.size() - window.geometry().size();
    // A window opens at most two thirds of the screen high; one whose content asks for more
    // (and scrolls where it gets less) takes what the screen has for it.
    const QSize room = available.size() - margins;
    const QSize inner = window.size().expandedTo(window.sizeHint().boundedTo(room)).boundedTo(room);
    const QRect fitted = fittedFrame(QRect(frame.topLeft(), inner + margins), available);
    if (fitted == frame) return;
    if (inner != window.size()) {
        window.setMaximumSize(window.maximumSize().boundedTo(room));
        window.resize(inner);
    }
    window.move(fitted.topLeft());
}

QScrollArea* scrollingBody(QWidget* body, QWidget* parent) {
    auto* area = new BodyScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(body);
    return area;
}

WindowScreenFit::WindowScreenFit(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

bool WindowScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window == mainWindow_ || !qobject_cast<QDialog*>(window)) return false;
    fitWindowToScreen(*window);
    // The window manager frames and places the window once it is mapped; fit once more then.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (w && w->isVisible()) fitWindowToScreen(*w);
    });
    return false;
}

} // namespace zb
