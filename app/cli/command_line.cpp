// The animation's name rule and the version text of both programs.
#include "command_line.h"

#include <cstdio>
#include <cstring>

#include "api/runtime.h"

namespace {

const char kExtension[] = ".FLI";

// The name buffer is at least this long; a longer argument gets a block that
// fits it whole.
constexpr std::size_t kNameBuffer = 200;

}  // namespace

PSZ AnimationName(PCSZ pszArg) {
    const std::size_t cch = std::strlen(pszArg);
    const bool fAppend = std::strchr(pszArg, '.') == nullptr;
    std::size_t cb = cch + (fAppend ? sizeof(kExtension) - 1 : 0) + 1;
    if (cb < kNameBuffer) cb = kNameBuffer;
    if (cb > 0xFFFFFFFFu) return nullptr;
    PSZ pszName = static_cast<PSZ>(RtAlloc(static_cast<ULONG>(cb)));
    if (!pszName) return nullptr;
    std::memcpy(pszName, pszArg, cch + 1);
    if (fAppend) std::memcpy(pszName + cch, kExtension, sizeof(kExtension));
    return pszName;
}

BOOL PrintVersion(const char* pszProgram) {
    std::printf("%s (ZOETRA) %s\n", pszProgram, ZOETRA_VERSION);
    std::printf("Copyright (c) the ZOETRA developers.\n");
    std::printf("Released under the MIT licence: free to use, change and share, without warranty.\n");
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
