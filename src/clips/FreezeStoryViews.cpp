/*
 * Shows the steps around the selected freeze as a row of thumbnail buttons, and the two transport
 * controls that add a step or open that row in a popover. Store and language signals lead to
 * showStore, which finds the steps again, fits the number of buttons to them and hands each
 * thumbnail copies of what it needs to paint. Clicks go the other way: they only call the store,
 * and the display follows from its signals. The strip's buttons and its step indices share one
 * order, so position n in one is position n in the other.
 */
#include "clips/FreezeStoryViews.h"

#include "app/StudioDesign.h"
#include "clips/FreezeStory.h"
#include "editor/EditorSymbols.h"
#include "export/ExportFrames.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "store/PreviewSeams.h"
#include "titles/TimelineTitleRendering.h"
#include "titles/TitleTiming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

QColor orange(double alpha = 1) {
    QColor c(255, 159, 10);
    c.setAlphaF(alpha);
    return c;
}

// A step: the thumbnail above its caption on a rounded card, outlined while it is the clip shown.
class StepButton : public QPushButton {
  public:
    StepButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(4, 4, 4, 4);
        box->setSpacing(3);
        thumbnail = new StoryThumbnailView(this);
        thumbnail->setFixedSize(104, 58);
        caption = new QLabel(this);
        caption->setFont(Studio::font(9));
        // The label and the thumbnail let the mouse through, so a click anywhere on the card
        // reaches the button beneath.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(thumbnail);
        box->addWidget(caption);
        // Width is 104 plus two margins of 4; height adds both margins, the gap of 3 and the
        // caption to the 58 of the thumbnail. The empty label's hint is used here, so the height
        // doesn't depend on the caption text.
        setFixedSize(112, 58 + 8 + 3 + caption->sizeHint().height());
    }
    StoryThumbnailView* thumbnail;
    QLabel* caption;
    bool current = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget.
        const QPainterPath shape =
            Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
        p.fillPath(shape, current ? orange(0.16) : Studio::raised());
        if (current) p.strokePath(shape, QPen(orange(), 1));
    }
};

} // namespace

// ---------------------------------------------------------------- thumbnail

StoryThumbnailView::StoryThumbnailView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StoryThumbnailView::paintEvent(QPaintEvent*) {
    // Nothing is painted until a segment has been set.
    if (!segment) return;
    QPainter painter(this);
    painter.setClipRect(rect());
    Renderer::FrameInputs in;
    in.localTime = std::max(segment->hold, 1.0);
    in.sourceFrame = segment->startFrame;
    // The inputs point into this widget's own members, so they hold good for the draw call below
    // and must not be kept beyond it.
    in.base = base ? &*base : nullptr;
    in.animationTime = 1;
    in.sprites = &sprites;
    in.repairs = &repairs;
    in.sourceFPS = sourceFPS;
    in.spanningTitles = spanningTitles ? &*spanningTitles : nullptr;
    Renderer::draw(painter, QSizeF(size()), *segment, in);
}

// ---------------------------------------------------------------- strip

FreezeStoryStrip::FreezeStoryStrip(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("freezeStoryStrip");
    setFixedHeight(86);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    heading_ = new QLabel("FREEZE STORY", this);
    heading_->setFont(Studio::font(9, QFont::Bold, Studio::FontDesign::monospaced));
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, orange());
    heading_->setPalette(palette);
    subheading_ = new QLabel(this);
    subheading_->setFont(Studio::font(Studio::TextStyle::caption));
    headings->addStretch(1);
    headings->addWidget(heading_);
    headings->addWidget(subheading_);
    headings->addStretch(1);
    line->addLayout(headings);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("freezeStorySteps");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(2, 2, 2, 2);
    rowLayout_->setSpacing(6);
    // This stretch stays the last item and keeps a short row to the left; showStore inserts new
    // buttons in front of it.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    line->addWidget(scroll_, 1);

    next_ = new QPushButton(this);
    next_->setObjectName("freezeStoryNext");
    next_->setIcon(editorSymbol("plus", Qt::black));
    Studio::setButtonStyle(next_, Studio::ButtonKind::prominent);
    connect(next_, &QPushButton::clicked, this, [this] { nextStoryStep(store_); });
    line->addWidget(next_);

    connect(&store_, &EditorStore::changed, this, [this] { showStore(); });
    // Thumbnails copy the store's picture and sprites, so a newly published preview has to refresh
    // them even when the document hasn't changed.
    connect(&store_, &EditorStore::previewPublished, this, [this] { showStore(); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showStore(); });
    showStore();
}

