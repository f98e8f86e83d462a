#pragma once

// The material sections in their column order, as one inspector page (or a block at the foot of
// a page the kinds had before), each section showing itself while it applies. The block
// refreshes its sections whenever it is shown.

#include <QWidget>

#include <vector>

namespace zb {

class EditorStore;
class MaterialSection;

class MaterialSectionsPage : public QWidget {
  public:
    explicit MaterialSectionsPage(EditorStore& store, QWidget* parent = nullptr);

    // Whether any of the sections applies to the store's selection.
    static bool shows(const EditorStore& store);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::vector<MaterialSection*> sections_;
};

// Puts the sections at the foot of `page` (whose layout is a vertical box, above its closing
// stretch) and returns the page.
QWidget* withMaterialSections(EditorStore& store, QWidget* page);

} // namespace zb
