/*
 * Stacks two pages, the import invitation and the viewer, and floats a rate badge, a full-screen
 * button and an analysis card over them. showState() derives what is visible from the store; it
 * runs on the store's changed signal and at the end of showLanguage(). It finishes with
 * placeOverlays(), which positions the floating widgets by hand because no layout of this widget
 * manages them. setCanvas() and setAnalysisOverlay() later swap the built-in preview and card for
 * widgets handed in.
 */
#include "editor/ViewerArea.h"

#include "app/StudioDesign.h"
#include "editor/ClipFacts.h"
#include "editor/EditorSymbols.h"
#include "editor/PreviewImageView.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// The button in the viewer's bottom-right corner: the diagonal arrows in white on a dark plate.
class FullScreenButton : public QAbstractButton {
  public:
    explicit FullScreenButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("viewer.fullScreen"));
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was, so shortcuts keep going to the same
        // widget.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(sizeHint());
    }
    // A 15 pixel symbol with 10 pixels around it makes 35 by 35. paintEvent() draws into 10, 10,
    // 15, 15, so the two must change together.
    QSize sizeHint() const override { return {15 + 2 * 10, 15 + 2 * 10}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity applies to everything painted after it, so plate and arrows fade together
        // while the button is pressed.
        if (isDown()) p.setOpacity(0.65);
        p.fillPath(Studio::continuousRoundedRect(QRectF(rect()), 7), QColor::fromRgbF(0, 0, 0, 0.65f));
        editorSymbol("arrow.up.left.and.arrow.down.right", Qt::white).paint(&p, QRect(10, 10, 15, 15));
    }
};

} // namespace

