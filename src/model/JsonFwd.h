#pragma once

// The light include for record headers: they declare their JSON functions against this.
#include <nlohmann/json_fwd.hpp>

namespace zb {
using Json = nlohmann::json;
}
