// What zoetra and flicdump say of an animation they cannot play.
#include "failure_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (2 to 4 bytes), or 0 when
// it is not one: a stray continuation byte, an overlong form, a surrogate, a
// code point above U+10FFFF or a sequence cut short.
size_t Utf8Length(const unsigned char* p) {
    const unsigned char c = p[0];
    size_t n;
    unsigned long cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // the terminating zero stops here too
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// One piece of an escaped name into sz: the escape of the byte or sequence at
// p, or the text itself; returns the bytes of the name it stands for.
size_t EscapePiece(const unsigned char* p, char* sz, size_t cb) {
    const unsigned char c = *p;
    if (c == '\n') return std::snprintf(sz, cb, "\\n"), 1;
    if (c == '\t') return std::snprintf(sz, cb, "\\t"), 1;
    if (c == '\\') return std::snprintf(sz, cb, "\\\\"), 1;
    if (c < 0x80 && c >= 0x20 && c != 0x7F) return std::snprintf(sz, cb, "%c", c), 1;
    const size_t n = c < 0x80 ? 0 : Utf8Length(p);
    // U+0080 to U+009F are the C1 controls (CSI is U+009B) in their UTF-8 form
    if (n == 0 || (c == 0xC2 && p[1] <= 0x9F)) {
        if (n == 2) return std::snprintf(sz, cb, "\\x%02X\\x%02X", c, p[1]), 2;
        return std::snprintf(sz, cb, "\\x%02X", c), 1;  // a control, or a byte that is not UTF-8
    }
    std::memcpy(sz, p, n);
    sz[n] = 0;
    return n;
}

}  // namespace

void EscapeName(const char* pszName, char* psz, size_t cb) {
    static const char kEllipsis[] = "...";
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszName); *p;) {
        char sz[16];
        p += EscapePiece(p, sz, sizeof sz);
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
    } else if (st == FlicStatus::Truncated && ps) {
        const ULONG ul = ps->ulStopPos;
        if (ul == 0)
            std::snprintf(psz, cb, "empty: an FLI animation begins with a 128-byte header");
        else
            std::snprintf(psz, cb, "truncated: %s ends at byte %lu", ul < 128 ? "the header" : "frame 1",
                          static_cast<unsigned long>(ul));
    } else if (st == FlicStatus::PictureSize && ps) {
        const long lWidth = SideOutOfRange(ps->refusal.sWidth), lHeight = SideOutOfRange(ps->refusal.sHeight);
        if (lWidth >= 0)
            std::snprintf(psz, cb, "width %ld is out of range (1 to 32,767)", lWidth);
        else if (lHeight >= 0)
            std::snprintf(psz, cb, "height %ld is out of range (1 to 32,767)", lHeight);
    }
}

void DescribeOpenFailure(FlicStatus st, const FLICSEQUENCE* ps, const char* pszArg, const char* pszName, char* psz,
                         size_t cb) {
    OpenFailureReason(st, ps, pszName, psz, cb);
    // A name that the rule lengthened, and that is not there so: say so.
    if (st == FlicStatus::CannotOpen && ps && ps->usOpenError == ERROR_FILE_NOT_FOUND && pszArg &&
        std::strcmp(pszName, pszArg) != 0)
        AppendedNameReason(pszArg, psz, cb);
}

void FrameFailureReason(FlicStatus st, const FLICSEQUENCE* ps, long lStep, char* psz, size_t cb) {
    const int iRecord = ps->sFrame + 1;
    char szReason[128];
    switch (st) {
    case FlicStatus::Truncated:
        std::snprintf(szReason, sizeof szReason, "is truncated: the file ends at byte %lu",
                      static_cast<unsigned long>(ps->ulStopPos));
        break;
    case FlicStatus::CannotRead: std::snprintf(szReason, sizeof szReason, "cannot be read"); break;
    default: {
        char szWhy[96];
        FlicStatusText(st, ps, szWhy, sizeof szWhy);
        std::snprintf(szReason, sizeof szReason, "cannot be decoded: %s", szWhy);
        break;
    }
    }
    std::snprintf(psz, cb, "frame record %d (step %ld) %s", iRecord, lStep, szReason);
}
