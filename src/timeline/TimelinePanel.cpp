/*
 * Builds the timeline panel, with its header, scrolling canvas and hint line, and keeps zoom and
 * scroll position in step with the store. The zoom is the base-2 logarithm of points per second
 * and is held by TimelinePanel; changes go through setZoom, which moves the slider and calls
 * TimelineScroll::synchronize. Zoom wishes from the canvas or a fit travel back through
 * zoomRequested to setZoom. Store changes refresh the controls and then synchronize, while
 * playhead moves synchronize directly. Fit and reveal requests are counters, each acted on when it
 * differs from the value last handled.
 */
#include "timeline/TimelinePanel.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "editor/EditorView.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/FilmstripCache.h"
#include "timeline/ReconnectSheet.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelineEditing.h"
#include "timeline/TimelineLayout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zb {

namespace {

QString shown(std::string_view japanese, std::string_view english) {
    return QString::fromStdString(L10n::withPlatformKeys(L10n::choose(japanese, english)));
}
QString shown(std::string_view japanese) {
    return QString::fromStdString(L10n::withPlatformKeys(L10n::text(japanese)));
}

// The slider works in hundredths of a zoom step.
constexpr int sliderSteps = 100;

} // namespace

// ---------------------------------------------------------------- scroll host

TimelineScroll::TimelineScroll(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("timelineScroll");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    canvas_ = new TimelineCanvas(store, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setObjectName("timelineHorizontalScroller");
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setObjectName("timelineVerticalScroller");
    grid->addWidget(canvas_, 0, 0);
    grid->addWidget(vbar_, 0, 1);
    grid->addWidget(hbar_, 1, 0);
    auto follow = [this] {
        // Bars hold whole numbers and change one at a time. Without the flag, setting the first
        // bar from code would send the canvas a rounded x with the other bar's old y.
        if (!adjusting_) canvas_->setOrigin(QPointF(hbar_->value(), vbar_->value()));
    };
    connect(hbar_, &QScrollBar::valueChanged, this, follow);
    connect(vbar_, &QScrollBar::valueChanged, this, follow);
    // The canvas scrolls through scrollTo as well, so the bars follow it.
    canvas_->scrollHandler = [this](QPointF o) { scrollTo(o); };
}

QSizeF TimelineScroll::contentSize() const {
    const TimelineLayout layout = canvas_->layout();
    // The extra 180 points leave room after the last clip: 60 s at 20 points per second give 1380.
    // The content is never smaller than the canvas, so a scroll range cannot become negative.
    const double w = std::max<double>(canvas_->width(), store_.project.duration() * canvas_->scale + 180);
    const double h = std::max<double>(canvas_->height(), layout.contentHeight());
    return {w, h};
}

void TimelineScroll::updateBars() {
    const QSizeF content = contentSize();
    canvas_->setContentSize(content);
    // Shrinking a range can change a bar's value and emit valueChanged; the flag keeps that from
    // moving the canvas midway.
    adjusting_ = true;
    // Rounded up so the last fraction of a point can still be reached: 1380.2 wide in a canvas of
    // 1000 gives a range of 381.
    hbar_->setRange(0, int(std::max(0.0, std::ceil(content.width() - canvas_->width()))));
    hbar_->setPageStep(std::max(canvas_->width(), 1));
    hbar_->setSingleStep(20);
    vbar_->setRange(0, int(std::max(0.0, std::ceil(content.height() - canvas_->height()))));
    vbar_->setPageStep(std::max(canvas_->height(), 1));
    vbar_->setSingleStep(20);
    adjusting_ = false;
    // The old origin may lie beyond content that has just shrunk, so it is clamped first and the
    // bars are then set from the result.
    const QPointF clamped = canvas_->clampOrigin(canvas_->origin());
    canvas_->setOrigin(clamped);
    hbar_->setValue(int(std::lround(clamped.x())));
    vbar_->setValue(int(std::lround(clamped.y())));
}

void TimelineScroll::scrollTo(QPointF origin) {
    const QPointF o = canvas_->clampOrigin(origin);
    canvas_->setOrigin(o);
    // The canvas keeps the exact origin while the bars show the nearest whole number; the flag
    // stops the rounded values from coming back.
    adjusting_ = true;
    hbar_->setValue(int(std::lround(o.x())));
    vbar_->setValue(int(std::lround(o.y())));
    adjusting_ = false;
}

void TimelineScroll::synchronize(double zoom) {
    TimelineCanvas& c = *canvas_;
    // Kept before the scale is overwritten, because the zoom step further down compares the two.
    const double oldScale = c.scale;
    c.store = &store_;
    // Zoom 0 is 1 point per second and zoom 5 is 32; the limits −5 and 7 give 0.03125 and 128.
    c.scale = std::exp2(zoom);
    c.zoomChanged = [this](double z) {
        if (zoomRequested) zoomRequested(z);
    };
    // A fit needs the canvas's real width: a request made before the timeline is on screen (a
    // project received while the window was still starting) waits until it is shown, and the
    // width is read once the showing has laid the window out.
    if (c.fitRequest != store_.timelineFitRequest && c.isVisible()) {
        // Marked as handled before the timer fires, so further calls in the meantime do not queue
        // the same fit again.
        c.fitRequest = store_.timelineFitRequest;
        // A zero timer runs once control returns to the event loop. Passing this as context drops
        // the call if the widget is destroyed first.
        QTimer::singleShot(0, this, [this] {
            TimelineCanvas& canvas = *canvas_;
            // Leaves 40 points spare: a canvas 1040 wide with 50 s gives 20 points per second, a
            // zoom of about 4.32. Both lower bounds of 1 avoid a division by zero and the
            // logarithm of zero or less.
            const double target = clampTimelineZoom(
                std::log2(std::max(canvas.width() - 40.0, 1.0) / std::max(store_.project.duration(), 1.0)));
            // Set only when the scale will really change, since only the zoom step in synchronize
            // clears it. Left set, it would send a later, ordinary zoom to the start instead of to
            // the playhead. It must also be set before zoomRequested, which leads straight back
            // into synchronize.
            canvas.fitPending = std::abs(canvas.scale - std::exp2(target)) > 1e-6;
            if (zoomRequested) zoomRequested(target);
            scrollTo(QPointF(0, 0));
        });
    }
    if (c.revision != store_.mediaRevision) {
        // The filmstrip is told only when the revision differs, not at each playhead move.
        c.revision = store_.mediaRevision;
        c.filmstrip().setRevision(c.revision);
    }
    // Must follow the new scale and come before the scrolling below, which reads the content size
    // stored here.
    updateBars();
    if (c.scale != oldScale) {
        double x = 0;
        if (!c.fitPending) {
            // An ordinary zoom centres the playhead: 30 s at 20 points per second in a canvas 1000
            // wide gives 600 + 16 − 500 = 116. The next line keeps that within the content. After
            // a fit, x stays 0.
            x = store_.timelineTime() * c.scale + timelineOriginX - c.width() * 0.5;
            x = std::max(std::min(x, std::max(c.contentSize().width() - c.width(), 0.0)), 0.0);
        }
        c.fitPending = false;
        scrollTo(QPointF(x, c.origin().y()));
    }
    if (c.revealRequest != store_.timelineRevealRequest) {
        c.revealRequest = store_.timelineRevealRequest;
        // The strip is 20 wide and begins 10 points left of the playhead, since 6 is 10 less than
        // the origin of 16, so the playhead sits in its middle.
        scrollTo(c.originRevealing(QRectF(std::max(store_.timelineTime() * c.scale + 6, 0.0), 0, 20, 100)));
    }
    // During playback each call keeps the playhead in view. At rest this is skipped, so the user
    // can scroll away from it.
    if (store_.rate() != 0)
        scrollTo(c.originRevealing(QRectF(store_.timelineTime() * c.scale + timelineOriginX, 0, 20, 100)));
    c.reconcileTransitionSelection();
    c.refreshFromStore();
}

void TimelineScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The ranges and page steps depend on the canvas size.
    updateBars();
}

