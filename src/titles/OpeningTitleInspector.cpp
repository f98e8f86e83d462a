/*
 * Builds the controls for the selected opening title and keeps them in step with the store. Data
 * runs in a circle: a control writes through editGraphic, editSettings or the duration command,
 * and the store's change signal leads back to showStore, which sets the controls from the stored
 * title. Signal blockers around the updates of pickers, sliders and the animation box keep a
 * refresh from being taken for an edit. showTexts sets the wording for the display language and
 * refills both pickers, which loses their current entries, so showStore has to run after it.
 */
#include "titles/OpeningTitleInspector.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "canvas/CanvasEditLimits.h"
#include "inspector/RowRefresh.h"
#include "inspector/SectionControls.h"
#include "inspector/TypedField.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/TitleInspectorRules.h"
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
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Slider positions per unit of text scale: fine enough that the slider reads as continuous.
constexpr int kScaleSteps = 1000;
constexpr double kScaleLow = 0.25;
constexpr double kScaleHigh = 3.0;

QString titleTr(std::string_view japanese, std::string_view english) {
    return toQString(L10n::choose(japanese, english));
}

// The object name identifies the label, while its text stays empty until showTexts or showStore
// fills it.
QLabel* titleLabel(QWidget* parent, const char* name, Studio::TextStyle style, bool secondary) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(Studio::font(style));
    if (secondary) Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// A picker as wide as the column: long font names must not widen the inspector.
QComboBox* picker(const char* name) {
    // Created without a parent; labelled() in build() gives it one.
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QSlider* scaleSlider(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // The slider works in whole steps: 0.25 to 3.0 becomes 250 to 3000, with 1000 as normal size.
    slider->setRange(int(std::lround(kScaleLow * kScaleSteps)), int(std::lround(kScaleHigh * kScaleSteps)));
    return slider;
}

QString scaleText(std::string_view japanese, std::string_view english, double scale) {
    // Both language versions must contain exactly one floating-point conversion, since the chosen
    // text is used as the format. A scale of 1.25 with "Main text %.0f%%" gives "Main text 125%".
    return QString::asprintf(L10n::choose(japanese, english).c_str(), scale * 100);
}

} // namespace

OpeningTitleInspector::OpeningTitleInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("openingTitleInspector");
    // Must come first: the widget pointers are null until build() sets them, and both show methods
    // use them without a check.
    build();
    // The order matters. Refilling the pickers resets their current entry, and showStore then
    // selects the stored style and font again.
    const auto texts = [this] {
        showTexts();
        showStore();
    };
    setRowRefresh(this, texts);
    connect(&store_, &EditorStore::changed, this, whileRowShows(this, [this] { showStore(); }));
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, whileRowShows(this, texts));
    showTexts();
    showStore();
}

bool OpeningTitleInspector::shows(const EditorStore& store) {
    const std::optional<Graphic> g = store.graphic();
    return g && g->kind == GraphicKind::openingTitle && !g->imageMaterial && !g->timelineText;
}

