#pragma once

// One section of the selected material's inspector: a flat group of rows for some kinds or
// states, built once and filled from the store. A section shows the defaults of absent fields
// without storing them and writes every change through the store's material edit.
//
// Each concrete section names when it applies with a static `rule(store, material)`, which is also
// the condition of its row in the inspector column; `refresh` hides the section when it does not
// apply and otherwise sets its values under signal blockers. A section refreshes itself on every
// store change and language change while the row holding it shows; the column refreshes it
// when the row is shown again (RowRefresh.h). Main thread only.

#include "model/Graphic.h"
#include "store/EditorStore.h"

#include <QVBoxLayout>
#include <QWidget>


namespace zb {

class MaterialSection : public QWidget {
  public:
    // Re-reads the selected material and shows it, or hides the section.
    void refresh();

  protected:
    MaterialSection(EditorStore& store, const char* name, QWidget* parent);
    virtual bool applies(const Graphic& material) const = 0;
    // Sets texts and values; called only while the section applies.
    virtual void show(const Graphic& material) = 0;
    // The section's rows, top to bottom.
    QVBoxLayout* rows() const { return rows_; }

    EditorStore& store_;

  private:
    QVBoxLayout* rows_ = nullptr;
};

// A section that applies exactly when its static `rule` holds.
template <class Section> class SectionRule : public MaterialSection {
  protected:
    using MaterialSection::MaterialSection;
    bool applies(const Graphic& material) const override { return Section::rule(store_, material); }
};

} // namespace zb
