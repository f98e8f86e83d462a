#pragma once

// A line edit whose typed value belongs to what was selected when the typing began: the material,
// or the clip for the clip's own settings. The value is committed on Return or when the focus
// leaves, only when the text was changed, and only while that material is still the selected
// one. When the selection moves on under the field (playback crossing into the next clip, a
// click in the ON FRAME list, which takes no focus, an undo, a finished job), the uncommitted
// text is dropped and the field shows what the new selection stores; a value is never committed
// to whatever happens to be selected when the focus leaves. Main thread only.

#include "model/Uuid.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;

namespace zb {

class EditorStore;

class TypedField : public QObject {
  public:
    enum class Target { material, clip };

    // `commit` stores the typed text; `showStored` then shows what is stored, also when nothing
    // was committed (it calls `show` for this field).
    TypedField(QLineEdit* field, EditorStore& store, Target target,
               std::function<void(const QString&)> commit, std::function<void()> showStored);

    // Shows the stored text, unless the field holds text typed for what is still selected.
    void show(const QString& stored);
    QLineEdit* field() const { return field_; }

  private:
    using Selection = std::pair<std::optional<Uuid>, std::optional<Uuid>>; // clip, material
    Selection selectedNow() const;
    void finished();

    QLineEdit* field_;
    EditorStore& store_;
    Target target_;
    std::function<void(const QString&)> commit_;
    std::function<void()> showStored_;
    std::optional<Selection> typedFor_;
};

} // namespace zb
