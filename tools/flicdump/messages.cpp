// flicdump's messages.
#include "messages.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"

void EscapeName(const char* pszName, char* psz, size_t cb) {
    static const char kEllipsis[] = "...";
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszName); *p; ++p) {
        char sz[16];
        const unsigned char c = *p;
        if (c == '\n') {
            std::snprintf(sz, sizeof sz, "\\n");
        } else if (c == '\t') {
            std::snprintf(sz, sizeof sz, "\\t");
        } else if (c == '\\') {
            std::snprintf(sz, sizeof sz, "\\\\");
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(sz, sizeof sz, "\\x%02X", c);
        } else if (c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) {
            // U+0080 to U+009F: terminal controls too (CSI is U+009B)
            std::snprintf(sz, sizeof sz, "\\xC2\\x%02X", p[1]);
            ++p;
        } else {
            sz[0] = static_cast<char>(c);
            sz[1] = 0;
        }
        const size_t cch = std::strlen(sz);
        if (n + cch + sizeof kEllipsis > cb) {
            std::memcpy(psz + n, kEllipsis, sizeof kEllipsis);
            return;
        }
        std::memcpy(psz + n, sz, cch);
        n += cch;
    }
    psz[n] = 0;
}

namespace {

// The reason a name cannot be opened, as the file system tells it; null when
// it tells nothing more than the open did.
const char* WhyNotOpened(const char* pszName) {
    struct stat st;
    if (::stat(pszName, &st) != 0) {
        switch (errno) {
        case ELOOP: return "cannot open: too many levels of symbolic links";
        case EACCES: return "cannot open: permission denied";
        default: return nullptr;
        }
    }
    if (S_ISDIR(st.st_mode)) return "cannot open: is a directory";
    if (!S_ISREG(st.st_mode)) return "cannot open: not a regular file";
    return nullptr;
}

// The length of the file pszName names, as the player's open finds it; -1
// when it cannot be had.
long FileLength(const char* pszName) {
    HFILE hf = 0;
    USHORT usAction = 0;
    if (DosOpen(pszName, &hf, &usAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, 0) != NO_ERROR)
        return -1;
    ULONG ul = 0;
    const BOOL fOk = DosChgFilePtr(hf, 0, FILE_END, &ul) == NO_ERROR;
    DosClose(hf);
    return fOk ? static_cast<long>(ul) : -1;
}

// A side of the picture outside 1 to 32,767 (the field is read as a signed
// 16-bit number): its value as stored, or -1 when it is in range.
long SideOutOfRange(SHORT s) { return s >= 1 ? -1 : static_cast<long>(static_cast<USHORT>(s)); }

}  // namespace

void AppendedNameReason(const char* pszArg, char* psz, size_t cb) {
    static const char kRule[] = "cannot open: no such file (\".FLI\" is added to a name without a dot";
    struct stat st;
    if (::stat(pszArg, &st) != 0) {
        std::snprintf(psz, cb, "%s)", kRule);
        return;
    }
    char szArg[512];
    EscapeName(pszArg, szArg, sizeof szArg);
    if (S_ISDIR(st.st_mode)) {
        std::snprintf(psz, cb, "%s; %s is a directory)", kRule, szArg);
    } else if (!S_ISREG(st.st_mode)) {
        std::snprintf(psz, cb, "%s; %s is not a regular file)", kRule, szArg);
    } else {
        // "./" before the last component gives the name a dot and keeps the file.
        const char* pszSlash = std::strrchr(pszArg, '/');
        const char* pszBase = pszSlash ? pszSlash + 1 : pszArg;
        char szFolder[512], szBase[512];
        std::snprintf(szFolder, sizeof szFolder, "%.*s", static_cast<int>(pszBase - pszArg), pszArg);
        EscapeName(szFolder, szArg, sizeof szArg);
        EscapeName(pszBase, szBase, sizeof szBase);
        std::snprintf(psz, cb, "%s; %s./%s names the file itself)", kRule, szArg, szBase);
    }
}

void OpenFailureReason(FlicStatus st, const FLICSEQUENCE* ps, const char* pszName, char* psz, size_t cb) {
    FlicStatusText(st, ps, psz, cb);
    const bool fFile = pszName && !FlicIsResourceName(pszName);
    if (st == FlicStatus::CannotOpen && fFile) {
        if (const char* pszWhy = WhyNotOpened(pszName)) std::snprintf(psz, cb, "%s", pszWhy);
    } else if (st == FlicStatus::Truncated && fFile) {
        const long l = FileLength(pszName);
        if (l >= 0) std::snprintf(psz, cb, "truncated: %s ends at byte %ld", l < 128 ? "the header" : "frame 1", l);
    } else if (st == FlicStatus::PictureSize && ps) {
        const long lWidth = SideOutOfRange(ps->refusal.sWidth), lHeight = SideOutOfRange(ps->refusal.sHeight);
        if (lWidth >= 0)
            std::snprintf(psz, cb, "width %ld is out of range (1 to 32,767)", lWidth);
        else if (lHeight >= 0)
            std::snprintf(psz, cb, "height %ld is out of range (1 to 32,767)", lHeight);
    }
}

void FrameFailureReason(const FLICSEQUENCE* ps, long lStep, char* psz, size_t cb) {
    const int iRecord = ps->sFrame + 1;
    // The read that failed was at most this long and the file pointer stands
    // at most that far before the byte that failed: reading as much again
    // meets an input error again, the end of the file at once, or bytes.
    constexpr USHORT kProbe = 0xFFFF;
    PBYTE pb = static_cast<PBYTE>(RtAlloc(kProbe));
    const BOOL fProbed = pb != nullptr;
    USHORT cbRead = 0;
    const USHORT rc = fProbed ? DosRead(ps->hf, pb, kProbe, &cbRead) : NO_ERROR;
    RtFree(pb);
    ULONG ulPos = 0;
    if (rc != NO_ERROR) {
        std::snprintf(psz, cb, "frame record %d (step %ld) cannot be read", iRecord, lStep);
    } else if (fProbed && cbRead == 0 && DosChgFilePtr(ps->hf, 0, FILE_CURRENT, &ulPos) == NO_ERROR) {
        std::snprintf(psz, cb, "frame record %d (step %ld) is truncated: the file ends at byte %lu", iRecord, lStep,
                      static_cast<unsigned long>(ulPos));
    } else {
        std::snprintf(psz, cb, "frame record %d (step %ld) cannot be decoded: damaged", iRecord, lStep);
    }
}
