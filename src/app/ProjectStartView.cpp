/*
 * Builds the start screen: an introduction panel with the language menu and the open and demo
 * buttons, and a card where a project is named, given a way of storing media and created. The
 * constructor creates the widgets once, and showLanguage fills in the translated texts, both at
 * the start and on each language change. The chosen storage lives in storage_ and is copied to the
 * two option rows by choose, while updateCreate ties the create button to the name field. The
 * actions themselves go to the EditorStore, which is held by reference and must outlive the view.
 */
#include "app/ProjectStartView.h"

#include "app/BrandGlyph.h"
#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/LanguageMenu.h"
#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zb {

namespace {

// The Japanese wording is all the lookup is given, so editing a phrase at a call site also changes
// what is looked up.
QString localized(std::string_view japanese) {
    return QString::fromStdString(L10n::text(japanese));
}

QLabel* label(QWidget* parent, const QFont& font, Studio::TextRole role, bool wrap = false) {
    auto* l = new QLabel(parent);
    l->setFont(font);
    Studio::setTextRole(l, role);
    l->setWordWrap(wrap);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// Works on its own copy of the font. The italic flag is set either way, so leaving it out turns
// italics off.
QFont tracked(QFont font, double tracking, bool italic = false) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setItalic(italic);
    return font;
}

// A panel drawn as a rounded card in the panel colour with a hairline outline.
class CardPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-wide outline on whole pixels: on a card 420 wide it runs
        // from 0.5 to 419.5, covering the first and last pixel columns without being cut at the
        // widget's edge.
        const QPainterPath card =
            Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16);
        p.fillPath(card, Studio::panel());
        p.strokePath(card, QPen(Studio::border(), 1));
    }
};

// The check symbol of an option row, drawn at device resolution.
class CheckSymbol : public QWidget {
  public:
    explicit CheckSymbol(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        // Lets clicks on the symbol fall through to the row, which is the actual button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setChosen(bool chosen) {
        chosen_ = chosen;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Studio::drawSymbol(p, chosen_ ? "checkmark.circle.fill" : "circle", QRectF(1, 1, 18, 18),
                           chosen_ ? Studio::accent() : Studio::secondaryText());
    }

  private:
    bool chosen_ = false;
};

} // namespace

// A name of spaces only is refused, while " a " passes. Trimming serves the test alone; the name
// goes to the store as typed.
bool canCreateProject(const std::string& name) {
    return !QString::fromStdString(name).trimmed().isEmpty();
}

// ------------------------------------------------------------------- option row

StorageOptionRow::StorageOptionRow(MediaStorage storage, QWidget* parent)
    : QAbstractButton(parent), storage_(storage) {
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab as well as by click; paintEvent draws the focus ring for it.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(12);
    auto* check = new CheckSymbol(this);
    // setChosen finds the symbol by this name, so the two strings must stay the same.
    check->setObjectName("check");
    row->addWidget(check, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = label(this, Studio::font(13, QFont::DemiBold), Studio::TextRole::primary);
    description_ = label(this, Studio::font(11), Studio::TextRole::secondary, true);
    // Without this the labels, not the row, would be under the mouse and a press on the text would
    // have to find its way up to the button.
    for (QLabel* l : {title_, description_})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    texts->addWidget(description_);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    showLanguage();
}

void StorageOptionRow::showLanguage() {
    if (storage_ == MediaStorage::copy) {
        title_->setText(localized("映像をコピーして管理"));
        description_->setText(localized("映像をプロジェクト内に複製。元の映像を移動しても編集できます。"));
    } else {
        title_->setText(localized("元の映像にリンク"));
        description_->setText(localized("映像を複製せず、容量を節約。元の映像の場所は変えずに使います。"));
    }
    // Another language can wrap to another number of lines, so the parent layout has to ask for
    // the height again.
    updateGeometry();
}

// The row and its symbol each keep their own flag, one for the card's fill and outline and one for
// the drawing, so both are set here.
void StorageOptionRow::setChosen(bool chosen) {
    chosen_ = chosen;
    findChild<CheckSymbol*>("check")->setChosen(chosen);
    update();
}

QSize StorageOptionRow::sizeHint() const {
    return layout()->sizeHint();
}

// The description wraps, so a narrower row needs more height. The answer comes from the row's own
// layout, which the constructor installs, and includes the margins of 15.
int StorageOptionRow::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

// The button base class draws nothing itself, so card, chosen state and focus are all painted
// here. A chosen row gets a 6 % accent fill and a 70 % accent outline, any other just the ordinary
// border.
void StorageOptionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = Studio::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    QColor fill = Studio::accent();
    fill.setAlphaF(0.06f);
    if (chosen_) p.fillPath(card, fill);
    QColor outline = Studio::accent();
    outline.setAlphaF(0.7f);
    p.strokePath(card, QPen(chosen_ ? outline : Studio::border(), 1));
    // Drawn last and slightly thicker, so that keyboard focus shows on top of either outline.
    if (hasFocus()) p.strokePath(card, QPen(Studio::accent(), 1.5));
}

