/*
 * Builds the editor window's rows and columns and keeps them in step with two sources: the store,
 * read by updateFromStore, and the view state, applied by applyViewState. Dividers, shortcuts and
 * resizes write to the view state, and its changed signal brings the result back to the widgets.
 * Store changes refresh the banner, texts and modal sheets, where flags in the store decide which
 * sheet is open. Panels sit in slot layouts that must exist before a setter is called, so the
 * constructor builds the rows first, then installs the features, and connects the signals last.
 */
#include "editor/EditorView.h"

#include "app/OneLineLabel.h"
#include "app/StudioDesign.h"
#include "editor/EditorViewState.h"
#include "editor/ExportProgressSheet.h"
#include "editor/HeaderBar.h"
#include "editor/MediaDrop.h"
#include "editor/PanelDivider.h"
#include "editor/PendingPointsRow.h"
#include "editor/PreviewImageView.h"
#include "editor/ScrollWheelGuard.h"
#include "editor/VideoOutput.h"
#include "editor/ViewShortcut.h"
#include "editor/WorkspacePanels.h"
#include "export/ExportPanel.h"
#include "export/OrganizerTimelinePickerView.h"
#include "inspector/InspectorColumn.h"
#include "materials/SquadLibraryView.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/CutoutEditorSheet.h"
#include "store/EditorStore.h"
#include "timeline/TimelinePanel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// A plain QWidget leaves its palette's window color unpainted until autoFillBackground is on. The
// palette is changed on a copy so that the other roles keep their colors.
void fill(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
}

// Only the height is fixed; the width comes from the layout the line is added to.
QWidget* hairline(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName("divider");
    line->setFixedHeight(1);
    fill(line, Studio::border());
    return line;
}

// An empty panel standing in a slot until its feature puts its own widget there.
QWidget* emptyPanel(const char* name) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return panel;
}

