// Templates from the executable's resource module, or from a test's source.
#include "controls/resources.h"

#include <atomic>

namespace zoetra::pm {

std::atomic<ResourceSource> g_resourceSource{nullptr};

bool LoadResourceBytes(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut) {
    pOut->clear();
    if (ResourceSource src = g_resourceSource.load()) return src(hmod, idType, idName, pOut);
    PVOID p = nullptr;
    ULONG cb = 0;
    if (DosGetResource2(hmod, idType, idName, &p, &cb) != NO_ERROR || !p) return false;
    const BYTE* b = static_cast<const BYTE*>(p);
    pOut->assign(b, b + cb);
    DosFreeResource(p);
    return true;
}

}  // namespace zoetra::pm
