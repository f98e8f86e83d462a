/*
 * Builds two inspector panels, one for erasing a filmed player and one for the glow around a
 * player, and keeps both in step with the selected graphic. Each constructor creates its widgets
 * once, then hooks refresh() to store changes and to language switches and runs it once for the
 * first texts. refresh() reads the selected graphic anew each time, so the panels hold no copy of
 * its state. Edits go the other way: the sliders write into the graphic through their bindings,
 * and the refine buttons hand the store to refineCutout().
 */
#include "repair/PlayerCutoutInspector.h"

#include "app/StudioDesign.h"
#include "inspector/GroundKeyControls.h"
#include "inspector/MaterialSliderBinding.h"
#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/CutoutRepairEditing.h"
#include "repair/PlayerRepairInspector.h"
#include "store/EditorStore.h"
#include "store/PreviewSeams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Leaves the text empty, because refresh() fills it in the current language. Plain text format
// keeps Qt from reading a status message that contains angle brackets as rich text.
QLabel* caption(QWidget* parent, const char* name, Studio::TextStyle style, bool secondary) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Studio::font(style));
    Studio::setTextRole(label, secondary ? Studio::TextRole::secondary : Studio::TextRole::primary);
    return label;
}

// The click handler holds the store by reference, so the store must outlive `parent`; the
// connection ends when `parent` is destroyed. The label is set by the owner's refresh().
QPushButton* refineButton(QWidget* parent, const char* name, EditorStore& store, bool prominent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    // Otherwise pressing Enter inside a dialog could trigger the button.
    b->setAutoDefault(false);
    b->setIcon(QIcon::fromTheme(QStringLiteral("draw-brush")));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Studio::setButtonStyle(b, prominent ? Studio::ButtonKind::prominent : Studio::ButtonKind::ordinary);
    QObject::connect(b, &QPushButton::clicked, parent, [&store] { refineCutout(store); });
    return b;
}

// A graphic without a stroke list counts as 0 corrections, which hides the label.
void showCorrections(QLabel* label, const Graphic& g) {
    const std::size_t n = g.cutoutStrokes ? g.cutoutStrokes->size() : 0;
    label->setVisible(n > 0);
    label->setText(
        toQString(L10n::choose("手直し " + std::to_string(n) + " 回 · 保存・書き出しに反映",
                               std::to_string(n) + " corrections · Included in saves and exports")));
}

// Hands back a copy, empty when nothing is selected or the selection is of another kind, so
// changing the result does not change the store.
std::optional<Graphic> selectedOf(const EditorStore& store, GraphicKind kind) {
    auto g = store.graphic();
    if (!g || g->kind != kind) return std::nullopt;
    return g;
}

} // namespace

