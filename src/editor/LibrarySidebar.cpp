/*
 * Builds the column from which the user adds to the project, then keeps it in step with the store.
 * The constructor makes all widgets once and ends in showLanguage, which writes the fixed texts
 * and goes on to showState; from there showTracking and showMedia refresh their own parts. Later a
 * store change enters at showState and a language change at showLanguage. Clicks on the material
 * and tracking controls go the other way: they write to the store or call functions that take it.
 * A refresh must therefore not set off the handlers that write back, which is why some updates
 * block signals.
 */
#include "editor/LibrarySidebar.h"

#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasTools.h"
#include "editor/ClipFacts.h"
#include "editor/EditorFeatures.h"
#include "editor/EditorSymbols.h"
#include "editor/LibraryRules.h"
#include "editor/ScrollWheelGuard.h"
#include "materials/MaterialPresetEditing.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/MediaDragCardView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// Word wrap is on by default, so a long hint grows downwards in the narrow column; callers whose
// label must stay on one line switch it off afterwards.
QLabel* secondaryLabel(const char* name, double points, QWidget* parent,
                       QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Studio::font(points, weight));
    label->setWordWrap(true);
    Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// The extra letter spacing is absolute, in pixels, so it stays 1.5 even if the font size is
// changed.
QLabel* trackedCaps(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = Studio::font(10, QFont::DemiBold, Studio::FontDesign::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    label->setFont(font);
    Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// Without an icon the button keeps QToolButton's default style, which then shows the text. NoFocus
// keeps a click from taking the keyboard focus away from the widget that holds it.
QToolButton* textButton(const char* name, QWidget* parent, const char* icon = nullptr) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(Studio::font(Studio::TextStyle::caption));
    if (icon) {
        button->setIcon(editorSymbol(icon, Studio::primaryText()));
        button->setIconSize({12, 12});
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

// Keeps the row at the top of a scrolled page where it is when rows above it show, hide or change
// height (the tracking prompt and progress, a hint that takes another line, the rows of another
// kind of clip): the list the user scrolled to stays put instead of jumping by their height. At
// the very top nothing is kept: what appears above is what the user is looking at.
class LibraryScrollAnchor : public QObject {
  public:
    // The scroll area is the QObject parent and deletes this helper with itself, so nobody has to
    // keep a pointer to it.
    explicit LibraryScrollAnchor(QScrollArea* area) : QObject(area), area_(area) {
        QScrollBar* bar = area->verticalScrollBar();
        // Scrolling by the user chooses a new anchor. Changes made by restore() are left out: if
        // the range is still too short and cuts the value, the old anchor and offset stay for the
        // next attempt.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!restoring_) pick();
        });
        // The anchor may move before the bar's range has grown to match, so the position is set
        // once more when the range changes.
        connect(bar, &QScrollBar::rangeChanged, this, [this] { restore(); });
    }

    // Returning false lets the watched row handle its events as usual; the filter just observes
    // them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == anchor_) {
            if (event->type() == QEvent::Move) restore();
            // Positions are still the old ones: the next row down keeps its place once laid out.
            if (event->type() == QEvent::Hide) pick(anchor_);
        }
        return false;
    }

  private:
    // Chooses the topmost shown row that reaches the top edge of the view and remembers how far
    // that edge lies below the row's own top. With the bar at 120 and rows at y 56 to 105 and 112
    // to 161, the second is taken with offset 8; if it later moves to 172, restore() sets the bar
    // to 180. `leaving` excludes a row that is about to disappear.
    void pick(const QWidget* leaving = nullptr) {
        if (anchor_) anchor_->removeEventFilter(this);
        anchor_ = nullptr;
        const int top = area_->verticalScrollBar()->value();
        // At 0 the anchor has already been cleared, so restore() does nothing and new rows above
        // push the list down in full view.
        if (top == 0 || !area_->widget()) return;
        // The children come in no guaranteed order of position, so the smallest y is searched for
        // instead of stopping at the first match. The page's layout is a child too and drops out
        // at the cast.
        for (QObject* child : area_->widget()->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // isHidden() tells whether the row itself was hidden, so rows still count while their
            // whole page is out of sight on another tab.
            if (!widget || widget == leaving || widget->isHidden() || widget->geometry().bottom() < top)
                continue;
            if (!anchor_ || widget->y() < anchor_->y()) anchor_ = widget;
        }
        if (!anchor_) return;
        // The offset is negative when the view's edge falls into the gap above the row: bar at 108
        // and row at 112 give -4.
        offset_ = top - anchor_->y();
        anchor_->installEventFilter(this);
    }

    void restore() {
        // The layout skips hidden rows, so a hidden anchor's y can be out of date and is not used.
        if (!anchor_ || anchor_->isHidden()) return;
        restoring_ = true;
        area_->verticalScrollBar()->setValue(anchor_->y() + offset_);
        restoring_ = false;
    }

    QScrollArea* area_;
    // Turns null by itself if the row is destroyed, which pick() and restore() both check for.
    QPointer<QWidget> anchor_;
    int offset_ = 0;
    bool restoring_ = false;
};

