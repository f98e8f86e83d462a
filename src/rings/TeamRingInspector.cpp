/*
 * Shows the ring members of the selected material with controls for colour, size, adding and
 * removing. The widgets are built once without texts; showStore then fills them from the store
 * whenever the store changes, the playhead moves or the language changes. User input goes the
 * other way, through the commands of TeamRingEditing, whose change signal leads back to showStore.
 * The controls therefore mirror the store and keep no document state of their own, and loading a
 * value into them must not look like user input.
 */
#include "rings/TeamRingInspector.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "canvas/CanvasCommit.h"
#include "inspector/FittingGrid.h"
#include "inspector/RingColors.h"
#include "inspector/RowRefresh.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "rings/RingPalette.h"
#include "rings/TeamRingEditing.h"
#include "store/EditorStore.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zb {

namespace {

constexpr std::int64_t kMaxMembers = 64;

// The language is chosen at the moment of the call, so a text follows a language switch only if it
// is set again, as showStore does.
QString both(std::string_view japanese, std::string_view english) {
    return toQString(L10n::choose(japanese, english));
}
// A text with the member's label in place of "{label}".
QString labelled(std::string_view japanese, std::string_view english, const std::string& label) {
    return both(japanese, english).replace(QStringLiteral("{label}"), toQString(label));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QFont& font, Studio::TextRole role,
                  bool wrap = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(font);
    Studio::setTextRole(l, role);
    l->setWordWrap(wrap);
    return l;
}

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QColor translucent(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// A colour with fewer than three components shows as white. Each component is made drawable on its
// own: 1.2 becomes 1 and NaN becomes 0, which needs the separate test because std::clamp would
// hand NaN back.
QColor opaque(const RGB& rgb) {
    if (rgb.size() < 3) return Qt::white;
    const auto c = [](double v) {
        return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
    };
    return QColor::fromRgbF(c(rgb[0]), c(rgb[1]), c(rgb[2]));
}

// Runs `follow` whenever the widget it watches shows or changes size.
class ResizeFollower : public QObject {
  public:
    ResizeFollower(std::function<void()> follow, QObject* parent) : QObject(parent), follow_(std::move(follow)) {}

  protected:
    // Show is watched as well as Resize because the arranging callback does nothing while its
    // widget is hidden. The event is passed on, so the watched widget still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) follow_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> follow_;
};

// Small pictograms of the add, done and remove buttons, drawn in black (styled buttons tint
// their icons with the text colour).
QIcon pictogram(const char* name) {
    const qreal ratio = 2;
    // The pixmap has 28 by 28 real pixels, but with the ratio set the painter works in 14 by 14
    // coordinates, which all the points below assume.
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Names other than "plus" and "checkmark" fall through to the circled minus, so a misspelt
    // name draws that and not an empty icon.
    const std::string_view n(name);
    if (n == "plus") {
        p.drawLine(QPointF(7, 2.5), QPointF(7, 11.5));
        p.drawLine(QPointF(2.5, 7), QPointF(11.5, 7));
    } else if (n == "checkmark") {
        const QPointF tick[] = {{2.5, 7.5}, {5.8, 10.8}, {11.5, 3.5}};
        p.drawPolyline(tick, 3);
    } else {
        // The circle gets a thinner pen than the bar inside it, so the wider pen is set again
        // before the bar is drawn.
        p.setPen(QPen(Qt::black, 1.3));
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        p.setPen(pen);
        p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
    }
    return QIcon(pixmap);
}

} // namespace

namespace team_ring_detail {

// One member: its label on a rounded plate, orange when it is the chosen member.
class MemberButton : public QAbstractButton {
  public:
    explicit MemberButton(QWidget* parent) : QAbstractButton(parent) {
        // A click toggles the check mark by itself, even off on the member already chosen. The
        // next showMembers sets it again from the store's choice, so the mark is a display and not
        // the selection.
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(32, 30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {32, 30}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.5);
        // Moving the edges in by half a point keeps the outline, 1 wide and centred on the path,
        // inside the widget instead of cut off at its border.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = Studio::continuousRoundedRect(plate, 6);
        const bool chosen = isChecked();
        p.fillPath(path, chosen ? Studio::selection() : translucent(Qt::white, 0.08));
        p.setPen(QPen(chosen ? Studio::selection() : translucent(Qt::white, 0.14), 1));
        p.drawPath(path);
        p.setFont(Studio::font(12, QFont::Bold, Studio::FontDesign::rounded));
        p.setPen(chosen ? QColor(Qt::black) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The member buttons in as many columns of at least 32 points as the width allows.
class MemberGrid : public QWidget {
  public:
    // The callback receives the pressed button's position, which is the member index. It runs on a
    // click and not when showMembers changes the check marks.
    MemberGrid(std::function<void(std::int64_t)> pressed, QWidget* parent)
        : QWidget(parent), pressed_(std::move(pressed)) {
        setObjectName("teamRingMembers");
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(6);
    }

    // Shows the labels, rebuilding the buttons only when the members changed.
    void showMembers(const std::vector<QString>& labels, std::optional<std::int64_t> chosen, bool enabled,
                     const std::vector<QString>& names, const QString& selectedText,
                     const QString& notSelectedText) {
        if (labels != labels_) {
            labels_ = labels;
            // Buttons are deleted at once, so this must not run from inside one of their own
            // clicks. Choosing a member leaves the labels as they are and so never gets here.
            for (MemberButton* b : buttons_)
                delete b;
            buttons_.clear();
            for (std::size_t i = 0; i < labels.size(); ++i) {
                auto* b = new MemberButton(this);
                b->setObjectName(QStringLiteral("teamRingMember%1").arg(i));
                b->setText(labels[i]);
                // The index is fixed when the button is made. That holds because a change in the
                // number of members changes the labels and rebuilds the buttons.
                connect(b, &QAbstractButton::clicked, this,
                        [this, i] { pressed_(static_cast<std::int64_t>(i)); });
                buttons_.push_back(b);
            }
            arrange();
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            // Without a chosen member the comparison is false for each index, so no button is
            // checked.
            const bool isChosen = chosen == static_cast<std::int64_t>(i);
            buttons_[i]->setChecked(isChosen);
            buttons_[i]->setEnabled(enabled);
            buttons_[i]->setAccessibleName(names[i]);
            buttons_[i]->setAccessibleDescription(isChosen ? selectedText : notSelectedText);
        }
    }
    const std::vector<MemberButton*>& buttons() const { return buttons_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Buttons are laid out again only when the number of columns changes; in between, the
        // column stretches share out the width.
        if (columnsFor(event->size().width()) != columns_) arrange();
    }

  private:
    // n columns need 32n + 6(n - 1) points, hence the added 6. A width of 240 gives 246 / 38 = 6
    // columns, which take 222 points; a seventh would need 260. A very narrow grid still gets one
    // column.
    static int columnsFor(int width) { return std::max(1, (width + 6) / (32 + 6)); }
    void arrange() {
        // A grid that has no width yet is arranged as if it were 240 wide; resizeEvent corrects
        // this once the real width asks for another number of columns.
        columns_ = columnsFor(width() > 0 ? width() : 240);
        for (MemberButton* b : buttons_)
            grid_->removeWidget(b);
        // The layout keeps its former columns even when they are empty. Without this reset, going
        // from 6 to 4 columns would leave two empty ones still claiming a share of the width.
        for (int c = 0; c < grid_->columnCount(); ++c)
            grid_->setColumnStretch(c, 0);
        // Filled row by row: with 6 columns, index 7 lands in row 1, column 1.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            grid_->addWidget(buttons_[i], static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
        for (int c = 0; c < columns_; ++c)
            grid_->setColumnStretch(c, 1);
    }

    std::function<void(std::int64_t)> pressed_;
    QGridLayout* grid_ = nullptr;
    std::vector<QString> labels_;
    std::vector<MemberButton*> buttons_;
    int columns_ = 0;
};

// One palette colour: a 22-point disc, ringed when it is the member's colour, and its name.
class SwatchButton : public QAbstractButton {
  public:
    SwatchButton(const RingPalette::Choice& choice, QWidget* parent)
        : QAbstractButton(parent), choice_(choice) {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(10);
    }
    const RingPalette::Choice& choice() const { return choice_; }
    // The height adds up to 49: a margin of 3, the rim of 28, a gap of 4, the name of 11 and a
    // margin of 3. paintEvent uses the same figures, so change them together.
    QSize sizeHint() const override { return {34, 3 + 28 + 4 + 11 + 3}; }
    // Its disc and rim (28 points and the chosen rim's pen) and its name whole.
    int room() const { return std::max(28 + 2, ringColorNameRoom(toolTip())); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.5);
        const bool chosen = isChecked();
        // The centre lies half a rim below the top margin. The rim has radius 14 and the disc 11,
        // which leaves a gap between them so the chosen rim stands apart from the colour.
        const QPointF centre(width() / 2.0, 3 + 14);
        p.setPen(chosen ? QPen(Studio::selection(), 2) : QPen(translucent(Qt::white, 0.3), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(opaque(choice_.rgb));
        p.drawEllipse(centre, 11, 11);
        const QString name = toQString(L10n::text(choice_.name));
        // The font is picked for this name and width first; cutting the name short with an
        // ellipsis is left for what still does not fit.
        const QFont font = ringColorNameFont(name, chosen, width());
        p.setFont(font);
        p.setPen(chosen ? Studio::selection() : Studio::secondaryText());
        const QRectF line(0, 3 + 28 + 4, width(), 11);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(font).elidedText(name, Qt::ElideRight, width()));
    }

  private:
    RingPalette::Choice choice_;
};

} // namespace team_ring_detail

using team_ring_detail::MemberGrid;
using team_ring_detail::SwatchButton;

// The store is held by reference and must outlive the inspector. One refresh serves all three
// signals, and the last call fills the texts at once, since build leaves them empty.
TeamRingInspector::TeamRingInspector(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("teamRingInspector");
    build();
    const auto follow = setRowRefresh(this, [this] { showStore(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&store_, &EditorStore::playheadMoved, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    showStore();
}

TeamRingInspector::~TeamRingInspector() = default;

bool TeamRingInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && isTeamRingMaterial(g->kind);
}

// Two colours match when the components differ by less than 0.002, about half an 8-bit step, so
// 0.500 and 0.501 match but 0.500 and 0.503 do not. The negated test makes a NaN difference count
// as no match.
bool TeamRingInspector::matchesColor(const RGB& choice, const RGB& member) {
    const std::size_t n = std::min(choice.size(), member.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::abs(choice[i] - member[i]) < 0.002)) return false;
    return true;
}

// The member is looked up when the colour arrives, so the colour goes to whichever member is
// chosen then. A colour that studioRGB can't convert is ignored.
void TeamRingInspector::pickCustomColor(const QColor& color) {
    const auto member = selectedTeamRing(store_);
    const auto rgb = studioRGB(color);
    if (!member || !rgb) return;
    setTeamRingColor(store_, *rgb, *member);
}

// Covers both ways beginAddingTeamRings can start: the tracking pick mode on a video clip and the
// placement tool on other clips.
bool TeamRingInspector::adding() const {
    return (store_.trackingPicking && store_.trackingKind == GraphicKind::teamRing) ||
           store_.tool() == GraphicKind::teamRing;
}

// On a manually tracked material the size is recorded at the playhead, so the chosen member must
// have a position there. Other materials need just the edit guard and no adding in progress.
bool TeamRingInspector::canResizeSelected() const {
    const auto g = store_.graphic();
    if (!canEditTeamRings(store_) || adding() || !g) return false;
    if (!g->isManualTracking()) return true;
    const auto member = selectedTeamRing(store_);
    return member && teamRingMemberVisible(store_, *member);
}

// Creates the widgets and connects them, with no store values yet. The handlers ask the store when
// they run, so they stay right when the selection changes later.
void TeamRingInspector::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QFont caption = Studio::font(Studio::TextStyle::caption);
    const QFont caption2 = Studio::font(Studio::TextStyle::caption2);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    title_ = makeLabel(this, "teamRingTitle", weighted(caption, QFont::DemiBold), Studio::TextRole::primary);
    count_ = makeLabel(this, "teamRingCount", caption, Studio::TextRole::secondary);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(count_);
    column->addLayout(header);

    addingHint_ = makeLabel(this, "teamRingAddingHint", caption2, Studio::TextRole::selection, true);
    column->addWidget(addingHint_);
    doneButton_ = new QPushButton(this);
    doneButton_->setObjectName("teamRingDoneAdding");
    doneButton_->setIcon(pictogram("checkmark"));
    Studio::setButtonStyle(doneButton_, Studio::ButtonKind::prominent);
    column->addWidget(doneButton_);
    // Ends whichever adding mode is active, matching the two cases of adding. Picking is finished
    // by a callback that may be unset, while placed points are committed as a graphic.
    connect(doneButton_, &QPushButton::clicked, this, [this] {
        if (store_.trackingPicking) {
            if (store_.finishTeamPicking) store_.finishTeamPicking(store_);
        } else {
            commitGraphic(store_);
        }
    });
    addButton_ = new QPushButton(this);
    addButton_->setObjectName("teamRingAdd");
    addButton_->setIcon(pictogram("plus"));
    Studio::setButtonStyle(addButton_, Studio::ButtonKind::ordinary);
    column->addWidget(addButton_);
    connect(addButton_, &QPushButton::clicked, this, [this] { beginAddingTeamRings(store_); });

    members_ = new MemberGrid([this](std::int64_t member) { selectTeamRing(store_, member); }, this);
    column->addWidget(members_);

    memberSection_ = new QWidget(this);
    memberSection_->setObjectName("teamRingMemberSection");
    auto* section = new QVBoxLayout(memberSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(10);

    colorBlock_ = new QWidget(memberSection_);
    colorBlock_->setObjectName("teamRingColorBlock");
    auto* colors = new QVBoxLayout(colorBlock_);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(8);
    colorTitle_ = makeLabel(colorBlock_, "teamRingColorTitle", weighted(caption, QFont::Bold),
                            Studio::TextRole::primary);
    colors->addWidget(colorTitle_);
    palette_ = new FittingGrid(5, 4, 8, [](const QWidget& cell) {
        // The cast relies on the palette holding nothing but SwatchButton cells, as the loop below
        // adds them.
        return static_cast<const SwatchButton&>(cell).room();
    }, colorBlock_);
    const auto& choices = RingPalette::colors();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto* swatch = new SwatchButton(choices[i], colorBlock_);
        swatch->setObjectName(QStringLiteral("teamRingSwatch%1").arg(i));
        palette_->addCell(swatch);
        // The swatch is captured and its colour read on the click, while the member comes from the
        // store at that moment. Without a chosen member the click does nothing.
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
            if (const auto member = selectedTeamRing(store_))
                setTeamRingColor(store_, swatch->choice().rgb, *member);
        });
        swatches_.push_back(swatch);
    }
    colors->addWidget(palette_);
    customColor_ = new StudioColorWell(
        "teamRingCustomColor", [this](const QColor& c) { pickCustomColor(c); }, colorBlock_,
        Studio::TextStyle::caption, true);
    colors->addWidget(customColor_);
    section->addWidget(colorBlock_);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(4);
    sizeTitle_ = makeLabel(memberSection_, "teamRingSizeTitle", caption, Studio::TextRole::primary);
    sizeValue_ = makeLabel(memberSection_, "teamRingSizeValue",
                           Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced),
                           Studio::TextRole::selection);
    sizeRow->addWidget(sizeTitle_);
    sizeRow->addStretch(1);
    sizeRow->addWidget(sizeValue_);
    section->addLayout(sizeRow);
    sizeSlider_ = new QSlider(Qt::Horizontal, memberSection_);
    sizeSlider_->setObjectName("teamRingSizeSlider");
    // The same limits as 0.2 to 4.0 in setSelectedTeamRingSize. The range is set before the signal
    // is connected, because it moves the slider from 0 to 20, which would otherwise arrive as a
    // resize.
    sizeSlider_->setRange(20, 400); // hundredths of the member's size
    section->addWidget(sizeSlider_);
    // Runs for each step of a drag, not just at its end: position 125 asks for a size of 1.25.
    connect(sizeSlider_, &QSlider::valueChanged, this,
            [this](int value) { setSelectedTeamRingSize(store_, value / 100.0); });

