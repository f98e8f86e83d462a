// Every control writes the whole settings record, so a ghost replay that never had settings gets
// all five fields at its first change. The opacity slider follows the store live while it is
// dragged and takes one undo step for the whole drag.

#include "ghost/GhostReplayInspector.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "inspector/FittingPicker.h"
#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// A stepper: a spin box showing its arrows only, for a row whose label already shows the number.
// The arrows and the keyboard's up and down keys step it as they step any spin box.
class CountStepper : public QSpinBox {
  public:
    explicit CountStepper(QWidget* parent) : QSpinBox(parent) {
        // Hides the child editor that a spin box lays over its own drawing, since it would
        // otherwise cover the arrows in this narrow widget.
        lineEdit()->hide();
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The width is what remains of the 100 px drawing from the arrows' left edge on. If the style
    // puts the arrows at x = 78, the widget is 22 px wide. The height is the ordinary spin box's,
    // so the row lines up with other controls.
    QSize sizeHint() const override {
        const int height = QSpinBox::sizeHint().height();
        return {kDrawnWidth - arrowsLeft(height), height};
    }
    // The same as the preferred size, so that a tight layout cannot squeeze the arrows.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // The arrows alone: the spin box is drawn as if wider, its edit field beyond the left edge.
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        // Starts the drawing left of the widget by the width of the missing part: at a widget
        // width of 22 it begins at x = -78, and its last 22 px, the arrows, fall on the widget.
        // This offset and sizeHint() have to use the same kDrawnWidth.
        option.rect = QRect(width() - kDrawnWidth, 0, kDrawnWidth, height());
        QPainter painter(this);
        style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, this);
    }

  private:
    static constexpr int kDrawnWidth = 100;

    // Where the arrows begin in a spin box kDrawnWidth wide.
    int arrowsLeft(int height) const {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        // Replaces the widget's current rectangle set by initStyleOption(), so the result depends
        // on the style and the height only and sizeHint() does not feed on the size it led to.
        option.rect = QRect(0, 0, kDrawnWidth, height);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).left();
    }
};

// The opacity slider counts in twentieths: 0.1 … 1 in steps of 0.05.
constexpr int kGhostOpacitySteps = 20;

// Makes a label without text; refresh() fills it in, because the wording depends on the language.
// Callers that need another font or colour role set it afterwards, over the one chosen here.
QLabel* ghostCaption(QWidget* parent, const char* name,
                     Studio::TextStyle style = Studio::TextStyle::caption) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Studio::font(style));
    Studio::setTextRole(label, Studio::TextRole::primary);
    return label;
}

// Picks the language at the moment of the call, so a text already set on a widget changes only
// when refresh() runs again.
QString ghostText(const char* japanese, const char* english) {
    return toQString(L10n::choose(japanese, english));
}

// The outline switch is stretched across the column, but a check box answers only on its box and
// text: clicks on the rest of its row would fall through. The whole row toggles it.
class GhostRowCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// "%g秒" / "%g sec": the shortest decimal form of the spacing.
QString spacingText(double seconds) {
    // 0.25 gives "0.25 sec" and 1 gives "1 sec", with no trailing zeros.
    return QString::asprintf(L10n::english() ? "%g sec" : "%g秒", seconds);
}

} // namespace

// False when nothing is selected as well as for other kinds of graphic; refresh() tests the same
// condition before touching the controls.
bool GhostReplayInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && g->kind == GraphicKind::ghostReplay;
}