void OpeningTitleInspector::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Stacks a caption above a control in a box of its own and stores the caption through the
    // reference. The box is returned so that a caller can hide both together, as the subtitle rows
    // need.
    const auto labelled = [&](QLabel*& label, const char* name, QWidget* control) {
        auto* box = new QWidget(this);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        label = titleLabel(box, name, Studio::TextStyle::caption, false);
        rows->addWidget(label);
        // Controls made without a parent get their owner here, so they are deleted with the page.
        control->setParent(box);
        rows->addWidget(control);
        column->addWidget(box);
        return box;
    };

    style_ = picker("titleStylePicker");
    labelled(styleLabel_, "titleStyleLabel", style_);
    // `activated` is sent only when the user picks an entry, not when showStore sets the index.
    connect(style_, &QComboBox::activated, this, [this](int index) {
        const QVariant tag = style_->itemData(index);
        // Section headings carry no data, so an entry without a tag changes nothing.
        if (!tag.isValid()) return;
        const auto style = enumFromRaw<OpeningTitleStyle>(fromQString(tag.toString()));
        if (!style) return;
        // Remembered in the store as well, so the next title added by the shortcut starts with
        // this style.
        store_.lastOpeningTitleStyle = *style;
        store_.editGraphic([&](Graphic& g) { changeTitleStyle(g, *style); });
        store_.markChanged();
    });

    title_ = new QLineEdit;
    title_->setObjectName("titleTextField");
    labelled(titleLabel_, "titleTextLabel", title_);
    subtitle_ = new QLineEdit;
    subtitle_->setObjectName("titleSubtitleField");
    subtitleRow_ = labelled(subtitleLabel_, "titleSubtitleLabel", subtitle_);
    // Index 0 is the title and 1 the subtitle; showStore fills typed_ in the same order. Each
    // field gets one callback that writes its text and one that shows the stored state again.
    for (int line = 0; line < 2; ++line)
        typed_[line] = new TypedField(
            line ? subtitle_ : title_, store_, TypedField::Target::material,
            [this, line](const QString& text) { applyText(line == 1, text); }, [this] { showStore(); });

    mainScale_ = scaleSlider(nullptr, "titleMainScale");
    labelled(mainScaleLabel_, "titleMainScaleLabel", mainScale_);
    // `valueChanged` is also sent when code moves the slider, so showStore has to block it.
    // Position 1250 is stored as a scale of 1.25, and from then on the main line no longer follows
    // the common textScale.
    connect(mainScale_, &QSlider::valueChanged, this, [this](int v) {
        editSettings([v](OpeningTitleSettings& s) { s.mainTextScale = double(v) / kScaleSteps; });
    });
    subtitleScale_ = scaleSlider(nullptr, "titleSubtitleScale");
    subtitleScaleRow_ = labelled(subtitleScaleLabel_, "titleSubtitleScaleLabel", subtitleScale_);
    connect(subtitleScale_, &QSlider::valueChanged, this, [this](int v) {
        editSettings([v](OpeningTitleSettings& s) { s.subtitleTextScale = double(v) / kScaleSteps; });
    });

    font_ = picker("titleFontPicker");
    labelled(fontLabel_, "titleFontLabel", font_);
    connect(font_, &QComboBox::activated, this, [this](int index) {
        // The "Style default" entry holds an empty string, so picking it clears the stored font
        // name.
        const std::string name = fromQString(font_->itemData(index).toString());
        editSettings([&](OpeningTitleSettings& s) { s.fontName = name; });
    });
    editHint_ = titleLabel(this, "titleEditHint", Studio::TextStyle::caption2, true);
    column->addWidget(editHint_);

    textColor_ = new StudioColorWell(
        "titleTextColor",
        [this](const QColor& c) {
            // The text color belongs to the graphic itself, while the accent color below is part
            // of the title settings. In both cases nothing is written when the color cannot be
            // converted.
            if (const auto rgb = studioRGB(c)) store_.editGraphic([&](Graphic& g) { g.colorRGB = *rgb; });
        },
        this);
    column->addWidget(textColor_);
    accentColor_ = new StudioColorWell(
        "titleAccentColor",
        [this](const QColor& c) {
            if (const auto rgb = studioRGB(c))
                editSettings([&](OpeningTitleSettings& s) { s.accentRGB = *rgb; });
        },
        this);
    column->addWidget(accentColor_);

    auto* durationRow = new QHBoxLayout;
    durationRow->setSpacing(8);
    durationLabel_ = titleLabel(this, "titleDurationLabel", Studio::TextStyle::caption, false);
    durationLabel_->setWordWrap(false);
    durationRow->addWidget(durationLabel_);
    duration_ = new QLineEdit(this);
    duration_->setObjectName("titleDurationField");
    duration_->setFixedWidth(70);
    duration_->setPlaceholderText(QStringLiteral("5"));
    durationRow->addWidget(duration_);
    durationRow->addStretch(1);
    column->addLayout(durationRow);
    // The duration has its own typed field because it goes through applyDuration and the title's
    // duration command, not through a plain settings edit.
    typedDuration_ = new TypedField(
        duration_, store_, TypedField::Target::material, [this](const QString& text) { applyDuration(text); },
        [this] { showStore(); });

    animation_ = new WrappingToggle(this, "titleAnimationToggle");
    column->addWidget(animation_);
    // `clicked` reports only the user's action; setChecked in showStore does not send it.
    connect(animation_->box(), &QCheckBox::clicked, this,
            [this](bool on) { editSettings([on](OpeningTitleSettings& s) { s.animationEnabled = on; }); });
    play_ = new QPushButton(this);
    play_->setObjectName("titlePlayButton");
    Studio::setButtonStyle(play_, Studio::ButtonKind::ordinary);
    column->addWidget(play_, 0, Qt::AlignLeft);
    connect(play_, &QPushButton::clicked, this, [this] { previewOpeningTitle(store_); });

    positionHint_ = titleLabel(this, "titlePositionHint", Studio::TextStyle::caption2, true);
    spanHint_ = titleLabel(this, "titleSpanHint", Studio::TextStyle::caption2, true);
    layerNote_ = titleLabel(this, "titleLayerNote", Studio::TextStyle::caption2, true);
    column->addWidget(positionHint_);
    column->addWidget(spanHint_);
    column->addWidget(layerNote_);
    column->addStretch(1);
}