// Takes ownership of the content, which is why the page builders may return widgets without a
// parent.
QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is shown even when the page fits, so the width left for the rows does not change as
    // rows come and go, and wrapped labels keep their line breaks.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    new LibraryScrollAnchor(scroll);
    guardScrollWheel(scroll);
    return scroll;
}

// An empty container with a margin-free vertical layout. Whoever fills it can add to layout()
// directly; buildVideoPage relies on that layout being a QVBoxLayout.
QWidget* host(const char* name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// The segmented picker's row: the buttons share its width equally while every title fits its
// share with some room at either side; else each gets a share in proportion to the width the
// button asks for its title, so that no title runs into its button's edges.
constexpr int kTabTitleRoom = 4; // at either side of a tab's title, at the least

class TabRow : public QWidget {
  public:
    using QWidget::QWidget;

    // Sets the stretch factors from the current width and titles. A row 280 wide with four buttons
    // and no spacing gives 70 each: a title of 60 needs 68 with its room and fits, one of 64 needs
    // 72 and switches the whole row to proportional shares. Must be called again when titles
    // change, as that alone brings no resize event.
    void share() {
        auto* row = static_cast<QHBoxLayout*>(layout());
        const int count = row->count();
        if (count == 0) return;
        const int equal = (width() - row->spacing() * (count - 1)) / count;
        // All titles are measured before any stretch is set, because one that does not fit changes
        // the rule for every button.
        bool fits = true;
        for (int i = 0; i < count; ++i)
            if (auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget()))
                fits = fits && button->fontMetrics().horizontalAdvance(button->text()) + 2 * kTabTitleRoom <= equal;
        for (int i = 0; i < count; ++i)
            if (QWidget* button = row->itemAt(i)->widget()) {
                const int stretch = fits ? 1 : button->sizeHint().width();
                // Runs on each resize, so a stretch is written only when it differs and the layout
                // is not invalidated for nothing.
                if (row->stretch(i) != stretch) row->setStretch(i, stretch);
            }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        share();
    }
};

} // namespace

