/*
 * Builds the dialog for correcting a cut-out by hand and keeps its working copy, draft_, apart
 * from the store until apply() hands it back. Control handlers change a member and call
 * showState(), which pushes the members into the widgets and a fresh CutoutBrushCanvas into the
 * brush view; finished strokes return through onStroke to addStroke(). reload() makes the two
 * pictures the view needs and must follow whatever changes the crop, while strokes alone need only
 * showState(). Strokes and expansions share one history of whole Graphic copies. The sheet never
 * closes itself: installCutoutEditor opens and closes it as the store's cut-out editing goes on
 * and off.
 */
#include "repair/CutoutEditorSheet.h"

#include "app/StudioDesign.h"
#include "app/WindowScreenFit.h"
#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutBrushView.h"
#include "repair/CutoutMethod.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutRepairEditing.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Sliders are integers; these many steps per unit keep them continuous to the eye.
constexpr int kZoomSteps = 100;
// A width of 14 sits at slider position 140, and a zoom of 2.5 at 250.
constexpr int kWidthSteps = 10;

QLabel* sheetCaption(QWidget* parent, Studio::TextStyle style = Studio::TextStyle::caption) {
    auto* label = new QLabel(parent);
    label->setFont(Studio::font(style));
    label->setWordWrap(true);
    Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// Push buttons in a QDialog are auto-default, so one with the focus would take Enter for itself;
// switching that off leaves Enter to the apply button.
QPushButton* sheetSegment(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoDefault(false);
    Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
    return button;
}

} // namespace

// The constructor dereferences these three without a check. The base frame is not asked for, since
// base_ is optional and expand() copes without it.
bool CutoutEditorSheet::canOpen(const EditorStore& store) {
    return store.graphic() && store.segment() && store.media();
}

