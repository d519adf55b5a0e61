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

namespace {

PSZ NameBlock(PCSZ pszPrefix, PCSZ pszArg, PCSZ pszSuffix) {
    const std::size_t cchPrefix = std::strlen(pszPrefix), cch = std::strlen(pszArg), cchSuffix = std::strlen(pszSuffix);
    std::size_t cb = cchPrefix + cch + cchSuffix + 1;
    if (cb < kNameBuffer) cb = kNameBuffer;
    if (cb > 0xFFFFFFFFu) return nullptr;
    PSZ pszName = static_cast<PSZ>(RtAlloc(static_cast<ULONG>(cb)));
    if (!pszName) return nullptr;
    std::memcpy(pszName, pszPrefix, cchPrefix);
    std::memcpy(pszName + cchPrefix, pszArg, cch);
    std::memcpy(pszName + cchPrefix + cch, pszSuffix, cchSuffix + 1);
    return pszName;
}

}  // namespace

PSZ ExactFileName(PCSZ pszArg) { return NameBlock(pszArg[0] == '#' ? "./" : "", pszArg, ""); }

PSZ AnimationName(PCSZ pszArg) { return NameBlock("", pszArg, std::strchr(pszArg, '.') == nullptr ? kExtension : ""); }

BOOL PrintVersion(const char* pszProgram) {
    std::printf("%s (ZOETRA) %s\n", pszProgram, ZOETRA_VERSION);
    std::printf("Copyright (c) the ZOETRA developers.\n");
    std::printf("Released under the MIT licence: free to use, change and share, without warranty.\n");
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
