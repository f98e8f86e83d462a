/*
 * Draws the player library window: a header, import actions, side and search filters, an error
 * line and a scrolling grid of player tiles. The store holds the state; buttons call its library
 * commands, and its `changed` signal leads back to `update`, which refreshes the error line and
 * rebuilds the tiles when the visible list or the apply mode differs. Side and search belong to
 * the view and rebuild the tiles directly. A rebuild creates the tiles and then has them placed in
 * as many columns as the viewport can take, which a viewport resize does again.
 */
#include "materials/SquadLibraryView.h"

#include "app/OneLineLabel.h"
#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "materials/SquadLibraryEditing.h"
#include "materials/SquadPlayerDetailsSheet.h"
#include "materials/SquadToolLink.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/StoredPng.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace zb {

namespace {

// `layOutTiles` turns the minimum width and the spacing into the number of columns, and short rows
// are filled with cells of the same minimum width, so tiles and fillers must share these values.
constexpr int kTileMinimumWidth = 148;
constexpr int kTileSpacing = 12;
constexpr int kPortraitSide = 84;
// The largest portrait a valid library holds, a side.
constexpr int kStoredPortraitSide = 1024;

const QColor& errorOrange() {
    static const QColor orange(255, 159, 10);
    return orange;
}

// A portrait circle that decodes its picture on its first paint, so that opening a library of
// 200 players decodes only the tiles in view. Whether the image decodes at all is known from its
// header, which is cheap: an undecodable portrait leaves no empty circle.
class SquadPortraitCircle : public QWidget {
  public:
    SquadPortraitCircle(Blob png, QWidget* parent) : QWidget(parent), png_(std::move(png)) {
        setFixedSize(kPortraitSide, kPortraitSide);
        // The circle lies on top of the tile's button; letting mouse events through makes a click
        // on the portrait count as a click on that button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static bool readable(const Blob& png) { return StoredPng::storedSize(png).has_value(); }

    bool decoded() const { return decoded_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Must come before the null check below, which would otherwise find no picture on the
        // first paint.
        if (!decoded_) decode();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by one because the ring's pen is 2 wide and straddles its path: in an 84 wide
        // widget the circle is 82 wide and the ring's outer edge just touches the border.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.fillPath(clip, QColor(0, 0, 0, 89));
        if (!picture_.isNull()) {
            p.setClipPath(clip);
            // Fits the whole picture inside the circle's bounding square, centred, with the dark
            // disc showing beside a narrow one. A 42 by 84 picture is drawn 41 by 82; its pixel
            // size matters only for its proportions.
            const QSizeF size = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatio);
            const QRectF target(circle.center() - QPointF(size.width() / 2, size.height() / 2), size);
            p.drawImage(target, picture_);
            // Clipping ends before the ring is drawn, or the outer half of its stroke would be cut
            // away.
            p.setClipping(false);
        }
        p.setPen(QPen(Studio::selection(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }

  private:
    void decode() {
        // Set before the read, so that a portrait that fails to decode is tried once and not again
        // on each paint; `picture_` then stays null and only the disc and ring appear.
        decoded_ = true;
        const auto stored = StoredPng::read(png_, kStoredPortraitSide, std::numeric_limits<qint64>::max());
        if (!stored) return;
        // Scales to the device pixels the circle covers, without enlarging. At a pixel ratio of 2
        // the box is 168 by 168: a 1024 by 512 portrait becomes 168 by 84, while a 100 by 50 one
        // keeps its size.
        const QSize fitted =
            stored->size()
                .scaled(QSize(kPortraitSide, kPortraitSide) * devicePixelRatioF(), Qt::KeepAspectRatio)
                .boundedTo(stored->size());
        // `fitted` already carries the proportions, so the aspect mode can be ignored here. Only
        // this reduced copy is kept; the full-size image goes when the function returns.
        picture_ = stored->scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    Blob png_;
    QImage picture_;
    bool decoded_ = false;
};

// One line of a tile, centred; a line longer than the tile ends in "…".
QLabel* tileLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new OneLineLabel(parent);
    label->setText(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    // Lets clicks on the text reach the button the label sits on.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Keeps the order of `available`. The side must match first; an empty search then lets every
// player of that side through.
std::vector<SquadPlayer> shownSquadPlayers(const std::vector<SquadPlayer>& available, SquadSide side,
                                           const QString& search) {
    std::vector<SquadPlayer> shown;
    for (const auto& player : available) {
        if (player.side != side) continue;
        if (!search.isEmpty()) {
            // The three fields are searched as one text joined by spaces, so a search may run
            // across them: number "10" and team "Blue" are found by "10 blue", in that order only.
            const QString joined =
                toQString(player.name) + u' ' + toQString(player.number) + u' ' + toQString(player.teamName);
            if (!joined.contains(search, Qt::CaseInsensitive)) continue;
        }
        shown.push_back(player);
    }
    return shown;
}

// The separator appears only between two parts: "#10 · Blue", "#10" or "Blue", and an empty line
// when the player has neither number nor team.
std::string squadDetailsLine(const SquadPlayer& player) {
    std::string line;
    if (!player.number.empty()) line = "#" + player.number;
    if (!player.teamName.empty()) line += (line.empty() ? "" : " · ") + player.teamName;
    return line;
}

// Keeps a reference to the store, which must therefore outlive the dialog. The child widgets are
// built first and `update` is called last, because it reads the link button, error label, search
// field and scroll area.
SquadLibraryView::SquadLibraryView(EditorStore& store, LinkOpener openLink, QWidget* parent)
    : QDialog(parent), store_(store), openLink_(std::move(openLink)) {
    setObjectName("squadLibraryView");
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("SQUAD / NAME"));
    setFixedSize(740, 580);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Studio::panel());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("SQUAD / NAME"), this);
    title->setObjectName("squadTitle");
    title->setFont(Studio::font(23, QFont::Black, Studio::FontDesign::rounded));
    titles->addWidget(title);
    auto* tagline = new QLabel(
        toQString(L10n::choose("チームの顔を、プレーに重ねる。", "Put a face to every play.")), this);
    tagline->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(tagline, Studio::TextRole::secondary);
    titles->addWidget(tagline);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new QPushButton(toQString(L10n::choose("閉じる", "Close")), this);
    close->setObjectName("squadClose");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the search
    // field would then press one. The other buttons built in this view turn it off for the same
    // reason.
    close->setAutoDefault(false);
    Studio::setButtonStyle(close, Studio::ButtonKind::ordinary);
    connect(close, &QPushButton::clicked, this, &SquadLibraryView::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Actions
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    link_ = new QPushButton(QStringLiteral("QUILLEX ↗"), this);
    link_->setObjectName("squadToolLink");
    link_->setAutoDefault(false);
    Studio::setButtonStyle(link_, Studio::ButtonKind::ordinary);
    connect(link_, &QPushButton::clicked, this, [this] {
        // The page is looked up again at the click, so the link follows the current setting rather
        // than the one at construction; an empty opener makes the click do nothing.
        if (const auto page = squadToolPage(); page && openLink_) openLink_(*page);
    });
    actions->addWidget(link_);
    import_ = new QPushButton(toQString(L10n::choose("QUILLEXを読み込む", "Import QUILLEX")), this);
    import_->setObjectName("squadImportPack");
    import_->setAutoDefault(false);
    Studio::setButtonStyle(import_, Studio::ButtonKind::prominent);
    connect(import_, &QPushButton::clicked, this, [this] { importSquadPanel(store_); });
    actions->addWidget(import_);
    addImages_ = new QPushButton(toQString(L10n::choose("画像を登録", "Add images")), this);
    addImages_->setObjectName("squadAddImages");
    addImages_->setAutoDefault(false);
    addImages_->setIcon(editorSymbol("plus", Studio::primaryText()));
    Studio::setButtonStyle(addImages_, Studio::ButtonKind::ordinary);
    // Reads `side_` when clicked, so new images are registered for the side picked at that moment.
    connect(addImages_, &QPushButton::clicked, this, [this] { importPlayerImages(store_, side_); });
    actions->addWidget(addImages_);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* hint = new QLabel(
        toQString(L10n::choose(
            "QUILLEXで「ZEMBROLITE用に保存」したファイルを読み込みます。PNG・JPEG画像も登録できます。",
            "Import the file saved for ZEMBROLITE in QUILLEX, or add PNG/JPEG images.")),
        this);
    hint->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(hint, Studio::TextRole::secondary);
    column->addWidget(hint);

    // Filters
    auto* filters = new QHBoxLayout;
    auto* picker = new QWidget(this);
    picker->setFixedWidth(250);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    picker->setToolTip(toQString(L10n::choose("チーム", "Team")));
    sides_ = new QButtonGroup(this);
    for (SquadSide s : allCases<SquadSide>()) {
        auto* segment = new QPushButton(toQString(zb::title(s)), picker);
        segment->setObjectName(QStringLiteral("squadSide_") + toQString(rawValue(s)));
        segment->setCheckable(true);
        segment->setChecked(s == side_);
        segment->setAutoDefault(false);
        styleSideSegment(segment);
        // The enum's value serves as the button's id, which the click handler below casts back to
        // a side; both casts must change together.
        sides_->addButton(segment, static_cast<int>(s));
        pickerRow->addWidget(segment, 1);
    }
    connect(sides_, &QButtonGroup::idClicked, this, [this](int id) {
        side_ = static_cast<SquadSide>(id);
        rebuildTiles();
    });
    filters->addWidget(picker);
    search_ = new QLineEdit(this);
    search_->setObjectName("squadSearch");
    search_->setPlaceholderText(
        toQString(L10n::choose("名前・背番号・チームを検索", "Search name, number, team")));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildTiles(); });
    filters->addWidget(search_, 1);
    column->addLayout(filters);

    error_ = new QLabel(this);
    error_->setObjectName("squadError");
    error_->setFont(Studio::font(Studio::TextStyle::caption));
    error_->setWordWrap(true);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, errorOrange());
    error_->setPalette(errorPalette);
    column->addWidget(error_);

