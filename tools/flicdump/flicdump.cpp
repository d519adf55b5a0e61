// flicdump: decodes an FLI animation exactly as the player does and shows the
// result.
//
//   flicdump [--frames N] [--rects] [--null] FILE
//
// Frame 1 comes from ReadLeadIn and DecodeFirstFrame, then N - 1 further steps
// from DecodeDeltaFrame with the player's frame counter: after the ring frame
// the file pointer moves back to the loop position and frame 2 follows again.
// N defaults to frames + 1, one whole cycle back to frame 1.
//
// For every step standard output receives the picture (height lines of width
// palette indices, the file's top line first) and then the palette (red,
// green, blue of the 256 colour-table entries, 8 bits each). --rects writes
// one line "xLeft yBottom xRight yTop" per step instead (the dirty rectangle;
// frame 1 gives the whole frame); --null decodes and writes nothing.
//
// Exit status 0 on success; 1 with one line on standard error when FILE cannot
// be opened or played, or a frame cannot be decoded (the steps before it are
// written); 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_decode.h"
#include "flic_locator.h"

namespace {

const char* g_pszProgram = "flicdump";

void Usage() {
    std::fprintf(stderr, "usage: %s [--frames N] [--rects] [--null] FILE\n", g_pszProgram);
}

void Fail(const char* pszName, const char* pszReason) {
    std::fprintf(stderr, "%s: %s: %s\n", g_pszProgram, pszName, pszReason);
}

const char* OpenErrorText(USHORT rc) {
    switch (rc) {
        case ERROR_FILE_NOT_FOUND: return "cannot open: no such file";
        case ERROR_PATH_NOT_FOUND: return "cannot open: no such folder";
        case ERROR_ACCESS_DENIED: return "cannot open: access denied (or not a file)";
        case ERROR_SHARING_VIOLATION: return "cannot open: in use by another program";
        case ERROR_TOO_MANY_OPEN_FILES: return "cannot open: too many open files";
        case ERROR_FILENAME_EXCED_RANGE: return "cannot open: name too long";
        case ERROR_NOT_ENOUGH_MEMORY: return "cannot open: not enough memory";
        default: return "cannot open";
    }
}

}  // namespace

// ---- opening the source ------------------------------------------------------
// "#id": an animation stored in the executable.
static HFILE OpenEmbeddedSource(const char* pszName, const char** ppszReason) {
    HFILE hf = OpenEmbeddedFlic(RT_FLIC, FlicResourceIdFromName(pszName + 1));
    if (hf == 0) *ppszReason = "no such animation stored in this program";
    return hf;
}

// Opens the animation that a name designates, as the player does: a file name,
// or "#" and the id of an animation stored in the executable. Returns its
// handle, or 0 with *ppszReason set to the reason.
static HFILE OpenSource(const char* pszName, const char** ppszReason) {
    if (pszName[0] == '#') return OpenEmbeddedSource(pszName, ppszReason);
    HFILE hf = 0;
    USHORT usAction = 0;
    USHORT rc = DosOpen(pszName, &hf, &usAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0);
    if (rc != NO_ERROR || hf == 0) {
        *ppszReason = OpenErrorText(rc);
        return 0;
    }
    return hf;
}

