/*
 * Builds the erase and ground-repair controls for the selected material and keeps them in step
 * with the store. The constructor creates the widgets once, most of them without text, and wires
 * clicks and drags to store commands. refresh then reads the store again and sets texts,
 * visibility and enabled state. Control goes in a loop: a control edits the store, a store signal
 * runs refresh, and refresh writes values back into the switch and slider with their signals
 * blocked so that the loop ends there.
 */
#include "repair/PlayerRepairInspector.h"

#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/EditorStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// The soft edge runs over 0…60 canvas pixels without steps; the slider counts hundredths.
constexpr int featherSteps = 100;
// In canvas pixels. Multiplied by featherSteps it gives the slider's upper end, 60 × 100 = 6000.
constexpr double featherMaximum = 60;
// Stands in while the material has no cover, so the hidden slider rests at 12 × 100 = 1200 rather
// than keeping the last cover's value.
constexpr double featherDefault = 12;

// Makes an empty label whose text refresh supplies later. Plain text format shows the characters
// as they are, where Qt's default would interpret something that looks like markup.
QLabel* repairLabel(QWidget* parent, const char* name, Studio::TextStyle style, Studio::TextRole role) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(Studio::font(style));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    Studio::setTextRole(label, role);
    return label;
}

// Makes a button without a title, since refresh sets it in the current language. The parent widget
// owns it, so the returned pointer must not be deleted by the caller.
QPushButton* repairButton(QWidget* parent, const char* name) {
    // The title wraps where the column is too narrow for it ("Cut out a pitch cover manually" and
    // its longer Japanese form do not fit one line), so it neither widens the page nor is cut.
    auto* button = new WrappingButton(parent);
    button->setObjectName(name);
    // Inside a dialog, Qt lets Return press an auto-default button. Turning that off keeps the key
    // from starting a repair command by accident.
    button->setAutoDefault(false);
    // The inspector's own button look, as the cut-out section above it has.
    Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
    return button;
}

} // namespace

// Keeps a reference to the store, which therefore has to outlive this widget.
PlayerRepairInspector::PlayerRepairInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("playerRepairInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    erase_ = new WrappingToggle(this, "playerRepairErase");
    connect(erase_->box(), &QCheckBox::toggled, this, &PlayerRepairInspector::setErasing);
    column->addWidget(erase_);

    // The switch stays outside this container: hiding the container when erasing is off must leave
    // the switch reachable to turn it on again.
    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(rows_);
    explanation_ = repairLabel(rows_, "playerRepairExplanation", Studio::TextStyle::caption2,
                               Studio::TextRole::secondary);
    rows->addWidget(explanation_);
    status_ =
        repairLabel(rows_, "playerRepairStatus", Studio::TextStyle::caption, Studio::TextRole::secondary);
    rows->addWidget(status_);

    modeHint_ =
        repairLabel(rows_, "playerRepairModeHint", Studio::TextStyle::caption, Studio::TextRole::selection);
    rows->addWidget(modeHint_);
    cancelCrop_ = repairButton(rows_, "playerRepairCancelCrop");
    connect(cancelCrop_, &QPushButton::clicked, this, [this] { cancelPitchCoverEditing(store_); });
    rows->addWidget(cancelCrop_);
    done_ = repairButton(rows_, "playerRepairDone");
    // Done calls the same command as Cancel above. It passes no values to store, so adjusting has
    // nothing left to commit here. refresh shows one of the two at a time.
    connect(done_, &QPushButton::clicked, this, [this] { cancelPitchCoverEditing(store_); });
    rows->addWidget(done_);
    cancelChoosing_ = repairButton(rows_, "playerRepairCancelChoosing");
    connect(cancelChoosing_, &QPushButton::clicked, this,
            [this] { cancelChoosingPlayerRepairSource(store_); });
    rows->addWidget(cancelChoosing_);
    chooseGround_ = repairButton(rows_, "playerRepairChooseGround");
    chooseGround_->setIcon(Studio::symbol("scope"));
    connect(chooseGround_, &QPushButton::clicked, this, [this] { beginChoosingPlayerRepairSource(store_); });
    rows->addWidget(chooseGround_);
    automaticGround_ = repairButton(rows_, "playerRepairAutomaticGround");
    connect(automaticGround_, &QPushButton::clicked, this, [this] {
        // Dropping the stored point is enough to go back to automatic ground, as an empty
        // repairSource is what playerRepairMessage reports as nearby ground.
        store_.editGraphic([](Graphic& g) { g.repairSource.reset(); });
        store_.refresh();
    });
    rows->addWidget(automaticGround_);

    rows->addWidget(Studio::divider(rows_));
    cutCover_ = repairButton(rows_, "playerRepairCutCover");
    connect(cutCover_, &QPushButton::clicked, this, [this] { beginPitchCoverCrop(store_); });
    rows->addWidget(cutCover_);

    // Nested in rows_, so the cover controls need both erasing and a cover to be seen.
    coverRows_ = new QWidget(rows_);
    auto* cover = new QVBoxLayout(coverRows_);
    cover->setContentsMargins(0, 0, 0, 0);
    cover->setSpacing(8);
    rows->addWidget(coverRows_);
    featherLabel_ = repairLabel(coverRows_, "playerRepairFeatherLabel", Studio::TextStyle::caption,
                                Studio::TextRole::primary);
    cover->addWidget(featherLabel_);
    feather_ = new QSlider(Qt::Horizontal, coverRows_);
    feather_->setObjectName("playerRepairFeather");
    feather_->setRange(0, int(featherMaximum * featherSteps));
    // An arrow key moves the edge by one whole pixel (100 steps) and a page key by five (500
    // steps), although a drag can stop on hundredths.
    feather_->setSingleStep(featherSteps);
    feather_->setPageStep(5 * featherSteps);
    // The column makes a press to its release one undo step; the label catches up at the release.
    connect(feather_, &QSlider::sliderReleased, this, &PlayerRepairInspector::refresh);
    // Fires during a drag as well as for keys, so the cover's edge follows the knob before the
    // release.
    connect(feather_, &QSlider::valueChanged, this, &PlayerRepairInspector::setFeather);
    cover->addWidget(feather_);
    featherHint_ = repairLabel(coverRows_, "playerRepairFeatherHint", Studio::TextStyle::caption2,
                               Studio::TextRole::secondary);
    cover->addWidget(featherHint_);
    adjust_ = repairButton(coverRows_, "playerRepairAdjust");
    connect(adjust_, &QPushButton::clicked, this, [this] { beginPitchCoverAdjust(store_); });
    cover->addWidget(adjust_);
    automaticRepair_ = repairButton(coverRows_, "playerRepairAutomatic");
    connect(automaticRepair_, &QPushButton::clicked, this, [this] {
        // The canvas mode is ended first, while the cover it works on still exists.
        cancelPitchCoverEditing(store_);
        store_.editGraphic([](Graphic& g) {
            // Both fields go in one edit. If repairSource stayed, ground chosen before the cover
            // was cut would come back into use instead of the automatic choice.
            g.pitchCover.reset();
            g.repairSource.reset();
        });
        store_.refresh();
    });
    cover->addWidget(automaticRepair_);

    // One callback serves three signals: edits change the rows, a published preview can change the
    // status line from repairing to repaired, and a language change needs new texts throughout.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&store_, &EditorStore::previewPublished, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // Fills in the texts and visibility right away, without waiting for a first signal.
    refresh();
}