void OpeningTitleInspector::fillStylePicker() {
    // Clearing the list and adding the first entry both move the current index; the blocker keeps
    // those signals in.
    const QSignalBlocker blocker(style_);
    style_->clear();
    // A QComboBox uses a QStandardItemModel unless it is given another one, which the heading rows
    // below rely on.
    auto* model = qobject_cast<QStandardItemModel*>(style_->model());
    const auto add = [&](OpeningTitleStyle s) {
        // The raw value is the entry's data because it stays the same in every language. The
        // activated handler reads it back, and showStore finds the current entry by it.
        style_->addItem(toQString(displayName(s)), QString::fromLatin1(rawValue(s)));
    };
    // A section heading is shown in the list but cannot be chosen.
    const auto heading = [&](std::string_view japanese, std::string_view english) {
        auto* item = new QStandardItem(titleTr(japanese, english));
        item->setFlags(Qt::NoItemFlags);
        QFont bold = style_->font();
        bold.setBold(true);
        item->setFont(bold);
        // The model takes ownership of the item, so the next clear() deletes it.
        model->appendRow(item);
    };
    style_->addItem(titleTr("中央下テロップ", "BOTTOM CAPTION"),
                    QString::fromLatin1(rawValue(OpeningTitleStyle::bottomCaption)));
    heading("右上タイトル", "Upper-right titles");
    using S = OpeningTitleStyle;
    for (S s : {S::cornerSlash, S::cornerMinimalLine, S::cornerChapter, S::cornerGlass, S::cornerTactical,
                S::cornerFrame, S::cornerTeamRibbon, S::cornerScan, S::cornerCompactPill, S::cornerEditorial})
        add(s);
    heading("オープニング", "Opening titles");
    for (S s : {S::impact, S::split, S::cinema, S::broadcast, S::neon, S::tactical, S::glitch, S::outline,
                S::scoreline, S::minimal})
        add(s);
}

void OpeningTitleInspector::fillFontPicker() {
    const QSignalBlocker blocker(font_);
    font_->clear();
    // The empty string matches the empty font name of a new title, so findData selects this entry
    // for it.
    font_->addItem(titleTr("素材の標準書体", "Style default"), QString());
    for (const std::string& name : titleFontPostScriptNames(!L10n::english()))
        font_->addItem(toQString(name), toQString(name));
}

void OpeningTitleInspector::showTexts() {
    styleLabel_->setText(titleTr("タイトルのスタイル", "Title style"));
    titleLabel_->setText(titleTr("タイトル", "Title"));
    subtitleLabel_->setText(titleTr("サブタイトル", "Subtitle"));
    fontLabel_->setText(titleTr("書体", "Font"));
    editHint_->setText(titleTr("映像の文字をダブルクリックすると直接編集できます。",
                               "Double-click text in the viewer to edit."));
    textColor_->setTitle(titleTr("文字色", "Text color"));
    accentColor_->setTitle(titleTr("アクセント色", "Accent color"));
    durationLabel_->setText(titleTr("表示秒数", "Duration"));
    animation_->setText(titleTr("IN / OUTアニメーション", "IN / OUT animation"));
    play_->setText(titleTr("アニメーションを再生 ▶", "Play animation ▶"));
    positionHint_->setText(titleTr("映像上でドラッグして位置を変更。サイズは下のスライダーで調整できます。",
                                   "Drag in the viewer to reposition. Adjust the scale below."));
    spanHint_->setText(
        titleTr("タイムラインの帯を伸ばすと複数クリップをまたいで表示。切れ目とMマーカーに吸い付き、"
                "開始側のクリップと一緒に移動します。",
                "Extend the title band across clips. It snaps to cuts and markers and moves with the "
                "clip where it starts."));
    layerNote_->setText(titleTr("表示順はタイトルの開始クリップで変更できます。",
                                "Change layer order on the clip where this title starts."));
    // Copies the captions' text, so it has to come after the setText calls above.
    title_->setAccessibleName(titleLabel_->text());
    subtitle_->setAccessibleName(subtitleLabel_->text());
    // The slider captions include the changing percentage, so the sliders get fixed names of their
    // own.
    mainScale_->setAccessibleName(titleTr("メイン文字", "Main text"));
    subtitleScale_->setAccessibleName(titleTr("サブ文字", "Subtitle"));
    duration_->setAccessibleName(durationLabel_->text());
    // Both lists contain translated entries and are therefore rebuilt with the other texts when
    // the language changes.
    fillStylePicker();
    fillFontPicker();
}