LibrarySidebar::LibrarySidebar(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("librarySidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 2, 0, 0);
    title_ = trackedCaps(QStringLiteral("LIBRARY"), header);
    title_->setObjectName(QStringLiteral("library.title"));
    subtitle_ = secondaryLabel("library.subtitle", 9, header);
    subtitle_->setWordWrap(false);
    headerLayout->addWidget(title_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(subtitle_);
    layout->addWidget(header);

    // A segmented picker: four buttons sharing the column's width, one checked.
    tabs_ = new TabRow(this);
    tabs_->setObjectName(QStringLiteral("library.tabs"));
    auto* tabLayout = new QHBoxLayout(tabs_);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    auto* tabGroup = new QButtonGroup(tabs_);
    // The group id is the stored tab number, not the position in the row, so idClicked hands
    // setLibraryTab a number that is also the page's index in the stack.
    for (const int tab : libraryTabOrder) {
        auto* button = new QToolButton(tabs_);
        button->setObjectName(QStringLiteral("library.tab.%1").arg(tab));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(Studio::font(Studio::TextStyle::caption));
        // Ignored makes the layout disregard the title's width, leaving the button widths to the
        // stretch factors that TabRow::share() sets.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tabGroup->addButton(button, tab);
        tabLayout->addWidget(button, 1);
        tabButtons_.push_back(button);
    }
    // Agrees with tab_ starting at 0 as long as libraryTabOrder begins with tab 0.
    tabButtons_.front()->setChecked(true);
    layout->addWidget(tabs_);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("library.pages"));
    // Made without a parent; the scroll area adopts each one below.
    titlesHost_ = host("library.titles", nullptr);
    transitionsHost_ = host("library.transitions", nullptr);
    // Stack positions follow the stored tab numbers.
    pages_->addWidget(scrolling(buildMaterialsPage(), pages_));
    pages_->addWidget(scrolling(buildVideoPage(), pages_));
    pages_->addWidget(scrolling(titlesHost_, pages_));
    pages_->addWidget(scrolling(transitionsHost_, pages_));
    layout->addWidget(pages_, 1);

    // idClicked comes from user clicks and not from setChecked, so the button updates in
    // setLibraryTab do not lead back here.
    connect(tabGroup, &QButtonGroup::idClicked, this, &LibrarySidebar::setLibraryTab);
    connect(&store_, &EditorStore::changed, this, &LibrarySidebar::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &LibrarySidebar::showLanguage);
    // Has to come last, since it writes to widgets of all the pages built above.
    showLanguage();
}

// The label is left without text and stored with its key in headers_; showLanguage looks the text
// up, at first and after each language change.
QWidget* LibrarySidebar::sectionHeader(const std::string& key, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 7, 0, 0);
    auto* label = secondaryLabel("library.sectionTitle", 9, header, QFont::DemiBold);
    label->setWordWrap(false);
    auto* rule = new QFrame(header);
    rule->setFixedHeight(1);
    // A frame without a shape draws no line of its own. The one-pixel rule is its filled
    // background, so both the fill and the palette colour are needed.
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, Studio::border());
    rule->setPalette(p);
    layout->addWidget(label);
    layout->addWidget(rule, 1, Qt::AlignVCenter);
    headers_.emplace_back(label, key);
    return header;
}

