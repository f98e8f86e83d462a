#pragma once

// Where the inspector offers "Save as preset": at the top of the pages that selected materials
// already have, and on a page of its own for the kinds that have none yet.

#include <QWidget>

namespace zb {

class EditorStore;

// Puts the save control at the top of `page` (whose layout is a vertical box) and returns it.
QWidget* withMaterialPresetSave(EditorStore& store, QWidget* page);

// The page holding only the save control, and when it shows: a material is selected whose kind
// keeps presets. Registered after the kinds' own pages, it shows only for the rest.
class MaterialPresetSaveInspector : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialPresetSaveInspector(EditorStore& store, QWidget* parent = nullptr);

    static bool shows(const EditorStore& store);
};

} // namespace zb
