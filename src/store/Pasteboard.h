#pragma once

// The system clipboard as the store sees it: data under named types. The application hands in
// the adapter of the desktop's clipboard (QtPasteboard), tests a fake.

#include <optional>
#include <string>
#include <string_view>

namespace zb {

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;

    // Whether the clipboard offers data of `type`.
    virtual bool offers(std::string_view type) const = 0;
    // The data stored under `type`; none when the clipboard has no such data.
    virtual std::optional<std::string> data(std::string_view type) const = 0;
    // Empties the clipboard.
    virtual void clearContents() = 0;
    // Stores `bytes` under `type`, the only entry; false when the clipboard refused it.
    virtual bool setData(std::string bytes, std::string_view type) = 0;
};

} // namespace zb