// Lays the page out from top to bottom and fills kindRows_ and headers_ on the way. All kinds get
// a row here, whatever clip is selected; showState decides which are seen.
QWidget* LibrarySidebar::buildMaterialsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("library.materials"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    prompt_ = secondaryLabel("library.prompt", 9, page);
    prompt_->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(prompt_);
    tracking_ = buildTrackingBlock(page);
    layout->addWidget(tracking_);
    presetsHost_ = host("library.presets", page);
    layout->addWidget(presetsHost_);

    for (const std::string_view title : librarySectionTitles) {
        layout->addWidget(sectionHeader(std::string(title), page));
        for (const GraphicKind kind : kinds(title)) {
            auto* row = new StudioMaterialRow(kind, page);
            // The kind is captured by value, so each row keeps its own after the loop has moved
            // on.
            connect(row, &StudioMaterialRow::clicked, this, [this, kind] {
                // The handler receives no modifiers with the signal, so the Alt key is read from
                // the application at the moment of the click. Alt asks for the saved look.
                pick(kind, QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
            });
            layout->addWidget(row);
            kindRows_.push_back(row);
        }
    }
    namesHost_ = host("library.names", page);
    layout->addWidget(namesHost_);

    auto* matchHeader = sectionHeader("試合情報", page);
    // Depends on sectionHeader having just appended its label; another header made in between
    // would be picked up instead.
    matchInfo_ = headers_.back().first;
    matchInfo_->setObjectName(QStringLiteral("library.matchInfo"));
    layout->addWidget(matchHeader);
    // Kept out of kindRows_, because showState enables it by a rule of its own and leaves its
    // visibility alone.
    scoreboard_ = new StudioMaterialRow(GraphicKind::scoreboard, page);
    // A scoreboard is placed at once (or the clip's existing one selected), not drawn with a tool.
    connect(scoreboard_, &StudioMaterialRow::clicked, this, [this] {
        pick(GraphicKind::scoreboard, QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
    });
    layout->addWidget(scoreboard_);

    pitchKeying_ = textButton("library.pitchKeying", page, "eyedropper");
    pitchKeying_->setAutoRaise(true);
    pitchKeying_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set once from the feature switch; later refreshes only show or hide the button.
    pitchKeying_->setEnabled(EditorFeatures::pitchKeying);
    connect(pitchKeying_, &QToolButton::clicked, this, [this] { beginPitchKeying(store_); });
    layout->addWidget(pitchKeying_);

    layout->addSpacing(8);
    auto* divider = Studio::divider(page);
    divider->setObjectName(QStringLiteral("library.divider"));
    layout->addWidget(divider);
    layout->addSpacing(8);

    auto* layerHeader = new QWidget(page);
    auto* layerLayout = new QHBoxLayout(layerHeader);
    layerLayout->setContentsMargins(0, 0, 0, 0);
    layerLayout->addWidget(trackedCaps(QStringLiteral("ON FRAME"), layerHeader));
    layerLayout->addStretch(1);
    onFrameCount_ = new QLabel(layerHeader);
    onFrameCount_->setObjectName(QStringLiteral("library.onFrameCount"));
    onFrameCount_->setFont(Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced));
    Studio::setTextRole(onFrameCount_, Studio::TextRole::accent);
    layerLayout->addWidget(onFrameCount_);
    layout->addWidget(layerHeader);
    layersHost_ = host("library.layers", page);
    layout->addWidget(layersHost_);
    // Takes up the spare height, so that a short page keeps its rows at the top instead of
    // spreading them.
    layout->addStretch(1);
    return page;
}

// Creates the parts for every stage of tracking, one below the other. showTracking then shows
// those that suit the job, the kind and the picking state.
QWidget* LibrarySidebar::buildTrackingBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("library.tracking"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    recordPitch_ = textButton("library.recordPitch", block, "sportscourt");
    connect(recordPitch_, &QToolButton::clicked, this, [this] { beginPitchRecording(store_); });
    layout->addWidget(recordPitch_);
    pitchRecorded_ = secondaryLabel("library.pitchRecorded", 10, block);
    pitchRecorded_->setFont(Studio::font(Studio::TextStyle::caption2));
    layout->addWidget(pitchRecorded_);
    trackingHint_ = secondaryLabel("library.trackingHint", 10, block);
    trackingHint_->setFont(Studio::font(Studio::TextStyle::caption2));
    layout->addWidget(trackingHint_);

    auto* durationRow = new QWidget(block);
    auto* durationLayout = new QHBoxLayout(durationRow);
    durationLayout->setContentsMargins(0, 0, 0, 0);
    durationLabel_ = new QLabel(durationRow);
    durationLabel_->setFont(Studio::font(Studio::TextStyle::caption));
    duration_ = new QComboBox(durationRow);
    duration_->setObjectName(QStringLiteral("library.trackingSeconds"));
    duration_->setFont(Studio::font(Studio::TextStyle::caption));
    duration_->setFocusPolicy(Qt::NoFocus);
    // The seconds travel as item data and the text starts empty, so the value does not depend on
    // the language; showLanguage writes the labels.
    for (const double seconds : trackingDurations)
        duration_->addItem(QString(), seconds);
    durationLayout->addWidget(durationLabel_);
    durationLayout->addWidget(duration_, 1);
    layout->addWidget(durationRow);
    // Connected after the items are in: adding the first item to an empty box selects it, which
    // would otherwise write its seconds into the store.
    connect(duration_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected; the store then keeps its value.
        if (index < 0) return;
        store_.trackingSeconds = duration_->itemData(index).toDouble();
        store_.markChanged();
    });

    progressBox_ = new QWidget(block);
    auto* progressLayout = new QVBoxLayout(progressBox_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressBox_);
    progress_->setObjectName(QStringLiteral("library.trackingProgress"));
    // Progress is shown in thousandths, since the bar takes whole numbers while the store holds a
    // fraction from 0 to 1.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    stopAnalysis_ = textButton("library.stopAnalysis", progressBox_);
    progressLayout->addWidget(progress_);
    progressLayout->addWidget(stopAnalysis_, 0, Qt::AlignLeft);
    layout->addWidget(progressBox_);
    connect(stopAnalysis_, &QToolButton::clicked, this, [this] {
        store_.cancelTracking();
        // Written after the cancel, so this message replaces any status that cancelTracking may
        // set.
        store_.status = L10n::text("追跡を中止しました");
        store_.markChanged();
    });

    targetBox_ = new QWidget(block);
    targetBox_->setObjectName(QStringLiteral("library.trackingTarget"));
    auto* targetLayout = new QHBoxLayout(targetBox_);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->setSpacing(0);
    targetPlayer_ = textButton("library.target.player", targetBox_);
    targetBall_ = textButton("library.target.ball", targetBox_);
    // The group is exclusive by default, so checking one target unchecks the other. It needs no
    // ids, as each button has its own handler.
    auto* targets = new QButtonGroup(targetBox_);
    for (QToolButton* b : {targetPlayer_, targetBall_}) {
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        targets->addButton(b);
        targetLayout->addWidget(b);
    }
    layout->addWidget(targetBox_);
    connect(targetPlayer_, &QToolButton::clicked, this, [this] {
        store_.trackingTarget = TrackingTarget::player;
        store_.markChanged();
    });
    connect(targetBall_, &QToolButton::clicked, this, [this] {
        store_.trackingTarget = TrackingTarget::ball;
        store_.markChanged();
    });

    pickBox_ = new QWidget(block);
    pickBox_->setObjectName(QStringLiteral("library.pick"));
    auto* pickLayout = new QVBoxLayout(pickBox_);
    pickLayout->setContentsMargins(0, 0, 0, 0);
    pickPrompt_ = new QLabel(pickBox_);
    pickPrompt_->setObjectName(QStringLiteral("library.pickPrompt"));
    pickPrompt_->setFont(Studio::font(Studio::TextStyle::caption));
    pickPrompt_->setWordWrap(true);
    pickDone_ = textButton("library.pickDone", pickBox_);
    pickDone_->setEnabled(EditorFeatures::teamPicking);
    pickCancel_ = textButton("library.pickCancel", pickBox_);
    pickLayout->addWidget(pickPrompt_);
    pickLayout->addWidget(pickDone_, 0, Qt::AlignLeft);
    pickLayout->addWidget(pickCancel_, 0, Qt::AlignLeft);
    layout->addWidget(pickBox_);
    connect(pickCancel_, &QToolButton::clicked, this, [this] { store_.cancelTracking(); });
    connect(pickDone_, &QToolButton::clicked, this, [this] {
        // The hook may be unset; the button then does nothing.
        if (store_.finishTeamPicking) store_.finishTeamPicking(store_);
    });
    return block;
}

