// The platform's system colours and colour indexes as XRGB.
#pragma once

#include <cstdint>

#include "api/api.h"

namespace zoetra::pm {

// System colours and colour indexes as XRGB; false for an unknown value.
bool ColorToRgb(LONG lColor, std::uint32_t* prgb);

}  // namespace zoetra::pm