PlayerEraseControls::PlayerEraseControls(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("playerEraseControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // How the filmed player is hidden: where he stood, the ground to fill from, the pitch cover.
    column->addWidget(new PlayerRepairInspector(store_, this));
    column->addWidget(Studio::divider(this));

    method_ = caption(this, "eraseCutoutMethod", Studio::TextStyle::caption2, true);
    column->addWidget(method_);
    preparing_ = new QWidget(this);
    preparing_->setObjectName("erasePreparing");
    auto* progressRow = new QHBoxLayout(preparing_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(preparing_);
    // An empty range turns the bar into a busy indicator, as there is no percentage to report.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(48);
    spinner->setTextVisible(false);
    progressRow->addWidget(spinner);
    preparingText_ = caption(preparing_, "erasePreparingText", Studio::TextStyle::caption2, true);
    progressRow->addWidget(preparingText_, 1);
    column->addWidget(preparing_);
    failed_ = caption(this, "eraseNotDetected", Studio::TextStyle::caption2, true);
    column->addWidget(failed_);

    refine_ = refineButton(this, "eraseRefine", store_, false);
    column->addWidget(refine_);
    corrections_ = caption(this, "eraseCorrections", Studio::TextStyle::caption2, false);
    column->addWidget(corrections_);
    auto* groundKey = new GroundKeyControls(store_, this);
    groundKey->setObjectName("eraseGroundKeyControls");
    column->addWidget(groundKey);
    column->addStretch(1);

    // Wired up after the widgets exist, since refresh() uses their pointers without checking them.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

bool PlayerEraseControls::shows(const EditorStore& store) {
    return selectedOf(store, GraphicKind::playerErase).has_value();
}

// Shows one of three states: ready, preparing or not detected. With another kind of graphic
// selected it returns early and the widgets keep their last contents.
void PlayerEraseControls::refresh() {
    const auto g = selectedOf(store_, GraphicKind::playerErase);
    if (!g) return;
    // Ready, still detecting, prepared without a mask for it, or not prepared yet.
    const bool ready = store_.sprites.contains(g->id);
    // Failure is reported only once detection has stopped and the finished preparation belongs to
    // the current key. If the key has changed since, the old outcome says nothing about the new
    // one, and the panel shows "preparing" instead.
    const bool notFound = !ready && !store_.detectingPlayer &&
                          store_.playerRepairPreparedKey == currentPlayerPreparationKey(store_);
    method_->setVisible(ready && g->cutoutMethod);
    // The method is optional even when the mask is ready, hence the check before dereferencing it;
    // the label is then hidden as well.
    method_->setText(toQString(g->cutoutMethod ? L10n::displayStatus(*g->cutoutMethod) : std::string()));
    preparing_->setVisible(!ready && !notFound);
    preparingText_->setText(toQString(L10n::choose("消す範囲を準備中…", "Preparing the erase mask…")));
    failed_->setVisible(notFound);
    failed_->setText(
        toQString(L10n::choose("消す範囲を認識できませんでした。ピッチカバーを切り抜いて調整できます。",
                               "The erase mask could not be detected. Cut out a pitch cover to "
                               "adjust the result.")));
    refine_->setText(toQString(L10n::choose("消す範囲を手直し", "Refine erase mask")));
    // Refining needs an existing mask, and is held back during an export or while the project is
    // busy.
    refine_->setEnabled(ready && !store_.exporting && !store_.projectBusy());
    showCorrections(corrections_, *g);
}

PlayerGlowControls::PlayerGlowControls(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("playerGlowControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    widthText_ = caption(this, "glowWidthText", Studio::TextStyle::caption, false);
    column->addWidget(widthText_);
    width_ = new QSlider(Qt::Horizontal, this);
    width_->setObjectName("glowWidth");
    width_->setRange(100, 1800); // hundredths of a pixel
    // Slider positions are whole numbers, so 250 stands for 2.5 px; the range covers 1 to 18 px.
    bindMaterialSlider(store_, width_, [](Graphic& g, int v) { g.glowWidth = v / 100.0; });
    column->addWidget(width_);
    intensityText_ = caption(this, "glowIntensityText", Studio::TextStyle::caption, false);
    column->addWidget(intensityText_);
    intensity_ = new QSlider(Qt::Horizontal, this);
    intensity_->setObjectName("glowIntensity");
    // Thousandths: position 800 stores 0.8, which the caption shows as 80%.
    intensity_->setRange(0, 1000);
    bindMaterialSlider(store_, intensity_, [](Graphic& g, int v) { g.glowIntensity = v / 1000.0; });
    column->addWidget(intensity_);
    column->addWidget(Studio::divider(this));
    outline_ = caption(this, "glowOutlineStatus", Studio::TextStyle::caption2, true);
    column->addWidget(outline_);
    refine_ = refineButton(this, "glowRefine", store_, true);
    column->addWidget(refine_);
    corrections_ = caption(this, "glowCorrections", Studio::TextStyle::caption2, false);
    column->addWidget(corrections_);
    column->addStretch(1);

    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

bool PlayerGlowControls::shows(const EditorStore& store) {
    return selectedOf(store, GraphicKind::playerGlow).has_value();
}

// Absent values appear as 4 px and 0.8, putting the sliders at 400 and 800 without writing those
// defaults into the graphic.
void PlayerGlowControls::refresh() {
    const auto g = selectedOf(store_, GraphicKind::playerGlow);
    if (!g) return;
    const double width = g->glowWidth.value_or(4);
    const double intensity = g->glowIntensity.value_or(0.8);
    // The localised text serves as the printf format, so every translation must keep exactly one
    // floating-point placeholder.
    widthText_->setText(QString::asprintf(L10n::text("光の太さ %.1f px").c_str(), width));
    intensityText_->setText(QString::asprintf(L10n::text("発光の強さ %.0f%%").c_str(), intensity * 100));
    {
        // Setting a slider from the graphic must not count as a user edit. A slider also clamps to
        // its range: a stored width of 20 would land on 1800, and an unblocked signal could write
        // 18 back.
        const QSignalBlocker blockWidth(width_), blockIntensity(intensity_);
        // Rounding matters because 4.35 * 100 falls just under 435 in double precision and would
        // truncate to 434.
        width_->setValue(int(std::lround(width * 100)));
        intensity_->setValue(int(std::lround(intensity * 1000)));
    }
    const bool ready = store_.sprites.contains(g->id);
    // A ready outline names its detection method if one is recorded, and otherwise gets a general
    // "recognised" message.
    outline_->setText(toQString(
        ready ? (g->cutoutMethod ? L10n::displayStatus(*g->cutoutMethod) : L10n::text("輪郭を認識しました"))
              : L10n::text("輪郭を準備中…")));
    refine_->setText(toQString(L10n::text("輪郭を手直し")));
    showCorrections(corrections_, *g);
}

} // namespace zb