    // Grid or empty state
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("squadScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always shown keeps the viewport's width independent of how many rows there
    // are, so the column count does not change merely because the tiles begin to overflow.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    empty_ = new QWidget(content);
    empty_->setObjectName("squadEmpty");
    empty_->setMinimumHeight(250);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    auto* emptySymbol = new QLabel(empty_);
    emptySymbol->setObjectName("squadEmptySymbol");
    constexpr int symbolSide = 44;
    // The pixmap is allocated in device pixels and told its ratio before painting, so the symbol
    // is drawn in 44 by 44 logical units yet stays sharp: at a ratio of 2 it holds 88 by 88
    // pixels.
    QPixmap symbol(QSize(symbolSide, symbolSide) * devicePixelRatioF());
    symbol.setDevicePixelRatio(devicePixelRatioF());
    symbol.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label takes it.
        QPainter painter(&symbol);
        Studio::drawSymbol(painter, "person.crop.rectangle.stack", QRectF(0, 0, symbolSide, symbolSide),
                           Studio::secondaryText());
    }
    emptySymbol->setPixmap(symbol);
    emptySymbol->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptySymbol);
    auto* emptyText =
        new QLabel(toQString(L10n::choose("選手画像を登録すると、ここからすぐに配置できます。",
                                          "Add player images to place them from this library.")),
                   empty_);
    emptyText->setAlignment(Qt::AlignHCenter);
    Studio::setTextRole(emptyText, Studio::TextRole::secondary);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    contentColumn->addWidget(empty_);
    grid_ = new QWidget(content);
    grid_->setObjectName("squadGrid");
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(kTileSpacing);
    contentColumn->addWidget(grid_);
    contentColumn->addStretch(1);
    scroll_->setWidget(content);
    // Installed after the grid and its layout exist, since a resize seen by the filter runs
    // `layOutTiles`, which uses both.
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);

    auto* footer = new QLabel(
        toQString(L10n::choose(
            "選手画像はこの端末に保存され、使用した画像はプロジェクトにも保存されます。",
            "Player images stay on this device. Images used in an edit are saved with the project.")),
        this);
    footer->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(footer, Studio::TextRole::secondary);
    column->addWidget(footer);

    connect(&store_, &EditorStore::changed, this, &SquadLibraryView::update);
    update();
}

