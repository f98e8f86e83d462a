#include "inspector/MaterialSection.h"

#include "model/AppLanguage.h"

#include <QVBoxLayout>

namespace zb {

MaterialSection::MaterialSection(EditorStore& store, const char* name, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(name);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    // A section on a page that is not shown waits until the page is shown (the page refreshes
    // its sections then), so hidden pages cost nothing while a slider is dragged.
    const auto follow = [this] {
        if (!parentWidget() || parentWidget()->isVisible()) refresh();
    };
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
}

void MaterialSection::refresh() {
    const auto material = store_.graphic();
    const bool on = material && applies(*material);
    if (on) show(*material);
    if (isHidden() == on) setVisible(on);
}

} // namespace zb
