// flicdump: decodes an FLI animation exactly as the player does and shows the
// result.
//
//   flicdump [--frames N] [--rects] [--null] FILE   (options also after FILE;
//                                                    "--" ends the options)
//
// It goes the player's own road (flic_sequence.h): frame 1, then N - 1 further
// steps with the player's frame counter, after the ring frame back to the loop
// position and frame 2. N defaults to frames + 1, one whole cycle back to
// frame 1. "#id" names an animation stored in this program.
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

#include "api/runtime.h"
#include "flic_sequence.h"

namespace {

const char* g_pszProgram = "flicdump";

void Usage() { std::fprintf(stderr, "usage: %s [--frames N] [--rects] [--null] FILE\n", g_pszProgram); }

// A wrong command line: the reason and the usage line; exit status 2.
int BadCommandLine(const char* pszReason) {
    std::fprintf(stderr, "%s: %s\n", g_pszProgram, pszReason);
    Usage();
    return 2;
}

void Fail(const char* pszName, const char* pszReason) {
    std::fprintf(stderr, "%s: %s: %s\n", g_pszProgram, pszName, pszReason);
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
    FLICSEQUENCE seq;
    const FlicStatus st = FlicSeqOpen(&seq, pszName);
    if (st != FlicStatus::Ok) {
        char szReason[128];
        FlicStatusText(st, &seq, szReason, sizeof szReason);
        Fail(pszName, szReason);
        return 1;
    }
    const FLICHEADER* ph = seq.leadIn.pHeader;
    if (lSteps == 0) lSteps = ph->frames > 0 ? ph->frames + 1L : 1L;

    const ULONG cbFrame = static_cast<ULONG>(ph->width) * static_cast<ULONG>(ph->height);
    Dump d{output, nullptr, nullptr, ph, nullptr};
    int rc = 0;
    if (!FlicSeqFirstFrame(&seq) ||
        (output == Output::Pictures && !(d.pbStep = static_cast<PBYTE>(RtAlloc(cbFrame + 768u))))) {
        Fail(pszName, "not enough memory");
        rc = 1;
    }
    d.pbFrame = seq.pbFrame;
    d.pct = seq.pct;

    RECTL rcl{0, 0, ph->width, ph->height};
    for (long lStep = 1; rc == 0 && lStep <= lSteps; ++lStep) {
        if (lStep > 1 && !FlicSeqNextFrame(&seq, &rcl)) {
            char szReason[128];
            std::snprintf(szReason, sizeof szReason,
                          "frame record %d (step %ld) cannot be decoded: damaged or truncated", seq.sFrame + 1, lStep);
            std::fflush(stdout);
            Fail(pszName, szReason);
            rc = 1;
            break;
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
    FlicSeqClose(&seq);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kFramesNeeds[] = "--frames needs a whole number of 1 or more";
    long lSteps = 0;  // 0: frames + 1, known once the header is read
    Output output = Output::Pictures;
    BOOL fRects = FALSE, fNull = FALSE;
    BOOL fNoMore = FALSE;  // after "--": no more options
    const char* pszName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const BOOL fOption = !fNoMore && a[0] == '-' && a[1] != 0;
        if (!fOption) {
            if (pszName) return BadCommandLine("more than one FILE given");
            pszName = a;
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!ParseCount(i + 1 < argc ? argv[i + 1] : nullptr, &lSteps)) return BadCommandLine(kFramesNeeds);
            ++i;
        } else if (std::strncmp(a, "--frames=", 9) == 0) {
            if (!ParseCount(a + 9, &lSteps)) return BadCommandLine(kFramesNeeds);
        } else if (std::strcmp(a, "--rects") == 0) {
            fRects = TRUE;
        } else if (std::strcmp(a, "--null") == 0) {
            fNull = TRUE;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            Usage();
            return 0;
        } else if (std::strcmp(a, "--") == 0) {
            fNoMore = TRUE;  // what follows is FILE, even when it begins with "-"
        } else {
            char szReason[256];
            std::snprintf(szReason, sizeof szReason, "unknown option %s", a);
            return BadCommandLine(szReason);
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

    return Run(pszName, lSteps, output);
}
