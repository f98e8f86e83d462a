#pragma once

#include <stdexcept>
#include <string>

namespace zb {

// An error whose message is final: whoever throws it has already translated it (L10n::text) or
// built it in the display language. Callers show it unchanged.
class RenderError : public std::runtime_error {
  public:
    enum class Cause {
        other,
        // The source movie lacks the picture asked for (its file ends before the picture's data):
        // a viewer shows the message in place of the picture instead of the last one it had.
        damagedMedium,
    };

    explicit RenderError(const std::string& message, Cause cause = Cause::other)
        : std::runtime_error(message), cause_(cause) {}
    std::string message() const { return what(); }
    Cause cause() const { return cause_; }

  private:
    Cause cause_;
};

} // namespace zb