// QVariant would also convert strings, doubles and booleans to a number. Testing the stored type
// first keeps "1", 1.0 and true from being taken for an index.
bool isInteger(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

// The order matters: slots and rows first, then the feature installers that fill them, then the
// connections, then one pass of both update methods to bring the fresh widgets to the current
// state.
EditorView::EditorView(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("editorView");
    viewState_ = new EditorViewState(this);
    setMinimumSize(minimumWindowSize);
    fill(this, Studio::background());
    // The request number is compared with this one later, so a request made before the window
    // existed does not switch the library tab when it opens.
    seenTitleLibraryRequest_ = store_.titleLibraryRequest;

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    header_ = new HeaderBar(store_, this);
    stack->addWidget(header_);

    organizerBox_ = new QWidget(this);
    organizerBox_->setObjectName("organizerPickerSlot");
    organizerSlot_ = new QVBoxLayout(organizerBox_);
    organizerSlot_->setContentsMargins(0, 0, 0, 0);
    organizerBox_->hide();
    stack->addWidget(organizerBox_);
    stack->addWidget(hairline(this));

    buildBanner();
    stack->addWidget(banner_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    columns->setContentsMargins(0, 0, 0, 0);

    libraryColumn_ = new QWidget(this);
    libraryColumn_->setObjectName("libraryColumn");
    fill(libraryColumn_, Studio::panel());
    librarySlot_ = new QVBoxLayout(libraryColumn_);
    librarySlot_->setContentsMargins(10, 10, 10, 10);
    librarySlot_->setSpacing(10);
    placeInSlot(library_, emptyPanel("libraryPlaceholder"), librarySlot_, 1);
    columns->addWidget(libraryColumn_);

    libraryDivider_ = new PanelDivider(false, false, PanelLayout::libraryMin, PanelLayout::libraryMax, this);
    libraryDivider_->setObjectName("libraryDivider");
    // The dragged width goes to the view state, not to the column. The column gets its width in
    // fitSideColumns, which applyViewState runs when the view state reports a change.
    connect(libraryDivider_, &PanelDivider::resized, viewState_, &EditorViewState::setLibraryWidth);
    columns->addWidget(libraryDivider_);

    workspace_ = new QWidget(this);
    workspace_->setObjectName("workspace");
    workspace_->setAcceptDrops(true);
    // The workspace is a plain QWidget without overrides of its own, so its drops and layout
    // requests are handled in this class's eventFilter.
    workspace_->installEventFilter(this);
    auto* ws = workspaceRows_ = new QVBoxLayout(workspace_);
    workspaceBarSlot_ = new QVBoxLayout;
    viewerSlot_ = new QVBoxLayout;
    transportSlot_ = new QVBoxLayout;
    for (QVBoxLayout* slot : {workspaceBarSlot_, viewerSlot_, transportSlot_}) {
        slot->setContentsMargins(0, 0, 0, 0);
        slot->setSpacing(0);
    }
    ws->addLayout(workspaceBarSlot_);
    // The viewer slot alone has a stretch, so it takes the height the bar and the transport rows
    // leave.
    ws->addLayout(viewerSlot_, 1);
    ws->addLayout(transportSlot_);
    placeInSlot(viewer_, new PreviewImageView(store_), viewerSlot_, 1);
    columns->addWidget(workspace_, 1);

    inspectorDivider_ =
        new PanelDivider(false, true, PanelLayout::inspectorMin, PanelLayout::inspectorMax, this);
    inspectorDivider_->setObjectName("inspectorDivider");
    connect(inspectorDivider_, &PanelDivider::resized, viewState_, &EditorViewState::setInspectorWidth);
    columns->addWidget(inspectorDivider_);

    inspectorColumn_ = new QScrollArea(this);
    inspectorColumn_->setObjectName("inspectorColumn");
    inspectorColumn_->setWidgetResizable(true);
    inspectorColumn_->setFrameShape(QFrame::NoFrame);
    inspectorColumn_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width left to the content the same when sections grow
    // past the column's height or shrink again.
    inspectorColumn_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    guardScrollWheel(inspectorColumn_);
    fill(inspectorColumn_, Studio::panel());
    // The viewport is a widget of its own that covers the scroll area's inside, so it gets the
    // panel color too.
    fill(inspectorColumn_->viewport(), Studio::panel());
    inspectorBody_ = new QWidget;
    inspectorBody_->setObjectName("inspectorBody");
    inspectorBodyLayout_ = new QVBoxLayout(inspectorBody_);
    inspectorBodyLayout_->setContentsMargins(0, 0, 0, 0);
    inspectorBodyLayout_->setSpacing(0);
    inspectorColumn_->setWidget(inspectorBody_);
    setInspectorWidget(new InspectorColumn(store_, materialPanelRows()));
    installCutoutEditor(store_, this);
    columns->addWidget(inspectorColumn_);

    stack->addLayout(columns, 1);
    stack->addWidget(hairline(this));

    timelineDivider_ = new PanelDivider(true, true, PanelLayout::timelineMin, PanelLayout::timelineMax, this);
    timelineDivider_->setObjectName("timelineDivider");
    connect(timelineDivider_, &PanelDivider::resized, viewState_, &EditorViewState::setTimelineSize);
    stack->addWidget(timelineDivider_);
    timelineBox_ = new QWidget(this);
    timelineBox_->setObjectName("timelineRow");
    fill(timelineBox_, Studio::panel());
    timelineSlot_ = new QVBoxLayout(timelineBox_);
    timelineSlot_->setContentsMargins(0, 0, 0, 0);
    placeInSlot(timeline_, new TimelinePanel(store_), timelineSlot_, 1);
    stack->addWidget(timelineBox_);
    stack->addWidget(hairline(this));

    buildFooter();
    // The footer is not kept in a member; it is reached as the parent of its status label.
    stack->addWidget(footerStatus_->parentWidget());

    // The installers get the whole window and may call its setters. Some of those end in
    // updateFromStore, which touches the banner and the footer, so every row has to be built by
    // now.
    installWorkspacePanels(*this);
    installExportPanel(*this);
    installOrganizerHandoff(*this);
    connect(viewState_, &EditorViewState::changed, this, &EditorView::applyViewState);
    connect(&store_, &EditorStore::changed, this, &EditorView::updateFromStore);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &EditorView::updateTexts);
    connect(&ViewShortcutCenter::shared(), &ViewShortcutCenter::posted, this,
            &EditorView::handleViewShortcut);
    // Changes made before the connections above reached no slot here, so both states are applied
    // once by hand. The view state goes first because it sets the column sizes and the compact
    // spacing.
    applyViewState();
    updateFromStore();
}

// Defined here, where VideoOutputController is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
EditorView::~EditorView() = default;

EditorView* EditorView::enclosing(const QWidget* widget) {
    // The search starts at the parent, so an EditorView passed in does not find itself. A timeline
    // panel, for example, goes up through timelineBox_ to the window. A widget without a parent,
    // as is usual inside its own constructor, gives null.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<EditorView*>(w)) return view;
    return nullptr;
}

VideoOutputController& EditorView::videoOutput() {
    if (!videoOutput_) videoOutput_ = std::make_unique<VideoOutputController>();
    return *videoOutput_;
}

void EditorView::setVideoOutput(std::unique_ptr<VideoOutputController> controller) {
    // The former controller is destroyed here, so references taken from videoOutput() before this
    // call must not be used after it. Passing null makes the next videoOutput() call create a
    // default one.
    videoOutput_ = std::move(controller);
}

// ---------------------------------------------------------------- rows built here

void EditorView::buildBanner() {
    banner_ = new QWidget(this);
    banner_->setObjectName("missingMediaBanner");
    QColor red(Qt::red);
    // At 0.2 opacity the red tints the window background behind the banner instead of covering it.
    red.setAlphaF(0.2);
    fill(banner_, red);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(10, 10, 10, 10);
    auto* icon = new QLabel(banner_);
    icon->setPixmap(QIcon::fromTheme("dialog-warning").pixmap(14, 14));
    row->addWidget(icon);
    bannerCount_ = new QLabel(banner_);
    bannerCount_->setObjectName("missingMediaCount");
    bannerCount_->setFont(Studio::font(12));
    row->addWidget(bannerCount_);
    bannerNote_ = new QLabel(banner_);
    bannerNote_->setFont(Studio::font(Studio::TextStyle::caption));
    row->addWidget(bannerNote_);
    row->addStretch(1);
    relinkButton_ = new QPushButton(banner_);
    relinkButton_->setObjectName("relinkButton");
    Studio::setButtonStyle(relinkButton_, Studio::ButtonKind::ordinary);
    // The button only raises the flag and announces the change; updateSheets then makes and opens
    // the sheet, as it does for a request from elsewhere.
    connect(relinkButton_, &QPushButton::clicked, this, [this] {
        store_.showingReconnect = true;
        store_.markChanged();
    });
    row->addWidget(relinkButton_);
    banner_->hide();
}

void EditorView::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName("statusFooter");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 5, 12, 5);
    const QFont font = Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced);
    footerStatus_ = new OneLineLabel(footer);
    footerStatus_->setObjectName("statusLine");
    footerStatus_->setFont(font);
    // Plain text shows a status holding characters such as "<" as written instead of reading it as
    // markup.
    footerStatus_->setTextFormat(Qt::PlainText);
    // With the width ignored, a long status line cannot raise the window's minimum width; the
    // label takes what the version text leaves.
    footerStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(footerStatus_, 1);
    footerVersion_ = new QLabel(footer);
    footerVersion_->setObjectName("versionLine");
    footerVersion_->setFont(font);
    Studio::setTextRole(footerVersion_, Studio::TextRole::secondary);
    const QString version = QCoreApplication::applicationVersion();
    footerVersion_->setText("ZEMBROLITE / " + (version.isEmpty() ? QStringLiteral("Development") : version));
    row->addWidget(footerVersion_);
}