// Medium, frame number, base frame and material are copied here, so later changes in the store do
// not reach an open sheet. Only the store itself is held by reference and must outlive it.
CutoutEditorSheet::CutoutEditorSheet(EditorStore& store, QWidget* parent)
    : QDialog(parent), store_(store), segmentID_(store.segment()->id), media_(*store.media()),
      frame_(store.frame()), base_(store.base), draft_(*store.graphic()) {
    setObjectName("cutoutEditorSheet");
    setWindowModality(Qt::WindowModal);
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so the sheet is left by its own buttons or Escape.
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 22, 22, 22);
    outer->setSpacing(12);
    // Everything above the buttons scrolls where the screen is too short for the sheet, so the
    // buttons stay in reach.
    auto* body = new QWidget(this);
    // As wide as the fixed canvas below, so the column never needs to scroll sideways for it.
    body->setFixedWidth(520);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    title_ = new QLabel(this);
    title_->setObjectName("cutoutTitle");
    title_->setFont(Studio::font(17, QFont::Bold));
    column->addWidget(title_);
    description_ = sheetCaption(this);
    column->addWidget(description_);

    auto* modeRow = new QHBoxLayout;
    modes_ = new QButtonGroup(this);
    eraseMode_ = sheetSegment(this, "cutoutModeErase");
    restoreMode_ = sheetSegment(this, "cutoutModeRestore");
    // The button ids are the enum's own values, so the click handler turns an id straight back
    // into a mode.
    modes_->addButton(eraseMode_, int(ProtectionStroke::Mode::erase));
    modes_->addButton(restoreMode_, int(ProtectionStroke::Mode::restore));
    modeRow->setSpacing(0);
    modeRow->addWidget(eraseMode_, 1);
    modeRow->addWidget(restoreMode_, 1);
    modeRow->addSpacing(10);
    originalToggle_ = sheetSegment(this, "cutoutShowOriginal");
    modeRow->addWidget(originalToggle_);
    column->addLayout(modeRow);
    // idClicked comes from the user's clicks only, not from setChecked(), so showState() can check
    // these buttons without ending up here again.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        mode_ = ProtectionStroke::Mode(id);
        showState();
    });
    connect(originalToggle_, &QPushButton::toggled, this, [this](bool on) {
        original_ = on;
        showState();
    });

    auto* zoomRow = new QHBoxLayout;
    zoomLabel_ = new QLabel(this);
    zoomSlider_ = new QSlider(Qt::Horizontal, this);
    zoomSlider_->setObjectName("cutoutZoom");
    // Positions 100 to 800, a zoom of 1 to 8: the same range the view keeps to.
    zoomSlider_->setRange(1 * kZoomSteps, 8 * kZoomSteps);
    zoomValue_ = new QLabel(this);
    zoomValue_->setObjectName("cutoutZoomValue");
    zoomValue_->setFont(Studio::font(13, QFont::Normal, Studio::FontDesign::monospaced));
    zoomValue_->setFixedWidth(38);
    fit_ = new QPushButton(this);
    fit_->setObjectName("cutoutFit");
    fit_->setAutoDefault(false);
    Studio::setButtonStyle(fit_, Studio::ButtonKind::ordinary);
    zoomRow->addWidget(zoomLabel_);
    zoomRow->addWidget(zoomSlider_, 1);
    zoomRow->addWidget(zoomValue_);
    zoomRow->addWidget(fit_);
    column->addLayout(zoomRow);
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int v) {
        zoom_ = double(v) / kZoomSteps;
        showState();
    });
    // The count grows with every press, so the view sees a change and re-centres even when the
    // zoom was already 1.
    connect(fit_, &QPushButton::clicked, this, [this] {
        zoom_ = 1;
        ++reset_;
        showState();
    });

    auto* backgroundRow = new QHBoxLayout;
    backgroundLabel_ = new QLabel(this);
    backgroundRow->addWidget(backgroundLabel_);
    backgrounds_ = new QButtonGroup(this);
    backgroundRow->setSpacing(0);
    // One button for each entry of repairBackgrounds, with the enum value as its id. setTexts()
    // and showState() look buttons up by that id and use the result unchecked, so every background
    // that background_ can hold needs its button here.
    for (const RepairBackground b : repairBackgrounds) {
        auto* button = sheetSegment(this, "");
        button->setObjectName(QStringLiteral("cutoutBackground") + QString::number(int(b)));
        backgrounds_->addButton(button, int(b));
        backgroundRow->addWidget(button, 1);
    }
    backgroundRow->addSpacing(10);
    beforeToggle_ = sheetSegment(this, "cutoutBefore");
    backgroundRow->addWidget(beforeToggle_);
    column->addLayout(backgroundRow);
    connect(backgrounds_, &QButtonGroup::idClicked, this, [this](int id) {
        background_ = RepairBackground(id);
        showState();
    });
    // Changes only what is shown: the strokes stay in draft_ and are handed to the view again when
    // the toggle goes off.
    connect(beforeToggle_, &QPushButton::toggled, this, [this](bool on) {
        before_ = on;
        showState();
    });

    panHint_ = sheetCaption(this, Studio::TextStyle::caption2);
    column->addWidget(panHint_);

    auto* widthRow = new QHBoxLayout;
    widthLabel_ = new QLabel(this);
    widthSlider_ = new QSlider(Qt::Horizontal, this);
    widthSlider_->setObjectName("cutoutBrushWidth");
    widthSlider_->setRange(2 * kWidthSteps, 60 * kWidthSteps);
    widthValue_ = new QLabel(this);
    widthValue_->setObjectName("cutoutBrushWidthValue");
    widthValue_->setFont(Studio::font(13, QFont::Normal, Studio::FontDesign::monospaced));
    widthValue_->setFixedWidth(30);
    widthRow->addWidget(widthLabel_);
    widthRow->addWidget(widthSlider_, 1);
    widthRow->addWidget(widthValue_);
    column->addLayout(widthRow);
    connect(widthSlider_, &QSlider::valueChanged, this, [this](int v) {
        width_ = double(v) / kWidthSteps;
        showState();
    });

    // Page 0 is the progress bar and page 1 the brush view. showState() picks them by number, so
    // the order of the two addWidget calls matters.
    canvasSlot_ = new QStackedWidget(this);
    canvasSlot_->setFixedSize(520, 420);
    auto* progress = new QProgressBar(canvasSlot_);
    progress->setObjectName("cutoutProgress");
    // An empty range makes the bar a busy indicator, with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    canvasSlot_->addWidget(progress);
    brush_ = new CutoutBrushView(canvasSlot_);
    canvasSlot_->addWidget(brush_);
    column->addWidget(canvasSlot_);

    messageLabel_ = sheetCaption(this);
    messageLabel_->setObjectName("cutoutMessage");
    column->addWidget(messageLabel_);

    auto* buttons = new QHBoxLayout;
    undo_ = new QPushButton(this);
    undo_->setObjectName("cutoutUndo");
    expand_ = new QPushButton(this);
    expand_->setObjectName("cutoutExpand");
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cutoutCancel");
    apply_ = new QPushButton(this);
    apply_->setObjectName("cutoutApply");
    for (QPushButton* b : {undo_, expand_, cancel_}) {
        b->setAutoDefault(false);
        Studio::setButtonStyle(b, Studio::ButtonKind::ordinary);
    }
    Studio::setButtonStyle(apply_, Studio::ButtonKind::prominent);
    apply_->setDefault(true);
    buttons->addWidget(undo_);
    buttons->addWidget(expand_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    QScrollArea* scrolling = scrollingBody(body, this);
    scrolling->setObjectName("cutoutBody");
    outer->addWidget(scrolling, 1);
    outer->addLayout(buttons);
    connect(undo_, &QPushButton::clicked, this, &CutoutEditorSheet::undoStroke);
    connect(expand_, &QPushButton::clicked, this, &CutoutEditorSheet::expand);
    connect(cancel_, &QPushButton::clicked, this, &CutoutEditorSheet::reject);
    connect(apply_, &QPushButton::clicked, this, &CutoutEditorSheet::apply);
    // message_ holds text already translated, which setTexts() does not touch; reload() words it
    // anew in the new language.
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        setTexts();
        reload();
    });

    // On appearance: playback stops, a movement preview ends, and an erase material opens on
    // "Expand erased area", the stroke its user most often needs first.
    store_.setRate(0);
    store_.movementPreviewID.reset();
    // Has to come before setTexts(), whose closing showState() checks the button of the current
    // mode.
    if (erasing()) mode_ = ProtectionStroke::Mode::restore;
    setTexts();
    reload();

    // Opened at its whole height where the screen has it (a window otherwise opens at most two
    // thirds of the screen high, and the canvas would scroll needlessly).
    fitWindowToScreen(*this);

    // A key goes to the focused control first, and a focused button would take Space as a click.
    installEventFilter(this);
    // Only the children that exist now get the filter, so this stays after the last widget is
    // made; a control added later would keep Space to itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Returning true swallows the event before the watched widget sees it. The same filter sits on the
