#pragma once

// A broken invariant of a document at a known place, so that a damaged file can be told where to
// look. It is a ModelError like every other: whoever catches those catches it too, and its
// message is the same.

#include "model/Primitives.h"

#include <string>
#include <utility>

namespace zb {

class InvalidAt : public ModelError {
  public:
    explicit InvalidAt(std::string where, std::string cause = {})
        : where_(std::move(where)), cause_(std::move(cause)) {}
    // The place in the document's JSON, as the decoder names places (`segments[2].graphics[0]`).
    const std::string& where() const { return where_; }
    // When the rule that broke is known: the value found and the rule, a ready text in the display
    // language (`-5 (must be more than startFrame 0)`); empty otherwise.
    const std::string& cause() const { return cause_; }

  private:
    std::string where_;
    std::string cause_;
};

// A document or request refused for a cause worth telling: the message stays the document's,
// and `cause()` (a ready text in the display language) goes on the line under it.
class RefusedBecause : public ModelError {
  public:
    explicit RefusedBecause(std::string cause) : cause_(std::move(cause)) {}
    const std::string& cause() const { return cause_; }

  private:
    std::string cause_;
};

// A text longer than a document's JSON may hold (json::maxTextBytes): decoding refuses it, so
// validation does too, and both are told alike.
class TextTooLongAt : public InvalidAt {
  public:
    using InvalidAt::InvalidAt;
};

} // namespace zb
