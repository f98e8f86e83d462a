/*
 * Builds and runs the panel that edits the selected scoreboard. Edits go to the store, either
 * through the scoreboard commands (scores, clock, copying) or through update, which rewrites the
 * graphic's settings; the store's signals then lead to showStore, which fills the controls from
 * the stored state. Score and time text waits in its field until it is submitted, while names and
 * period are written at each keystroke. Refreshes therefore have to spare text still being typed.
 * The widgets must be built before texts or stored values are shown, as both steps use them.
 */
#include "scoreboard/ScoreboardInspector.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "editor/LibraryRules.h"
#include "inspector/RowRefresh.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "scoreboard/ScoreboardEditing.h"
#include "store/EditorStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Chooses by the language in force at the call, so a text set with it stays in the old language
// until showTexts runs again.
QString tr2(std::string_view japanese, std::string_view english) {
    return toQString(L10n::choose(japanese, english));
}

QLabel* label(QWidget* parent, const char* name, QFont font, Studio::TextRole role, bool wrap = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(font);
    Studio::setTextRole(l, role);
    l->setWordWrap(wrap);
    return l;
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// Shows a typed field's stored value without losing the caret, and without reporting an edit.
void showText(QLineEdit* field, const QString& text) {
    // Leaves a field that already shows the text untouched. Refreshes come often, and setText
    // would clear the selection and the field's undo history each time.
    if (field->text() == text) return;
    const QSignalBlocker blocker(field);
    // Keeps the caret where it was, or at the end of a shorter text: position 8 becomes 5 when the
    // new text has 5 characters.
    const int caret = std::min<int>(field->cursorPosition(), static_cast<int>(text.size()));
    field->setText(text);
    field->setCursorPosition(caret);
}

// A strip of film with a frame stacked behind it: the copy to the other clips of a video.
QPixmap filmStack(const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    // Sized in device pixels while the painter below keeps to 16 by 14 units: at a ratio of 2 the
    // pixmap has 32 by 28 pixels.
    QPixmap pixmap(QSize(16, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 0.8, 11.5, 8.5), 1.5, 1.5);
    p.setBrush(color);
    // The front frame is filled and drawn second, so it hides the part of the outlined frame that
    // lies behind it.
    p.drawRoundedRect(QRectF(0.8, 4, 11.5, 9), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (double x : {2.4, 5.4, 8.4})
        p.drawRect(QRectF(x, 5.2, 1.6, 1.2));
    for (double x : {2.4, 5.4, 8.4})
        p.drawRect(QRectF(x, 10.6, 1.6, 1.2));
    return pixmap;
}

} // namespace

namespace scoreboard_detail {

// The score of one side at the playhead: − / field / + / Set, and an error line.
class ScoreEditor : public QWidget {
  public:
    // Only builds and connects the widgets. The owner must call showTexts for the captions and
    // sync for the score before the editor shows anything useful.
    ScoreEditor(EditorStore& store, bool home, QWidget* parent)
        : QWidget(parent), store_(store), home_(home) {
        setObjectName(home ? "homeScoreEditor" : "awayScoreEditor");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        column->addLayout(row);

        caption_ =
            label(this, "scoreCaption", Studio::font(Studio::TextStyle::caption), Studio::TextRole::primary);
        row->addWidget(caption_);
        row->addStretch(1);
        minus_ = new QToolButton(this);
        minus_->setObjectName("scoreMinus");
        minus_->setText(QStringLiteral("−"));
        minus_->setFixedSize(22, 22);
        row->addWidget(minus_);
        field_ = new QLineEdit(this);
        field_->setObjectName("scoreField");
        field_->setPlaceholderText(QStringLiteral("0"));
        field_->setAlignment(Qt::AlignCenter);
        field_->setFont(Studio::font(14, QFont::Bold, Studio::FontDesign::monospaced));
        field_->setFixedWidth(42);
        field_->installEventFilter(this);
        row->addWidget(field_);
        plus_ = new QToolButton(this);
        plus_->setObjectName("scorePlus");
        plus_->setText(QStringLiteral("+"));
        plus_->setFixedSize(22, 22);
        row->addWidget(plus_);
        set_ = new QPushButton(this);
        set_->setObjectName("scoreSet");
        Studio::setButtonStyle(set_, Studio::ButtonKind::ordinary);
        row->addWidget(set_);
        // Kept so that arrange can move the set button out of this row and back; it starts out
        // here.
        row_ = row;
        // Where the row is too narrow for the set button, it stands on a line of its own under
        // the field, at the trailing edge.
        below_ = new QHBoxLayout;
        below_->setContentsMargins(0, 0, 0, 0);
        below_->addStretch(1);
        column->addLayout(below_);
        error_ =
            label(this, "scoreError", Studio::font(Studio::TextStyle::caption2), Studio::TextRole::selection);
        error_->hide();
        column->addWidget(error_);

        connect(minus_, &QToolButton::clicked, this, [this] { step(-1); });
        connect(plus_, &QToolButton::clicked, this, [this] { step(+1); });
        connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
        connect(set_, &QPushButton::clicked, this, [this] { submit(); });
    }

    void showTexts() {
        const QString team = tr2("ホーム", "Home");
        const QString away = tr2("アウェイ", "Away");
        const QString& t = home_ ? team : away;
        caption_->setText(tr2("得点", "Score"));
        set_->setText(tr2("設定", "Set"));
        error_->setText(tr2("0〜99で入力してください", "Enter a number from 0 to 99"));
        const bool english = L10n::english();
        minus_->setAccessibleName(english ? "Decrease " + t + " score" : t + "の得点を減らす");
        plus_->setAccessibleName(english ? "Increase " + t + " score" : t + "の得点を増やす");
        field_->setAccessibleName(english ? t + " score" : t + "得点");
        set_->setAccessibleName(english ? "Set " + t + " score" : t + "の得点を設定");
        // The new captions may be wider or narrower than those of the other language, so the place
        // of the set button is decided again.
        arrange();
    }

    // Follows the store: a new frame, clip or material discards typed text; a new score at the
    // same place shows it, keeping the focus.
    void sync() {
        const std::int64_t frame = store_.frame();
        const Segment* segment = store_.segment();
        const std::optional<Uuid> clip = segment ? std::optional<Uuid>(segment->id) : std::nullopt;
        const std::optional<Uuid> graphic = store_.selectedGraphic();
        const std::int64_t score = current();
        // Compared with what the last sync saw. When place and score are both unchanged the field
        // is left alone, so a "3" typed over a stored 2 survives the refreshes that other changes
        // cause. Once the frame moves, the "3" is dropped, since it was typed for the earlier
        // frame.
        if (frame != frame_ || clip != clip_ || graphic != graphic_) {
            field_->clearFocus();
            reset();
        } else if (score != score_) {
            reset();
        }
        frame_ = frame;
        clip_ = clip;
        graphic_ = graphic;
        score_ = score;
        setEnabled(canEditScoreboard(store_));
        // The limits follow the stored score and not the typed text: at 0 only plus works, at the
        // maximum only minus. Both stay disabled in any case while the editor itself is disabled.
        minus_->setEnabled(score > 0);
        plus_->setEnabled(score < ScoreboardSettings::maxScore);
    }

    // Goes back to the stored score, dropping typed text and the error line. It reads the store
    // afresh, so it is right straight after a command, before the next sync.
    void reset() {
        showText(field_, QString::number(current()));
        invalid_ = false;
        error_->hide();
    }

    QLineEdit* field() const { return field_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Typing a score stops playback, so the frame it applies from stays put.
        if (watched == field_ && event->type() == QEvent::FocusIn) {
            // Done when the field gains focus and not at the first key, because sync throws typed
            // text away as soon as the frame changes.
            store_.setRate(0);
            store_.movementPreviewID.reset();
            store_.markChanged();
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    // The whole row on one line where it fits, else the set button on the line below.
    void arrange() {
        // The row has six items with the stretch, hence five gaps. With a spacing of 6, a caption
        // of 30 and a set button of 50 this gives 110, and the fixed widths 22, 42 and 22 make it
        // 196. The set button is counted even while it stands below, so the result does not depend
        // on the present arrangement and cannot flip back and forth.
        int wide = row_->spacing() * 5 + caption_->sizeHint().width() + set_->sizeHint().width();
        for (const QWidget* w :
             {static_cast<QWidget*>(minus_), static_cast<QWidget*>(field_), static_cast<QWidget*>(plus_)})
            wide += w->minimumWidth();
        const bool oneLine = wide <= width();
        // The set button's index in the row tells the present arrangement. Nothing is moved unless
        // it has to change, so an ordinary resize leaves the layouts alone.
        if (oneLine == (row_->indexOf(set_) >= 0)) return;
        if (oneLine) {
            below_->removeWidget(set_);
            row_->addWidget(set_);
        } else {
            row_->removeWidget(set_);
            below_->addWidget(set_);
        }
    }

    std::int64_t current() const {
        const ScoreboardScore s = currentScoreboardScore(store_);
        return home_ ? s.home : s.away;
    }

    // Counts from the stored score at the playhead and not from the typed text: with 2 stored and
    // "7" typed, plus gives 3, and the reset replaces the 7. When the command refuses, the field
    // stays as it is.
    void step(int delta) {
        const std::int64_t v = current() + delta;
        if (v < 0 || v > ScoreboardSettings::maxScore) return;
        if (setScoreboardScore(store_, v, home_)) {
            field_->clearFocus();
            reset();
        }
    }

    // Hands the text over unparsed; the command decides what counts as a score. On success the
    // reset shows the stored number, so full-width digits turn into plain ones. On failure the
    // text and the focus stay for correcting, and the error line remains until the next reset.
    void submit() {
        if (setScoreboardScore(store_, field_->text().toStdString(), home_)) {
            field_->clearFocus();
            reset();
        } else {
            invalid_ = true;
            error_->show();
        }
    }

    EditorStore& store_;
    const bool home_;
    bool invalid_ = false;
    // This and the next two fields are the place, and score_ the score, that the last sync saw.
    // They serve only for comparing; the score shown is read from the store.
    std::int64_t frame_ = -1;
    std::optional<Uuid> clip_;
    std::optional<Uuid> graphic_;
    std::int64_t score_ = -1;
    QLabel* caption_ = nullptr;
    QToolButton* minus_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* plus_ = nullptr;
    QPushButton* set_ = nullptr;
    QLabel* error_ = nullptr;
    // The set button is in exactly one of these two layouts at a time, and arrange moves it
    // between them.
    QHBoxLayout* row_ = nullptr;
    QHBoxLayout* below_ = nullptr;
};

} // namespace scoreboard_detail

using scoreboard_detail::ScoreEditor;

ScoreboardInspector::ScoreboardInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("scoreboardInspector");
    build();
    const auto texts = [this] {
        showTexts();
        showStore();
    };
    setRowRefresh(this, texts);
    connect(&store_, &EditorStore::changed, this, whileRowShows(this, [this] { showStore(); }));
    // The clock, the scores and the button that removes a score change all depend on the frame, so
    // moving the playhead refreshes the panel even when the document has not changed.
    connect(&store_, &EditorStore::playheadMoved, this, whileRowShows(this, [this] { showStore(); }));
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, whileRowShows(this, texts));
    // The connections above report later changes only, so the first fill is done by hand.
    showTexts();
    showStore();
}

ScoreboardInspector::~ScoreboardInspector() = default;

// Creates the controls once, leaving most texts to showTexts and the stored values to showStore.
// The connections that edit the document use signals of user input, such as clicked and
// textEdited, which setChecked and setText do not send. Filling the controls from the store
// therefore never writes back to it.
void ScoreboardInspector::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QFont caption = semibold(Studio::font(Studio::TextStyle::caption));
    const QFont caption2 = Studio::font(Studio::TextStyle::caption2);

    // Design.
    auto* design = new QVBoxLayout;
    design->setSpacing(6);
    designHeading_ = label(this, "scoreboardDesignHeading", caption, Studio::TextRole::primary);
    design->addWidget(designHeading_);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // In an exclusive group a click on the chosen design cannot uncheck it, so one of the two
    // stays chosen.
    group->setExclusive(true);
    for (ScoreboardStyle style : {ScoreboardStyle::classic, ScoreboardStyle::twoTier}) {
        auto* b = new QPushButton(this);
        b->setObjectName(style == ScoreboardStyle::classic ? "scoreboardStyleClassic"
                                                           : "scoreboardStyleTwoTier");
        b->setCheckable(true);
        Studio::setButtonStyle(b, Studio::ButtonKind::ordinary);
        group->addButton(b);
        segments->addWidget(b, 1);
        (style == ScoreboardStyle::classic ? classicButton_ : twoTierButton_) = b;
        // The style is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(b, &QPushButton::clicked, this,
                [this, style] { update([style](ScoreboardSettings& s) { s.setStyle(style); }); });
    }
    design->addLayout(segments);
    segments_ = segments;
    column->addLayout(design);

    // Teams.
    for (bool home : {true, false}) {
        auto* team = new QVBoxLayout;
        team->setSpacing(6);
        QLabel* heading = label(this, home ? "homeHeading" : "awayHeading", semibold(Studio::font(10)),
                                Studio::TextRole::secondary);
        team->addWidget(heading);
        auto* name = new QLineEdit(this);
        name->setObjectName(home ? "homeNameField" : "awayNameField");
        team->addWidget(name);
        auto* score = new ScoreEditor(store_, home, this);
        team->addWidget(score);
        column->addLayout(team);
        (home ? homeHeading_ : awayHeading_) = heading;
        (home ? homeName_ : awayName_) = name;
        (home ? homeScore_ : awayScore_) = score;
        connect(name, &QLineEdit::textEdited, this, [this, home](const QString& t) { nameEdited(home, t); });
        // Sent on Return and when the field loses focus, so it ends the run of keystrokes that
        // nameEdited writes. The typing_ entries are 0 for home, 1 for away and 2 for the period;
        // nameEdited and periodEdited must use the same numbers.
        connect(name, &QLineEdit::editingFinished, this, [this, home] { typing_[home ? 0 : 1].finish(); });
    }

    scoreHint_ = label(this, "scoreHint", caption2, Studio::TextRole::secondary, true);
    column->addWidget(scoreHint_);
    // Its title breaks onto more lines where the column is too narrow for it, as the clock text
    // colour's restore button below does.
    removeChange_ = new WrappingButton(this);
    removeChange_->setObjectName("removeScoreChange");
    removeChange_->setFont(caption2);
    Studio::setButtonStyle(removeChange_, Studio::ButtonKind::ordinary);
    // Maximum keeps the button from growing wider than its title needs. A new policy starts
    // without the height-for-width flag and replaces the button's own policy whole, so the flag
    // has to be set again here or the wrapped title would not get its height.
    QSizePolicy removePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    removePolicy.setHeightForWidth(true);
    removeChange_->setSizePolicy(removePolicy);
    column->addWidget(removeChange_);
    connect(removeChange_, &QPushButton::clicked, this, [this] { removeScoreboardScoreChange(store_); });
    // Where the field is too narrow for its hint, the hint stands above it instead.
    periodHint_ = label(this, "periodHint", caption2, Studio::TextRole::secondary, true);
    // Hidden until arrange finds that the hint does not fit inside the field.
    periodHint_->hide();
    column->addWidget(periodHint_);
    period_ = new QLineEdit(this);
    period_->setObjectName("periodField");
    column->addWidget(period_);
    connect(period_, &QLineEdit::textEdited, this, [this](const QString& t) { periodEdited(t); });
    connect(period_, &QLineEdit::editingFinished, this, [this] { typing_[2].finish(); });
    column->addWidget(Studio::divider(this));

    // Match time.
    auto* clock = new QVBoxLayout;
    clock->setSpacing(7);
    clockHeading_ = label(this, "clockHeading", caption, Studio::TextRole::primary);
    clock->addWidget(clockHeading_);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    clockField_ = new QLineEdit(this);
    clockField_->setObjectName("clockField");
    clockField_->setPlaceholderText(QStringLiteral("00:00"));
    clockField_->setFont(Studio::font(14, QFont::DemiBold, Studio::FontDesign::monospaced));
    clockField_->setText(QStringLiteral("00:00"));
    entry->addWidget(clockField_, 1);
    clockSet_ = new QPushButton(this);
    clockSet_->setObjectName("clockSet");
    Studio::setButtonStyle(clockSet_, Studio::ButtonKind::ordinary);
    entry->addWidget(clockSet_);
    clock->addLayout(entry);
    clockHint_ = label(this, "clockHint", caption2, Studio::TextRole::secondary, true);
    clock->addWidget(clockHint_);
    running_ = new WrappingToggle(this, "clockRunning");
    clock->addWidget(running_);
    column->addLayout(clock);
    // Only Return and the set button apply the time. Leaving the field does not, and the next
    // refresh then puts the stored time back unless an error is being shown.
    connect(clockField_, &QLineEdit::returnPressed, this, [this] { applyClock(); });
    connect(clockSet_, &QPushButton::clicked, this, [this] { applyClock(); });
    // The click has already flipped the box. If the command refuses, showStore sets the box back
    // to the stored state; resetClock also drops a time that was typed but not applied.
    connect(running_->box(), &QCheckBox::clicked, this, [this](bool on) {
        setScoreboardRunning(store_, on);
        resetClock();
        showStore();
    });
    column->addWidget(Studio::divider(this));

    // Colours.
    const auto well = [this](const char* name, ColorKey key) {
        return new StudioColorWell(
            name, [this, key](const QColor& c) { pickColor(key, c); }, this);
    };
    homeColor_ = well("homeColor", ColorKey::home);
    awayColor_ = well("awayColor", ColorKey::away);
    clockColor_ = well("clockColor", ColorKey::clock);
    column->addWidget(homeColor_);
    column->addWidget(awayColor_);
    column->addWidget(clockColor_);
    auto* clockText = new QVBoxLayout;
    clockText->setSpacing(5);
    clockTextColor_ = well("clockTextColor", ColorKey::clockText);
    clockText->addWidget(clockTextColor_);
    // Its title breaks onto a second line where the column is too narrow for it (an aligned item
    // has no height for its width, so the button keeps the leading edge by its size policy).
    restoreClockText_ = new WrappingButton(this);
    restoreClockText_->setObjectName("restoreClockTextColor");
    restoreClockText_->setFont(caption2);
    Studio::setButtonStyle(restoreClockText_, Studio::ButtonKind::ordinary);
    QSizePolicy restorePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    restorePolicy.setHeightForWidth(true);
    restoreClockText_->setSizePolicy(restorePolicy);
    clockText->addWidget(restoreClockText_);
    column->addLayout(clockText);
    // Clearing the stored colour lets effectiveClockTextRGB choose again, for this panel as well
    // as for the drawn board. The button is then disabled, as there is nothing left to restore.
    connect(restoreClockText_, &QPushButton::clicked, this,
            [this] { update([](ScoreboardSettings& s) { s.clockTextRGB.reset(); }); });
    textColor_ = well("teamTextColor", ColorKey::text);
    column->addWidget(textColor_);
    column->addWidget(Studio::divider(this));

    // Copy to the other clips of the video.
    // As wide as the column with its label at the leading edge: the label is laid out inside the
    // button, which keeps the application's button look.
    apply_ = new QPushButton(this);
    apply_->setObjectName("applyScoreboardToSameMedia");
    Studio::setButtonStyle(apply_, Studio::ButtonKind::ordinary);
    apply_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title breaks onto more lines where the column is narrow, and the button grows with it.
    apply_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* applyRow = new QHBoxLayout(apply_);
    applyRow->setContentsMargins(10, 6, 10, 6);
    applyRow->setSpacing(6);
    auto* applyIcon = new QLabel(apply_);
    applyIcon->setPixmap(filmStack(Studio::primaryText()));
    // The icon and the title lie on top of the button; with this attribute the mouse passes
    // through them, so the whole surface reacts as one button.
    applyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyRow->addWidget(applyIcon);
    applyLabel_ = new QLabel(apply_);
    applyLabel_->setObjectName("applyScoreboardLabel");
    applyLabel_->setFont(apply_->font());
    applyLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyLabel_->setWordWrap(true);
    applyRow->addWidget(applyLabel_, 1);
    apply_->setMinimumHeight(28);
    column->addWidget(apply_);
    connect(apply_, &QPushButton::clicked, this, [this] { applyScoreboardToSameMedia(store_); });
    applyHint_ = label(this, "applyHint", caption2, Studio::TextRole::secondary, true);
    column->addWidget(applyHint_);
    // Takes up spare height, so the controls stay together at the top of a tall panel.
    column->addStretch(1);
}

