/*
 * Builds the editor's top row and keeps it in step with the store and the display language. The
 * constructor creates the controls once, mostly without text, and update() then fills in names,
 * labels, visibility and enabled states. Store changes, language changes and the setters for
 * commands and relinking all lead back to update(), so those states are worked out in one place.
 * Clicks go the other way: they call the store directly or run a command installed from outside.
 */
#include "editor/HeaderBar.h"

#include "app/BrandGlyph.h"
#include "app/OneLineLabel.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "store/FrameRateMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// Takes the Japanese wording and returns the text for the display language, so callers must run
// again after a language change.
QString loc(std::string_view japanese) {
    return toQString(L10n::text(japanese));
}

// The 5-point dot beside the project name: accent while there are unsaved changes.
class DirtyDot : public QWidget {
  public:
    explicit DirtyDot(QWidget* parent) : QWidget(parent) {
        setObjectName("dirtyDot");
        setFixedSize(5, 5);
    }
    void setDirty(bool dirty) {
        // HeaderBar::update() calls this on every store change; the check saves a repaint when the
        // state is the same.
        if (dirty_ == dirty) return;
        dirty_ = dirty;
        // This is QWidget::update(), which schedules the repaint, not the header's own update().
        update();
    }
    bool dirty() const { return dirty_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dirty_ ? Studio::accent() : Studio::secondaryText());
        p.drawEllipse(QRectF(rect()));
    }

  private:
    bool dirty_ = false;
};

// `name` becomes the object name and `icon` is looked up in the desktop's icon theme. An empty
// `icon` leaves the button without one.
QPushButton* styledButton(QWidget* parent, const char* name, Studio::ButtonKind kind, const QString& icon) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    Studio::setButtonStyle(b, kind);
    if (!icon.isEmpty()) b->setIcon(QIcon::fromTheme(icon));
    return b;
}

// The room above and below the bar's controls, and the less of it a short window keeps.
constexpr int regularMargin = 10, compactMargin = 4;

} // namespace

void HeaderBar::setCompact(bool compact) {
    const int margin = compact ? compactMargin : regularMargin;
    // The side margins must match the 18 set in the constructor, so that only the height of the
    // bar changes.
    layout()->setContentsMargins(18, margin, 18, margin);
}

HeaderBar::HeaderBar(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("headerBar");
    // A plain child widget does not paint its palette's window colour by itself, so without this
    // the panel colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Studio::panel());
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, regularMargin, 18, regularMargin);
    row->setSpacing(14);

    auto* mark = new BrandMark(1, this);
    mark->setObjectName("brandMark");
    mark->setFixedSize(34, 34);
    row->addWidget(mark);

    auto* nameBlock = new QWidget(this);
    nameBlock->setObjectName("productNameBlock");
    auto* nameLayout = new QVBoxLayout(nameBlock);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(1);
    auto* product = new QLabel("ZEMBROLITE", nameBlock);
    QFont productFont = Studio::font(19, QFont::Black, Studio::FontDesign::rounded);
    productFont.setItalic(true);
    productFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    product->setFont(productFont);
    auto* series = new QLabel("BRONTAVELIX SERIES / 03", nameBlock);
    QFont seriesFont = Studio::font(7, QFont::DemiBold, Studio::FontDesign::monospaced);
    seriesFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    series->setFont(seriesFont);
    Studio::setTextRole(series, Studio::TextRole::secondary);
    nameLayout->addWidget(product);
    nameLayout->addWidget(series);
    row->addWidget(nameBlock);

    // The separator keeps 8 points of its own margin on each side, beyond the row's spacing.
    auto* separatorBox = new QWidget(this);
    auto* separatorLayout = new QHBoxLayout(separatorBox);
    separatorLayout->setContentsMargins(8, 0, 8, 0);
    auto* separator = new QWidget(separatorBox);
    separatorLayout->addWidget(separator);
    separator->setObjectName("headerSeparator");
    separator->setFixedSize(1, 26);
    // Needed for the same reason as on the bar: the line is nothing but its filled background.
    separator->setAutoFillBackground(true);
    QPalette sepPal = separator->palette();
    sepPal.setColor(QPalette::Window, Studio::border());
    separator->setPalette(sepPal);
    row->addWidget(separatorBox);

    projectLine_ = new QWidget(this);
    projectLine_->setObjectName("projectLine");
    auto* lineLayout = new QHBoxLayout(projectLine_);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(6);
    dirtyDot_ = new DirtyDot(projectLine_);
    projectName_ = new OneLineLabel(projectLine_);
    projectName_->setObjectName("projectName");
    projectName_->setFont(Studio::font(11, QFont::Medium));
    // A project name is free text; as plain text, a name such as "<b>A</b>" shows literally and is
    // not read as markup.
    projectName_->setTextFormat(Qt::PlainText);
    // The name's length has no say in the layout: a long name cannot widen the window. The label
    // gets the row's spare width through the stretch factors below, and at least 40 points.
    projectName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    projectName_->setMinimumWidth(40);
    lineLayout->addWidget(dirtyDot_, 0, Qt::AlignVCenter);
    lineLayout->addWidget(projectName_, 1);
    row->addWidget(projectLine_, 1);

    projectMenuButton_ = new QToolButton(this);
    projectMenuButton_->setObjectName("projectMenu");
    // A click opens the menu at once; the button has no action of its own.
    projectMenuButton_->setPopupMode(QToolButton::InstantPopup);
    projectMenuButton_->setIcon(Studio::symbol("folder"));
    Studio::setAdaptiveLabelStyle(projectMenuButton_, false);
    projectMenuButton_->setFont(Studio::font(11, QFont::DemiBold));
    projectMenu_ = new QMenu(projectMenuButton_);
    // The menu entries start with empty text because update() sets their wording again whenever
    // the language changes.
    storageLine_ = projectMenu_->addAction(QString());
    storageLine_->setObjectName("storageLine");
    storageLine_->setEnabled(false); // says how media are kept; choosing it does nothing
    newAction_ = projectMenu_->addAction(QString(), [this] { store_.newProject(); });
    openAction_ = projectMenu_->addAction(QString(), [this] { store_.openProject(); });
    // The links are checked before the flag is raised, and markChanged() comes last, so whoever
    // reacts to it finds both done.
    relinkAction_ = projectMenu_->addAction(QString(), [this] {
        store_.checkMediaLinks();
        store_.showingReconnect = true;
        store_.markChanged();
    });
    projectMenu_->addSeparator();
    shareAction_ = projectMenu_->addAction(QString(), [this] { store_.shareProject(); });
    projectMenuButton_->setMenu(projectMenu_);
    row->addWidget(projectMenuButton_);

    auto* rateMenu = new FrameRateMenu(store, this);
    rateMenu->setObjectName("frameRateMenu");
    row->addWidget(rateMenu);

    importButton_ = styledButton(this, "importButton", Studio::ButtonKind::ordinary, "list-add");
    // IMPORT and EXPORT are set once here and stay the same in every language, unlike the save and
    // return labels.
    importButton_->setText("IMPORT");
    connect(importButton_, &QPushButton::clicked, this, [this] { store_.importPanel(); });
    row->addWidget(importButton_);

    saveButton_ = styledButton(this, "saveButton", Studio::ButtonKind::ordinary, "document-save");
    connect(saveButton_, &QPushButton::clicked, this, [this] { store_.save(); });
    row->addWidget(saveButton_);

    returnButton_ = styledButton(this, "returnToOrganizerButton", Studio::ButtonKind::prominent, QString());
    // The command is read at the click and not captured here, so it can be installed or replaced
    // after construction.
    connect(returnButton_, &QPushButton::clicked, this, [this] {
        if (returnCommand_) returnCommand_();
    });
    row->addWidget(returnButton_);

    exportButton_ = styledButton(this, "exportButton", Studio::ButtonKind::prominent, "go-up");
    exportButton_->setText("EXPORT");
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        if (exportCommand_) exportCommand_();
    });
    row->addWidget(exportButton_);

    connect(&store_, &EditorStore::changed, this, &HeaderBar::update);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &HeaderBar::update);
    // Must come last: it touches every control that changes, and they all have to exist by now.
    update();
}