QWidget* LibrarySidebar::buildVideoPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("library.video"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    importVideo_ = textButton("library.importVideo", page, "plus");
    layout->addWidget(importVideo_);
    connect(importVideo_, &QToolButton::clicked, this, [this] { store_.importPanel(); });
    dragHint_ = secondaryLabel("library.dragHint", 10, page);
    dragHint_->setFont(Studio::font(Studio::TextStyle::caption2));
    layout->addWidget(dragHint_);
    auto* list = host("library.mediaList", page);
    // Holds because host() gives its widget a QVBoxLayout. The cards are added later by showMedia.
    mediaList_ = static_cast<QVBoxLayout*>(list->layout());
    mediaList_->setSpacing(6);
    layout->addWidget(list);
    layout->addStretch(1);
    return page;
}

// Numbers outside 0 to 3 are ignored and leave the current tab as it is. Choosing the current tab
// again still brings the page and the buttons into line but sends no signal.
void LibrarySidebar::setLibraryTab(int tab) {
    if (tab < 0 || tab > 3) return;
    const bool changed = tab != tab_;
    tab_ = tab;
    pages_->setCurrentIndex(tab);
    {
        for (QToolButton* button : tabButtons_) {
            const QSignalBlocker blocker(button);
            // Finds the button by the last digit of its object name: for tab 2, "library.tab.2"
            // matches. This works while tab numbers have one digit.
            button->setChecked(button->objectName().endsWith(QString::number(tab)));
        }
    }
    // Sent last, so a receiver that asks libraryTab() already gets the new number.
    if (changed) emit libraryTabChanged(tab);
}

