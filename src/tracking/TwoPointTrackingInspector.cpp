/*
 * Shows the state of both ends of a two-point material and lets the user choose the end to
 * correct. build() creates the widgets once without their translated texts, and showStore() fills
 * them from the store. It runs again on store changes, playhead moves and language changes. A
 * click goes through choose(), which writes the chosen index to the store; the button marks are
 * then taken from there, so the widget keeps no selection of its own.
 */
#include "tracking/TwoPointTrackingInspector.h"

#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zb {

namespace {

// The language is picked at the time of the call, so a text follows a language change only when it
// is set again.
QString both(std::string_view japanese, std::string_view english) {
    return QString::fromStdString(L10n::choose(japanese, english));
}

// Replaces the colour's alpha rather than scaling it; `c` is a copy, so the caller's colour is
// untouched.
QColor pickerTint(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// One endpoint: its letter on a rounded plate, orange when it is the chosen end.
class EndpointButton : public QAbstractButton {
  public:
    EndpointButton(const QString& letter, QWidget* parent) : QAbstractButton(parent) {
        setText(letter);
        setCheckable(true);
        // Clicking an endpoint leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Leaves 7 pixels on each side of the centred letter. The height is fixed to this hint, while
    // the width may grow with the row.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 14};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the plate and the letter fade together.
        if (!isEnabled()) p.setOpacity(0.5);
        const QPainterPath plate = Studio::continuousRoundedRect(QRectF(rect()), 6);
        p.fillPath(plate, isChecked() ? Studio::selection() : pickerTint(Qt::white, 0.08));
        p.setFont(font());
        p.setPen(isChecked() ? QColor(Qt::black) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

TwoPointTrackingInspector::TwoPointTrackingInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("twoPointTrackingInspector");
    build();
    // One handler serves all three signals, and connecting with `this` as context drops the
    // connections when the widget is destroyed.
    const auto follow = setRowRefresh(this, [this] { showStore(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&store_, &EditorStore::playheadMoved, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // The first fill is called directly, as the labels would otherwise stay empty until one of the
    // signals arrives.
    showStore();
}

TwoPointTrackingInspector::~TwoPointTrackingInspector() = default;

// The track count is checked as well as the kind, because showStore() reads tracks 0 and 1 and
// gives up on any other number.
bool TwoPointTrackingInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && isTwoPointTracking(g->kind) && g->tracks().size() == 2;
}

void TwoPointTrackingInspector::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont titleFont = Studio::font(Studio::TextStyle::caption);
    titleFont.setWeight(QFont::DemiBold);
    title_ = new QLabel(this);
    title_->setObjectName("twoPointTitle");
    title_->setFont(titleFont);
    column->addWidget(title_);

    endpoints_ = new QWidget(this);
    endpoints_->setObjectName("twoPointEndpoints");
    auto* row = new QHBoxLayout(endpoints_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        // The buttons are children of endpoints_, so showStore() can hide the pair by hiding that
        // one widget.
        auto* button = new EndpointButton(i == 0 ? QStringLiteral("A") : QStringLiteral("B"), endpoints_);
        button->setObjectName(i == 0 ? "twoPointEndpointA" : "twoPointEndpointB");
        button->setFont(Studio::font(13, QFont::Bold));
        connect(button, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        // Equal stretch gives both ends the same width whatever their letters need.
        row->addWidget(button, 1);
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    column->addWidget(endpoints_);

    help_ = new QLabel(this);
    help_->setObjectName("twoPointHelp");
    help_->setFont(Studio::font(Studio::TextStyle::caption2));
    help_->setWordWrap(true);
    Studio::setTextRole(help_, Studio::TextRole::secondary);
    column->addWidget(help_);

    for (int i = 0; i < 2; ++i) {
        auto* state = new QLabel(this);
        state->setObjectName(i == 0 ? "twoPointStateA" : "twoPointStateB");
        state->setFont(Studio::font(Studio::TextStyle::caption2));
        // Needed for the bold letter in the state line. It is also why showStore() escapes the
        // state text before inserting it.
        state->setTextFormat(Qt::RichText);
        column->addWidget(state);
        states_[static_cast<std::size_t>(i)] = state;
    }
    column->addWidget(Studio::divider(this));
}

// Stops playback, so the frame being corrected stays still. The index is written before
// markChanged(), so that a refresh it leads to already sees the new end. No checkpoint is made, as
// only the selection changes.
void TwoPointTrackingInspector::choose(int endpoint) {
    store_.setRate(0);
    store_.movementPreviewID.reset();
    store_.selectedTeamRingIndex = endpoint;
    store_.markChanged();
}

// Rewrites every text and state from the store, and may run at any time. When the selection is no
// longer a two-point material with two tracks, it returns early and leaves the widgets as they
// were.
void TwoPointTrackingInspector::showStore() {
    const auto g = store_.graphic();
    if (!g || !isTwoPointTracking(g->kind)) return;
    const std::vector<RingTrack> tracks = g->tracks();
    if (tracks.size() != 2) return;

    title_->setText(both("A・Bを個別に追跡", "Track A and B independently"));
    // Team ring materials lose only the buttons; the help and the two state lines stay.
    endpoints_->setVisible(!isTeamRingMaterial(g->kind));
    // Anything but 1 counts as A: no selection, 0, or an index left over from a material with more
    // members.
    const int chosen = store_.selectedTeamRingIndex.value_or(0) == 1 ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* button = buttons_[static_cast<std::size_t>(i)];
        // A checkable button flips itself when clicked, so a click on the end already chosen would
        // uncheck it. Setting both from the store puts that right and keeps exactly one marked.
        button->setChecked(i == chosen);
        button->setEnabled(!store_.trackingJob);
        button->setAccessibleName(i == 0 ? both("端点 A を選択", "Select endpoint A")
                                         : both("端点 B を選択", "Select endpoint B"));
    }
    help_->setText(
        both("映像上のA・Bをドラッグして個別に修正。2つの位置に合わせて線の長さと向きが変わります。",
             "Drag either endpoint to correct it. The line follows both positions, changing its length "
             "and direction."));
    const std::int64_t frame = store_.frame();
    for (std::size_t i = 0; i < 2; ++i) {
        const RingTrack& track = tracks[i];
        QString state;
        // A position at the playhead wins over the lost flag. If a track was lost after frame 300,
        // frame 250 still reads as visible and frame 320 as lost.
        if (track.position(frame))
            state = both("表示中", "Visible");
        else if (track.lost)
            state = both("見失った位置から修正できます", "Lost — repair from its last position");
        else
            state = both("表示区間外", "Outside the tracked interval");
        QLabel* label = states_[i];
        // The colour follows the lost flag alone, so a lost end stands out even at frames where
        // its state reads as visible.
        Studio::setTextRole(label, track.lost ? Studio::TextRole::selection : Studio::TextRole::secondary);
        label->setText(QStringLiteral("<b>%1</b> %2")
                           .arg(i == 0 ? QStringLiteral("A") : QStringLiteral("B"), state.toHtmlEscaped()));
    }
}

} // namespace zb
