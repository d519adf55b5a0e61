// The templates of the executable's resource module.
#pragma once

#include <vector>

#include "api/api.h"

namespace zoetra::pm {

// Loads resource (type, id) of hmod into *pOut. False when it is missing.
bool LoadResourceBytes(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
// Tests may supply the templates instead of the executable's resource
// module: a source that returns false falls back to nothing (the resource is
// missing). Null restores the resource module.
typedef bool (*ResourceSource)(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
void SetResourceSourceForTesting(ResourceSource source);

}  // namespace zoetra::pm