// ---------------------------------------------------------------- slots

void EditorView::placeInSlot(QWidget*& current, QWidget* replacement, QVBoxLayout* slot, int stretch) {
    // `current` is the slot's member itself, updated in place. Setting the same widget again must
    // stop here, or it would be scheduled for deletion while still in use.
    if (current == replacement) return;
    if (current) {
        slot->removeWidget(current);
        // deleteLater acts only when control is back in the event loop; hiding keeps the old panel
        // from showing beside its successor until then.
        current->hide();
        current->deleteLater();
    }
    current = replacement;
    // addWidget gives the panel the slot's widget as parent, and with it the ownership. A null
    // replacement leaves the slot empty.
    if (replacement) slot->addWidget(replacement, stretch);
}

void EditorView::setLibraryWidget(QWidget* widget) {
    placeInSlot(library_, widget, librarySlot_, 1);
}
void EditorView::setWorkspaceBarWidget(QWidget* widget) {
    // The bar and the transport rows are placed without a stretch, so they ask for no free height,
    // while the library, viewer and timeline widgets fill their slots.
    placeInSlot(workspaceBar_, widget, workspaceBarSlot_);
}
void EditorView::setViewerWidget(QWidget* widget) {
    placeInSlot(viewer_, widget, viewerSlot_, 1);
}
void EditorView::setTransportWidget(QWidget* widget) {
    placeInSlot(transport_, widget, transportSlot_);
}
void EditorView::setTimelineWidget(QWidget* widget) {
    placeInSlot(timeline_, widget, timelineSlot_, 1);
}