    auto* actions = new QBoxLayout(QBoxLayout::LeftToRight);
    actions->setSpacing(6);
    // Side by side while the removing button keeps its title and the resetting one the room for
    // its widest word (its title wraps between words), else one above the other.
    resetSize_ = new WrappingButton(memberSection_);
    resetSize_->setObjectName("teamRingResetSize");
    Studio::setButtonStyle(resetSize_, Studio::ButtonKind::ordinary);
    // Takes the same path as the slider, so on a manually tracked video material the reset records
    // a size of 1.0 at the playhead and leaves the choice of frame to the command.
    connect(resetSize_, &QPushButton::clicked, this, [this] { setSelectedTeamRingSize(store_, 1.0); });
    removeButton_ = new QPushButton(memberSection_);
    removeButton_->setObjectName("teamRingRemove");
    removeButton_->setIcon(pictogram("minus.circle"));
    Studio::setButtonStyle(removeButton_, Studio::ButtonKind::ordinary);
    connect(removeButton_, &QPushButton::clicked, this, [this] { removeSelectedTeamRing(store_); });
    actions->addWidget(resetSize_);
    actions->addStretch(1);
    actions->addWidget(removeButton_);
    section->addLayout(actions);
    const auto arrangeActions = [this, actions] {
        // Side by side until the section is shown at the width it has.
        if (!memberSection_->isVisible()) return;
        const QMargins margins = memberSection_->layout()->contentsMargins();
        const int room = memberSection_->width() - margins.left() - margins.right();
        // Takes the least width of the wrapping button but the full width of the removing one.
        // With 90, 6 and 70 points the row needs 166, so it stays side by side in 170 and stacks
        // in 160.
        const int beside = resetSize_->minimumSizeHint().width() + actions->spacing() +
                           removeButton_->sizeHint().width();
        const auto direction = beside <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (actions->direction() != direction) actions->setDirection(direction);
    };
    // The follower is a child of the section it watches, so the two are destroyed together.
    memberSection_->installEventFilter(new ResizeFollower(arrangeActions, memberSection_));
    // Kept as a member as well, because a new text can change the widths needed without any resize
    // event.
    actionsArrange_ = arrangeActions;
    manualNote_ =
        makeLabel(memberSection_, "teamRingManualNote", caption2, Studio::TextRole::secondary, true);
    section->addWidget(manualNote_);
    column->addWidget(memberSection_);