void LibrarySidebar::pick(GraphicKind kind, bool usePreset) {
    activateMaterial(store_, kind, usePreset);
}

void LibrarySidebar::showLanguage() {
    subtitle_->setText(toQString(L10n::text("素材・映像")));
    tabs_->setAccessibleName(toQString(L10n::text("一覧")));
    // tabButtons_ was filled by walking libraryTabOrder, so the same index fits both. The tooltip
    // repeats the title for the case that the button is too narrow for it.
    for (std::size_t i = 0; i < tabButtons_.size(); ++i) {
        tabButtons_[i]->setText(toQString(libraryTabTitle(libraryTabOrder[i])));
        tabButtons_[i]->setToolTip(tabButtons_[i]->text());
    }
    // New titles have new widths while the row keeps its size, so no resize event would redo the
    // shares.
    static_cast<TabRow*>(tabs_)->share();
    for (auto& [label, key] : headers_)
        label->setText(toQString(L10n::text(key)));
    recordPitch_->setText(toQString(L10n::choose("ピッチを記録（4点）", "Record pitch (4 points)")));
    pitchRecorded_->setText(toQString(L10n::choose("ピッチ記録あり：スペースを追加すると固定します",
                                                   "Pitch recorded: new spaces use this camera motion")));
    durationLabel_->setText(toQString(L10n::text("追跡時間")));
    duration_->setAccessibleName(durationLabel_->text());
    // Replaces the visible texts only; the seconds in the item data and the selection stay as they
    // were.
    for (int i = 0; i < duration_->count(); ++i)
        duration_->setItemText(i, toQString(trackingDurationLabel(duration_->itemData(i).toDouble())));
    stopAnalysis_->setText(toQString(L10n::text("解析を中止")));
    targetBox_->setAccessibleName(toQString(L10n::text("追跡対象")));
    targetPlayer_->setText(toQString(L10n::text("選手")));
    targetBall_->setText(toQString(L10n::text("ボール")));
    pickDone_->setText(toQString(L10n::text("確定 ↵")));
    pickCancel_->setText(toQString(L10n::text("キャンセル")));
    pitchKeying_->setText(toQString(L10n::text("ピッチキーイング")));
    importVideo_->setText(toQString(L10n::text("映像を読み込む")));
    dragHint_->setText(toQString(L10n::text("タイムラインへドラッグして追加")));
    // The prompts and hints that depend on the clip or the tracking state are written there, so
    // they too change language.
    showState();
}

// Reads everything afresh from the store and may run at any time, also with no clip selected: the
// segment pointer is then null and the count shows 0.
void LibrarySidebar::showState() {
    const Segment* segment = store_.segment();
    const ClipFacts clip = ClipFacts::of(segment);
    prompt_->setText(toQString(libraryPrompt(clip)));
    const auto highlighted = selectedMaterialKind(store_);
    for (StudioMaterialRow* row : kindRows_) {
        row->setVisible(isListedInLibrary(row->kind(), clip));
        // On a video clip every kind except space and text depends on the tracking feature. With
        // that feature off, a trail row is greyed out there while a text row follows
        // isUsableInLibrary alone.
        const bool needsTracking =
            clip.video && row->kind() != GraphicKind::space && row->kind() != GraphicKind::text;
        row->setEnabled(isUsableInLibrary(row->kind(), clip) && (!needsTracking || EditorFeatures::tracking));
        row->setSelected(highlighted == row->kind());
    }
    scoreboard_->setSelected(highlighted == GraphicKind::scoreboard);
    scoreboard_->setEnabled(EditorFeatures::scoreboard && canEditMaterialLayers(store_));
    pitchKeying_->setVisible(clip.hasClip && !clip.titleCard);
    // Counts all graphics of the clip, wherever the playhead stands.
    onFrameCount_->setText(QString::number(segment ? qlonglong(segment->graphics.size()) : 0));
    tracking_->setVisible(clip.video);
    // A hidden block is not refreshed; it catches up here on the next refresh with a video clip.
    if (clip.video) showTracking();
    showMedia();
}