void EditorView::setInspectorWidget(QWidget* widget) {
    // Only the content of the scrolled body changes here. The column around it keeps its width,
    // scrolling and visibility.
    if (inspector_ == widget) return;
    if (inspector_) {
        inspectorBodyLayout_->removeWidget(inspector_);
        inspector_->deleteLater();
    }
    inspector_ = widget;
    if (widget) inspectorBodyLayout_->addWidget(widget, 1);
}

void EditorView::setOrganizerPickerWidget(QWidget* widget) {
    placeInSlot(organizerPicker_, widget, organizerSlot_);
    // Whether the box shows depends on a picker being present as well as on the project, so it is
    // worked out again. Passing null hides the box.
    updateFromStore();
}

void EditorView::setReconnectSheet(std::function<QDialog*(EditorStore&, QWidget*)> make) {
    makeReconnectSheet_ = std::move(make);
    header_->setRelinkAvailable(canReconnect());
    // Enables the banner's button, and also serves a reconnect request that was raised while no
    // maker was installed. An empty function disables the relink commands again.
    updateFromStore();
}

// ---------------------------------------------------------------- layout

int EditorView::timelineHeight() const {
    // What the window leaves the timeline beside the viewer's room for the least picture (16:9
    // inside its one-point outline) and the other rows as they are laid out: those of the window
    // (header, banners, dividers, footer) and those of the workspace around the viewer. The side
    // columns scroll, so any height suits them.
    double rows = 0;
    // The columns are a nested layout and the timeline is the unknown, so both are left out.
    // Hidden widgets count as empty items, so a hidden banner, organizer box or divider takes no
    // height.
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem* item = layout()->itemAt(i);
        if (item->layout() || item->widget() == timelineBox_ || item->isEmpty()) continue;
        rows += item->sizeHint().height();
    }
    // Taking the viewer's own hint from the workspace's leaves the margins, the spacing and the
    // rows around the viewer.
    rows += workspaceRows_->sizeHint().height() - viewerSlot_->sizeHint().height();
    // In a compact window the row counting placed points shows only while a placement runs; it
    // takes its room from the picture then, so the timeline's clip row stays as it was.
    if (viewState_->compact() && transport_)
        if (const auto* pending = transport_->findChild<PendingPointsRow*>();
            pending && !pending->isHidden()) {
            const QLayout* around = pending->parentWidget()->layout();
            // (Its fixed height: while no points show, its own layout asks for none.)
            rows -= PendingPointsRow::rowHeight + (around ? around->spacing() : 0);
        }
    // The 2 is the outline's point above and below. A least width of 320, for example, would need
    // 180 + 2 = 182.
    const double picture = PanelLayout::leastPictureWidth * 9 / 16 + 2;
    // The last argument is the height left over: a window of 760 with rows of 200 and a picture of
    // 182 would offer 378.
    return static_cast<int>(std::lround(
        PanelLayout::timelineHeight(height(), viewState_->timelineSize(), height() - rows - picture)));
}