// Hides QWidget::update: called on this class, it refreshes the contents from the store instead of
// scheduling a repaint.
void SquadLibraryView::update() {
    link_->setEnabled(squadToolPage().has_value());
    error_->setVisible(store_.squadLibraryError.has_value());
    error_->setText(toQString(store_.squadLibraryError.value_or("")));
    const auto shown = shownSquadPlayers(availableSquadPlayers(store_), side_, search_->text());
    // Tiles are kept while nothing they show has changed, since a rebuild throws away their
    // decoded portraits and any unrelated store change also arrives here. The apply mode counts
    // because each tile's hint line depends on it.
    if (shown != shown_ || store_.squadApplyToSelected != shownApplyToSelected_ ||
        tiles_.size() != shown.size())
        rebuildTiles();
}

void SquadLibraryView::rebuildTiles() {
    // Computes the list afresh, as the side and search handlers come here without passing through
    // `update`, and records what is shown for the next comparison there.
    shown_ = shownSquadPlayers(availableSquadPlayers(store_), side_, search_->text());
    shownApplyToSelected_ = store_.squadApplyToSelected;
    // Deletion is immediate and takes the buttons, their handlers and the players those captured
    // with it, so a tile button's own handler must not cause a rebuild while it still runs.
    for (QWidget* tile : tiles_)
        delete tile;
    tiles_.clear();
    const QString action = toQString(store_.squadApplyToSelected
                                         ? L10n::choose("この画像に変更", "Use this image")
                                         : L10n::choose("選んで映像をクリック", "Choose, then click video"));
    for (const SquadPlayer& player : shown_) {
        auto* tile = new QFrame(grid_);
        tile->setObjectName("squadTile");
        tile->setMinimumWidth(kTileMinimumWidth);
        // The column decides the width, not the length of the name.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The rule names the tile's object name, so the background and border stay on the frame
        // and do not spread to the buttons and labels inside it. HexArgb keeps the border colour's
        // transparency.
        tile->setStyleSheet(
            QStringLiteral("#squadTile { background: rgba(255,255,255,10); border: 1px solid %1;"
                           " border-radius: 10px; }")
                .arg(Studio::border().name(QColor::HexArgb)));
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 12, 12, 12);
        tileColumn->setSpacing(7);

        auto* pick = new QPushButton(tile);
        pick->setObjectName("squadPick");
        pick->setFlat(true);
        pick->setAutoDefault(false);
        pick->setCursor(Qt::PointingHandCursor);
        auto* pickColumn = new QVBoxLayout(pick);
        pickColumn->setContentsMargins(0, 0, 0, 0);
        pickColumn->setSpacing(7);
        // Without a readable header the circle is left out and the tile starts with the name; the
        // player can still be picked and edited.
        if (SquadPortraitCircle::readable(player.imagePNG)) {
            auto* portrait = new SquadPortraitCircle(player.imagePNG, pick);
            portrait->setObjectName("squadPortrait");
            pickColumn->addWidget(portrait, 0, Qt::AlignHCenter);
        }
        auto* name = tileLabel(toQString(player.name), Studio::font(12, QFont::Bold), pick);
        name->setObjectName("squadTileName");
        pickColumn->addWidget(name);
        auto* details =
            tileLabel(toQString(squadDetailsLine(player)), Studio::font(Studio::TextStyle::caption2), pick);
        details->setObjectName("squadTileDetails");
        Studio::setTextRole(details, Studio::TextRole::secondary);
        pickColumn->addWidget(details);
        auto* hint = tileLabel(action, Studio::font(8, QFont::Medium), pick);
        hint->setObjectName("squadTileAction");
        Studio::setTextRole(hint, Studio::TextRole::accent);
        pickColumn->addWidget(hint);
        // A push button sizes itself by its own text and icon, not by a layout placed in it, so
        // the height is taken from the layout once all its rows are added.
        pick->setMinimumHeight(pickColumn->sizeHint().height());
        // The player is captured by value: the loop variable refers into `shown_`, which the next
        // rebuild replaces.
        connect(pick, &QPushButton::clicked, this, [this, player] { useSquadPlayer(store_, player); });
        tileColumn->addWidget(pick);

        auto* edit = new QPushButton(toQString(L10n::choose("登録情報を編集", "Edit details")), tile);
        edit->setObjectName("squadEditDetails");
        edit->setFont(Studio::font(Studio::TextStyle::caption2));
        edit->setAutoDefault(false);
        Studio::setButtonStyle(edit, Studio::ButtonKind::plain);
        Studio::setTextRole(edit, Studio::TextRole::secondary);
        connect(edit, &QPushButton::clicked, this, [this, player] { editDetails(player); });
        tileColumn->addWidget(edit, 0, Qt::AlignHCenter);
        tiles_.push_back(tile);
    }
    empty_->setVisible(shown_.empty());
    grid_->setVisible(!shown_.empty());
    // `layOutTiles` returns early when the count is unchanged, and it never computes less than 1,
    // so 0 forces it to place the new tiles.
    columns_ = 0;
    layOutTiles();
}