void TimelineScroll::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // Shift or a mostly sideways movement scrolls horizontally.
    const bool horizontal = (e->modifiers() & Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
    QScrollBar* bar = horizontal ? hbar_ : vbar_;
    // With Shift held the movement may arrive on either axis, so x is used if it has a value and y
    // otherwise.
    const int delta = horizontal ? (d.x() != 0 ? d.x() : d.y()) : d.y();
    // A usual wheel notch of 120 moves 60 points, and turning up lowers the value. The bar limits
    // the value to its range and moves the canvas through its signal.
    bar->setValue(bar->value() - delta / 2);
    e->accept();
}

// ---------------------------------------------------------------- panel

TimelinePanel::TimelinePanel(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("timelinePanel");
    // Without this Qt does not fill the widget with the Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Studio::panel());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName("timelineHeader");
    header->setFixedHeight(32);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(14);
    const QFont font10 = Studio::font(10);
    // Each call also appends the button to the row, so the order of the calls is the order on
    // screen.
    auto plain = [&](const char* name) {
        auto* b = new QPushButton(header);
        b->setObjectName(name);
        Studio::setButtonStyle(b, Studio::ButtonKind::plain);
        b->setFont(font10);
        row->addWidget(b);
        return b;
    };
    title_ = new QLabel("TIMELINE", header);
    title_->setObjectName("timelineTitle");
    QFont titleFont = Studio::font(10, QFont::Bold, Studio::FontDesign::monospaced);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title_->setFont(titleFont);
    row->addWidget(title_);
    split_ = plain("timelineSplit");
    delete_ = plain("timelineDelete");
    selectAll_ = plain("timelineSelectAll");
    summary_ = new QLabel(header);
    summary_->setObjectName("timelineSummary");
    summary_->setFont(font10);
    Studio::setTextRole(summary_, Studio::TextRole::secondary);
    row->addWidget(summary_);
    selectionCount_ = new QLabel(header);
    selectionCount_->setObjectName("timelineSelectionCount");
    selectionCount_->setFont(font10);
    Studio::setTextRole(selectionCount_, Studio::TextRole::selection);
    row->addWidget(selectionCount_);
    // Takes up the free width, which pushes snapping, zoom, fit and marker to the right.
    row->addStretch(1);
    snap_ = plain("timelineSnap");
    auto* minus = new QLabel(QString::fromUtf8("−"), header);
    minus->setFont(font10);
    row->addWidget(minus);
    zoomSlider_ = new QSlider(Qt::Horizontal, header);
    zoomSlider_->setObjectName("timelineZoom");
    // QSlider holds integers, so the range becomes −500 to 700.
    zoomSlider_->setRange(int(timelineMinZoom * sliderSteps), int(timelineMaxZoom * sliderSteps));
    zoomSlider_->setFixedWidth(105);
    row->addWidget(zoomSlider_);
    auto* plus = new QLabel(QString::fromUtf8("＋"), header);
    plus->setFont(font10);
    row->addWidget(plus);
    fit_ = plain("timelineFit");
    marker_ = plain("timelineMarker");
    // A drawn symbol: no font the program ships draws the bookmark emoji, which left a sliver of
    // a button against the scroller column.
    marker_->setIcon(editorSymbol("bookmark", Studio::primaryText()));
    marker_->setIconSize(QSize(16, 16));
    split_->setIcon(editorSymbol("scissors", Studio::primaryText()));
    delete_->setIcon(editorSymbol("trash", Studio::primaryText()));
    column->addWidget(header);

    scroll_ = new TimelineScroll(store, this);
    // The only stretching row: the scroll host gets the height that the fixed header and hints
    // leave.
    column->addWidget(scroll_, 1);

    auto* hints = hints_ = new QWidget(this);
    hints->setObjectName("timelineHints");
    hints->setFixedHeight(22);
    auto* hintRow = new QHBoxLayout(hints);
    hintRow->setContentsMargins(14, 0, 14, 0);
    hintLeft_ = new QLabel(hints);
    hintRight_ = new QLabel(hints);
    for (QLabel* l : {hintLeft_, hintRight_}) {
        l->setFont(Studio::font(9));
        Studio::setTextRole(l, Studio::TextRole::secondary);
    }
    hintLeft_->setObjectName("timelineHintLeft");
    hintRight_->setObjectName("timelineHintRight");
    hintRow->addWidget(hintLeft_);
    hintRow->addStretch(1);
    hintRow->addWidget(hintRight_);
    column->addWidget(hints);

    connect(split_, &QPushButton::clicked, this, [this] { store_.cut(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteTimelineSelection(store_); });
    connect(selectAll_, &QPushButton::clicked, this, [this] { selectAllTimelineItems(store_); });
    connect(snap_, &QPushButton::clicked, this, [this] {
        store_.timelineSnapping = !store_.timelineSnapping;
        store_.markChanged();
    });
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int v) {
        // The slider can show only the rounded zoom. At 4.3219 it stands at 432, less than half a
        // step away, and that value must not replace the exact one.
        if (std::abs(v - zoom_ * sliderSteps) >= 0.5) setZoom(double(v) / sliderSteps);
    });
    connect(fit_, &QPushButton::clicked, this, [this] {
        // A counter rather than a flag: synchronize compares it with the last one handled, and
        // clicks that arrive before it gets there end in one fit.
        ++store_.timelineFitRequest;
        store_.markChanged();
    });
    connect(marker_, &QPushButton::clicked, this, [this] { store_.mark(); });
    scroll_->zoomRequested = [this](double z) { setZoom(z); };

    connect(&store_, &EditorStore::changed, this, &TimelinePanel::updateFromStore);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        updateTexts();
        scroll_->canvas().update();
    });
    // The buttons and labels do not depend on this signal, so only the scroll host is brought up
    // to date.
    connect(&store_, &EditorStore::playheadMoved, this, [this] { scroll_->synchronize(zoom_); });
    // Set before updateFromStore, so clips already in the project do not count as newly arrived;
    // the first zoom is then left to showEvent.
    hadClips_ = !store_.project.segments.empty();
    updateTexts();
    updateFromStore();
}