ViewerArea::ViewerArea(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("viewerArea"));
    setMinimumSize(160, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pages_ = new QStackedLayout(this);
    // One point inside, so the outline stays visible around what the pages draw.
    pages_->setContentsMargins(1, 1, 1, 1);

    invitation_ = new QWidget(this);
    invitation_->setObjectName(QStringLiteral("viewer.invitation"));
    auto* invite = new QVBoxLayout(invitation_);
    invite->setSpacing(18);
    // Equal stretches here and after the last widget keep the group centred vertically.
    invite->addStretch(1);
    auto* icon = new QLabel(invitation_);
    icon->setObjectName(QStringLiteral("viewer.inviteIcon"));
    icon->setPixmap(editorSymbol("film.stack", Studio::accent()).pixmap(QSize(40, 40), devicePixelRatioF()));
    inviteTitle_ = new QLabel(invitation_);
    inviteTitle_->setObjectName(QStringLiteral("viewer.inviteTitle"));
    inviteTitle_->setFont(Studio::font(20, QFont::Bold));
    inviteText_ = new QLabel(invitation_);
    inviteText_->setObjectName(QStringLiteral("viewer.inviteText"));
    inviteText_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(inviteText_, Studio::TextRole::secondary);
    choose_ = new QPushButton(invitation_);
    choose_->setObjectName(QStringLiteral("viewer.chooseVideo"));
    Studio::setButtonStyle(choose_, Studio::ButtonKind::prominent);
    footnote_ = new QLabel(invitation_);
    footnote_->setObjectName(QStringLiteral("viewer.footnote"));
    footnote_->setFont(Studio::font(Studio::TextStyle::caption2));
    Studio::setTextRole(footnote_, Studio::TextRole::secondary);
    for (QWidget* w : std::initializer_list<QWidget*>{icon, inviteTitle_, inviteText_, choose_, footnote_})
        invite->addWidget(w, 0, Qt::AlignHCenter);
    invite->addStretch(1);

    viewerPage_ = new QWidget(this);
    viewerPage_->setObjectName(QStringLiteral("viewer.page"));
    auto* viewerLayout = new QVBoxLayout(viewerPage_);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new PreviewImageView(store_, viewerPage_);
    viewerLayout->addWidget(preview_);

    pages_->addWidget(invitation_);
    pages_->addWidget(viewerPage_);

    rateBadge_ = new QLabel(this);
    rateBadge_->setObjectName(QStringLiteral("viewer.rateBadge"));
    // Clicks on the badge go through to the viewer beneath it.
    rateBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont badgeFont = Studio::font(Studio::TextStyle::caption);
    badgeFont.setBold(true);
    rateBadge_->setFont(badgeFont);
    rateBadge_->setContentsMargins(6, 6, 6, 6);
    // A child widget paints its palette's Window colour only with this set; the colour's alpha of
    // 0.6 lets the picture show through.
    rateBadge_->setAutoFillBackground(true);
    {
        QPalette p = rateBadge_->palette();
        p.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.6f));
        p.setColor(QPalette::WindowText, Qt::white);
        rateBadge_->setPalette(p);
    }

    fullScreen_ = new FullScreenButton(this);
    connect(fullScreen_, &QAbstractButton::clicked, this, &ViewerArea::fullScreenRequested);

    // The host is what gets shown, hidden and placed, whichever card is inside, so
    // setAnalysisOverlay() only has to change its contents.
    analysisHost_ = new QWidget(this);
    analysisHost_->setObjectName(QStringLiteral("viewer.analysis"));
    auto* hostLayout = new QVBoxLayout(analysisHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    analysisCard_ = new QFrame(analysisHost_);
    analysisCard_->setAutoFillBackground(true);
    {
        QPalette p = analysisCard_->palette();
        p.setColor(QPalette::Window, Studio::panel());
        analysisCard_->setPalette(p);
    }
    auto* card = new QVBoxLayout(analysisCard_);
    card->setContentsMargins(12, 10, 12, 10);
    card->setSpacing(8);
    analysisTitle_ = new QLabel(analysisCard_);
    analysisTitle_->setObjectName(QStringLiteral("viewer.analysisTitle"));
    analysisTitle_->setFont(Studio::font(11, QFont::DemiBold));
    analysisBar_ = new QProgressBar(analysisCard_);
    analysisBar_->setObjectName(QStringLiteral("viewer.analysisProgress"));
    analysisBar_->setRange(0, 1000);
    analysisBar_->setTextVisible(false);
    analysisCancel_ = new QToolButton(analysisCard_);
    analysisCancel_->setObjectName(QStringLiteral("viewer.analysisCancel"));
    card->addWidget(analysisTitle_);
    card->addWidget(analysisBar_);
    card->addWidget(analysisCancel_, 0, Qt::AlignRight);
    hostLayout->addWidget(analysisCard_);
    connect(analysisCancel_, &QToolButton::clicked, this, &ViewerArea::cancelAnalysis);

    connect(choose_, &QPushButton::clicked, this, [this] { store_.importPanel(); });
    connect(&store_, &EditorStore::changed, this, &ViewerArea::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &ViewerArea::showLanguage);
    // Has to come last: it writes to the widgets created above and, through showState(), sets
    // their first visibility and position.
    showLanguage();
}

void ViewerArea::setCanvas(QWidget* canvas) {
    // Works once. A null canvas or a second one is ignored and stays with the caller.
    if (canvas_ || !canvas) return;
    canvas_ = canvas;
    delete viewerPage_->layout()->replaceWidget(preview_, canvas); // the layout gives its old item up
    // Leaving the layout does not delete the preview or take it from its parent, so it is removed
    // separately.
    preview_->deleteLater();
    preview_ = nullptr;
    placeOverlays();
}

void ViewerArea::setAnalysisOverlay(QWidget* overlay) {
    if (!overlay) return;
    // Hidden and not deleted, because showState() goes on writing to its title and bar.
    analysisCard_->hide();
    analysisHost_->layout()->addWidget(overlay);
    analysisOverlay_ = overlay;
    placeOverlays();
}