namespace {

// Why ReadLeadIn refused the animation, from what its lead-in block holds
// (zero where the file ended before 154 bytes).
void LeadInFailure(const FLICHEADER* ph, char* psz, size_t cb) {
    if (!ph) {
        std::snprintf(psz, cb, "not enough memory");
    } else if (ph->magic != FLI_MAGIC) {
        std::snprintf(psz, cb, "not an FLI animation (magic 0x%04X, 0xAF11 expected)", ph->magic);
    } else if (ph->depth != 8) {
        std::snprintf(psz, cb, "cannot play %u bits per pixel (8 expected)", ph->depth);
    } else if (ph->width <= 0 || ph->height <= 0 || static_cast<long>(ph->width) * ph->height > 65535) {
        std::snprintf(psz, cb, "cannot play a %d x %d picture (at most 65,535 pixels)", ph->width, ph->height);
    } else {
        std::snprintf(psz, cb, "frame 1 is damaged or truncated");
    }
}

enum class Output { Pictures, Rects, None };

struct Dump {
    Output output;
    PBYTE pbFrame;
    PCOLORTABLE pct;
    const FLICHEADER* ph;
    PBYTE pbStep;  // one step's output: picture and palette
};

BOOL WriteStep(const Dump& d, const RECTL& rcl) {
    if (d.output == Output::None) return TRUE;
    if (d.output == Output::Rects)
        return std::printf("%ld %ld %ld %ld\n", static_cast<long>(rcl.xLeft), static_cast<long>(rcl.yBottom),
                           static_cast<long>(rcl.xRight), static_cast<long>(rcl.yTop)) > 0;
    const size_t cx = static_cast<size_t>(d.ph->width), cy = static_cast<size_t>(d.ph->height);
    PBYTE pb = d.pbStep;
    for (size_t line = 0; line < cy; ++line, pb += cx) std::memcpy(pb, d.pbFrame + cx * (cy - 1 - line), cx);
    const BYTE* pe = reinterpret_cast<const BYTE*>(d.pct) + COLORTABLE_ENTRY(0);
    for (int i = 0; i < 256; ++i, pe += 3, pb += 3) {
        pb[0] = pe[2];  // bRed
        pb[1] = pe[1];  // bGreen
        pb[2] = pe[0];  // bBlue
    }
    size_t cb = static_cast<size_t>(pb - d.pbStep);
    return std::fwrite(d.pbStep, 1, cb, stdout) == cb;
}

// Parses a positive decimal count.
BOOL ParseCount(const char* psz, long* pl) {
    if (!psz || !*psz) return FALSE;
    char* pEnd = nullptr;
    errno = 0;
    long l = std::strtol(psz, &pEnd, 10);
    if (errno != 0 || *pEnd != 0 || l < 1) return FALSE;
    *pl = l;
    return TRUE;
}

int Run(const char* pszName, long lSteps, Output output) {
    const char* pszReason = "cannot open";
    HFILE hf = OpenSource(pszName, &pszReason);
    if (hf == 0) {
        Fail(pszName, pszReason);
        return 1;
    }

    PFLICHEADER ph = nullptr;
    USHORT cColors = 0;
    PBYTE pbPalette = nullptr;
    PCHUNKHEADER pch = nullptr;
    PBYTE pbData = nullptr;
    ULONG ulLoop = 0;
    if (!ReadLeadIn(hf, &ph, &cColors, &pbPalette, &pch, &pbData, &ulLoop)) {
        char szReason[128];
        LeadInFailure(ph, szReason, sizeof szReason);
        Fail(pszName, szReason);
        RtFree(ph);
        DosClose(hf);
        return 1;
    }

    if (lSteps < 0) lSteps = ph->frames > 0 ? ph->frames + 1L : 1L;

    // Frame 1, then the colour table, as the playback thread builds them.
    const USHORT cbFrame = static_cast<USHORT>(ph->width * ph->height);
    Dump d{output, static_cast<PBYTE>(RtAlloc(cbFrame)), nullptr, ph, nullptr};
    if (d.pbFrame) DecodeFirstFrame(d.pbFrame, pbData, ph, pch);
    RtFree(pch);
    RtFree(pbData);
    d.pct = static_cast<PCOLORTABLE>(RtAlloc(CB_COLORTABLE(cColors)));
    if (d.pct) {
        d.pct->cbFix = CB_COLORTABLE_FIX;
        d.pct->cx = static_cast<USHORT>(ph->width);
        d.pct->cy = static_cast<USHORT>(ph->height);
        d.pct->cPlanes = 1;
        d.pct->cBitCount = ph->depth;
        std::memcpy(reinterpret_cast<PBYTE>(d.pct) + COLORTABLE_ENTRY(0), pbPalette, 3u * cColors);
    }
    RtFree(pbPalette);
    if (output == Output::Pictures) d.pbStep = static_cast<PBYTE>(RtAlloc(cbFrame + 768u));

    int rc = 0;
    if (!d.pbFrame || !d.pct || (output == Output::Pictures && !d.pbStep)) {
        Fail(pszName, "not enough memory");
        rc = 1;
    }

    RECTL rcl{0, 0, ph->width, ph->height};
    SHORT sCounter = 0;
    for (long lStep = 1; rc == 0 && lStep <= lSteps; ++lStep) {
        if (lStep > 1) {
            if (ph->frames > sCounter) {
                ++sCounter;
            } else {
                ULONG ulPos;
                DosChgFilePtr(hf, static_cast<LONG>(ulLoop), FILE_BEGIN, &ulPos);
                sCounter = 1;
            }
            if (!DecodeDeltaFrame(hf, d.pbFrame, &rcl, ph, d.pct)) {
                char szReason[128];
                std::snprintf(szReason, sizeof szReason,
                              "frame record %d (step %ld) cannot be decoded: damaged or truncated", sCounter + 1,
                              lStep);
                std::fflush(stdout);
                Fail(pszName, szReason);
                rc = 1;
                break;
            }
        }
        if (!WriteStep(d, rcl)) {
            Fail("standard output", std::strerror(errno));
            rc = 1;
        }
    }
    if (rc == 0 && std::fflush(stdout) != 0) {
        Fail("standard output", std::strerror(errno));
        rc = 1;
    }

    RtFree(d.pbStep);
    RtFree(d.pct);
    RtFree(d.pbFrame);
    RtFree(ph);
    DosClose(hf);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    long lSteps = 0;  // 0: frames + 1
    Output output = Output::Pictures;
    BOOL fRects = FALSE, fNull = FALSE;
    const char* pszName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!pszName && std::strcmp(a, "--frames") == 0) {
            if (!ParseCount(i + 1 < argc ? argv[i + 1] : nullptr, &lSteps)) {
                std::fprintf(stderr, "%s: --frames needs a whole number of 1 or more\n", g_pszProgram);
                Usage();
                return 2;
            }
            ++i;
        } else if (!pszName && std::strncmp(a, "--frames=", 9) == 0) {
            if (!ParseCount(a + 9, &lSteps)) {
                std::fprintf(stderr, "%s: --frames needs a whole number of 1 or more\n", g_pszProgram);
                Usage();
                return 2;
            }
        } else if (!pszName && std::strcmp(a, "--rects") == 0) {
            fRects = TRUE;
        } else if (!pszName && std::strcmp(a, "--null") == 0) {
            fNull = TRUE;
        } else if (!pszName && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            Usage();
            return 0;
        } else if (!pszName && a[0] == '-' && a[1] == '-' && a[2] == 0 && i + 1 < argc) {
            pszName = argv[++i];
        } else if (!pszName && a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "%s: unknown option %s\n", g_pszProgram, a);
            Usage();
            return 2;
        } else if (!pszName) {
            pszName = a;
        } else {
            std::fprintf(stderr, "%s: more than one FILE given\n", g_pszProgram);
            Usage();
            return 2;
        }
    }
    if (!pszName) {
        Usage();
        return 2;
    }
    if (fNull)
        output = Output::None;
    else if (fRects)
        output = Output::Rects;

    if (lSteps == 0) {
        // the default needs the header: frames + 1, decided once it is read
        lSteps = -1;
    }
    return Run(pszName, lSteps, output);
}
