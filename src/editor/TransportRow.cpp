/*
 * Lays out the playback controls, passes their clicks to the store and shows what the store
 * answers. Changes in the store run showState, which sets icons and enabled states and ends in
 * showPlayhead; the playhead signal runs showPlayhead alone, a lighter path for the slider and the
 * timecode. The slider works in both directions: the user's movement enters through scrubTo, while
 * the store's time is written back with the slider's signals blocked, so the two do not feed each
 * other. Tool tips and accessible names follow the language signal separately.
 */
#include "editor/TransportRow.h"

#include "app/StudioDesign.h"
#include "editor/ClipFacts.h"
#include "editor/EditorSymbols.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

#include <cmath>

namespace zb {

namespace {

// The object name is also the handle by which a style sheet or a lookup can find the button. With
// no focus policy, a click does not leave the focus here, where Space would press the button
// again.
QToolButton* iconButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize({16, 16});
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The FREEZE button: its icon and title, then the key cap "F" on a faint rounded plate.
class FreezeButton : public QPushButton {
  public:
    explicit FreezeButton(QWidget* parent) : QPushButton(parent) {}

    // The base class measures icon and title but knows nothing of the key cap, so its width and
    // one more gap are added.
    QSize sizeHint() const override {
        const QSize base = QPushButton::sizeHint();
        return {base.width() + contentSpacing + capSize().width(), base.height()};
    }
    // The same as the preferred size, so a layout does not squeeze the button until the cap falls
    // outside the plate.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The style draws the plate; icon, title and key cap are laid out here so the cap sits
        // inside the plate at its right.
        QStylePainter painter(this);
        QStyleOptionButton plate;
        initStyleOption(&plate);
        // Text and icon are taken out of the style option so that the style draws a bare plate;
        // otherwise they would appear twice, once from the style and once from the code below.
        plate.text.clear();
        plate.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, plate);

        painter.setRenderHint(QPainter::Antialiasing);
        // The factors multiply: an enabled button fades to 0.65 while pressed, a disabled one to
        // 0.4. The plate is already drawn and keeps its full strength.
        painter.setOpacity((isEnabled() ? 1.0 : 0.4) * (isDown() ? 0.65 : 1.0));
        const QSize cap = capSize();
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        const int total = iconSize().width() + contentSpacing + textWidth + contentSpacing + cap.width();
        // Centres icon, title and cap as one group. With an icon of 14, a title of 50 and a cap of
        // 14 the total is 90 with both gaps; in a button 110 wide the icon starts at 10, the title
        // at 30 and the cap at 86, leaving 10 at the right.
        int x = (width() - total) / 2;
        const int middle = height() / 2;
        icon().paint(&painter,
                     QRect(x, middle - iconSize().height() / 2, iconSize().width(), iconSize().height()));
        x += iconSize().width() + contentSpacing;
        painter.setPen(Qt::black);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += textWidth + contentSpacing;
        const QRectF capRect(x, middle - cap.height() / 2.0, cap.width(), cap.height());
        painter.fillPath(Studio::continuousRoundedRect(capRect, 3), QColor::fromRgbF(0, 0, 0, 0.08f));
        painter.setFont(capFont());
        painter.drawText(capRect, Qt::AlignCenter, QStringLiteral("F"));
    }

  private:
    static constexpr int contentSpacing = 6;
    static QFont capFont() { return Studio::font(9, QFont::Normal, Studio::FontDesign::monospaced); }
    // Measured from the cap's own font, with 4 of padding on the left and right and 2 above and
    // below. sizeHint and paintEvent both use it, so the room reserved and the plate drawn agree.
    static QSize capSize() {
        const QFontMetrics metrics(capFont());
        return {metrics.horizontalAdvance(QLatin1Char('F')) + 8, metrics.height() + 4};
    }
};

} // namespace