// Margins, spacing and the header's compact form come before the timeline's height, which is
// worked out from the size hints they change.
void EditorView::applyViewState() {
    const EditorViewState& s = *viewState_;
    // A short window closes up the rows around the viewer.
    const int margin = s.compact() ? 4 : 8;
    workspaceRows_->setContentsMargins(margin, margin, margin, margin);
    workspaceRows_->setSpacing(s.compact() ? 4 : 6);
    header_->setCompact(s.compact());

    libraryColumn_->setVisible(s.libraryShown());
    // A divider shows and hides with its column, so no handle is left at the window's edge.
    libraryDivider_->setVisible(s.libraryShown());

    inspectorColumn_->setVisible(s.inspectorShown());
    inspectorDivider_->setVisible(s.inspectorShown());

    timelineBox_->setFixedHeight(timelineHeight());
    timelineBox_->setVisible(s.timelineShown());
    timelineDivider_->setVisible(s.timelineShown());
    timelineDivider_->setValue(s.timelineSize());
    fitSideColumns();
}

// The side columns stand at their dragged widths unless the window is too narrow for them and
// the workspace's rows (transport, top bar), which would otherwise be squeezed over each other.
void EditorView::fitSideColumns() {
    const EditorViewState& s = *viewState_;
    const bool library = s.libraryShown(), inspector = s.inspectorShown();
    // What remains once the workspace has the least width its rows ask for, and each visible
    // divider its own.
    double room = width() - workspace_->minimumSizeHint().width();
    if (library) room -= libraryDivider_->sizeHint().width();
    if (inspector) room -= inspectorDivider_->sizeHint().width();
    // A hidden column goes in with a width and a minimum of 0, so it claims none of the room.
    const PanelLayout::SideWidths shown = PanelLayout::shownSideWidths(
        {library ? s.libraryWidth() : 0, inspector ? s.inspectorWidth() : 0},
        {library ? PanelLayout::libraryMin : 0, inspector ? PanelLayout::inspectorMin : 0}, room);
    // A column cut to fit is rounded down, so the two never take a pixel more than the room.
    const bool libraryCut = library && shown.library < s.libraryWidth();
    // A hidden column's 0 is also below its dragged width; testing the shown flag first keeps that
    // from counting as a cut, so the column still has its full width when it returns.
    const bool inspectorCut = inspector && shown.inspector < s.inspectorWidth();
    // With cuts to 250.6 and 300.6 the room is 551.2: rounding to the nearest would give 251 + 301
    // = 552, one too many, while rounding down gives 550.
    const double libraryWidth = libraryCut ? std::floor(shown.library) : s.libraryWidth();
    const double inspectorWidth = inspectorCut ? std::floor(shown.inspector) : s.inspectorWidth();
    libraryColumn_->setFixedWidth(static_cast<int>(std::lround(libraryWidth)));
    inspectorColumn_->setFixedWidth(static_cast<int>(std::lround(inspectorWidth)));
    // A drag starts from the width the user sees, so a cut column follows the pointer at once
    // (from the dragged width it would stand still until the pointer had made up the cut).
    libraryDivider_->setValue(libraryWidth);
    inspectorDivider_->setValue(inspectorWidth);
}

