/*
 * Finds rows and their refreshes by walking the widget tree instead of keeping a list. inHiddenRow
 * climbs from a section to its nearest Holder, while refreshesIn searches downward for the Hook
 * objects that setRowRefresh hangs under sections. The hook holds the plain refresh; the caller
 * gets the guarded one to connect to signals.
 */
#include "inspector/RowRefresh.h"

#include <QWidget>

namespace zb {

namespace row_refresh {

// Adds nothing but its type, which inHiddenRow recognises by dynamic_cast.
class Holder : public QWidget {
  public:
    using QWidget::QWidget;
};

class Hook : public QObject {
  public:
    Hook(QObject* parent, std::function<void()> refresh) : QObject(parent), run(std::move(refresh)) {}
    std::function<void()> run;
};

QWidget* makeRowHolder(QWidget* parent) {
    return new Holder(parent);
}

std::vector<std::function<void()>> refreshesIn(const QWidget* row) {
    std::vector<std::function<void()>> found;
    for (QObject* child : row->findChildren<QObject*>())
        if (auto* hook = dynamic_cast<Hook*>(child)) found.push_back(hook->run);
    return found;
}

} // namespace row_refresh

bool inHiddenRow(const QWidget* section) {
    // isHidden reports an explicit hide, so a row in a window not yet on screen does not count as
    // hidden for that reason.
    for (const QWidget* w = section; w; w = w->parentWidget())
        if (dynamic_cast<const row_refresh::Holder*>(w))
            return w->isHidden() || (w->parentWidget() && w->parentWidget()->isHidden());
    return false;
}

std::function<void()> whileRowShows(const QWidget* section, std::function<void()> refresh) {
    return [section, refresh = std::move(refresh)] {
        if (!inHiddenRow(section)) refresh();
    };
}

std::function<void()> setRowRefresh(QWidget* section, std::function<void()> refresh) {
    // The section owns the hook, so both go together. The function is copied here before the next
    // line moves it away.
    new row_refresh::Hook(section, refresh);
    return whileRowShows(section, std::move(refresh));
}

} // namespace zb