void ViewerArea::cancelAnalysis() {
    store_.cancelTracking();
    // Written after cancelTracking(), so it replaces any status that call may have set.
    store_.status = trackingCancelledStatus();
    store_.markChanged();
}

void ViewerArea::showLanguage() {
    inviteTitle_->setText(toQString(L10n::text("最初の映像を読み込む")));
    inviteText_->setText(toQString(L10n::text("試合映像をここにドロップ、またはIMPORTから選択")));
    choose_->setText(toQString(L10n::text("映像を選ぶ")));
    fullScreen_->setToolTip(toQString(
        L10n::choose("映像を全画面表示（Escで編集に戻る）", "Video fullscreen (Esc returns to editor)")));
    fullScreen_->setAccessibleName(toQString(L10n::choose("映像を全画面表示", "Video fullscreen")));
    analysisCancel_->setText(toQString(L10n::text("解析を中止")));
    // The footnote and badge get their text in showState(), and changed text lengths call for
    // placing the overlays again.
    showState();
}

void ViewerArea::showState() {
    const ClipFacts clip = ClipFacts::of(store_.segment());
    pages_->setCurrentWidget(clip.hasClip ? viewerPage_ : invitation_);
    footnote_->setText(toQString(emptyProjectFootnote(store_.project.mediaStorage)));
    // Without a clip the rate is not looked at; an empty result from rateBadgeText() hides the
    // badge as well.
    const auto badge = clip.hasClip ? rateBadgeText(store_.rate()) : std::nullopt;
    rateBadge_->setVisible(bool(badge));
    if (badge) {
        rateBadge_->setText(toQString(*badge));
        // No layout sizes the badge, so it has to be fitted to its new text here.
        rateBadge_->adjustSize();
    }
    fullScreen_->setVisible(clip.hasClip);
    const auto& analysis = store_.trackingAnalysis;
    // Depends on the analysis alone, so the card can also appear over the invitation.
    analysisHost_->setVisible(bool(analysis));
    if (analysis) {
        analysisTitle_->setText(toQString(analysis->operation));
        // The bar runs from 0 to 1000: a fraction of 0.4567 shows as 456, and 1.3 is clamped to
        // 1000.
        analysisBar_->setValue(int(std::clamp(analysis->fraction(), 0.0, 1.0) * 1000));
    }
    // Comes after the texts and visibility are settled, since the positions depend on the
    // resulting sizes.
    placeOverlays();
}

void ViewerArea::placeOverlays() {
    // The same one-pixel inset as the pages' margins, so the overlays stay off the outline too.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    rateBadge_->move(inner.topLeft());
    rateBadge_->raise();
    // QRect::right() is the last pixel inside, hence the + 1. In a widget 800 wide right() is 798
    // and the 35 wide button goes to x 754, covering 754 to 788 and leaving 10 pixels before the
    // inner edge.
    fullScreen_->move(inner.right() + 1 - 10 - fullScreen_->width(),
                      inner.bottom() + 1 - 10 - fullScreen_->height());
    fullScreen_->raise();
    // Caps the card at 420 and otherwise leaves 10 pixels on each side: 800 wide gives 420 at x
    // 190, 300 wide gives 278 at x 11. The inner max keeps a very narrow widget from yielding a
    // negative width.
    const int width = std::min(420, std::max(0, inner.width() - 20));
    analysisHost_->setFixedWidth(width);
    // The width is fixed first so that adjustSize() finds the height that goes with it.
    analysisHost_->adjustSize();
    analysisHost_->move(inner.left() + (inner.width() - width) / 2, inner.top() + 10);
    // Raised last, so the card lies over the badge and the button where they overlap.
    analysisHost_->raise();
}

void ViewerArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ViewerArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the outline is
    // not cut off at the widget's edge.
    const QPainterPath shape =
        Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    p.fillPath(shape, Qt::black);
    p.strokePath(shape, QPen(Studio::border(), 1));
}

} // namespace zb
