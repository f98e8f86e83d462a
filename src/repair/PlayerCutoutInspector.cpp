#include "repair/PlayerCutoutInspector.h"

#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/CutoutRepairEditing.h"
#include "store/EditorStore.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

PlayerCutoutInspector::PlayerCutoutInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("playerCutoutInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    status_ = new QLabel(this);
    status_->setObjectName("playerCutoutStatus");
    status_->setFont(Studio::font(Studio::TextStyle::caption2));
    status_->setWordWrap(true);
    // The cut-out method is read from the project, which may come from anyone: never markup.
    status_->setTextFormat(Qt::PlainText);
    Studio::setTextRole(status_, Studio::TextRole::secondary);
    column->addWidget(status_);
    refine_ = new QPushButton(this);
    refine_->setObjectName("playerCutoutRefine");
    refine_->setAutoDefault(false);
    refine_->setIcon(QIcon::fromTheme(QStringLiteral("draw-brush")));
    connect(refine_, &QPushButton::clicked, this, [this] { refineCutout(store_); });
    column->addWidget(refine_);
    corrections_ = new QLabel(this);
    corrections_->setObjectName("playerCutoutCorrections");
    corrections_->setFont(Studio::font(Studio::TextStyle::caption2));
    column->addWidget(corrections_);
    column->addStretch(1);
    connect(&store_, &EditorStore::changed, this, &PlayerCutoutInspector::update);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &PlayerCutoutInspector::update);
    update();
}

bool PlayerCutoutInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && (g->kind == GraphicKind::playerMove || g->kind == GraphicKind::playerErase ||
                 g->kind == GraphicKind::playerGlow);
}

void PlayerCutoutInspector::update() {
    const auto g = store_.graphic();
    if (!g || !shows(store_)) return;
    const bool prepared = store_.sprites.contains(g->id);
    std::string status;
    switch (g->kind) {
    case GraphicKind::playerErase:
        status = prepared ? (g->cutoutMethod ? L10n::displayStatus(*g->cutoutMethod) : std::string())
                          : L10n::choose("消す範囲を準備中…", "Preparing the erase mask…");
        refine_->setText(toQString(L10n::choose("消す範囲を手直し", "Refine erase mask")));
        Studio::setButtonStyle(refine_, Studio::ButtonKind::ordinary);
        refine_->setEnabled(prepared && !store_.exporting && !store_.projectBusy());
        break;
    case GraphicKind::playerGlow:
        status = prepared ? (g->cutoutMethod ? L10n::displayStatus(*g->cutoutMethod)
                                             : L10n::choose("輪郭を認識しました", "Outline detected"))
                          : L10n::choose("輪郭を準備中…", "Preparing outline…");
        refine_->setText(toQString(L10n::choose("輪郭を手直し", "Refine outline")));
        Studio::setButtonStyle(refine_, Studio::ButtonKind::prominent);
        refine_->setEnabled(true);
        break;
    default:
        status = prepared ? L10n::choose("切り抜いた選手の白い点を移動先へドラッグ",
                                         "Drag the cutout player's white point to the destination")
                          : L10n::choose("切り抜きを準備中。", "Preparing cutout.");
        refine_->setText(toQString(L10n::text("切り抜きを手直し")));
        Studio::setButtonStyle(refine_, Studio::ButtonKind::ordinary);
        refine_->setEnabled(true);
        break;
    }
    status_->setText(toQString(status));
    status_->setVisible(!status.empty());
    const std::size_t n = g->cutoutStrokes ? g->cutoutStrokes->size() : 0;
    corrections_->setVisible(n > 0);
    corrections_->setText(
        toQString(L10n::choose("手直し " + std::to_string(n) + " 回 · 保存・書き出しに反映",
                               std::to_string(n) + " corrections · Included in saves and exports")));
}

} // namespace zb