// Refreshes at once, since the button's enabled state depends on whether a command is present.
// Passing an empty function disables the button again.
void HeaderBar::setExportCommand(std::function<void()> command) {
    exportCommand_ = std::move(command);
    update();
}

void HeaderBar::setReturnToOrganizerCommand(std::function<void()> command) {
    returnCommand_ = std::move(command);
    update();
}

void HeaderBar::setRelinkAvailable(bool available) {
    relinkAvailable_ = available;
    update();
}

// Hides QWidget::update(), so a call on a HeaderBar re-reads the store; calling through a QWidget
// pointer would only schedule a repaint.
void HeaderBar::update() {
    const Project& project = store_.project;
    const bool dirty = store_.dirty;
    // The member is declared as a plain QWidget because DirtyDot is local to this file. The cast
    // holds as long as the constructor creates a DirtyDot here.
    static_cast<DirtyDot*>(dirtyDot_)->setDirty(dirty);
    // Makes the state readable to code that cannot name DirtyDot.
    dirtyDot_->setProperty("dirty", dirty);
    projectName_->setText(toQString(project.name));
    projectLine_->setToolTip(loc(dirty ? "未保存の変更があります" : "保存済み"));

    projectMenuButton_->setText(loc("プロジェクト"));
    storageLine_->setText(
        loc(project.mediaStorage == MediaStorage::copy ? "映像をコピーして管理" : "元の映像にリンク"));
    newAction_->setText(loc("新規プロジェクト"));
    openAction_->setText(loc("プロジェクトを開く…"));
    relinkAction_->setText(loc("映像を再接続…"));
    relinkAction_->setEnabled(relinkAvailable_);
    shareAction_->setText(loc("共有用ZIPを作成…"));

    saveButton_->setText(loc("保存"));
    const bool hasClips = !project.segments.empty();
    // Only a project that carries an organizer handoff shows the return button; for others it
    // takes no room in the row.
    returnButton_->setVisible(project.organizerHandoff.has_value());
    returnButton_->setText(loc("PLIMSOVARKETへ戻る"));
    returnButton_->setToolTip(loc("編集版を音声付きで書き出し、PLIMSOVARKETへ自動で戻ります"));
    // The return needs its command, at least one segment, no running export and a project that is
    // not busy.
    returnButton_->setEnabled(returnCommand_ && !store_.exporting && !store_.projectBusy() && hasClips);
    exportButton_->setEnabled(exportCommand_ && !store_.exporting && hasClips);
}

} // namespace zb
