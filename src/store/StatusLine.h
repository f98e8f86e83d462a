#pragma once

// The status line of the editor window. Commands write a finished message into it as text; the
// line also remembers what the editor showed when the message was written, so that a message
// whose subject has gone (its tool disarmed, its material undone or deselected, another clip
// shown) gives way to the line of the state the editor is in now (`settleStatus`).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "model/GraphicKind.h"
#include "model/Uuid.h"

namespace zb {

class EditorStore;

// What a status message speaks about: the armed tool or canvas mode, the shown clip, the
// selected material and the document as it was.
struct StatusSubject {
    std::optional<GraphicKind> tool;
    bool recordingPitch = false;
    bool pickingGround = false;
    bool protecting = false;
    bool calibration = false;
    bool protectionEditing = false;
    bool trackingPicking = false;
    bool cutoutEditing = false;
    bool repairPicking = false;
    Uuid importEpoch;
    std::optional<Uuid> clip;
    std::optional<Uuid> material;
    std::uint64_t documentRevision = 0;

    bool armed() const {
        return tool || pickingGround || protecting || calibration || protectionEditing || trackingPicking ||
               cutoutEditing || repairPicking;
    }
    bool sameMode(const StatusSubject& o) const {
        return tool == o.tool && recordingPitch == o.recordingPitch && pickingGround == o.pickingGround &&
               protecting == o.protecting && calibration == o.calibration &&
               protectionEditing == o.protectionEditing && trackingPicking == o.trackingPicking &&
               cutoutEditing == o.cutoutEditing && repairPicking == o.repairPicking;
    }
    // Whether a message written in `written` still speaks about the editor in this state. While a
    // tool or mode is armed its prompt stands through edits and selections it makes; otherwise a
    // message is about the material and document it followed.
    bool keeps(const StatusSubject& written) const {
        if (!sameMode(written) || importEpoch != written.importEpoch || clip != written.clip) return false;
        if (written.armed()) return true;
        return material == written.material && documentRevision == written.documentRevision;
    }
};

class StatusLine {
  public:
    StatusLine() = default;
    // A line that is the editor's own for its state, not a command's message.
    static StatusLine ofState(std::string text) {
        StatusLine line;
        line.text_ = std::move(text);
        return line;
    }
    StatusLine& operator=(std::string text) {
        text_ = std::move(text);
        ++writes_;
        derived_ = false;
        return *this;
    }
    StatusLine& operator=(const char* text) { return *this = std::string(text); }
    void clear() { *this = std::string(); }

    operator const std::string&() const { return text_; }
    operator std::string_view() const { return text_; }
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    friend bool operator==(const StatusLine& a, std::string_view b) { return a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const StatusLine& s) { return out << s.text_; }

  private:
    friend void settleStatus(EditorStore& store);

    std::string text_;
    std::uint64_t writes_ = 0;
    std::uint64_t settledWrites_ = 0;
    // The text is the editor's own line for its state, not a command's message.
    bool derived_ = true;
    std::optional<StatusSubject> subject_;
};

// The line the editor shows for its present state when no command's message stands: the armed
// tool's prompt, the prompt of the shown clip's player materials, else what the clip is for.
std::string stateStatus(const EditorStore& store);
StatusSubject statusSubject(const EditorStore& store);
// Runs once per round of changes: a message written since the last round takes the present state
// as its subject; a message whose subject has gone gives way to `stateStatus`, which from then on
// follows the state.
void settleStatus(EditorStore& store);

} // namespace zb
