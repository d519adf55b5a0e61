// TEST-ONLY: templates that a test supplies to the controls. Only tests
// link its library (zoetra_pm_test_support); no program carries it.
#pragma once

#include <vector>

#include "api/api.h"

namespace zoetra::pm {

// The controls take their menu, accelerator, dialog and icon templates from
// source instead of the executable's resource module: a source that returns
// false leaves the resource missing. Null restores the resource module.
typedef bool (*ResourceSource)(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
void SetResourceSourceForTesting(ResourceSource source);

}  // namespace zoetra::pm
