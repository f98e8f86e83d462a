/*
 * Builds the controls of the overlay page once, in the constructor, and refills them from the
 * store on its `changed` signal and on a change of display language. A user's edit runs the other
 * way: the control's signal calls `editGraphic` or a store command, and `showStore` reads the
 * result back. Sliders and check boxes signal on programmatic changes too, so `showStore` blocks
 * their signals while it sets them. Size, rotation and centre are shown as evaluated at the
 * playhead, while transparency, blend mode and crop are read from the stored graphic.
 */
#include "materials/ImageMaterialInspector.h"

#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "inspector/TypedField.h"
#include "inspector/WrappingButton.h"
#include "materials/ImageMaterialEditing.h"
#include "materials/ImageTransform.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "titles/OverlayAccess.h"
#include "titles/TitleRangeEditing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Sliders move in thousandths of their value.
constexpr double kOverlaySliderSteps = 1000;
// Counted in user-visible characters, not in UTF-16 units; longer text is cut when it is
// committed.
constexpr int kOverlayTextCharacters = 120;
// Seconds shown when the selected graphic has no title timing to read a duration from.
constexpr double kUntitledOverlayDuration = 5;
// Upper end of each crop slider, so a single edge cannot be dragged to cut away the whole picture.
constexpr double kOverlayMaxCrop = 0.95;

// The first `count` characters as the user sees them (an emoji or an accented letter is one).
QString firstOverlayCharacters(const QString& text, int count) {
    // Walks grapheme boundaries from the start, so the cut cannot fall inside a surrogate pair or
    // between a letter and its combining accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // No further boundary means the text has fewer than `count` characters, the empty text
        // included, and is returned whole. With exactly `count` characters, `end` reaches the
        // text's length and nothing is cut either.
        if (next == -1) return text;
        end = next;
    }
    return text.left(end);
}

// Six significant digits in the user's locale, the same locale `typedNumber` parses with, so a
// displayed number can be read back. 0.123456789 shows as 0.123457 where the decimal sign is a
// point.
QString overlayNumber(double value) {
    return QLocale().toString(value, 'g', 6);
}

// Gives a reference so that the same mapping serves reading in `showStore` and writing in
// `setCrop`. Edges run 0 left, 1 right, 2 top, and any other value is bottom; callers pass 0 to 3.
double& overlayCrop(ImageMaterial& m, int edge) {
    return edge == 0 ? m.cropLeft : edge == 1 ? m.cropRight : edge == 2 ? m.cropTop : m.cropBottom;
}

// Indexed by the edge number of `overlayCrop`, so both must keep the same order. These are keys
// for `L10n::text`, translated at each refresh.
const char* const kOverlayCropLabels[4] = {"左", "右", "上", "下"};

// Labels start empty because `showStore` sets their text, which lets them follow a change of
// language.
QLabel* overlayLabel(QWidget* parent) {
    return new QLabel(parent);
}

// A row of a label and a field at its right.
QWidget* overlayRow(QWidget* parent, QLabel* title, QWidget* field, QLabel* unit = nullptr) {
    // Adding the widgets to this layout makes `box` their parent, so hiding the returned row hides
    // label, field and unit together.
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(title);
    line->addStretch(1);
    line->addWidget(field);
    if (unit) line->addWidget(unit);
    return box;
}

} // namespace

