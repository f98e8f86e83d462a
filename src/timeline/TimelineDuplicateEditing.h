#pragma once

// Planning an Alt-drag duplication on the timeline: the selected clips, or the selected bands,
// captured as a clipboard payload and pasted again at the new place, on copies of the project.

#include "timeline/TimelineClipboardPayload.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <set>

namespace zb::TimelineDuplicateEditing {

class DuplicateError : public std::exception {
  public:
    enum class Case {
        invalid,     // a band, its clip or its time range cannot be found
        outsideClip, // a copy would not fit where it was dragged
    };
    explicit DuplicateError(Case c) : case_(c) {}
    Case which() const { return case_; }
    const char* what() const noexcept override;

  private:
    Case case_;
};

// The selected clips pasted at the start of clip `index` (clamped; the clip count is the end of
// the timeline). None when no clip is selected. Throws what pasting throws.
std::optional<TimelinePasteResult>
clips(const Project& project, const std::set<TimelineSelectionID>& selection, std::ptrdiff_t index);
// The selected bands, each pasted `delta` seconds from where it starts, all or none. None when
// no band is selected, `primary` is not among them or the delta is not finite. Throws
// DuplicateError, or what pasting throws.
std::optional<TimelinePasteResult> materials(const Project& project,
                                             const std::set<TimelineSelectionID>& selection,
                                             const TimelineSelectionID& primary, double delta);

} // namespace zb::TimelineDuplicateEditing