// Reads the whole state from the store each time and keeps nothing from an earlier title. With no
// graphic selected the page is disabled and the title field is empty.
void OpeningTitleInspector::showStore() {
    const std::optional<Graphic> g = store_.graphic();
    const OpeningTitleSettings s = shownTitleSettings(g);
    setEnabled(g.has_value());
    {
        const QSignalBlocker blocker(style_);
        // findData returns -1 when no entry has this value, which leaves the picker without a
        // current entry.
        style_->setCurrentIndex(style_->findData(QString::fromLatin1(rawValue(s.style))));
    }
    typed_[0]->show(toQString(g ? g->text : std::string()));
    typed_[1]->show(toQString(s.subtitle));
    // The bottom caption hides the subtitle, its scale and the accent color. Their stored values
    // are not cleared, so they show again when the style is changed back, unless the style change
    // itself replaces them.
    const bool caption = s.style == OpeningTitleStyle::bottomCaption;
    subtitleRow_->setVisible(!caption);
    subtitleScaleRow_->setVisible(!caption);
    accentColor_->setVisible(!caption);

    // A line without a scale of its own uses the common textScale. With textScale 1.2, no main
    // scale and a subtitle scale of 0.8, the page shows 120% and 80%.
    const double mainScale = s.mainTextScale.value_or(s.textScale);
    const double subtitleScale = s.subtitleTextScale.value_or(s.textScale);
    mainScaleLabel_->setText(scaleText("メイン文字 %.0f%%", "Main text %.0f%%", mainScale));
    subtitleScaleLabel_->setText(scaleText("サブ文字 %.0f%%", "Subtitle %.0f%%", subtitleScale));
    for (auto [slider, scale] :
         {std::pair{mainScale_, mainScale}, std::pair{subtitleScale_, subtitleScale}}) {
        // Without the blocker this setValue would come back as an edit, and rounding or the
        // slider's limits could alter the title. A stored 3.5 puts the slider at its end of 3.0
        // while the caption still says 350% and the title keeps 3.5. A scale that is not finite
        // leaves the slider where it was.
        const QSignalBlocker blocker(slider);
        if (std::isfinite(scale)) slider->setValue(int(std::lround(scale * kScaleSteps)));
    }
    {
        // A stored typeface that is not installed matches no entry and stays stored.
        const QSignalBlocker blocker(font_);
        font_->setCurrentIndex(font_->findData(toQString(s.fontName)));
    }
    // A graphic without a color of its own is shown as white.
    textColor_->setColor(shownColor(g && g->colorRGB ? *g->colorRGB : RGB{1.0, 1.0, 1.0}));
    accentColor_->setColor(shownColor(s.accentRGB));
    // Written with the same default QLocale that applyDuration reads with, so the decimal
    // separator shown can be typed back.
    typedDuration_->show(QLocale().toString(shownTitleDuration(store_), 'f', 1));
    {
        const QSignalBlocker blocker(animation_->box());
        animation_->box()->setChecked(s.animationEnabled);
    }
    layerNote_->setVisible(showsTitleLayerNote(store_));
}

// Cuts the text to 100 user-perceived characters for the title or 160 for the subtitle, so a
// character made of several code points is not split. The title is stored in the graphic's text,
// the subtitle in the title settings.
void OpeningTitleInspector::applyText(bool subtitle, const QString& typed) {
    const std::string text =
        graphemePrefix(fromQString(typed), subtitle ? subtitleCharacters : titleCharacters);
    if (subtitle)
        editSettings([&](OpeningTitleSettings& s) { s.subtitle = text; });
    else
        store_.editGraphic([&](Graphic& g) { g.text = text; });
}

// Text that is not a number in the current locale, or a missing selection, writes nothing. "2,5"
// is read as 2.5 where the comma is the decimal separator. The value is passed on without a range
// check here.
void OpeningTitleInspector::applyDuration(const QString& typed) {
    bool ok = false;
    const double value = QLocale().toDouble(typed.trimmed(), &ok);
    if (ok && store_.graphic()) setOpeningTitleDuration(store_, value);
}

// Changes a copy of the settings and stores it whole. A title that has none yet starts from the
// defaults, so `change` can set one field and leave the others valid.
void OpeningTitleInspector::editSettings(const std::function<void(OpeningTitleSettings&)>& change) {
    store_.editGraphic([&](Graphic& g) {
        OpeningTitleSettings s = g.openingTitle.value_or(OpeningTitleSettings{});
        change(s);
        g.openingTitle = std::move(s);
    });
}

OpeningTitleInspector::~OpeningTitleInspector() {
    // Done in the destructor's body, while the members still exist. The child widgets are deleted
    // later by the QWidget base, when a callback holding `this` would reach an inspector that is
    // already gone.
    dropFocusQuietly(*this);
}

} // namespace zb
