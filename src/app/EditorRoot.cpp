#include "app/EditorRoot.h"

#include "app/StudioDesign.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zb {

// The editor window's panels are not written yet: until they are, the editor is a plain
// backdrop naming the open project.
QWidget* makeEditorRoot(EditorStore& store, QWidget* parent) {
    auto* root = new QWidget(parent);
    root->setObjectName("editorRoot");
    root->setAutoFillBackground(true);
    auto* box = new QVBoxLayout(root);
    auto* name = new QLabel(root);
    name->setObjectName("editorProjectName");
    name->setFont(Studio::font(24, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    box->addWidget(name);
    auto* status = new QLabel(root);
    status->setObjectName("editorStatus");
    status->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(status, Studio::TextRole::secondary);
    status->setAlignment(Qt::AlignCenter);
    box->addWidget(status);
    const auto show = [name, status, &store] {
        name->setText(QString::fromStdString(store.project.name));
        status->setText(QString::fromStdString(L10n::displayStatus(store.status)));
    };
    QObject::connect(&store, &EditorStore::changed, root, show);
    QObject::connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, root, show);
    show();
    return root;
}

} // namespace zb