TransportRow::TransportRow(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("transportRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    stepBack_ = iconButton("transport.stepBack", this);
    stepBack_->setIcon(editorSymbol("backward.end", Studio::primaryText()));
    previewAudio_ = iconButton("transport.previewAudio", this);
    play_ = iconButton("transport.play", this);
    // Space belongs to the keyboard map, which plays and pauses once per press.
    stepForward_ = iconButton("transport.stepForward", this);
    stepForward_->setIcon(editorSymbol("forward.end", Studio::primaryText()));

    scrub_ = new QSlider(Qt::Horizontal, this);
    scrub_->setObjectName(QStringLiteral("transport.scrub"));
    scrub_->setFocusPolicy(Qt::NoFocus);
    scrub_->setMinimumWidth(60);

    timecode_ = new QLabel(this);
    timecode_->setObjectName(QStringLiteral("transport.timecode"));
    QFont timecodeFont = Studio::font(11, QFont::Normal, Studio::FontDesign::monospaced);
    timecodeFont.setStyleHint(QFont::Monospace);
    timecode_->setFont(timecodeFont);

    storyHost_ = new QWidget(this);
    storyHost_->setObjectName(QStringLiteral("transport.storyControls"));
    auto* storyLayout = new QHBoxLayout(storyHost_);
    storyLayout->setContentsMargins(0, 0, 0, 0);

    cut_ = new QPushButton(QStringLiteral("CUT"), this);
    cut_->setObjectName(QStringLiteral("transport.cut"));
    cut_->setIcon(editorSymbol("scissors", Qt::white));
    cut_->setIconSize({14, 14});
    Studio::setButtonStyle(cut_, Studio::ButtonKind::ordinary);

    freeze_ = new FreezeButton(this);
    freeze_->setObjectName(QStringLiteral("transport.freeze"));
    freeze_->setText(QStringLiteral("FREEZE"));
    freeze_->setIcon(editorSymbol("pause.rectangle", Qt::black));
    freeze_->setIconSize({14, 14});
    Studio::setButtonStyle(freeze_, Studio::ButtonKind::prominent);

    for (QWidget* w : std::initializer_list<QWidget*>{stepBack_, previewAudio_, play_, stepForward_})
        layout->addWidget(w);
    // The only item with a stretch factor, so the slider takes up the spare width when the window
    // grows.
    layout->addWidget(scrub_, 1);
    layout->addWidget(timecode_);
    layout->addWidget(storyHost_);
    layout->addWidget(cut_);
    layout->addWidget(freeze_);

    connect(stepBack_, &QToolButton::clicked, this, [this] { store_.step(-1); });
    connect(stepForward_, &QToolButton::clicked, this, [this] { store_.step(1); });
    connect(previewAudio_, &QToolButton::clicked, this, [this] {
        // The setting is flipped first, so the synchronisation that follows works from the new
        // value.
        store_.setPreviewAudioEnabled(!store_.previewAudioEnabled());
        store_.synchronizePreviewAudio();
    });
    connect(play_, &QToolButton::clicked, this, [this] { store_.togglePlayback(); });
    // valueChanged also fires when code moves the slider, not just on a drag, which is why
    // showPlayhead has to block signals.
    connect(scrub_, &QSlider::valueChanged, this, &TransportRow::scrubTo);
    connect(cut_, &QPushButton::clicked, this, [this] { store_.cut(); });
    connect(freeze_, &QPushButton::clicked, this, [this] { store_.freeze(); });

    connect(&store_, &EditorStore::changed, this, &TransportRow::showState);
    connect(&store_, &EditorStore::playheadMoved, this, &TransportRow::showPlayhead);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &TransportRow::showLanguage);
    // Unlike in a row whose language method ends in showState, both calls are needed here:
    // showLanguage leaves icons, enabled states and playhead alone.
    showLanguage();
    showState();
}

void TransportRow::setStoryControls(QWidget* controls) {
    // The layout makes the host the parent of the controls, so they are destroyed with the row. A
    // second call adds to the first controls and does not replace them.
    storyHost_->layout()->addWidget(controls);
}

void TransportRow::showLanguage() {
    previewAudio_->setToolTip(toQString(
        L10n::choose("作業中の音声 ON / OFF（初期状態はOFF）", "Preview audio ON / OFF (default OFF)")));
    previewAudio_->setAccessibleName(toQString(L10n::choose("作業中の音声", "Preview audio")));
    cut_->setToolTip(toQString(L10n::text("現在位置で分割 ⌘B")));
    freeze_->setToolTip(toQString(L10n::text("現在のフレームを止めて説明を追加")));
}

void TransportRow::showState() {
    const ClipFacts clip = ClipFacts::of(store_.segment());
    const bool audio = store_.previewAudioEnabled();
    previewAudio_->setIcon(
        editorSymbol(audio ? "speaker.wave.2.fill" : "speaker.slash.fill", Studio::primaryText()));
    previewAudio_->setAccessibleDescription(audio ? QStringLiteral("ON") : QStringLiteral("OFF"));
    const bool paused = store_.rate() == 0;
    // The property remembers which icon is shown. It is unset at first and so differs from either
    // value, which makes the first call set an icon; after that the icon is rebuilt just when
    // playback starts or stops.
    if (play_->property("paused") != QVariant(paused)) {
        play_->setProperty("paused", paused);
        play_->setIcon(editorSymbol(paused ? "play.fill" : "pause.fill", Studio::primaryText()));
    }
    cut_->setEnabled(canCut(clip));
    freeze_->setEnabled(canFreeze(clip));
    showPlayhead();
}

void TransportRow::showPlayhead() {
    {
        // Both setRange, by clamping, and setValue can emit valueChanged. Unblocked, that would
        // reach scrubTo and stop playback on an ordinary playhead update.
        const QSignalBlocker blocker(scrub_);
        // An upper bound of 2.5 seconds becomes 2500 steps. The range below never ends under 1, so
        // the slider keeps two distinct positions even when the bound rounds to zero.
        const int upper = int(std::lround(scrubUpperBound(store_.duration()) * sliderStepsPerSecond));
        scrub_->setRange(0, std::max(upper, 1));
        // A drag in progress owns the handle; the store follows it, not the other way round.
        if (!scrub_->isSliderDown())
            scrub_->setValue(int(std::lround(store_.localTime * sliderStepsPerSecond)));
    }
    // Shows the time on the whole timeline, whereas the slider above follows the time within the
    // selected clip.
    timecode_->setText(toQString(transportTimecode(store_.timelineTime(), store_.project)));
}

void TransportRow::scrubTo(int value) {
    // Pause first, so the playback tick does not move the playhead against the drag.
    store_.setRate(0);
    store_.movementPreviewID.reset();
    // Turns steps back into seconds, 1250 giving 1.25. The time is written before the refresh and
    // the two notifications, so whatever they run reads the new position.
    store_.localTime = double(value) / sliderStepsPerSecond;
    store_.refresh();
    store_.markChanged();
    emit store_.playheadMoved();
}

} // namespace zb