// sheet and on its children, so Space is caught whichever of them has the focus.
bool CutoutEditorSheet::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space) break;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut of the program acts on it while the sheet is up
            return false;
        }
        // A held key may repeat as release and press pairs; taking those would flicker between
        // panning and painting. Repeats are still swallowed below, so a focused button does not
        // get them.
        if (!key->isAutoRepeat()) brush_->setSpaceHeld(event->type() == QEvent::KeyPress);
        return true;
    }
    case QEvent::WindowDeactivate:
    // Children send Hide too, for instance when the canvas slot changes its page, hence the test
    // for the sheet itself.
    case QEvent::Hide:
        // A release the sheet does not see (the focus went elsewhere) must not leave it panning.
        if (watched == this) brush_->setSpaceHeld(false);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool CutoutEditorSheet::erasing() const {
    return draft_.kind == GraphicKind::playerErase;
}

// Runs at opening and on each change of language. It needs all the widgets built, and it ends in
// showState() because the zoom, width and message labels are filled there.
void CutoutEditorSheet::setTexts() {
    const bool e = erasing();
    const auto text = [](const char* japanese) { return toQString(L10n::text(japanese)); };
    const auto choose = [](const char* japanese, const char* english) {
        return toQString(L10n::choose(japanese, english));
    };
    title_->setText(e ? choose("消す範囲を手直し", "Refine erased area") : text("切り抜きを手直し"));
    description_->setText(
        e ? choose("選手が見えている部分を地面で消します。市松模様の部分は元映像を残します。",
                   "Visible parts of the player will be replaced with ground. Checkerboard areas keep the "
                   "original "
                   "video.")
          : text("拡大した選手をなぞって修正。市松模様の部分が透明になります。"));
    eraseMode_->setText(e ? choose("消す範囲を減らす", "Reduce erased area") : text("余分な部分を消す"));
    restoreMode_->setText(e ? choose("消す範囲を増やす", "Expand erased area") : text("欠けた部分を戻す"));
    originalToggle_->setText(text("元画像を見る"));
    zoomLabel_->setText(text("拡大"));
    fit_->setText(text("全体"));
    backgroundLabel_->setText(text("背景"));
    for (const RepairBackground b : repairBackgrounds)
        backgrounds_->button(int(b))->setText(toQString(label(b)));
    beforeToggle_->setText(text("修正前"));
    beforeToggle_->setToolTip(text("手動の補正を加える前の自動切り抜きを表示"));
    panHint_->setText(text("2本指スクロール、またはOption＋ドラッグで表示位置を移動"));
    widthLabel_->setText(text("ブラシの太さ"));
    undo_->setText(text("1つ戻す"));
    expand_->setText(text("範囲を広げる"));
    cancel_->setText(text("キャンセル"));
    apply_->setText(text("修正を適用"));
    showState();
}

