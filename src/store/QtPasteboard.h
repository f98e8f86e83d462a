#pragma once

// The desktop's clipboard through QClipboard. A type "T" of the store is the MIME type
// "application/x-T", so two running editors exchange copied items.

#include "store/Pasteboard.h"

namespace zb {

class QtPasteboard : public Pasteboard {
  public:
    bool offers(std::string_view type) const override;
    std::optional<std::string> data(std::string_view type) const override;
    void clearContents() override;
    bool setData(std::string bytes, std::string_view type) override;
};

} // namespace zb