void SquadLibraryView::layOutTiles() {
    const int width = scroll_->viewport()->width();
    // A row of n tiles needs n × 148 + (n − 1) × 12, hence the spacing added once to the width.
    // For a viewport of 676: 688 / 160 gives 4 columns, which need 628, while five would need 788.
    // A very narrow viewport still gets one.
    const int columns = std::max(1, (width + kTileSpacing) / (kTileMinimumWidth + kTileSpacing));
    if (columns == columns_) return;
    columns_ = columns;
    for (QWidget* tile : tiles_)
        gridLayout_->removeWidget(tile);
    for (QWidget* filler : fillers_)
        delete filler;
    fillers_.clear();
    // Fills row by row: with 4 columns, the tile at index 5 goes to row 1, column 1.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        gridLayout_->addWidget(tiles_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // A column without a tile would take no width: a short row is filled up with empty cells, so
    // its tiles are as wide as those of a full row instead of spreading over it.
    for (int c = static_cast<int>(tiles_.size()); c < columns; ++c) {
        // Only the first row can need fillers: two tiles in four columns get them in columns 2 and
        // 3, whereas with four tiles or more the first row already holds every column open.
        auto* filler = new QWidget(grid_);
        filler->setMinimumWidth(kTileMinimumWidth);
        filler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        gridLayout_->addWidget(filler, 0, c);
        fillers_.push_back(filler);
    }
    // QGridLayout does not lower its column count when cells empty, so after going from 4 columns
    // to 3 the fourth must lose its stretch or it would still claim a share of the width.
    for (int c = 0; c < gridLayout_->columnCount(); ++c)
        gridLayout_->setColumnStretch(c, c < columns ? 1 : 0);
}