// Sets the texts that depend on the language. Besides language changes it runs whenever
// clockError_ flips, because the hint under the clock is chosen here.
void ScoreboardInspector::showTexts() {
    designHeading_->setText(tr2("デザイン", "Design"));
    classicButton_->setText(toQString(displayName(ScoreboardStyle::classic)));
    twoTierButton_->setText(toQString(displayName(ScoreboardStyle::twoTier)));
    classicButton_->parentWidget()->setAccessibleName(tr2("スコアのデザイン", "Scoreboard design"));
    homeHeading_->setText(tr2("ホーム", "HOME"));
    awayHeading_->setText(tr2("アウェイ", "AWAY"));
    for (QLineEdit* name : {homeName_, awayName_})
        name->setPlaceholderText(tr2("チーム名", "Team name"));
    homeName_->setAccessibleName(tr2("ホームチーム名", "Home team name"));
    awayName_->setAccessibleName(tr2("アウェイチーム名", "Away team name"));
    homeScore_->showTexts();
    awayScore_->showTexts();
    scoreHint_->setText(
        tr2("得点を入力してEnter、または＋／−で変更。この位置から反映され、前の得点は変わりません。",
            "Enter a score and press Return, or use + / −. It applies from this frame and keeps "
            "earlier scores unchanged."));
    removeChange_->setText(tr2("この位置の得点変更を解除", "Remove score change at this frame"));
    periodHint_->setText(tr2("前半・後半など（任意）", "Period, e.g. 1st half (optional)"));
    period_->setAccessibleName(tr2("試合区分", "Match period"));
    clockHeading_->setText(tr2("このフレームの試合時間", "Match time at this frame"));
    clockField_->setAccessibleName(tr2("試合時間（分:秒）", "Match time (minutes:seconds)"));
    clockSet_->setText(tr2("設定", "Set"));
    running_->setText(tr2("映像に合わせて時計を進める", "Run the clock with the video"));
    homeColor_->setTitle(tr2("ホームの背景色", "Home background"));
    awayColor_->setTitle(tr2("アウェイの背景色", "Away background"));
    clockColor_->setTitle(tr2("時計の背景色", "Clock background"));
    clockTextColor_->setTitle(tr2("時計の文字色", "Clock text color"));
    restoreClockText_->setText(tr2("自動色に戻す", "Restore automatic color"));
    restoreClockText_->setToolTip(tr2("時計の背景に合わせて読みやすい文字色を選びます。",
                                      "Chooses a readable text color for the clock background."));
    textColor_->setTitle(tr2("チーム名の文字色", "Team text color"));
    applyLabel_->setText(tr2("同じ映像の全クリップに表示", "Apply to all clips from this video"));
    // The button's title is a separate label and the button has no text of its own, so assistive
    // tools need the name set explicitly.
    apply_->setAccessibleName(applyLabel_->text());
    applyHint_->setText(
        tr2("同じ元映像を使うクリップへ表示します。フリーズ中は時計が止まり、映像を再開すると続きます。",
            "Applies to clips from the same source video. The match clock pauses on freeze frames "
            "and continues with the video."));
    // Must follow the texts above: arrange measures the design names and the period hint, and
    // their widths differ between the languages.
    arrange();
    // One label serves as instruction and as error message. Its text and its colour role both
    // follow clockError_, so the two must be set together.
    clockHint_->setText(clockError_ ? tr2("00:00〜999:59の「分:秒」で入力してください。",
                                          "Enter minutes:seconds, from 00:00 to 999:59.")
                                    : tr2("分:秒で入力。今のフレームを基準に設定します。",
                                          "Enter minutes:seconds. Timing starts from the current frame."));
    Studio::setTextRole(clockHint_, clockError_ ? Studio::TextRole::selection : Studio::TextRole::secondary);
}

void ScoreboardInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ScoreboardInspector::arrange() {
    // The design segments side by side while each has room for its name, else one above the other.
    const int segment = std::max(classicButton_->sizeHint().width(), twoTierButton_->sizeHint().width());
    // Both segments get equal widths, so the wider name decides: names needing 90 and 70 require
    // 180 and not 160.
    const auto direction = 2 * segment <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (segments_->direction() != direction) segments_->setDirection(direction);
    // The period's hint inside the field while it fits there.
    const QString hint = periodHint_->text();
    const QMargins margins = period_->textMargins();
    // The field's frame and the line edit's own margin of 2 px at either side of its text.
    const int frame = period_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, period_);
    // A field 200 wide with a frame of 1 and no text margins has 200 - 2 * (1 + 2) = 194 for its
    // text.
    const int room = period_->width() - margins.left() - margins.right() - 2 * (frame + 2);
    const bool inside = period_->fontMetrics().horizontalAdvance(hint) <= room;
    // The label holds the hint text even while it is hidden, so the hint can be measured on each
    // call. The hint appears in one place only: when it moves above the field, the placeholder is
    // emptied.
    period_->setPlaceholderText(inside ? hint : QString());
    periodHint_->setVisible(!inside);
}

// Fills the controls from the store and shows default settings when no scoreboard is selected. It
// runs at every store change and playhead move and may run while the user types, so each typed
// field is either compared first or passed over.
void ScoreboardInspector::showStore() {
    const std::optional<Graphic> g = store_.graphic();
    const ScoreboardSettings s = g && g->scoreboard ? *g->scoreboard : ScoreboardSettings{};
    // The same condition that update checks, so the controls for names, period, design and colours
    // are enabled just when their edits can go through. The score editors and the remove button
    // test canEditScoreboard on top of this.
    setEnabled(canEditMaterialLayers(store_));

    const bool twoTier = s.style == ScoreboardStyle::twoTier;
    // The chosen design is the prominent segment.
    for (QPushButton* b : {classicButton_, twoTierButton_}) {
        // True for the button of the stored design. With a classic board twoTier is false: the
        // classic button compares false with false and is chosen, the other compares true with
        // false and is not.
        const bool chosen = (b == twoTierButton_) == twoTier;
        if (b->isChecked() == chosen && b->property("zbChosenShown").toBool()) continue;
        b->setChecked(chosen);
        b->setProperty("zbChosenShown", true);
        Studio::setButtonStyle(b, chosen ? Studio::ButtonKind::prominent : Studio::ButtonKind::ordinary);
    }
    // While a name is typed, each keystroke is already stored, so field and store agree and the
    // caret does not move.
    showText(homeName_, toQString(s.homeName));
    showText(awayName_, toQString(s.awayName));
    homeScore_->sync();
    awayScore_->sync();
    // Shown only when the playhead is on a frame that holds a score change, since the button
    // removes the change at that very frame.
    removeChange_->setVisible(hasScoreboardScoreChange(store_));
    removeChange_->setEnabled(canEditScoreboard(store_));
    showText(period_, toQString(s.period.value_or(std::string())));

    const std::optional<Uuid> selected = store_.selectedGraphic();
    // Another selection drops typed time and a shown error, as both belonged to the earlier
    // scoreboard. With the same selection the field follows the playhead, but not while it has the
    // focus or shows an error, so the user can finish or correct the entry.
    if (selected != shownGraphic_) {
        shownGraphic_ = selected;
        clockField_->clearFocus();
        resetClock();
    } else if (!clockField_->hasFocus() && !clockError_) {
        showText(clockField_, toQString(currentScoreboardClockText(store_)));
    }
    {
        const QSignalBlocker blocker(running_->box());
        running_->box()->setChecked(s.running);
    }

    homeColor_->setColor(shownColor(s.homeRGB));
    awayColor_->setColor(shownColor(s.awayRGB));
    clockColor_->setColor(shownColor(s.clockRGB));
    // Shows the colour actually used, including the automatic one; whether the board has a colour
    // of its own is seen from the restore button, which is enabled only then.
    clockTextColor_->setColor(shownColor(s.effectiveClockTextRGB()));
    restoreClockText_->setEnabled(s.clockTextRGB.has_value());
    textColor_->setColor(shownColor(s.textRGB));
}