bool EditorView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The rows beside the timeline settle only once their own layouts are done (a compact
    // header, a hidden hint row): the timeline's share is worked out again from them.
    if (event->type() == QEvent::LayoutRequest) timelineBox_->setFixedHeight(timelineHeight());
    return handled;
}

void EditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Set first, because timelineHeight reads the compact state. A height equal to the limit is
    // not compact. The two calls below also cover resizes that leave this state as it was.
    viewState_->setCompact(height() < PanelLayout::compactBelow);
    timelineBox_->setFixedHeight(timelineHeight());
    fitSideColumns();
}

// ---------------------------------------------------------------- store

void EditorView::updateFromStore() {
    // The number is only compared for a difference, so several requests between two updates, say
    // from 4 to 6, switch the tab once. Remembering it lets the user pick another tab without
    // being sent back at the next store change.
    if (store_.titleLibraryRequest != seenTitleLibraryRequest_) {
        seenTitleLibraryRequest_ = store_.titleLibraryRequest;
        viewState_->setLibraryTab(2);
    }
    // The box needs both an installed picker and a timeline ID in the project; either one alone
    // leaves it hidden.
    organizerBox_->setVisible(organizerPicker_ && store_.project.organizerTimelineID.has_value());
    banner_->setVisible(!store_.missingMedia.empty());
    updateTexts();
    updateSheets();
}

// Also runs on a language change alone, so each text set here is looked up again.
void EditorView::updateTexts() {
    const std::string n = std::to_string(store_.missingMedia.size());
    bannerCount_->setText(
        toQString(L10n::choose("映像が見つかりません（" + n + "件）", "Missing media (" + n + ")")));
    bannerNote_->setText(toQString(L10n::text("元の場所が変更された可能性があります")));
    relinkButton_->setText(toQString(L10n::text("映像を再接続…")));
    relinkButton_->setEnabled(canReconnect());
    // One footer height per display language, whatever the line says (none said included): a
    // Japanese line's font asks for a taller line than a Latin one, and the viewer above would
    // change its size (closing an inline text edit) each time the status changed script.
    if (const int language = L10n::english() ? 2 : 1; footerMeasuredFor_ != language) {
        // The starting value 0 matches neither language, so the first call measures. The sample
        // text is replaced by the real status a few lines below, before control returns to the
        // event loop and the label can be painted.
        footerMeasuredFor_ = language;
        footerStatus_->setText(L10n::english() ? QStringLiteral("Ag") : QStringLiteral("\u6620\u50cf Ag"));
        footerStatus_->setFixedHeight(footerStatus_->sizeHint().height());
    }
    const QString status = toQString(L10n::displayStatus(store_.status.text()));
    footerStatus_->setText(status);
    // The label may be narrower than its text, so the tooltip carries the whole status.
    footerStatus_->setToolTip(status);
}