// ------------------------------------------------------------------- the screen

ProjectStartView::ProjectStartView(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    // Auto-fill paints with the palette's Window colour, so the backdrop needs both this flag and
    // the palette below.
    setAutoFillBackground(true);
    QPalette backdrop = palette();
    backdrop.setColor(QPalette::Window, Studio::background());
    setPalette(backdrop);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Stretches the content to the visible area, which gives the stretches around the panels room
    // to centre them. Otherwise the content would stay at its own size.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setObjectName("startContent");
    // The scroll area takes ownership, which is why the content was created without a parent.
    scroll_->setWidget(content);
    // Centred both ways while the window is larger than the panels; scrolls when it is lower.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->addStretch(1);
    auto* rowBox = new QHBoxLayout;
    // With the two fixed panel widths this makes 360 + 64 + 420 = 844; a narrower view brings up
    // the horizontal scroll bar.
    rowBox->setSpacing(64);
    rowBox->addStretch(1);
    column->addLayout(rowBox);
    column->addStretch(1);

    // ---- introduction panel
    auto* intro = new QWidget(content);
    intro->setObjectName("introPanel");
    intro->setFixedWidth(360);
    auto* introBox = new QVBoxLayout(intro);
    introBox->setContentsMargins(0, 0, 0, 0);
    introBox->setSpacing(24);
    languageMenu_ = new LanguageMenu(intro);
    introBox->addWidget(languageMenu_, 0, Qt::AlignLeft);
    mark_ = new BrandMark(1, intro);
    mark_->setFixedSize(90, 90);
    introBox->addWidget(mark_, 0, Qt::AlignLeft);
    auto* brand = new QVBoxLayout;
    brand->setSpacing(8);
    auto* product =
        label(intro, tracked(Studio::font(38, QFont::Black, Studio::FontDesign::rounded), -1, true),
              Studio::TextRole::primary);
    // The product name and series line are not translated, so they are set once here and
    // showLanguage leaves them alone.
    product->setText("ZEMBROLITE");
    auto* series = label(intro, tracked(Studio::font(10, QFont::DemiBold, Studio::FontDesign::monospaced), 2),
                         Studio::TextRole::secondary);
    series->setText("BRONTAVELIX SERIES / 03");
    brand->addWidget(product);
    brand->addWidget(series);
    introBox->addLayout(brand);
    headline_ = label(intro, Studio::font(28, QFont::Bold), Studio::TextRole::primary, true);
    headline_->setContentsMargins(0, 12, 0, 12);
    introBox->addWidget(headline_);
    lead_ = label(intro, Studio::font(13), Studio::TextRole::secondary, true);
    introBox->addWidget(lead_);
    open_ = new QPushButton(intro);
    Studio::setButtonStyle(open_, Studio::ButtonKind::ordinary);
    open_->setIcon(Studio::symbol("folder"));
    auto* openRow = new QVBoxLayout;
    // Adds to the box's spacing of 24, so the button stands 36 below the lead text.
    openRow->setContentsMargins(0, 12, 0, 0);
    openRow->addWidget(open_, 0, Qt::AlignLeft);
    introBox->addLayout(openRow);
    demo_ = new QPushButton(intro);
    Studio::setButtonStyle(demo_, Studio::ButtonKind::plain);
    demo_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(demo_, Studio::TextRole::secondary);
    demo_->setCursor(Qt::PointingHandCursor);
    introBox->addWidget(demo_, 0, Qt::AlignLeft);
    rowBox->addWidget(intro, 0, Qt::AlignVCenter);

    // ---- creation panel
    auto* card = new CardPanel(content);
    card->setObjectName("creationPanel");
    card->setFixedWidth(420);
    auto* cardBox = new QVBoxLayout(card);
    // Leaves 420 - 60 = 360 for the contents. An option row then spends 30 on its margins, 20 on
    // the symbol and 12 on the gap, so its texts wrap at 298.
    cardBox->setContentsMargins(30, 30, 30, 30);
    cardBox->setSpacing(22);
    auto* eyebrow = label(card, tracked(Studio::font(10, QFont::Bold, Studio::FontDesign::monospaced), 2),
                          Studio::TextRole::accent);
    eyebrow->setText("NEW PROJECT");
    cardBox->addWidget(eyebrow);
    title_ = label(card, Studio::font(24, QFont::Bold), Studio::TextRole::primary);
    cardBox->addWidget(title_);
    auto* nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(8);
    nameLabel_ = label(card, Studio::font(Studio::TextStyle::caption), Studio::TextRole::secondary);
    nameField_ = new QLineEdit(card);
    nameField_->setFont(Studio::font(15));
    nameField_->setMinimumHeight(32);
    nameGroup->addWidget(nameLabel_);
    nameGroup->addWidget(nameField_);
    cardBox->addLayout(nameGroup);
    auto* storageGroup = new QVBoxLayout;
    storageGroup->setSpacing(10);
    storageLabel_ = label(card, Studio::font(Studio::TextStyle::caption), Studio::TextRole::secondary);
    storageGroup->addWidget(storageLabel_);
    copyRow_ = new StorageOptionRow(MediaStorage::copy, card);
    linkRow_ = new StorageOptionRow(MediaStorage::link, card);
    storageGroup->addWidget(copyRow_);
    storageGroup->addWidget(linkRow_);
    cardBox->addLayout(storageGroup);
    note_ = label(card, Studio::font(Studio::TextStyle::caption), Studio::TextRole::secondary, true);
    cardBox->addWidget(note_);
    create_ = new QPushButton(card);
    Studio::setButtonStyle(create_, Studio::ButtonKind::prominent);
    create_->setIcon(Studio::symbol("arrow.right"));
    Studio::setTrailingIcon(create_, true);
    create_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cardBox->addWidget(create_);
    rowBox->addWidget(card, 0, Qt::AlignVCenter);
    rowBox->addStretch(1);

    connect(open_, &QPushButton::clicked, this, [this] { store_.openProject(); });
    connect(demo_, &QPushButton::clicked, this, [this] { store_.startDemo(); });
    // The rows are not checkable buttons: a click only reports, and choose sets the state of both.
    // Clicking the chosen row therefore leaves it chosen.
    connect(copyRow_, &QAbstractButton::clicked, this, [this] { choose(MediaStorage::copy); });
    connect(linkRow_, &QAbstractButton::clicked, this, [this] { choose(MediaStorage::link); });
    // textChanged also fires when the text is set by code, so the button follows the field in that
    // case too.
    connect(nameField_, &QLineEdit::textChanged, this, [this] { updateCreate(); });
    connect(create_, &QPushButton::clicked, this, [this] {
        // The same test that enables the button is made again at the moment of the click, so a
        // blank name never reaches the store from here.
        if (canCreateProject(name())) store_.createProject(name(), storage_);
    });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showLanguage(); });

    // Needs both rows to exist already. Copying is the choice on a new screen.
    choose(MediaStorage::copy);
    showLanguage();
    // The field starts empty and has sent no change signal yet, so the button is disabled by hand
    // here.
    updateCreate();
}