// Makes both pictures from draft_ and picks the guiding message. The two failures differ: without
// a source crop there is nothing to work on, so the error is shown and the rest skipped (on the
// first load the canvas stays on the progress bar), while a failed extraction still leaves a
// picture to paint on.
void CutoutEditorSheet::reload() {
    try {
        source_ = PlayerMovement::sourceCrop(frame_, draft_, base_);
    } catch (const std::exception& error) {
        message_ = error.what();
        showState();
        return;
    }
    // Extracted without the strokes, because the view receives those separately and lays them over
    // this picture. Left in, they would count twice and "before" would already show them.
    Graphic plain = draft_;
    plain.cutoutStrokes.reset();
    try {
        automatic_ = PlayerMovement::extract(media_, frame_, plain, base_);
    } catch (const std::exception&) {
        // Nothing is cut out until restore strokes add to it.
        automatic_ = QImage(source_.size(), QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size and a format starts with undefined pixels.
        automatic_.fill(Qt::transparent);
    }
    if (erasing())
        message_ =
            L10n::choose("消し残しは「消す範囲を増やす」でなぞります。他の選手や白線を残す場合は「消す範囲を"
                         "減らす」を使ってください。",
                         "Paint with Expand erased area to remove remaining parts. Use Reduce erased area to "
                         "preserve other players or field lines.");
    else if (needsManualCorrection(draft_.cutoutMethod))
        message_ = L10n::text("自動認識できませんでした。元画像を表示しています。「余分な部分を消す」で選手の"
                              "周囲を消してください。");
    else
        message_ = L10n::text("輪郭を確認し、余分な背景は消す・欠けた頭や足は戻すで修正してください。");
    showState();
}

// The draft is saved first, so one undo takes back one stroke. Crop and automatic cut-out do not
// depend on strokes, so no reload() is needed. The view calls this through onStroke, and
// showState() calls setCanvas() on that same view before the call returns; the stroke is copied
// into draft_ before that.
void CutoutEditorSheet::addStroke(const ProtectionStroke& stroke) {
    history_.push_back(draft_);
    std::vector<ProtectionStroke> strokes = draft_.cutoutStrokes.value_or(std::vector<ProtectionStroke>{});
    strokes.push_back(stroke);
    draft_.cutoutStrokes = std::move(strokes);
    showState();
}

// The step taken back may be an expansion, which changed the crop, so the pictures are made again
// and not just the strokes handed over.
void CutoutEditorSheet::undoStroke() {
    if (history_.empty()) return;
    draft_ = history_.back();
    history_.pop_back();
    reload();
}

// A refusal leaves draft and history untouched and only replaces the message. Otherwise the
// widening and the new cut count as one undo step.
void CutoutEditorSheet::expand() {
    // The box may grow to the edges of the base frame as fitted on the canvas, or to the whole
    // canvas where there is no base frame.
    const QRectF limit = base_ ? Renderer::fit(*base_, Renderer::canvasRect) : Renderer::canvasRect;
    if (auto refusal = CutoutRepair::expansionRefusal(draft_, limit)) {
        message_ = std::move(*refusal);
        showState();
        return;
    }
    // Saved before the change, and not only for undo: the new cut below reads the old box from
    // history_.back().
    history_.push_back(draft_);
    draft_ = CutoutRepair::expanded(draft_, limit);
    // The widened old cut-out ends where the old box did: the player's head or legs beyond it
    // would stay in the picture, so the grown box is cut out again.
    if (base_)
        draft_ =
            ClickPlayerCutout::recutExpanded(draft_, PlayerMovement::sourceRect(history_.back()), *base_);
    reload();
}

// Passes the clip's id as remembered at opening, not the store's selection of the moment.
void CutoutEditorSheet::apply() {
    applyCutoutRepair(store_, draft_, segmentID_);
}

// QDialog::reject() is deliberately not called: the mode goes off in the store, and the handler in
// installCutoutEditor then closes the sheet. The draft is dropped with it.
void CutoutEditorSheet::reject() {
    store_.setCutoutEditing(false);
}

// The one way from the members to the widgets. It changes no member, so any handler may call it
// after its own change, before the pictures exist as well as after.
void CutoutEditorSheet::showState() {
    eraseMode_->setChecked(mode_ == ProtectionStroke::Mode::erase);
    restoreMode_->setChecked(mode_ == ProtectionStroke::Mode::restore);
    {
        // Unblocked, setValue() and setChecked() would run the handlers above, which write the
        // members back from the widgets and call showState() again from inside itself.
        const QSignalBlocker a(originalToggle_), b(beforeToggle_), c(zoomSlider_), d(widthSlider_);
        originalToggle_->setChecked(original_);
        beforeToggle_->setChecked(before_);
        // Rounded, not cut off: position 115 gives a zoom of 1.15, and 1.15 × 100 comes out just
        // under 115 in a double, so a plain cast would set the slider back to 114.
        zoomSlider_->setValue(int(std::lround(std::clamp(zoom_, 1.0, 8.0) * kZoomSteps)));
        widthSlider_->setValue(int(std::lround(width_ * kWidthSteps)));
    }
    backgrounds_->button(int(background_))->setChecked(true);
    zoomValue_->setText(QString::asprintf("%.1f×", zoom_));
    // The label drops the fraction while the brush keeps it: position 149 is a width of 14.9 and
    // reads 14.
    widthValue_->setText(QString::number(static_cast<long long>(width_)));
    // The fallback text serves while message_ is still empty, as in the first pass from
    // setTexts(), before reload() has run.
    messageLabel_->setText(toQString(
        !message_.empty()
            ? message_
            : L10n::text(
                  "「戻す」は元映像の色を復元します。頭や足が枠外なら「範囲を広げる」を押してください。")));
    undo_->setEnabled(!history_.empty());

    const bool ready = !source_.isNull() && !automatic_.isNull();
    canvasSlot_->setCurrentIndex(ready ? 1 : 0);
    if (!ready) return;
    CutoutBrushCanvas canvas;
    canvas.source = source_;
    canvas.automatic = automatic_;
    // With "before" on, the strokes are left out and the canvas is marked read-only along with it,
    // so nobody paints on a picture that hides the strokes already made.
    if (!before_) canvas.strokes = draft_.cutoutStrokes.value_or(std::vector<ProtectionStroke>{});
    canvas.mode = mode_;
    canvas.width = width_;
    canvas.original = original_;
    canvas.zoom = zoom_;
    canvas.background = background_;
    canvas.readOnly = before_;
    canvas.reset = reset_;
    // Captures the bare sheet pointer; the view is the sheet's child and is destroyed with it.
    canvas.onStroke = [this](const ProtectionStroke& stroke) { addStroke(stroke); };
    brush_->setCanvas(canvas);
}

// The handler runs on every change of the store but acts only when mode and sheet disagree. The
// pointer to the sheet lives in a shared_ptr because the lambda has to change it between calls; as
// a QPointer it turns null by itself if the sheet is destroyed some other way, say with its parent
// window.
void installCutoutEditor(EditorStore& store, QWidget* window) {
    store.cutoutEditorInstalled = true;
    auto sheet = std::make_shared<QPointer<CutoutEditorSheet>>();
    // With `window` as the context the connection ends when the window is destroyed, so the
    // handler never uses a dead parent.
    QObject::connect(&store, &EditorStore::changed, window, [&store, window, sheet] {
        if (store.cutoutEditing() && !*sheet) {
            if (!CutoutEditorSheet::canOpen(store)) {
                // Nothing to edit: leave the mode at once rather than shut the window's keys.
                store.setCutoutEditing(false);
                return;
            }
            *sheet = new CutoutEditorSheet(store, window);
            (*sheet)->open();
        } else if (!store.cutoutEditing() && *sheet) {
            // The shared pointer is cleared before done(), so a change signalled meanwhile does
            // not find the sheet and close it a second time.
            CutoutEditorSheet* shown = *sheet;
            *sheet = nullptr;
            // done() rather than reject(), which is overridden to do no more than switch the mode
            // off.
            shown->done(QDialog::Accepted);
            // The change may come from the sheet's own Cancel button, whose click is then still
            // being handled; deleting at once would destroy the sheet beneath its running code.
            shown->deleteLater();
        }
    });
}

} // namespace zb
