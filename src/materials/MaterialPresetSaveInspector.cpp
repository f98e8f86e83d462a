/*
 * Places the save control in the inspector, either as the first item of a page that already exists
 * or alone on a page of its own.
 */
#include "materials/MaterialPresetSaveInspector.h"

#include "materials/MaterialPresetSaveSheet.h"
#include "store/EditorStore.h"

#include <QBoxLayout>

namespace zb {

QWidget* withMaterialPresetSave(EditorStore& store, QWidget* page) {
    // The cast gives null for a missing layout or one of another type; the page then comes back
    // unchanged.
    if (auto* column = qobject_cast<QBoxLayout*>(page->layout()))
        column->insertWidget(0, new MaterialPresetSaveControl(store, page));
    return page;
}

MaterialPresetSaveInspector::MaterialPresetSaveInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("materialPresetSaveInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new MaterialPresetSaveControl(store, this));
    // Takes up the spare height, so the control stays at the top.
    column->addStretch(1);
}

bool MaterialPresetSaveInspector::shows(const EditorStore& store) {
    const auto material = store.graphic();
    return material && supportsMaterialPreset(material->kind);
}

} // namespace zb