bool PlayerRepairInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && supportsGroundRepair(g->kind);
}

// Turning the switch off ends both canvas modes before the edit, because their Cancel and Done
// buttons sit in the rows that are about to be hidden.
void PlayerRepairInspector::setErasing(bool on) {
    if (!shows(store_)) return;
    if (!on) {
        cancelChoosingPlayerRepairSource(store_);
        cancelPitchCoverEditing(store_);
    }
    // Writes an explicit true or false and leaves pitchCover and repairSource alone, so switching
    // erasing on again finds the earlier cover or chosen ground.
    store_.editGraphic([on](Graphic& g) { g.eraseOriginal = on; });
    store_.refresh();
}

void PlayerRepairInspector::setFeather(int sliderValue) {
    // Dividing as double keeps the fraction: slider value 1250 becomes 12.5 pixels, where integer
    // division would give 12.
    const double feather = double(sliderValue) / featherSteps;
    setPitchCoverFeather(store_, feather);
    refresh();
}

void PlayerRepairInspector::refresh() {
    // The cut-out sheet owns the window's keys and focus while it is open; the section catches up
    // when it closes.
    if (store_.cutoutEditing()) return;
    const auto g = store_.graphic();
    erase_->setVisible(shows(store_));
    // Every access through g below relies on this return, which covers an empty selection as well
    // as a material of another kind.
    if (!g || !shows(store_)) {
        rows_->hide();
        return;
    }
    const bool erase = g->kind == GraphicKind::playerErase;
    const bool erasing = g->eraseOriginal.value_or(false);
    // Disables the controls that start a mode or change the repair. The Cancel and Done buttons
    // don't depend on it, so a running mode can still be left.
    const bool busy = store_.exporting || store_.projectBusy();
    erase_->setText(
        toQString(erase ? L10n::choose("選手を消す", "Erase this player")
                        : L10n::choose("元の選手を自動で消す", "Automatically erase the original player")));
    {
        // Without the blocker, selecting a material with the other setting would emit toggled, and
        // setErasing would write an edit the user did not make.
        const QSignalBlocker blocker(erase_->box());
        erase_->box()->setChecked(erasing);
    }
    rows_->setVisible(erasing);
    // The remaining rows keep their old contents while hidden; the refresh after erasing is
    // switched on brings them up to date.
    if (!erasing) return;

    explanation_->setText(toQString(
        erase ? L10n::choose(
                    "クリックした選手を周囲の地面で消します。きれいに消えない場合は、地面を選び直すか、"
                    "自分でピッチカバーを切り抜いて調整できます。",
                    "Erase the selected player with nearby ground. Choose different ground or cut out a "
                    "pitch cover manually to refine the result.")
              : L10n::choose(
                    "周囲の地面で元の選手を補完します。白線や他の選手が重なる場所は、補完に使う地面を"
                    "選び直してください。",
                    "Fill the original player’s position with nearby ground. If a white line or another "
                    "player overlaps it, choose a different area of ground.")));
    const auto message = playerRepairMessage(store_);
    status_->setText(toQString(message.value_or("")));
    status_->setVisible(message.has_value());

    // The mode row: cropping and adjusting before a cover, a cover before the ground choice.
    const bool cropping = store_.pitchCoverCropping;
    const bool adjusting = store_.pitchCoverAdjusting;
    const bool cover = g->pitchCover.has_value();
    // A pending ground pick counts only if nothing ranked above it applies. With a cover present
    // and a pick still set, both choosing and idle are false, so the ground buttons and the hint
    // stay hidden.
    const bool choosing = !cropping && !adjusting && !cover && store_.playerRepairPicking.has_value();
    const bool idle = !cropping && !adjusting && !cover && !choosing;
    std::string hint;
    if (cropping)
        hint =
            store_.pitchCoverCropPoints.empty()
                ? L10n::choose(
                      "選手のいないピッチで、切り抜く範囲をドラッグするか、対角の2点をクリックしてください。",
                      "Drag across clear pitch or click two opposite corners.")
                : L10n::choose("切り抜く範囲の右下をクリックしてください。",
                               "Click the bottom-right corner of the area to copy.");
    else if (adjusting)
        hint = L10n::choose("カバーをドラッグして位置を、四隅をドラッグして大きさを調整してください。",
                            "Drag the cover to move it, or drag its corners to resize it.");
    else if (choosing)
        hint = L10n::choose("映像上で、選手のいない地面をクリックしてください。",
                            "Click an area of ground without a player in the viewer.");
    modeHint_->setText(toQString(hint));
    modeHint_->setVisible(!hint.empty());
    cancelCrop_->setText(toQString(L10n::choose("キャンセル", "Cancel")));
    cancelCrop_->setVisible(cropping);
    done_->setText(toQString(L10n::choose("完了", "Done")));
    // Cropping wins if both flags are set, matching the order of the hints above, so Cancel and
    // Done don't appear together.
    done_->setVisible(!cropping && adjusting);
    cancelChoosing_->setText(toQString(L10n::choose("キャンセル", "Cancel")));
    cancelChoosing_->setVisible(choosing);
    chooseGround_->setText(toQString(L10n::choose("補完に使う地面を選ぶ", "Choose ground to fill from")));
    chooseGround_->setVisible(idle);
    // The automatic patch is made from the material's cut-out, and repairs skips a material that
    // has neither a cover nor a sprite. Chosen ground would have no effect then.
    chooseGround_->setEnabled(!busy && store_.sprites.contains(g->id));
    automaticGround_->setText(toQString(L10n::choose("自動に戻す", "Use automatic selection")));
    automaticGround_->setVisible(idle && g->repairSource.has_value());
    automaticGround_->setEnabled(!busy);

    cutCover_->setText(
        toQString(L10n::choose("自分でピッチカバーを切り抜いて使用", "Cut out a pitch cover manually")));
    // Stays enabled with a cover present, during adjusting and during the ground choice, so a new
    // crop can be started from any of them.
    cutCover_->setEnabled(!busy && !cropping);

    coverRows_->setVisible(cover);
    const double feather = cover ? g->pitchCover->feather : featherDefault;
    featherLabel_->setText(toQString(L10n::choose("端のぼかし ", "Edge softness ") +
                                     std::to_string(std::lround(feather)) + " px"));
    // A drag in progress owns the knob: echoing the stored value would make it jump.
    if (!feather_->isSliderDown()) {
        // setValue would otherwise call setFeather, which would store the rounded value as an edit
        // and run refresh again from inside itself.
        const QSignalBlocker blocker(feather_);
        // Clamping affects the knob alone: a stored 75 puts it at 6000, while the label reads 75
        // px and the material keeps its value.
        feather_->setValue(int(std::lround(std::clamp(feather, 0.0, featherMaximum) * featherSteps)));
    }
    feather_->setEnabled(!busy);
    featherHint_->setText(
        toQString(L10n::choose("端のぼかしを増やすと、周囲のピッチになじみやすくなります。",
                               "Increase edge softness to blend the cover into the surrounding pitch.")));
    adjust_->setText(toQString(L10n::choose("カバーの位置・大きさを調整", "Adjust cover position and size")));
    // Also off while adjusting, since the mode it starts is already running.
    adjust_->setEnabled(!busy && !cropping && !adjusting);
    automaticRepair_->setText(toQString(L10n::choose("自動補完に戻す", "Return to automatic repair")));
    automaticRepair_->setEnabled(!busy);
}

} // namespace zb