TimelineCanvas& TimelinePanel::canvas() const {
    return scroll_->canvas();
}

void TimelinePanel::setZoom(double zoom) {
    zoom = clampTimelineZoom(zoom);
    zoom_ = zoom;
    // Blocks the slider's signal while it is set from here, so its rounded value does not start a
    // second zoom change. synchronize is called directly instead.
    const QSignalBlocker block(zoomSlider_);
    zoomSlider_->setValue(int(std::lround(zoom * sliderSteps)));
    scroll_->synchronize(zoom_);
}

void TimelinePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A timeline made short (a small screen, or dragged so) gives its hint line to the clips.
    constexpr int hintsFrom = 180;
    hints_->setVisible(height() >= hintsFrom);
}

void TimelinePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // The relink sheet belongs with the timeline; the window shows it when the store asks.
        if (EditorView* window = EditorView::enclosing(this); window && !window->canReconnect())
            window->setReconnectSheet([](EditorStore& store, QWidget* parent) -> QDialog* {
                return new ReconnectSheet(store, parent);
            });
        // Aims at 1100 points for the whole project: 50 s give 22 points per second. A project of
        // 1 s or less would need a zoom of about 10.1, which setZoom cuts to 7.
        setZoom(std::log2(1100 / std::max(store_.project.duration(), 1.0)));
    } else {
        scroll_->synchronize(zoom_); // acts on a fit asked for while the panel was hidden
    }
}

void TimelinePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) updateTexts();
}

// Sets only the fixed texts. The summary and the selection count depend on the project and are
// written by updateFromStore.
void TimelinePanel::updateTexts() {
    split_->setText(shown("カット ⌘B"));
    delete_->setText(shown("削除 ⌫"));
    selectAll_->setText(shown("全選択 ⌘A", "Select all ⌘A"));
    snap_->setText(shown("吸着", "Snap"));
    snap_->setToolTip(shown("素材の開始・終了、切れ目、Mマークに合わせる。端の調整中は⌥で一時解除",
                            "Snap to material edges, cuts and M markers. Alt bypasses while resizing"));
    fit_->setText(shown("全体 ⇧Z"));
    marker_->setToolTip(shown("マーカー M"));
    hintLeft_->setText(shown(
        "⌘クリックで複数選択  •  ⌘Aで全選択  •  中央をドラッグで移動（黒背景タイトルは映像に重ねられます）",
        "⌘-click to select multiple • ⌘A to select all • Drag centers to move"));
    hintRight_->setText(shown("⌘T 切替 · ⌃T タイトル", "⌘T Transition · ⌃T Title"));
}

void TimelinePanel::updateFromStore() {
    const bool hasClips = !store_.project.segments.empty();
    // Only the step from no clips to some picks a new zoom; adding more clips keeps the user's.
    // Emptying the project and filling it again picks one anew.
    if (hasClips && !hadClips_) setZoom(std::log2(1100 / std::max(store_.project.duration(), 1.0)));
    hadClips_ = hasClips;

    const Segment* clip = store_.segment();
    // Splitting needs a current clip that is not a freeze.
    split_->setEnabled(clip && clip->kind != Segment::Kind::freeze);
    const std::size_t selected = store_.timelineSelection.size();
    delete_->setEnabled(selected > 0);
    selectAll_->setEnabled(canEditTimeline(store_));
    // Three clips lasting 75.4 s read "3 CLIPS · 01:15".
    summary_->setText(QString::number(store_.project.segments.size()) + " CLIPS · " +
                      QString::fromStdString(timelineTimeLabel(store_.project.duration())));
    selectionCount_->setVisible(selected > 0);
    selectionCount_->setText(QString::number(selected) + shown(" 件選択", " selected"));
    Studio::setTextRole(snap_,
                        store_.timelineSnapping ? Studio::TextRole::accent : Studio::TextRole::secondary);
    // Comes last and also runs when no control has changed, since this call carries fit and reveal
    // requests and the new content size to the canvas.
    scroll_->synchronize(zoom_);
}

} // namespace zb