    footer_ = makeLabel(this, "teamRingFooter", caption2, Studio::TextRole::secondary, true);
    column->addWidget(footer_);
    column->addWidget(Studio::divider(this));
    // Takes up the height left over, so the rows stay together at the top.
    column->addStretch(1);
}

// Copies the store's state into the widgets and can be run any number of times. With another kind
// of graphic selected it returns early and leaves the former contents standing.
void TeamRingInspector::showStore() {
    const auto g = store_.graphic();
    if (!g || !isTeamRingMaterial(g->kind)) return; // the column hides the page
    const bool team = g->kind == GraphicKind::teamRing;
    const std::int64_t count = g->teamRingCount();
    const bool editable = canEditTeamRings(store_);
    const bool isAdding = adding();
    const auto chosen = selectedTeamRing(store_);

    title_->setText(both("リングを編集", "Edit rings"));
    count_->setText(L10n::english() ? QStringLiteral("%1 players").arg(count)
                                    : QStringLiteral("%1 人").arg(count));

    addingHint_->setText(
        both("選手をクリックして追加 · Enterで完了", "Click players to add · Enter to finish"));
    doneButton_->setText(both("追加完了 ↵", "Done adding ↵"));
    addButton_->setText(both("リングを追加", "Add ring"));
    // A team ring shows either the add button or the hint with the done button. A man-to-man
    // material shows none of them, as members are not added to it.
    addingHint_->setVisible(team && isAdding);
    doneButton_->setVisible(team && isAdding);
    addButton_->setVisible(team && !isAdding);
    // Adding on a video clip tracks each clicked player, which needs the pick mode.
    addButton_->setEnabled(editable && count < kMaxMembers && canBeginAddingTeamRings(store_));

    std::vector<QString> labels, names;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string label = teamRingMemberLabel(g, i);
        labels.push_back(toQString(label));
        names.push_back(labelled("リング {label} を選択", "Select ring {label}", label));
    }
    // Members can't be switched from here while adding or while other work runs, although
    // selectTeamRing itself would accept it.
    members_->showMembers(labels, chosen, editable && !isAdding, names, both("選択中", "Selected"),
                          both("未選択", "Not selected"));

