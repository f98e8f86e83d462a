/*
 * Builds the dialog's widgets once and afterwards only refreshes them from the store. Store
 * changes and language changes both end in updateFromStore(), which resets the texts, rebuilds the
 * rows if the missing media differ from shownRows_, and then sizes the list and, when visible, the
 * window. That order matters: the list height depends on the rows and visible labels, and the
 * window height on the list. The buttons call the store, and the sheet picks up the outcome at its
 * next change signal.
 */
#include "timeline/ReconnectSheet.h"

#include "app/OneLineLabel.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

QString shownText(std::string_view japanese) {
    return QString::fromStdString(L10n::text(japanese));
}

// A movie's path in a row: drawn as the label draws it where it fits in `lines` lines broken
// between words; a longer path (a file name without spaces) is broken anywhere and its last line
// ends in "…", so that it never widens the row past the sheet and pushes "Locate…" out.
class PathText : public QLabel {
  public:
    PathText(const QString& text, int lines, QWidget* parent) : QLabel(text, parent), lines_(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // Ignored keeps a long path's size hint from widening the row. The new policy replaces the
        // label's own and starts with height-for-width off, so the flag must be set again or
        // layouts would not ask heightForWidth().
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int heightForWidth(int width) const override {
        const int room = width - (contentsMargins().left() + contentsMargins().right());
        // The same test decides here and in paintEvent(), on the width inside the margins in both,
        // so the height reserved matches the lines drawn. Two broken lines at a spacing of 14
        // without margins, for example, take 28.
        if (fitsBetweenWords(room)) return QLabel::heightForWidth(width);
        return broken(room).size() * fontMetrics().lineSpacing() + contentsMargins().top() +
               contentsMargins().bottom();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect room = contentsRect();
        if (fitsBetweenWords(room.width())) return QLabel::paintEvent(event);
        QPainter p(this);
        const QStringList shown = broken(room.width());
        const int spacing = fontMetrics().lineSpacing();
        // Each line is drawn by itself in a strip one line spacing high, the same step
        // heightForWidth() counts with. Drawing through the style keeps the palette and the
        // disabled look of an ordinary label.
        for (int i = 0; i < shown.size(); ++i)
            style()->drawItemText(&p, QRect(room.left(), room.top() + i * spacing, room.width(), spacing),
                                  Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown[i],
                                  foregroundRole());
    }

  private:
    // The lines of the text broken where `mode` allows within `width`.
    QStringList lines(int width, QTextOption::WrapMode mode) const {
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line is read: this is what lays the line out and
            // fixes how much text it takes.
            line.setLineWidth(width);
            out.push_back(text().mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return out;
    }

    bool fitsBetweenWords(int width) const {
        const QStringList shown = lines(width, QTextOption::WordWrap);
        if (shown.size() > lines_) return false;
        // Word wrapping leaves a word wider than the line unbroken, so a low line count is not
        // enough. A long file name can be one line and still overflow, which only measuring shows.
        for (const QString& line : shown)
            if (fontMetrics().horizontalAdvance(line) > width) return false;
        return true;
    }

    // Breaks inside words where needed and squeezes the result into lines_ lines. Five lines a, b,
    // c, d, e with lines_ at 2 become a and bcde, and the second is then shortened to the width.
    QStringList broken(int width) const {
        QStringList shown = lines(width, QTextOption::WrapAtWordBoundaryOrAnywhere);
        if (shown.size() > lines_) {
            const int last = lines_ - 1;
            // The surplus lines are joined to the last one before the cut, so that elidedText()
            // finds it too long and adds the ellipsis. Simply dropping them would leave a full
            // last line with no sign that text is missing.
            shown[last] = shown.mid(last).join(QString());
            shown = shown.mid(0, lines_);
        }
        if (!shown.isEmpty())
            shown.back() = fontMetrics().elidedText(shown.back(), Qt::ElideRight, width);
        return shown;
    }

    int lines_ = 2;
};

} // namespace

ReconnectSheet::ReconnectSheet(EditorStore& store, QWidget* parent) : QDialog(parent), store_(store) {
    setObjectName("reconnectSheet");
    setModal(true);
    setFixedWidth(580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    title_ = new QLabel(this);
    title_->setObjectName("reconnectTitle");
    title_->setFont(Studio::font(17, QFont::Bold));
    column->addWidget(title_);
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    explanation_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(explanation_, Studio::TextRole::secondary);
    column->addWidget(explanation_);
    allConnected_ = new QLabel(this);
    allConnected_->setObjectName("reconnectAllConnected");
    Studio::setTextRole(allConnected_, Studio::TextRole::accent);
    column->addWidget(allConnected_);

    // As tall as its rows, up to what the screen leaves (fitList); it scrolls only beyond that.
    auto* scroll = new QScrollArea(this);
    list_ = scroll;
    scroll->setObjectName("reconnectList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(12);
    // This stretch stays the last item for good: rows go in before it, and rebuildRows() and
    // fitList() take a count above 1 to mean that there are rows.
    rowsLayout_->addStretch(1);
    scroll->setWidget(rows_);
    column->addWidget(scroll);

    error_ = new QLabel(this);
    error_->setObjectName("reconnectError");
    error_->setWordWrap(true);
    error_->setFont(Studio::font(Studio::TextStyle::caption));
    error_->setStyleSheet("color: #ff453a;");
    column->addWidget(error_);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(120);
    progressLabel_ = new QLabel(this);
    progressRow->addWidget(progress_);
    progressRow->addWidget(progressLabel_);
    progressRow->addStretch(1);
    column->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    checkAgain_ = new QPushButton(this);
    checkAgain_->setObjectName("reconnectCheckAgain");
    Studio::setButtonStyle(checkAgain_, Studio::ButtonKind::ordinary);
    close_ = new QPushButton(this);
    close_->setObjectName("reconnectClose");
    Studio::setButtonStyle(close_, Studio::ButtonKind::ordinary);
    buttons->addWidget(checkAgain_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    column->addLayout(buttons);

    connect(checkAgain_, &QPushButton::clicked, this, [this] { store_.checkMediaLinks(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    connect(&store_, &EditorStore::changed, this, &ReconnectSheet::updateFromStore);
    // The "Locate…" buttons get their text only when rows are built. Forgetting the shown ids
    // makes updateFromStore() build them again in the new language.
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        shownRows_.clear();
        updateFromStore();
    });
    updateFromStore();
}

// Escape and the window's close button reach this override through QDialog, so the guard below
// holds for them as well as for the Close button.
void ReconnectSheet::reject() {
    // While a chosen file is being examined the sheet stays.
    if (store_.reconnecting) return;
    store_.showingReconnect = false;
    store_.markChanged();
    QDialog::reject();
}

void ReconnectSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        shownRows_.clear();
        updateFromStore();
    }
}

void ReconnectSheet::showEvent(QShowEvent* event) {
    fitList(); // on the screen it opens on
    QDialog::showEvent(event);
}

// Gives the list its fixed height: the full height of its rows if the screen has room, less if
// not. It needs the rows built and the labels' visibility settled, because it measures both.
void ReconnectSheet::fitList() {
    const QMargins margins = layout()->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    // With only the stretch left there are no rows, and the list collapses to nothing.
    const int rows = rowsLayout_->count() > 1 ? rows_->heightForWidth(inner) : 0;
    // The rest of the sheet, measured with the list out of the way.
    list_->setFixedHeight(0);
    const int others = layout()->sizeHint().height();
    int room = rows;
    if (const QScreen* on = screen()) {
        // Room for a window manager's title bar; one row at least stays in view.
        constexpr int frame = 40;
        // On 800 available with 300 taken by the rest, 460 remain: rows of 200 get their 200, rows
        // of 600 get 460 and scroll. If only 10 remained, the list would still get 120, or less if
        // its rows need less.
        room = std::max(on->availableGeometry().height() - others - frame, std::min(rows, 120));
    }
    list_->setFixedHeight(std::max(0, std::min(rows, room)));
}

void ReconnectSheet::rebuildRows() {
    while (rowsLayout_->count() > 1) {
        // Taking from the front leaves the stretch behind. takeAt() hands over the item but not
        // its widget, which still belongs to rows_, so both are deleted; the item alone would
        // leave the row on view.
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const Media& m : store_.project.media) {
        if (!store_.missingMedia.contains(m.id)) continue;
        auto* row = new QWidget(rows_);
        row->setObjectName("reconnectRow");
        row->setAttribute(Qt::WA_StyledBackground);
        // The id selector confines the background to the row itself. A rule without it would be
        // inherited by the labels and the button inside.
        row->setStyleSheet("#reconnectRow { background: rgba(255,255,255,10); border-radius: 8px; }");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 12, 12, 12);
        auto* texts = new QVBoxLayout;
        // A name without spaces longer than the row ends in "…" rather than widen the row.
        auto* name = new OneLineLabel(row);
        name->setText(QString::fromStdString(m.name));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setObjectName("reconnectName");
        name->setFont(Studio::font(Studio::TextStyle::headline));
        auto* path = new PathText(QString::fromStdString(m.path.value_or("")), 2, row);
        path->setObjectName("reconnectPath");
        path->setMaximumHeight(2 * path->fontMetrics().lineSpacing() + 2);
        path->setFont(Studio::font(Studio::TextStyle::caption2));
        Studio::setTextRole(path, Studio::TextRole::secondary);
        texts->addWidget(name);
        texts->addWidget(path);
        // The stretch factor gives the texts all the width the button leaves. They need it, as
        // their Ignored policy asks for none.
        h->addLayout(texts, 1);
        auto* locate = new QPushButton(shownText("場所を指定…"), row);
        locate->setObjectName("reconnectLocate");
        Studio::setButtonStyle(locate, Studio::ButtonKind::ordinary);
        // Copied because the click comes long after the loop, when m may no longer refer to
        // anything.
        const Uuid id = m.id;
        connect(locate, &QPushButton::clicked, this, [this, id] { store_.reconnectPanel(id); });
        h->addWidget(locate);
        rowsLayout_->insertWidget(at++, row);
        // Shown now rather than when the layout gets round to it, so that the list is measured
        // with its rows in it.
        row->show();
    }
}

void ReconnectSheet::updateFromStore() {
    // The texts are set on each refresh, so a language change needs no separate path for them.
    title_->setText(shownText("映像を再接続"));
    explanation_->setText(
        shownText("移動した元の映像を指定すると、カットやフリーズの編集を保ったまま再接続します。"));
    allConnected_->setText(QString::fromUtf8("✓ ") + shownText("すべての映像に接続しています"));
    progressLabel_->setText(shownText("映像を確認しています…"));
    checkAgain_->setText(shownText("再確認"));
    close_->setText(shownText("閉じる"));

    std::vector<std::string> ids;
    for (const Media& m : store_.project.media)
        if (store_.missingMedia.contains(m.id)) ids.push_back(m.id.toString());
    // Both the ids and their order count. Leaving the rows alone otherwise spares a row's button
    // from being destroyed, and losing the focus, at store changes that do not concern the list.
    if (ids != shownRows_) {
        shownRows_ = ids;
        rebuildRows();
    }
    allConnected_->setVisible(ids.empty());
    error_->setVisible(store_.reconnectError.has_value());
    error_->setText(QString::fromStdString(store_.reconnectError.value_or("")));
    progress_->setVisible(store_.reconnecting);
    progressLabel_->setVisible(store_.reconnecting);
    checkAgain_->setEnabled(!store_.reconnecting);
    close_->setEnabled(!store_.reconnecting);
    // Comes after the visibility changes, because hidden labels take no room in the size hint that
    // fitList() subtracts from the screen.
    fitList();
    if (isVisible()) fitHeight();
}

void ReconnectSheet::fitHeight() {
    // A top-level window grows with its layout but never shrinks by itself: without this, every
    // relinked row would leave its height behind as gaps between the title and the buttons.
    QLayout* column = layout();
    // Applies the pending changes, such as hidden labels and the new list height, before the
    // layout is measured.
    column->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the sheet's real
    // width; the plain size hint could assume another one.
    const int wanted = column->hasHeightForWidth() ? column->totalHeightForWidth(width())
                                                   : column->totalSizeHint().height();
    if (wanted > 0 && wanted != height()) resize(width(), wanted);
}

} // namespace zb
