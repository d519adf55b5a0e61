// The templates of the executable's resource module.
#pragma once

#include <atomic>
#include <vector>

#include "api/api.h"

namespace zoetra::pm {

// Loads resource (type, id) of hmod into *pOut. False when it is missing.
bool LoadResourceBytes(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
// Where the templates come from instead of the executable's resource module
// while it is set: only the tests set it (SetResourceSourceForTesting,
// test_support/controls_test_support.h); in the programs it stays null.
typedef bool (*ResourceSource)(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
extern std::atomic<ResourceSource> g_resourceSource;

}  // namespace zoetra::pm