// Called for video clips. Controls that would change the job's input are disabled while a job
// runs, and the progress bar with its stop button is visible just for that time.
void LibrarySidebar::showTracking() {
    const Segment* segment = store_.segment();
    const bool running = bool(store_.trackingJob);
    recordPitch_->setEnabled(EditorFeatures::pitchRecording && !running);
    pitchRecorded_->setVisible(segment && segment->pitchRecording);
    trackingHint_->setText(toQString(trackingHint(store_.trackingPicking, store_.trackingKind)));
    {
        // Without the blocker, showing the stored duration would run the box's handler, which
        // writes to the store and reports a change in the middle of a refresh.
        const QSignalBlocker blocker(duration_);
        // findData gives -1 for a duration that is not in the list; the box then shows no choice
        // and the store's value is untouched.
        duration_->setCurrentIndex(duration_->findData(store_.trackingSeconds));
    }
    progressBox_->setVisible(running);
    // Clamped first, so a value outside the range cannot overrun the bar: 0.4567 becomes 456 and
    // 1.2 becomes 1000.
    progress_->setValue(int(std::clamp(store_.trackingProgress, 0.0, 1.0) * 1000));
    targetBox_->setVisible(store_.trackingKind == GraphicKind::trail);
    targetBox_->setEnabled(!running);
    {
        // In an exclusive group, unchecking the checked button has no effect; checking the other
        // one makes the switch. From player to ball, the first call below is ignored and the
        // second changes both.
        const QSignalBlocker a(targetPlayer_), b(targetBall_);
        targetPlayer_->setChecked(store_.trackingTarget == TrackingTarget::player);
        targetBall_->setChecked(store_.trackingTarget == TrackingTarget::ball);
    }
    pickBox_->setVisible(store_.trackingPicking);
    // The prompt follows the steps of picking: it is told whether a repair is under way and
    // whether a first point has been set.
    if (store_.trackingPicking) {
        pickPrompt_->setText(
            toQString(trackingPickPrompt({.kind = store_.trackingKind,
                                          .repairing = bool(store_.trackingRepairID),
                                          .firstPointPicked = !store_.teamPickingPoints.empty(),
                                          .target = store_.trackingTarget})));
        // Other kinds offer cancel alone here, without a button to confirm.
        pickDone_->setVisible(store_.trackingKind == GraphicKind::teamRing);
    }
}

// Compares the project's media with the cards shown by id and name. A renamed or reordered file
// rebuilds the list, while any other store change leaves the existing cards alive. Both lists
// start empty, so an empty project needs no work.
void LibrarySidebar::showMedia() {
    const auto media = libraryMedia(store_.project);
    std::vector<std::string> signature;
    for (const Media* medium : media)
        signature.push_back(medium->id.toString() + '\n' + medium->name);
    // The list is made anew only when the media themselves change, not on every store change.
    if (signature == shownMedia_) return;
    shownMedia_ = std::move(signature);
    // takeAt removes the item from the layout but deletes neither it nor its widget, so both are
    // deleted here.
    while (QLayoutItem* item = mediaList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Same order as the signature, so the next comparison describes the cards as they stand.
    for (const Media* medium : media)
        mediaList_->addWidget(new MediaDragCard(store_, *medium, mediaList_->parentWidget()));
}

} // namespace zb
