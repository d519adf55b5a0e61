// Locating an animation stored in the executable: the program's file name from
// the command line, the resource module inside the file, and the walk through
// its tables to the resource's data.
#include "flic_locator.h"

#include "api/exemodule.h"
#include "api/kernel.h"

USHORT FlicResourceIdFromName(PCSZ pszAfterHash) {
    if (!pszAfterHash) return 0;
    PCSZ psz = pszAfterHash;
    while (*psz == ' ' || *psz == '\t') ++psz;
    BOOL fNegative = FALSE;
    if (*psz == '+' || *psz == '-') {
        fNegative = *psz == '-';
        ++psz;
    }
    ULONG ulValue = 0;  // unsigned, so that overflow wraps
    for (; *psz >= '0' && *psz <= '9'; ++psz) ulValue = ulValue * 10u + static_cast<ULONG>(*psz - '0');
    if (fNegative) ulValue = 0u - ulValue;
    return static_cast<USHORT>(ulValue & 0xFFFFu);
}

HFILE OpenEmbeddedFlic(USHORT usType, USHORT usId) {
    const HFILE hf = ExeOpenProgram();
    if (hf == 0) return 0;

    EXEMODULE mod;
    EXERESOURCE res;
    if (ExeFindModule(hf, &mod) && ExeFindResource(hf, &mod, usType, usId, &res)) {
        ULONG ulNew = 0;
        if (DosChgFilePtr(hf, static_cast<LONG>(res.ulPos), FILE_BEGIN, &ulNew) == NO_ERROR && ulNew == res.ulPos)
            return hf;
    }
    DosClose(hf);
    return 0;
}