void EditorView::updateSheets() {
    // Each block compares a flag in the store with the sheet that exists and acts only when they
    // differ, so repeated calls are harmless. open() returns at once, which lets the update run to
    // its end.
    if (store_.exporting && !exportSheet_) {
        exportSheet_ = new ExportProgressSheet(store_, this);
        exportSheet_->open();
    } else if (!store_.exporting && exportSheet_) {
        // Store changes reach here from the event loop, never from inside the sheet.
        exportSheet_->done(QDialog::Accepted);
        delete exportSheet_;
        exportSheet_ = nullptr;
    }
    // A failure is reported once no progress sheet is up (also when the export ended before
    // the sheet could be shown).
    if (!store_.exporting && store_.exportFailure) {
        // The failure is cleared before the change is announced, so the update that follows does
        // not report it a second time.
        store_.error = *store_.exportFailure;
        store_.exportFailure.reset();
        store_.markChanged();
    }

    // This sheet has no member; being a direct child with this object name is what marks it as
    // shown. The name is cleared on closing because the old sheet stays a child until deleteLater
    // takes effect, and a new request in between must not find it.
    auto* squadSheet =
        findChild<SquadLibraryView*>(QStringLiteral("squadLibraryView"), Qt::FindDirectChildrenOnly);
    if (store_.squadLibraryPresented && !squadSheet) {
        squadSheet = new SquadLibraryView(
            store_, [](const QUrl& url) { QDesktopServices::openUrl(url); }, this);
        squadSheet->open();
    } else if (!store_.squadLibraryPresented && squadSheet) {
        squadSheet->done(QDialog::Accepted);
        squadSheet->deleteLater();
        squadSheet->setObjectName(QString()); // no longer the one shown
    }

    if (store_.showingReconnect && !reconnectSheet_ && makeReconnectSheet_) {
        reconnectSheet_ = makeReconnectSheet_(store_, this);
        // One handler serves both ways of closing, by the user and by done() below. It clears the
        // pointer and the flag before markChanged, so the next update sees no sheet and no
        // request.
        connect(reconnectSheet_, &QDialog::finished, this, [this] {
            // The dialog is still emitting `finished`, so it must outlive this handler.
            reconnectSheet_->deleteLater();
            reconnectSheet_ = nullptr;
            store_.showingReconnect = false;
            store_.markChanged();
        });
        reconnectSheet_->open();
    } else if (!store_.showingReconnect && reconnectSheet_) {
        reconnectSheet_->done(QDialog::Accepted);
    }
}

// ---------------------------------------------------------------- requests

void EditorView::handleViewShortcut(QObject* object, const QVariantMap& userInfo) {
    // The shortcut center is shared, so the sender is matched against this window's own store;
    // otherwise a shortcut would act on every open window.
    if (!object || qobject_cast<EditorStore*>(object) != &store_) return;
    if (const auto display = userInfo.value("display"); isInteger(display)) {
        const long long i = display.toLongLong();
        const auto screens = videoOutput().platform().screens();
        // With two screens, 1 picks the second, while 2 or -1 falls through to the action. An
        // unsigned value too large for a signed number turns negative and is refused as well.
        if (i >= 0 && i < static_cast<long long>(screens.size())) {
            videoOutput().show(store_, screens[static_cast<std::size_t>(i)], true);
            return;
        }
    }
    const QVariant action = userInfo.value("action");
    if (action.metaType().id() != QMetaType::QString) return;
    const QString a = action.toString();
    EditorViewState& s = *viewState_;
    // The three panel actions flip the current state instead of setting one, so sending one twice
    // restores the panel. A string that matches no branch does nothing.
    if (a == "library")
        s.setLibraryHidden(!s.libraryHidden());
    else if (a == "inspector")
        s.setInspectorHidden(!s.inspectorHidden());
    else if (a == "timeline")
        s.setTimelineHidden(!s.timelineHidden());
    else if (a == "reset")
        s.resetLayout();
    else if (a == "fullscreen")
        videoOutput().showFullScreenOnKeyScreen(store_);
    else if (a == "window")
        videoOutput().show(store_, std::nullopt, false);
}

bool EditorView::handleMediaDrop(const QList<QUrl>& urls) {
    // The namespace is needed: inside the class the bare name would find this method and hide the
    // free function.
    return zb::handleMediaDrop(store_, urls);
}

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == workspace_) {
        // The workspace's rows changed what they need (a clip kind's extra buttons, a longer
        // range summary, another language): the side columns make room again if they must.
        if (event->type() == QEvent::LayoutRequest) fitSideColumns();
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves
            // them.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                // Returning true ends the handling here; other drags go on to the base class.
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drag is accepted for holding URLs at all, but the drop counts as taken only if
            // handleMediaDrop could use them; otherwise it is passed on unaccepted.
            if (drop->mimeData()->hasUrls() && handleMediaDrop(drop->mimeData()->urls())) {
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zb
