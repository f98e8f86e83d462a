/*
 * Builds a page with one button that opens the player library and rewrites that button's label on
 * every store change. The static check reads only the store, so it needs no page.
 */
#include "materials/NameMaterialInspector.h"

#include "app/StudioDesign.h"
#include "materials/SquadLibraryEditing.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

NameMaterialInspector::NameMaterialInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("nameMaterialInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    choosePlayer_ = new QPushButton(this);
    choosePlayer_->setObjectName("nameChoosePlayer");
    choosePlayer_->setAutoDefault(false);
    Studio::setButtonStyle(choosePlayer_, Studio::ButtonKind::ordinary);
    connect(choosePlayer_, &QPushButton::clicked, this, [this] { openSquadLibrary(store_, true); });
    column->addWidget(choosePlayer_);
    column->addStretch(1);
    connect(&store_, &EditorStore::changed, this, &NameMaterialInspector::update);
    update();
}

// False when the store yields no graphic; the kind is read only once there is one.
bool NameMaterialInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && g->kind == GraphicKind::name;
}

// Hides QWidget::update(), so a call on this type sets the label text instead of scheduling a
// repaint.
void NameMaterialInspector::update() {
    choosePlayer_->setText(toQString(L10n::choose("選手画像を選ぶ・変更", "Choose player image")));
}

} // namespace zb
