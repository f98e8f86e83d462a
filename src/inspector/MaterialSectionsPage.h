#pragma once

// The material sections in their column order, as one inspector page: under an optional page
// they refine (the page the kind had before, shown on top), each section showing itself while it
// applies. The page refreshes its sections whenever it is shown.

#include <QWidget>

#include <vector>

namespace zb {

class EditorStore;
class MaterialSection;

class MaterialSectionsPage : public QWidget {
  public:
    explicit MaterialSectionsPage(EditorStore& store, QWidget* refined = nullptr, QWidget* parent = nullptr);

    // Whether any of the sections applies to the store's selection.
    static bool shows(const EditorStore& store);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::vector<MaterialSection*> sections_;
};

} // namespace zb