    // Without a chosen member the section is hidden and its controls are not updated, so nothing
    // below may be relied on in that state.
    memberSection_->setVisible(chosen.has_value());
    if (chosen) {
        const std::string label = teamRingMemberLabel(g, *chosen);
        const RGB color = g->memberRingColor(*chosen);
        colorBlock_->setEnabled(editable && !isAdding && !store_.processingAsset());
        colorTitle_->setText(labelled("リング {label} の色", "Ring {label} color", label));
        // No swatch is checked when the member has a custom colour; the colour well below still
        // shows it.
        for (SwatchButton* swatch : swatches_) {
            const bool isColor = matchesColor(swatch->choice().rgb, color);
            swatch->setChecked(isColor);
            const QString name = toQString(L10n::text(swatch->choice().name));
            swatch->setAccessibleName(labelled("リング {label} の色：", "Ring {label} color: ", label) +
                                      name);
            swatch->setAccessibleDescription(isColor ? both("選択中", "Selected")
                                                     : both("未選択", "Not selected"));
            swatch->setToolTip(name);
        }
        // Must follow the loop above: a cell's room is measured from its tooltip, which the loop
        // has just set in the present language.
        palette_->rearrange();
        customColor_->setTitle(labelled("リング {label} のカスタム色", "Ring {label} custom color", label));
        customColor_->setColor(opaque(color));

        const double size = selectedTeamRingSize(store_);
        sizeTitle_->setText(labelled("リング {label} のサイズ", "Ring {label} size", label));
        // Rounded to whole percent for display, so a size of 1.254 reads 125%, while the stored
        // size keeps its full value.
        sizeValue_->setText(QStringLiteral("%1%").arg(static_cast<long long>(std::round(size * 100))));
        {
            // Without the blocker, loading a size of 1.254 would put the slider at 125 and send
            // 1.25 back as an edit. A mere refresh or playhead move could then change the
            // document.
            const QSignalBlocker blocker(sizeSlider_);
            sizeSlider_->setValue(static_cast<int>(std::round(std::clamp(size, 0.2, 4.0) * 100)));
        }
        sizeSlider_->setAccessibleName(sizeTitle_->text());
        const bool resizable = canResizeSelected();
        sizeSlider_->setEnabled(resizable);
        resetSize_->setText(both("100%に戻す", "Reset to 100%"));
        resetSize_->setEnabled(resizable);
        removeButton_->setText(both("削除", "Remove"));
        // Set again on each refresh because the title's width depends on the language; it keeps
        // the layout from squeezing the button below its full title.
        removeButton_->setMinimumWidth(removeButton_->sizeHint().width());
        // Needs both button texts in place, since it compares their widths with the room in the
        // section.
        if (actionsArrange_) actionsArrange_();
        removeButton_->setToolTip(both("選んだリングだけを削除", "Remove only the selected ring"));
        removeButton_->setVisible(team);
        // The last remaining member can't be removed here, so a team ring keeps at least one.
        removeButton_->setEnabled(count >= 2 && editable && !isAdding);

        // The note appears just for manual tracking. It says that the size will be recorded when
        // resizing is possible, and otherwise how to reach the interval where the ring can be
        // seen.
        manualNote_->setVisible(g->isManualTracking());
        if (resizable)
            manualNote_->setText(
                both("この時点の大きさを記録します。", "The size is recorded at the current frame."));
        else if (team)
            manualNote_->setText(both("番号を選ぶと、このリングの表示区間へ移動します。",
                                      "Select its number to jump to this ring's visible interval."));
        else
            manualNote_->setText(both("A・B を選ぶと、そのリングの表示区間へ移動します。",
                                      "Select A/B to jump to that ring's visible interval."));
    }

    // Set outside the block for the chosen member, so the hint on how to choose one is also there
    // when none is chosen.
    footer_->setText(
        team ? both("映像上のリングか番号を選ぶと、そのリングだけの色・サイズ・位置を調整できます。",
                    "Select a ring in the viewer or its number to adjust only its color, size and position.")
             : both("映像上のリングか A・B を選ぶと、そのリングだけの色・サイズ・位置を調整できます。",
                    "Select a ring in the viewer or A/B to adjust only its color, size and position."));
}

} // namespace zb