std::string ProjectStartView::name() const {
    return nameField_->text().toStdString();
}

// Anything other than copy gives the link row.
StorageOptionRow* ProjectStartView::optionRow(MediaStorage storage) const {
    return storage == MediaStorage::copy ? copyRow_ : linkRow_;
}

// Both rows are set from the same value, so choosing one clears the other, and storage_ is what
// the create button later passes on.
void ProjectStartView::choose(MediaStorage storage) {
    storage_ = storage;
    copyRow_->setChosen(storage == MediaStorage::copy);
    linkRow_->setChosen(storage == MediaStorage::link);
}

void ProjectStartView::updateCreate() {
    create_->setEnabled(canCreateProject(name()));
}

void ProjectStartView::showLanguage() {
    headline_->setText(localized("プレーを止める。\n意図が伝わる。"));
    lead_->setText(localized("試合映像から、伝えたいシーンを。\n新しい説明をここから始めましょう。"));
    open_->setText(localized("プロジェクトを開く"));
    demo_->setText(localized("デモで試す"));
    title_->setText(localized("プロジェクトを作成"));
    nameLabel_->setText(localized("プロジェクト名"));
    // A placeholder does not count as text, so the create button stays disabled while only this
    // example is showing.
    nameField_->setPlaceholderText(localized("例：第12節 攻撃の振り返り"));
    storageLabel_->setText(localized("映像の管理方法"));
    // The rows do not listen for language changes themselves; this call passes the change on to
    // them.
    copyRow_->showLanguage();
    linkRow_->showLanguage();
    note_->setText(
        localized("どちらの方式でも、映像入りの共有用ZIPを作れます。作成時に保存先を選んでください。"));
    create_->setText(localized("プロジェクトを作成"));
    // The new texts can be longer or shorter, so the layouts are asked to measure the buttons
    // again.
    for (QPushButton* b : {open_, demo_, create_})
        b->updateGeometry();
}

} // namespace zb