void FreezeStoryStrip::showStore() {
    // A negative index means no selection; it is tested before the cast, which would turn it into
    // a huge unsigned number.
    const int selected = store_.selected();
    const std::vector<std::size_t> steps =
        selected >= 0 ? storySteps(store_.project, std::size_t(selected)) : std::vector<std::size_t>{};
    // Hiding only the direct children empties the strip but leaves its fixed height in place. The
    // step buttons sit deeper, inside the scroll area, and vanish with it.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setVisible(!steps.empty());
    subheading_->setText(toQString(L10n::text("説明ステップ")));
    next_->setText(toQString(L10n::text("次の説明")));
    next_->setToolTip(
        toQString(L10n::withPlatformKeys(L10n::text("現在の説明を複製し、次のステップを作成 ⌘D"))));

    // Existing buttons are reused and only the difference is deleted or added at the end: going
    // from 3 steps to 5 keeps three buttons and makes two.
    while (steps_.size() > steps.size()) {
        delete steps_.back();
        steps_.pop_back();
    }
    while (steps_.size() < steps.size()) {
        auto* button = new StepButton(row_);
        rowLayout_->insertWidget(int(steps_.size()), button);
        steps_.push_back(button);
    }
    // Repairs are passed on only while their key matches the current state; otherwise the
    // thumbnails get an empty map instead of repairs prepared for something else.
    const bool repairsCurrent = store_.playerRepairPreparedKey == currentPlayerPreparationKey(store_);
    // Computed once here and shared by all the thumbnails below.
    const auto spans = timelineTitleSpans(store_.project);
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const std::size_t c = steps[n];
        const Segment& clip = std::as_const(store_.project).segments[c];
        auto* button = static_cast<StepButton*>(steps_[n]);
        button->setProperty("segmentIndex", qulonglong(c));
        button->current = int(c) == selected;
        button->setToolTip(toQString(L10n::text("この説明ステップへ移動")));
        // A reused button still has the connection from the previous refresh, with an older clip
        // index. Without this line connections would pile up and one click would choose several
        // clips.
        button->disconnect(this);
        connect(button, &QPushButton::clicked, this, [this, c] { store_.choose(int(c)); });
        button->caption->setText(toQString(storyStepCaption(n + 1, clip.graphics.size(), clip.hold)));
        StoryThumbnailView* thumb = button->thumbnail;
        thumb->segment = clip;
        thumb->base = store_.base;
        thumb->sprites = store_.sprites;
        thumb->repairs = repairsCurrent ? store_.playerRepairs : Renderer::RepairMap{};
        const Media* media = store_.project.mediaFor(clip);
        // A clip whose medium can't be found is drawn with 30 frames per second.
        thumb->sourceFPS = media ? media->fps : 30;
        // The title time is on the whole timeline: a step starting at 12 s with a hold of 5 s is
        // sampled at 14.5 s.
        thumb->spanningTitles = renderedTimelineTitles(
            store_.project, store_.project.offset(c) + storyThumbnailTitleOffset(clip.hold), &spans);
        thumb->update();
        button->update();
    }
    // The newly selected step comes to the middle of the row.
    const Segment* shown = store_.segment();
    // Scrolling happens only when the selected clip's id changes, so other refreshes don't undo
    // the user's own scrolling. The id is used because an index can come to mean another clip
    // after an edit.
    const std::optional<Uuid> id = shown ? std::optional(shown->id) : std::nullopt;
    if (id != scrolledTo_) {
        scrolledTo_ = id;
        for (std::size_t n = 0; n < steps.size(); ++n)
            if (int(steps[n]) == selected) {
                // Buttons just inserted haven't been laid out yet; the row takes its new size
                // first so that the scroll position is worked out from it.
                row_->adjustSize();
                // A margin of half the viewport on either side is what brings the button to the
                // middle, as far as the row's ends allow.
                scroll_->ensureWidgetVisible(steps_[n], scroll_->viewport()->width() / 2, 0);
            }
    }
}