// Builds the controls without language-dependent texts, connects each one to write(), then hooks
// refresh() to the store and the language and runs it once to fill everything in.
GhostReplayInspector::GhostReplayInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("ghostReplaySection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    heading_ = ghostCaption(this, "ghostHeading");
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    column->addWidget(heading_);

    auto* spacingRow = new QHBoxLayout;
    spacingLabel_ = ghostCaption(this, "ghostSpacingLabel");
    spacing_ = new FittingPicker(this);
    spacing_->setObjectName("ghostSpacing");
    // Only the seconds are stored here, as item data; refresh() adds the text of each item by its
    // index, so the items must stay in the order of `spacings`.
    for (double s : spacings)
        spacing_->addItem(QString(), s);
    // `activated` reports only a choice by the user, not an index set by the program.
    connect(spacing_, &QComboBox::activated, this, [this](int index) {
        const double seconds = spacing_->itemData(index).toDouble();
        write([seconds](GhostReplaySettings& s) { s.intervalSeconds = seconds; });
    });
    spacingRow->addWidget(spacingLabel_);
    spacingRow->addStretch(1);
    spacingRow->addWidget(spacing_);
    column->addLayout(spacingRow);

    auto* countRow = new QHBoxLayout;
    countLabel_ = ghostCaption(this, "ghostCountLabel");
    countValue_ = ghostCaption(this, "ghostCountValue");
    countValue_->setFont(Studio::font(11, QFont::Normal, Studio::FontDesign::monospaced));
    Studio::setTextRole(countValue_, Studio::TextRole::selection);
    count_ = new CountStepper(this);
    count_->setObjectName("ghostCount");
    // Set before the connection below: raising the minimum to 1 moves the initial value 0 and
    // emits valueChanged, which would otherwise write to the store during construction. The
    // opacity slider keeps the same order.
    count_->setRange(1, 8);
    // A typed number is reported once the entry is finished, not after each digit.
    count_->setKeyboardTracking(false);
    connect(count_, &QSpinBox::valueChanged, this,
            [this](int n) { write([n](GhostReplaySettings& s) { s.count = n; }); });
    countRow->addWidget(countLabel_);
    countRow->addSpacing(4);
    countRow->addWidget(countValue_);
    countRow->addStretch(1);
    countRow->addWidget(count_);
    column->addLayout(countRow);

    auto* opacityBlock = new QVBoxLayout;
    opacityBlock->setSpacing(5);
    auto* opacityRow = new QHBoxLayout;
    opacityLabel_ = ghostCaption(this, "ghostOpacityLabel");
    opacityValue_ = ghostCaption(this, "ghostOpacityValue");
    opacityValue_->setFont(Studio::font(11, QFont::Normal, Studio::FontDesign::monospaced));
    Studio::setTextRole(opacityValue_, Studio::TextRole::selection);
    opacityRow->addWidget(opacityLabel_);
    opacityRow->addStretch(1);
    opacityRow->addWidget(opacityValue_);
    opacityBlock->addLayout(opacityRow);
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setObjectName("ghostOpacity");
    opacity_->setRange(2, kGhostOpacitySteps);
    opacity_->setSingleStep(1);
    // Qt's default page step of 10 would jump half the scale, 0.5 in opacity; with 1, a page step
    // is 0.05 as well.
    opacity_->setPageStep(1);
    // Fires on every move of a drag too, so the store follows live. Position 13 is written as 13 /
    // 20 = 0.65.
    connect(opacity_, &QSlider::valueChanged, this, [this](int v) {
        write([v](GhostReplaySettings& s) { s.opacity = double(v) / kGhostOpacitySteps; });
    });
    opacityBlock->addWidget(opacity_);
    column->addLayout(opacityBlock);

    outline_ = new GhostRowCheckBox(this);
    outline_->setObjectName("ghostOutline");
    outline_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(outline_, Studio::TextRole::primary);
    connect(outline_, &QCheckBox::toggled, this,
            [this](bool on) { write([on](GhostReplaySettings& s) { s.outlineEnabled = on; }); });
    column->addWidget(outline_);
    outlineColor_ = new StudioColorWell(
        "ghostOutlineColor",
        [this](const QColor& c) {
            // A colour without an RGB conversion writes nothing and leaves the stored outline
            // colour as it is.
            if (const auto rgb = studioRGB(c)) write([&](GhostReplaySettings& s) { s.outlineRGB = *rgb; });
        },
        this, Studio::TextStyle::caption);
    column->addWidget(outlineColor_);

    hint_ = ghostCaption(this, "ghostHint", Studio::TextStyle::caption2);
    hint_->setWordWrap(true);
    Studio::setTextRole(hint_, Studio::TextRole::secondary);
    column->addWidget(hint_);
    freezeNote_ = ghostCaption(this, "ghostFreezeNote", Studio::TextStyle::caption2);
    freezeNote_->setWordWrap(true);
    Studio::setTextRole(freezeNote_, Studio::TextRole::selection);
    column->addWidget(freezeNote_);
    column->addWidget(Studio::divider(this));
    column->addStretch(1);

    // One callable serves both signals, so a change in the store and a change of language each
    // lead to the complete refresh().
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

// Edits a copy of the graphic's stored settings, or of the defaults if it has none, and puts the
// whole copy back. Starting from the record and not from the widgets keeps values that the
// controls can only show rounded, such as an opacity of 0.62 when the count changes.
void GhostReplayInspector::write(const std::function<void(GhostReplaySettings&)>& edit) {
    // Holds `edit` by reference, and some callers' lambdas refer to their own locals, so it may
    // only be run before write() returns.
    const auto apply = [&edit](Graphic& g) {
        GhostReplaySettings s = g.ghostReplay.value_or(GhostReplaySettings{});
        edit(s);
        g.ghostReplay = s;
    };
    store_.editGraphic(apply);
}

// Brings texts and values in line with the store and the language. It can be called at any time:
// with no ghost replay selected it returns early and the controls keep what they last showed.
void GhostReplayInspector::refresh() {
    const auto g = store_.graphic();
    if (!g || g->kind != GraphicKind::ghostReplay) return;
    // Missing settings are shown as the defaults, the same ones write() starts from, so the first
    // edit changes only what the user touched.
    const GhostReplaySettings s = g->ghostReplay.value_or(GhostReplaySettings{});

    heading_->setText(ghostText("残像の見せ方", "Ghost appearance"));
    spacingLabel_->setText(ghostText("残像の間隔", "Ghost spacing"));
    spacing_->setAccessibleName(ghostText("ゴーストリプレイ：残像の間隔", "Ghost Replay: spacing"));
    countLabel_->setText(ghostText("残像の数", "Ghost count"));
    count_->setAccessibleName(ghostText("ゴーストリプレイ：残像の数", "Ghost Replay: count"));
    opacityLabel_->setText(ghostText("残像の濃さ", "Ghost opacity"));
    opacity_->setAccessibleName(ghostText("ゴーストリプレイ：残像の濃さ", "Ghost Replay: opacity"));
    outline_->setText(ghostText("輪郭を光らせる", "Glow outline"));
    outline_->setAccessibleName(ghostText("ゴーストリプレイ：輪郭発光", "Ghost Replay: outline glow"));
    outlineColor_->setTitle(ghostText("輪郭の色", "Outline color"));
    outlineColor_->setAccessibleName(ghostText("ゴーストリプレイ：輪郭の色", "Ghost Replay: outline color"));
    hint_->setText(
        ghostText("実際の過去の姿を残し、古い残像ほど薄く表示します。再生して動きを確認できます。",
                  "Shows real past poses, fading older ghosts. Play the video to review the motion."));
    freezeNote_->setText(ghostText("フリーズした時点の残像を表示しています。",
                                   "Showing the ghosts captured at this freeze frame."));

    {
        // Without the blockers, setting a value would call write() in the middle of a refresh and
        // store the rounded value: an opacity of 0.62 becomes position 12 and would be written
        // back as 0.6. They end with this block, so the user's next change is reported again.
        const QSignalBlocker a(spacing_), b(count_), c(opacity_), d(outline_);
        for (int i = 0; i < spacing_->count(); ++i)
            spacing_->setItemText(i, spacingText(spacings[i]));
        // A stored spacing that is not among the items gives index -1, which leaves the picker
        // with no selection.
        spacing_->setCurrentIndex(spacing_->findData(s.intervalSeconds));
        count_->setValue(int(s.count));
        // The number is not drawn in the stepper itself, so assistive technology gets it as the
        // description.
        count_->setAccessibleDescription(QString::number(s.count));
        // A field being dragged or typed in keeps what the user is doing.
        if (!opacity_->isSliderDown()) opacity_->setValue(int(std::lround(s.opacity * kGhostOpacitySteps)));
        outline_->setChecked(s.outlineEnabled);
    }
    countValue_->setText(QString::number(s.count));
    // Taken from the record and not from the slider, so 0.62 reads 62% although the slider stands
    // at the position for 60%.
    opacityValue_->setText(QString::number(std::lround(s.opacity * 100)) + "%");
    // Set here because `toggled` is blocked above and its handler only writes the setting. Hiding
    // the well leaves the stored colour alone, so it is back when the outline is switched on
    // again.
    outlineColor_->setVisible(s.outlineEnabled);
    // Guards the three index accesses; with any other number of components the well keeps its
    // previous colour.
    if (s.outlineRGB.size() == 3)
        outlineColor_->setColor(
            QColor::fromRgbF(float(s.outlineRGB[0]), float(s.outlineRGB[1]), float(s.outlineRGB[2])));
    // May be null, in which case the freeze note is hidden.
    const Segment* clip = store_.segment();
    freezeNote_->setVisible(clip && clip->kind == Segment::Kind::freeze);
}

} // namespace zb