// Each time the panel appears it starts from the stored time and scores, so text left unsubmitted
// when it was hidden does not come back.
void ScoreboardInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    resetClock();
    homeScore_->reset();
    awayScore_->reset();
}

// Puts the stored time back and ends the error state. The flag must be cleared before showTexts,
// which reads it to choose the hint; without an error the texts are already right and are not set
// again.
void ScoreboardInspector::resetClock() {
    showText(clockField_, toQString(currentScoreboardClockText(store_)));
    if (clockError_) {
        clockError_ = false;
        showTexts();
    }
}

// The one path by which design, names, period and colours reach the document. It does nothing when
// no scoreboard is selected or editing is not allowed; the stored graphic is read only for that
// check, and the change itself is made on the graphic that editGraphic hands in.
void ScoreboardInspector::update(const std::function<void(ScoreboardSettings&)>& change) {
    const auto location = store_.selectedGraphicLocation();
    if (!location) return;
    const Graphic& stored =
        std::as_const(store_.project).segments[location->segmentIndex].graphics[location->graphicIndex];
    if (stored.kind != GraphicKind::scoreboard || !canEditMaterialLayers(store_)) return;
    store_.editGraphic([&](Graphic& g) {
        // Changes a copy and puts it back, so a scoreboard without settings of its own starts from
        // the defaults and gets a full set with the first edit.
        ScoreboardSettings s = g.scoreboard.value_or(ScoreboardSettings{});
        change(s);
        g.scoreboard = std::move(s);
    });
    showStore();
}

