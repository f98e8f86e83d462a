/*
 * Tracks which selection the typed text belongs to, using the line edit's modified flag together
 * with typedFor_. The first keystroke records the selection; finished() and show() compare it with
 * the current one to keep, commit or drop the text.
 */
#include "inspector/TypedField.h"

#include "store/EditorStore.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace zb {

TypedField::TypedField(QLineEdit* field, EditorStore& store, Target target,
                       std::function<void(const QString&)> commit, std::function<void()> showStored)
    : QObject(field), field_(field), store_(store), target_(target), commit_(std::move(commit)),
      showStored_(std::move(showStored)) {
    connect(field, &QLineEdit::textEdited, this, [this] {
        // Later keystrokes keep the first selection.
        if (!typedFor_) typedFor_ = selectedNow();
    });
    connect(field, &QLineEdit::editingFinished, this, [this] { finished(); });
}

TypedField::Selection TypedField::selectedNow() const {
    const Segment* clip = store_.segment();
    return {clip ? std::optional<Uuid>(clip->id) : std::nullopt,
            target_ == Target::material ? store_.selectedGraphic() : std::nullopt};
}

void TypedField::finished() {
    // Decided before the two resets below, which clear what it reads. Clearing them before commit_
    // lets a show() during the commit replace the text, and a repeated editingFinished commits
    // nothing.
    const bool edited = field_->isModified() && typedFor_ == selectedNow();
    typedFor_.reset();
    field_->setModified(false);
    if (edited) commit_(field_->text());
    if (showStored_) showStored_();
}

void TypedField::show(const QString& stored) {
    if (field_->isModified() && typedFor_ == selectedNow()) return; // the user's typing stays
    typedFor_.reset();
    if (field_->text() == stored && !field_->isModified()) return;
    const QSignalBlocker quiet(field_);
    field_->setText(stored); // also clears the modified flag
}

} // namespace zb
