#pragma once

#include <stdexcept>
#include <string>

namespace zb {

// An error whose message is final: whoever throws it has already translated it (L10n::text) or
// built it in the display language. Callers show it unchanged.
class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace zb
