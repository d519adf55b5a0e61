// Resources of the running executable: the bytes of one (type, id) from the
// resource module that the build embedded into the program file.
//
// The program file is the first string of the command line (DosGetEnv), as
// for every other reader of the executable; the module is walked with the
// same checked reads as the animation locator uses.
#include "api/exemodule.h"
#include "api/kernel.h"
#include "api/runtime.h"

namespace {

// Reads cb bytes from the file pointer on (DosRead moves at most 65,535 at once).
BOOL ReadAll(HFILE hf, PBYTE pb, ULONG cb) {
    while (cb > 0) {
        const USHORT cbPart = cb > 0xFFFFu ? static_cast<USHORT>(0xFFFFu) : static_cast<USHORT>(cb);
        USHORT cbRead = 0;
        if (DosRead(hf, pb, cbPart, &cbRead) != NO_ERROR || cbRead != cbPart) return FALSE;
        pb += cbPart;
        cb -= cbPart;
    }
    return TRUE;
}

}  // namespace

USHORT DosGetResource2(HMODULE hmod, USHORT idType, USHORT idName, PVOID* ppData, PULONG pcb) {
    if (!ppData) return ERROR_INVALID_PARAMETER;
    *ppData = nullptr;
    if (pcb) *pcb = 0;
    if (hmod != NULLHANDLE) return ERROR_INVALID_HANDLE;  // the executable is the only module

    const HFILE hf = ExeOpenProgram();
    if (hf == 0) return ERROR_RESOURCE_NOT_FOUND;

    EXEMODULE mod;
    EXERESOURCE res;
    USHORT rc = ERROR_RESOURCE_NOT_FOUND;
    // The whole of the data must lie in the module, not only its start.
    if (ExeFindModule(hf, &mod) && ExeFindResource(hf, &mod, idType, idName, &res) &&
        res.cb <= static_cast<ULONG>(mod.ulBase + mod.cb - res.ulPos)) {
        ULONG ulNew = 0;
        PBYTE pb = static_cast<PBYTE>(RtAlloc(res.cb));
        if (!pb) {
            rc = ERROR_NOT_ENOUGH_MEMORY;
        } else if (DosChgFilePtr(hf, static_cast<LONG>(res.ulPos), FILE_BEGIN, &ulNew) != NO_ERROR ||
                   ulNew != res.ulPos || !ReadAll(hf, pb, res.cb)) {
            RtFree(pb);
            rc = ERROR_READ_FAULT;
        } else {
            *ppData = pb;
            if (pcb) *pcb = res.cb;
            rc = NO_ERROR;
        }
    }
    DosClose(hf);
    return rc;
}

USHORT DosFreeResource(PVOID pData) {
    if (!pData) return ERROR_INVALID_PARAMETER;
    RtFree(pData);
    return NO_ERROR;
}