// ---------------------------------------------------------------- controls

FreezeStoryControls::FreezeStoryControls(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("freezeStoryControls");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    next_ = new QToolButton(this);
    next_->setObjectName("freezeStoryNextStep");
    next_->setIcon(editorSymbol("plus", Studio::primaryText()));
    steps_ = new QToolButton(this);
    steps_->setObjectName("freezeStorySteps");
    steps_->setIcon(editorSymbol("film.stack", Studio::primaryText()));
    steps_->setCheckable(true);
    line->addWidget(next_, 0, Qt::AlignVCenter);
    line->addWidget(steps_, 0, Qt::AlignVCenter);
    connect(next_, &QToolButton::clicked, this, [this] { nextStoryStep(store_); });
    connect(steps_, &QToolButton::clicked, this, [this] { setShowingSteps(!showingSteps()); });
    connect(&store_, &EditorStore::changed, this, [this] { showStore(); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showStore(); });
    showStore();
}

// Opens or closes the popover; asking for the state it already has changes nothing.
void FreezeStoryControls::setShowingSteps(bool showing) {
    if (!showing) {
        if (popover_) popover_->close();
    } else if (!popover_) {
        auto* popover = new QWidget(this, Qt::Popup);
        popover->setObjectName("freezeStoryPopover");
        // Closing the popover, also by a click outside it, deletes it, and the QPointer then
        // becomes null. The deletion comes later than the hiding, which is why showingSteps also
        // tests visibility.
        popover->setAttribute(Qt::WA_DeleteOnClose);
        auto* box = new QVBoxLayout(popover);
        box->setContentsMargins(12, 12, 12, 12);
        box->addWidget(new FreezeStoryStrip(store_, popover));
        // 600 for the strip plus the two side margins of 12.
        popover->setFixedWidth(600 + 24);
        popover->adjustSize();
        // This is the top centre of the button. Taking off half the popover's width and its height
        // plus 4 centres the popover above the button with a gap of 4.
        const QPoint below = steps_->mapToGlobal(QPoint(steps_->width() / 2, 0));
        popover->move(below - QPoint(popover->width() / 2, popover->height() + 4));
        popover_ = popover;
        popover->show();
    }
    // A click has already flipped the checkable button by itself, so its state is set again from
    // the popover, without emitting signals.
    const QSignalBlocker quiet(steps_);
    steps_->setChecked(showingSteps());
}

void FreezeStoryControls::showStore() {
    const Segment* clip = store_.segment();
    const bool freeze = clip && clip->kind == Segment::Kind::freeze;
    next_->setEnabled(freeze);
    steps_->setEnabled(freeze);
    next_->setToolTip(
        toQString(L10n::choose("次の説明へ（現在のフリーズを複製）", "Next step (duplicate freeze)")));
    next_->setAccessibleName(toQString(L10n::text("次の説明")));
    steps_->setToolTip(toQString(L10n::text("説明ステップ")));
    steps_->setAccessibleName(toQString(L10n::text("説明ステップ")));
    const QSignalBlocker quiet(steps_);
    steps_->setChecked(showingSteps());
}

} // namespace zb
