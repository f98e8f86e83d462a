#pragma once

// The "ZembroliteViewShortcut" notification: the keyboard map posts the panel and display
// shortcuts here with the editor store as the object, and the editor window that observes that
// very store carries them out. The user info holds either "action" (a string: "library",
// "inspector", "timeline", "reset", "fullscreen", "window") or "display" (a screen index from 0).
// Main thread only.

#include <QObject>
#include <QVariantMap>

namespace zb {

inline constexpr const char* viewShortcutNotification = "ZembroliteViewShortcut";

class ViewShortcutCenter : public QObject {
    Q_OBJECT

  public:
    static ViewShortcutCenter& shared();

    void post(QObject* object, const QVariantMap& userInfo) { emit posted(object, userInfo); }

  signals:
    void posted(QObject* object, const QVariantMap& userInfo);
};

} // namespace zb