void SquadLibraryView::editDetails(const SquadPlayer& player) {
    // The sheet's parent is the dialog, not the tile, because saving changes the list and may
    // delete the tile it was opened from.
    auto* sheet = new SquadPlayerDetails(
        player,
        [this](const SquadPlayer& edited) -> std::optional<std::string> {
            try {
                // The edited player replaces the entry with the same id in both the library and
                // the project, or is appended where that id is absent. A failure throws before the
                // store is touched and is returned as text, so no exception leaves the callback
                // and the window's own error line stays as it was.
                registerSquadPlayers(store_, {edited});
                return std::nullopt;
            } catch (...) {
                return L10n::choose("保存できませんでした。選手ライブラリの読み書きを確認してください。",
                                    "Could not save the player library.");
            }
        },
        this);
    // `open` returns at once, so the sheet outlives this function and has to delete itself when
    // closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Reached from the Close button and from Escape. It clears the same flag as picking a player does
// and does not call QDialog::reject, so the dialog is not hidden here: its visibility follows the
// store's flag.
void SquadLibraryView::reject() {
    store_.squadLibraryPresented = false;
    store_.markChanged();
}

bool SquadLibraryView::eventFilter(QObject* watched, QEvent* event) {
    // The columns follow the width the scroll area gives its content, known only once laid out.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layOutTiles();
    // The resize is passed on rather than consumed, so the scroll area still handles it.
    return QDialog::eventFilter(watched, event);
}

} // namespace zb