// On success the field shows the stored time in its usual form. On failure the typed text stays
// for correcting and the hint turns into the error message; a second failure leaves it as it is,
// since the message already stands there.
void ScoreboardInspector::applyClock() {
    if (setScoreboardClock(store_, clockField_->text().toStdString())) {
        clockField_->clearFocus();
        resetClock();
    } else if (!clockError_) {
        clockError_ = true;
        showTexts();
    }
}

// Stores the cleaned name at each keystroke, with 16 as the limit handed to the label rule. The
// field is then refilled from the store and not from the typed text, so it also goes back to the
// old name when update refuses the edit.
void ScoreboardInspector::nameEdited(bool home, const QString& text) {
    const std::string label = ScoreboardSettings::sanitizedLabel(text.toStdString(), 16);
    // Both lambdas hold label and home by reference, which is right only as long as write runs
    // them before it returns.
    typing_[home ? 0 : 1].write(
        store_, [&] { update([&](ScoreboardSettings& s) { (home ? s.homeName : s.awayName) = label; }); });
    // What the label rule removed disappears from the field at once.
    const std::optional<Graphic> g = store_.graphic();
    const ScoreboardSettings s = g && g->scoreboard ? *g->scoreboard : ScoreboardSettings{};
    showText(home ? homeName_ : awayName_, toQString(home ? s.homeName : s.awayName));
}