// Control values and most texts are left unset here. `showStore` touches nearly every member, so
// it may run only after all of them have been created.
ImageMaterialInspector::ImageMaterialInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("imageMaterialInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    text_ = field("overlayText", this);
    // Lifts the narrow width limit that `field` sets for numbers, so the text can use the whole
    // column.
    text_->setMaximumWidth(QWIDGETSIZE_MAX);
    typedText_ = typed(text_, [this](const QString& text) {
        const std::string kept = fromQString(firstOverlayCharacters(text, kOverlayTextCharacters));
        store_.editGraphic([&](Graphic& g) { g.text = kept; });
    });
    column->addWidget(text_);
    textBackground_ = new QCheckBox(this);
    textBackground_->setObjectName("overlayTextBackground");
    connect(textBackground_, &QCheckBox::toggled, this,
            [this](bool on) { store_.editGraphic([on](Graphic& g) { g.textBackground = on; }); });
    column->addWidget(textBackground_);
    heading_ = overlayLabel(this);
    heading_->setObjectName("overlayHeading");
    heading_->setFont(Studio::font(Studio::TextStyle::headline));
    heading_->setWordWrap(true);
    column->addWidget(heading_);

    transparencyLabel_ = overlayLabel(this);
    column->addWidget(transparencyLabel_);
    transparency_ = slider("overlayTransparency", 0, int(kOverlaySliderSteps));
    connect(transparency_, &QSlider::valueChanged, this, [this](int v) {
        // The slider shows transparency while the graphic stores opacity: position 250 gives 1 -
        // 250 / 1000 = 0.75.
        store_.editGraphic([v](Graphic& g) { g.opacity = 1 - v / kOverlaySliderSteps; });
    });
    column->addWidget(transparency_);

    sizeLabel_ = overlayLabel(this);
    column->addWidget(sizeLabel_);
    // 200 to 4000 in thousandths, the same 0.2 to 4 that a transform key allows for its scale.
    size_ = slider("overlaySize", int(0.2 * kOverlaySliderSteps), int(4 * kOverlaySliderSteps));
    connect(size_, &QSlider::valueChanged, this, [this](int v) {
        editImageTransform(store_, std::nullopt, v / kOverlaySliderSteps, std::nullopt);
    });
    column->addWidget(size_);

    rotationLabel_ = overlayLabel(this);
    rotation_ = field("overlayRotation", this);
    typedRotation_ = typedNumber(
        rotation_, [this](double r) { editImageTransform(store_, std::nullopt, std::nullopt, r); });
    rotationRow_ = overlayRow(this, rotationLabel_, rotation_, new QLabel(QStringLiteral("°"), this));
    column->addWidget(rotationRow_);
    // This slider counts tenths of a degree, not thousandths: position 455 means 45.5°.
    rotationSlider_ = slider("overlayRotationSlider", int(-180 * 10), int(180 * 10));
    connect(rotationSlider_, &QSlider::valueChanged, this,
            [this](int v) { editImageTransform(store_, std::nullopt, std::nullopt, v / 10.0); });
    column->addWidget(rotationSlider_);
    resetRotation_ = new QPushButton(this);
    resetRotation_->setObjectName("overlayResetRotation");
    Studio::setButtonStyle(resetRotation_, Studio::ButtonKind::ordinary);
    // Passes an explicit 0, since an absent rotation would keep the one shown at the playhead.
    connect(resetRotation_, &QPushButton::clicked, this,
            [this] { editImageTransform(store_, std::nullopt, std::nullopt, 0.0); });
    column->addWidget(resetRotation_, 0, Qt::AlignLeft);

    // The centre fields take the typed coordinate and the other one as shown.
    const auto centreEdit = [this](bool horizontal) {
        // The returned closure outlives this constructor, so it copies `horizontal`. It evaluates
        // the overlay when the number is committed, not when the field is built: with the centre
        // at (0.3, 0.6), typing 0.5 for X sends (0.5, 0.6).
        return [this, horizontal](double typed) {
            const auto g = store_.graphic();
            Point c{0.5, 0.5};
            if (g) {
                const Graphic shown = evaluatedImage(*g, imageTime(store_, *g));
                if (!shown.points.empty()) c = shown.points.front();
            }
            (horizontal ? c.x : c.y) = typed;
            editImageTransform(store_, c, std::nullopt, std::nullopt);
        };
    };
    xLabel_ = overlayLabel(this);
    x_ = field("overlayX", this);
    x_->setPlaceholderText(QStringLiteral("X"));
    typedX_ = typedNumber(x_, centreEdit(true));
    column->addWidget(overlayRow(this, xLabel_, x_));
    yLabel_ = overlayLabel(this);
    y_ = field("overlayY", this);
    y_->setPlaceholderText(QStringLiteral("Y"));
    typedY_ = typedNumber(y_, centreEdit(false));
    column->addWidget(overlayRow(this, yLabel_, y_));

    blendLabel_ = overlayLabel(this);
    blend_ = new QComboBox(this);
    blend_->setObjectName("overlayBlend");
    // Adds one blank item per table entry; `showStore` fills in the names. Item order must stay
    // the table's order, because the chosen index is looked up there directly.
    for (std::size_t i = 0; i < EnumStrings<ImageComposite>::table.size(); ++i)
        blend_->addItem(QString());
    // `activated` fires for a user's choice only, so selecting an item from code does not edit the
    // graphic.
    connect(blend_, &QComboBox::activated, this, [this](int index) {
        const ImageComposite blend = EnumStrings<ImageComposite>::table[std::size_t(index)].first;
        store_.editGraphic([blend](Graphic& g) {
            if (g.imageMaterial) g.imageMaterial->blend = blend;
        });
    });
    blendRow_ = overlayRow(this, blendLabel_, blend_);
    column->addWidget(blendRow_);

    cropGroup_ = new QWidget(this);
    auto* cropColumn = new QVBoxLayout(cropGroup_);
    cropColumn->setContentsMargins(0, 0, 0, 0);
    cropToggle_ = new QToolButton(cropGroup_);
    cropToggle_->setObjectName("overlayCropToggle");
    cropToggle_->setCheckable(true);
    cropToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cropToggle_->setAutoRaise(true);
    cropColumn->addWidget(cropToggle_);
    cropRows_ = new QWidget(cropGroup_);
    auto* rows = new QVBoxLayout(cropRows_);
    rows->setContentsMargins(12, 0, 0, 0);
    for (int edge = 0; edge < 4; ++edge) {
        cropLabels_[edge] = overlayLabel(cropRows_);
        rows->addWidget(cropLabels_[edge]);
        crops_[edge] = new QSlider(Qt::Horizontal, cropRows_);
        crops_[edge]->setObjectName(QStringLiteral("overlayCrop%1").arg(edge));
        crops_[edge]->setRange(0, int(kOverlayMaxCrop * kOverlaySliderSteps));
        // `edge` is captured by value because the loop variable is gone by the time the slider
        // moves.
        connect(crops_[edge], &QSlider::valueChanged, this,
                [this, edge](int v) { setCrop(edge, v / kOverlaySliderSteps); });
        rows->addWidget(crops_[edge]);
    }
    cropRows_->setVisible(false); // collapsed at first
    // Whether the crop rows are open is kept by this button alone; it is not stored in the project
    // and a refresh leaves it as it is.
    connect(cropToggle_, &QToolButton::toggled, this, [this](bool open) {
        cropRows_->setVisible(open);
        cropToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    cropToggle_->setArrowType(Qt::RightArrow);
    cropColumn->addWidget(cropRows_);
    column->addWidget(cropGroup_);

    // The switch's title is wider than the inspector column: it wraps beside the box, where a
    // plain check box would widen the whole page past the column and cut every row at its right.
    trackingToggle_ = new WrappingToggle(this, "overlayTracking");
    tracking_ = trackingToggle_->box();
    connect(tracking_, &QCheckBox::toggled, this, [this](bool on) {
        store_.editGraphic([on](Graphic& g) {
            // Starts from the overlay's present motion so that switching the mode changes only the
            // flag and keeps the keys.
            OverlayMotion motion = overlayMotion(g).value_or(OverlayMotion{});
            motion.autoKeyframe = on;
            setOverlayMotion(g, motion);
        });
    });
    column->addWidget(trackingToggle_);
    trackingNote_ = overlayLabel(this);
    trackingNote_->setWordWrap(true);
    trackingNote_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(trackingNote_, Studio::TextRole::secondary);
    column->addWidget(trackingNote_);
    keyCount_ = overlayLabel(this);
    keyCount_->setObjectName("overlayKeyCount");
    column->addWidget(keyCount_);
    clearKeys_ = new QPushButton(this);
    clearKeys_->setObjectName("overlayClearKeys");
    Studio::setButtonStyle(clearKeys_, Studio::ButtonKind::ordinary);
    connect(clearKeys_, &QPushButton::clicked, this, [this] { clearKeys(); });
    column->addWidget(clearKeys_, 0, Qt::AlignLeft);

    durationLabel_ = overlayLabel(this);
    duration_ = field("overlayDuration", this);
    duration_->setPlaceholderText(QStringLiteral("5"));
    typedDuration_ = typedNumber(duration_, [this](double d) { setOpeningTitleDuration(store_, d); });
    column->addWidget(overlayRow(this, durationLabel_, duration_));
    column->addStretch(1);

    // One refresh callable serves both signals, so a change of language rewrites the texts the
    // same way a store change does.
    const auto follow = setRowRefresh(this, [this] { showStore(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    showStore();
}

bool ImageMaterialInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && hasTransformOverlay(*g);
}

// Refills the controls before the base class handles the event, so the page comes up with the
// store's present values.
void ImageMaterialInspector::showEvent(QShowEvent* event) {
    showStore();
    QWidget::showEvent(event);
}

QLineEdit* ImageMaterialInspector::field(const char* name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setMaximumWidth(90);
    return f;
}

QSlider* ImageMaterialInspector::slider(const char* name, int low, int high) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    return s;
}

TypedField* ImageMaterialInspector::typed(QLineEdit* field, std::function<void(const QString&)> commit) {
    // A refused or unchanged entry shows the stored value again.
    return new TypedField(field, store_, TypedField::Target::material, std::move(commit),
                          [this] { showStore(); });
}

// Parses with the user's locale after trimming spaces. Text that is not a number never reaches
// `apply`, so the store stays unchanged.
TypedField* ImageMaterialInspector::typedNumber(QLineEdit* field, std::function<void(double)> apply) {
    return typed(field, [apply = std::move(apply)](const QString& text) {
        bool ok = false;
        const double number = QLocale().toDouble(text.trimmed(), &ok);
        if (ok) apply(number);
    });
}

void ImageMaterialInspector::setCrop(int edge, double value) {
    store_.editGraphic([edge, value](Graphic& g) {
        if (!g.imageMaterial) return;
        // The crop is tried on a copy and kept only if the whole material is still valid, so a
        // refused value leaves the stored picture untouched.
        ImageMaterial changed = *g.imageMaterial;
        overlayCrop(changed, edge) = value;
        if (changed.valid()) g.imageMaterial = changed;
    });
}

void ImageMaterialInspector::clearKeys() {
    const auto g = store_.graphic();
    if (!g) return;
    // Evaluated before the edit, while the keys still exist. The values shown at the playhead then
    // become the graphic's own: an overlay its keys hold at x 0.4 stays at 0.4 instead of
    // returning to the position stored beneath them.
    const Graphic shown = evaluatedImage(*g, imageTime(store_, *g));
    store_.editGraphic([&shown](Graphic& edited) {
        edited.points = shown.points;
        edited.size = shown.size;
        edited.rotation = shown.rotation;
        OverlayMotion motion = overlayMotion(edited).value_or(OverlayMotion{});
        // Only the keys go; the tracking flag in `motion` is written back as it was.
        motion.keys.clear();
        setOverlayMotion(edited, motion);
    });
}

// Works without a selection too: each value then falls back to a default, such as size 1 and
// centre (0.5, 0.5).
void ImageMaterialInspector::showStore() {
    const std::optional<Graphic> g = store_.graphic();
    const std::optional<Graphic> shown =
        g ? std::optional<Graphic>(evaluatedImage(*g, imageTime(store_, *g))) : std::nullopt;
    const bool image = g && g->imageMaterial;
    const bool text = g && g->timelineText;
    // For anything but an image this is a default material, so the blend and crop code below needs
    // no test of its own.
    const ImageMaterial material = image ? *g->imageMaterial : ImageMaterial{};

    text_->setVisible(text);
    textBackground_->setVisible(text);
    heading_->setVisible(!text);
    rotationRow_->setVisible(image);
    rotationSlider_->setVisible(image);
    resetRotation_->setVisible(image);
    blendRow_->setVisible(image);
    cropGroup_->setVisible(image);

    text_->setPlaceholderText(toQString(L10n::choose("テキスト", "Text")));
    typedText_->show(g ? toQString(g->text) : QString());
    {
        // Without the blocker, `setChecked` would emit `toggled` and write to the store in the
        // middle of a refresh.
        const QSignalBlocker block(textBackground_);
        textBackground_->setChecked(g && g->textBackground.value_or(false));
    }
    textBackground_->setText(toQString(L10n::text("背景を塗りつぶす")));
    // The heading is the image's file name as it is, whatever the language.
    heading_->setText(g ? toQString(g->text) : toQString(L10n::text("画像")));

    transparencyLabel_->setText(toQString(L10n::text("透明度")));
    sizeLabel_->setText(toQString(L10n::choose("サイズ", "Size")));
    rotationLabel_->setText(toQString(L10n::text("回転")));
    rotation_->setPlaceholderText(toQString(L10n::text("角度")));
    resetRotation_->setText(toQString(L10n::text("回転をリセット")));
    xLabel_->setText(toQString(L10n::text("横位置")));
    yLabel_->setText(toQString(L10n::text("縦位置")));
    blendLabel_->setText(toQString(L10n::text("合成モード")));
    cropToggle_->setText(toQString(L10n::text("切り取り")));
    trackingToggle_->setText(toQString(L10n::text("追跡モード（自動キーフレーム）")));
    trackingNote_->setText(
        toQString(L10n::text("再生位置を変えて素材を移動・拡大すると、その時点の位置・サイズ・画像の回転を記"
                             "録します。選手の自動追跡ではありません。")));
    clearKeys_->setText(toQString(L10n::text("キーフレームを解除")));
    durationLabel_->setText(toQString(L10n::choose("表示秒数", "Duration")));

    const double rotation = shown ? shown->rotation.value_or(0) : 0;
    const Point centre = shown && !shown->points.empty() ? shown->points.front() : Point{0.5, 0.5};
    {
        // Blocking also protects precision: a stored size of 0.33333 sits at slider position 333,
        // and an unblocked signal would write 0.333 back.
        const QSignalBlocker a(transparency_), b(size_), c(rotationSlider_), d(blend_), e(tracking_);
        // Rounds instead of truncating: for opacity 0.9, 1 - 0.9 comes out just below 0.1 in
        // floating point, and truncation would give 99 instead of 100.
        transparency_->setValue(g ? int(std::lround((1 - g->opacity.value_or(1)) * kOverlaySliderSteps)) : 0);
        size_->setValue(int(std::lround((shown ? shown->size : 1) * kOverlaySliderSteps)));
        // Only the slider is limited to half a turn each way. A rotation of 270 puts it at its
        // right end, while the field beside it still shows 270.
        rotationSlider_->setValue(int(std::lround(std::clamp(rotation, -180.0, 180.0) * 10)));
        for (std::size_t i = 0; i < EnumStrings<ImageComposite>::table.size(); ++i)
            blend_->setItemText(int(i), toQString(L10n::text(EnumStrings<ImageComposite>::table[i].second)));
        const auto& table = EnumStrings<ImageComposite>::table;
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].first == material.blend) blend_->setCurrentIndex(int(i));
        const auto motion = g ? overlayMotion(*g) : std::nullopt;
        tracking_->setChecked(motion && motion->autoKeyframe);
        keyCount_->setText(toQString(L10n::text("キーフレーム: ")) +
                           QString::number(motion ? qsizetype(motion->keys.size()) : 0));
    }
    for (int edge = 0; edge < 4; ++edge) {
        // `overlayCrop` needs a modifiable material, so it gets a copy of the const one.
        ImageMaterial m = material;
        const QSignalBlocker block(crops_[edge]);
        crops_[edge]->setValue(int(std::lround(overlayCrop(m, edge) * kOverlaySliderSteps)));
        cropLabels_[edge]->setText(toQString(L10n::text(kOverlayCropLabels[edge])));
    }

    double duration = kUntitledOverlayDuration;
    if (const auto location = store_.selectedGraphicLocation(); location && g) {
        const Segment& clip = std::as_const(store_.project).segments[location->segmentIndex];
        // A black title clip's own title (one without a start of its own) lasts the card's hold.
        const bool ownCard = clip.titleCard == true && !(g->openingTitle && g->openingTitle->localStartTime);
        // The order of the cases matters: a card's own title takes the clip's hold even when it
        // has a duration of its own. With a hold of 4 and a title duration of 6, the field shows
        // 4.
        duration = ownCard           ? clip.hold
                   : g->openingTitle ? g->openingTitle->duration
                                     : kUntitledOverlayDuration;
    }
    const std::pair<TypedField*, double> numbers[] = {
        {typedRotation_, rotation}, {typedX_, centre.x}, {typedY_, centre.y}, {typedDuration_, duration}};
    for (const auto& [f, value] : numbers)
        f->show(overlayNumber(value));
}

ImageMaterialInspector::~ImageMaterialInspector() {
    // The child fields still exist here, as QWidget deletes its children only after this body.
    // Giving up the focus now keeps it from leaving a field later, when this object is partly
    // destroyed.
    dropFocusQuietly(*this);
}

} // namespace zb
