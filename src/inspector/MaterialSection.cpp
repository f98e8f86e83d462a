#include "inspector/MaterialSection.h"

#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"

#include <QVBoxLayout>

namespace zb {

MaterialSection::MaterialSection(EditorStore& store, const char* name, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(name);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    // A section in a hidden row waits until the column shows the row again (and refreshes it
    // then), so the rows of other kinds cost nothing on a selection change or a slider drag.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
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