// Works as nameEdited does, with 12 as the limit.
void ScoreboardInspector::periodEdited(const QString& text) {
    const std::string label = ScoreboardSettings::sanitizedLabel(text.toStdString(), 12);
    typing_[2].write(store_, [&] {
        update([&](ScoreboardSettings& s) {
            // An emptied field removes the period altogether. The board is then drawn without the
            // period row and becomes lower: 32 and not 51 units for classic, 66 and not 88 for the
            // two-tier design.
            if (label.empty())
                s.period.reset();
            else
                s.period = label;
        });
    });
    const std::optional<Graphic> g = store_.graphic();
    showText(period_,
             toQString(g && g->scoreboard ? g->scoreboard->period.value_or(std::string()) : std::string()));
}

// A colour that cannot be converted is not stored. Otherwise exactly one setting is written, so
// each ColorKey needs its own case here.
void ScoreboardInspector::pickColor(ColorKey key, const QColor& color) {
    const auto rgb = studioRGB(color);
    if (!rgb) {
        showStore(); // the well shows the stored colour again
        return;
    }
    update([&](ScoreboardSettings& s) {
        switch (key) {
        case ColorKey::home:
            s.homeRGB = *rgb;
            break;
        case ColorKey::away:
            s.awayRGB = *rgb;
            break;
        case ColorKey::clock:
            s.clockRGB = *rgb;
            break;
        case ColorKey::clockText:
            // Gives the board a clock text colour of its own, which stays when the clock's
            // background changes, until the restore button clears it.
            s.clockTextRGB = *rgb;
            break;
        case ColorKey::text:
            s.textRGB = *rgb;
            break;
        }
    });
}

} // namespace zb
