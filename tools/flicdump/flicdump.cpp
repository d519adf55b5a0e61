// flicdump: decodes an FLI animation as the player does and shows the result.
//
//   flicdump [--frames N] [--rects | --null | --png PATTERN] FILE
//   flicdump --thumbnail SIZE FILE OUT
//   flicdump --help | --version
//
// Options may also follow FILE; "--" ends the options. FILE takes the
// player's name rule (AnimationName: ".FLI" appended to a name without a
// dot, any case matched), "#id" names an animation stored in this program
// and "-" is standard input.
//
// It goes the player's own road (flic_sequence.h): frame 1, then N - 1 further
// steps with the player's frame counter, after the ring frame back to the loop
// position and frame 2. N defaults to frames + 1, one whole cycle back to
// frame 1. A pipe is read once: it gives at most that one cycle.
//
// For every step standard output receives the picture (height lines of width
// palette indices, the file's top line first) and then the palette (red,
// green, blue of the 256 colour-table entries, 8 bits each). --rects writes
// one line "xLeft yBottom xRight yTop" per step instead (the changed
// rectangle, bottom-up, right and top exclusive; frame 1 gives the whole
// frame, "W H 0 0" no change); --null decodes and writes nothing; --png
// writes step k to the file PATTERN names with the number k, an indexed PNG
// with the animation's palette. --thumbnail writes frame 1 to OUT as a PNG
// scaled by a whole number to fit SIZE x SIZE.
//
// Exit status 0 on success; 1 with one line on standard error when FILE cannot
// be opened or played, a frame cannot be decoded (the steps before it are
// written) or the output cannot be written; 2 for a wrong command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "command_line.h"
#include "flic_sequence.h"
#include "messages.h"
#include "png_out.h"

namespace {

const char* g_pszProgram = "flicdump";

constexpr char kUsage[] =
    "usage: flicdump [--frames N] [--rects | --null | --png PATTERN] FILE\n"
    "       flicdump --thumbnail SIZE FILE OUT\n";

constexpr char kHelp[] =
    "Decodes the FLI animation FILE as the ZOETRA player does and writes what it decoded.\n"
    "FILE takes the player's name rule: \".FLI\" is appended to a name without a dot, and\n"
    "names are matched without regard to case. \"#302\" is the sample stored in flicdump,\n"
    "and \"-\" is standard input (a pipe is read once: at most one cycle, frames + 1 steps).\n"
    "\n"
    "Without an option, each step writes its picture (height rows of width palette\n"
    "indices, top row first) and its palette (256 x red, green, blue) to standard output.\n"
    "\n"
    "  --frames N          decode N steps (default: frames + 1, one cycle back to frame 1);\n"
    "                      after the ring frame the player's loop goes on with frame 2\n"
    "  --rects             write each step's changed rectangle as one line\n"
    "                      \"xLeft yBottom xRight yTop\": rows counted bottom-up, right\n"
    "                      and top exclusive; frame 1 gives \"0 0 W H\", no change \"W H 0 0\"\n"
    "  --null              only decode (for timing)\n"
    "  --png PATTERN       write step k as an indexed 8-bit PNG with the animation's own\n"
    "                      palette to the file PATTERN names with k (from 1): PATTERN holds\n"
    "                      one %d, %i or %u, with flags \"-+ 0\" and a width, e.g.\n"
    "                      frame-%04d.png; \"%%\" is a \"%\"\n"
    "  --thumbnail SIZE    write frame 1 of FILE to the PNG file OUT, scaled by a whole\n"
    "                      number to fit SIZE x SIZE (pixels repeated or every n-th kept,\n"
    "                      never blurred); FILE is taken as named\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "Exit status: 0 on success; 1 when FILE cannot be opened or played, a frame cannot be\n"
    "decoded (the steps before it are written) or an output cannot be written; 2 for a\n"
    "wrong command line.\n";

constexpr long kMaxThumbnail = 4096;

void Usage() { std::fputs(kUsage, stderr); }

// A wrong command line: the reason and the usage lines; exit status 2.
int BadCommandLine(const char* pszReason) {
    std::fprintf(stderr, "%s: %s\n", g_pszProgram, pszReason);
    Usage();
    return 2;
}

// One line on standard error; pszName is shown with its controls escaped.
void Fail(const char* pszName, const char* pszReason) {
    char szName[1024];
    EscapeName(pszName, szName, sizeof szName);
    std::fprintf(stderr, "%s: %s: %s\n", g_pszProgram, szName, pszReason);
}

enum class Output { Pictures, Rects, None, Png, Thumbnail };

struct Options {
    Output output = Output::Pictures;
    long lSteps = 0;               // 0: frames + 1, known once the header is read
    long lSize = 0;                // --thumbnail
    PNGPATTERN png{};              // --png
    const char* pszArg = nullptr;  // FILE as given
    const char* pszOut = nullptr;  // OUT of --thumbnail
};

// The animation being dumped: what it is called in messages, and whether it
// is a pipe (read once).
struct Source {
    FLICSEQUENCE seq;
    const char* pszShown;
    BOOL fOnce;
};

struct Dump {
    Output output;
    const FLICSEQUENCE* ps;
    const PNGPATTERN* pPng;
    PBYTE pbStep;  // one step's output: picture and palette
};

BOOL WriteRaw(const Dump& d) {
    const FLICHEADER* ph = d.ps->leadIn.pHeader;
    const size_t cx = static_cast<size_t>(ph->width), cy = static_cast<size_t>(ph->height);
    PBYTE pb = d.pbStep;
    for (size_t line = 0; line < cy; ++line, pb += cx) std::memcpy(pb, d.ps->pbFrame + cx * (cy - 1 - line), cx);
    ColorTableRgb(d.ps->pct, pb);
    const size_t cb = static_cast<size_t>(pb - d.pbStep) + 768;
    return std::fwrite(d.pbStep, 1, cb, stdout) == cb;
}

// Writes one step; FALSE after saying why it could not.
BOOL WriteStep(const Dump& d, long lStep, const RECTL& rcl) {
    switch (d.output) {
    case Output::None:
    case Output::Thumbnail: return TRUE;
    case Output::Rects:
        if (std::printf("%ld %ld %ld %ld\n", static_cast<long>(rcl.xLeft), static_cast<long>(rcl.yBottom),
                        static_cast<long>(rcl.xRight), static_cast<long>(rcl.yTop)) > 0)
            return TRUE;
        break;
    case Output::Pictures:
        if (WriteRaw(d)) return TRUE;
        break;
    case Output::Png: {
        char szFile[4096], szReason[256];
        if (!FormatPngName(*d.pPng, lStep, szFile, sizeof szFile)) {
            Fail(d.pPng->pszPattern, "the file name for a step is too long");
            return FALSE;
        }
        if (WriteFramePng(d.ps, szFile, szReason, sizeof szReason)) return TRUE;
        char szLine[320];
        std::snprintf(szLine, sizeof szLine, "cannot write: %s", szReason);
        Fail(szFile, szLine);
        return FALSE;
    }
    }
    Fail("standard output", std::strerror(errno));
    return FALSE;
}

// Opens FILE (or standard input) into ps; FALSE after saying why not.
BOOL OpenSource(const Options& o, Source* ps, PSZ* ppszName) {
    ps->fOnce = FALSE;
    if (std::strcmp(o.pszArg, "-") == 0) {
        ps->pszShown = "standard input";
        HFILE hf = 0;
        const USHORT rc = DosOpenStandardInput(&hf);
        if (rc != NO_ERROR) {
            Fail(ps->pszShown, rc == ERROR_ACCESS_DENIED    ? "cannot open: is a directory"
                               : rc == ERROR_INVALID_HANDLE ? "cannot open: it is closed"
                                                            : "cannot open");
            return FALSE;
        }
        ps->fOnce = ::lseek(STDIN_FILENO, 0, SEEK_CUR) < 0;
        const FlicStatus st = FlicSeqOpenHandle(&ps->seq, hf);
        if (st == FlicStatus::Ok) return TRUE;
        char szReason[128];
        OpenFailureReason(st, &ps->seq, nullptr, szReason, sizeof szReason);
        Fail(ps->pszShown, szReason);
        return FALSE;
    }
    // The thumbnailer names an existing file: it is taken as it is.
    *ppszName = o.output == Output::Thumbnail ? nullptr : AnimationName(o.pszArg);
    const char* pszName = o.output == Output::Thumbnail ? o.pszArg : *ppszName;
    ps->pszShown = pszName ? pszName : o.pszArg;
    if (!pszName) {
        Fail(ps->pszShown, "not enough memory");
        return FALSE;
    }
    const FlicStatus st = FlicSeqOpen(&ps->seq, pszName);
    if (st == FlicStatus::Ok) return TRUE;
    char szReason[1280];
    OpenFailureReason(st, &ps->seq, pszName, szReason, sizeof szReason);
    // A name that the rule lengthened, and that is not there so: say so.
    if (st == FlicStatus::CannotOpen && ps->seq.usOpenError == ERROR_FILE_NOT_FOUND &&
        std::strcmp(pszName, o.pszArg) != 0)
        AppendedNameReason(o.pszArg, szReason, sizeof szReason);
    Fail(ps->pszShown, szReason);
    return FALSE;
}

int Run(const Options& o) {
    Source src{};
    PSZ pszName = nullptr;
    if (!OpenSource(o, &src, &pszName)) {
        RtFree(pszName);
        return 1;
    }
    FLICSEQUENCE& seq = src.seq;
    const FLICHEADER* ph = seq.leadIn.pHeader;
    const long lCycle = ph->frames > 0 ? ph->frames + 1L : 1L;
    const long lSteps = o.output == Output::Thumbnail ? 1 : o.lSteps == 0 ? lCycle : o.lSteps;

    const ULONG cbFrame = static_cast<ULONG>(ph->width) * static_cast<ULONG>(ph->height);
    Dump d{o.output, &seq, &o.png, nullptr};
    int rc = 0;
    if (src.fOnce && lSteps > lCycle) {
        char szReason[128];
        std::snprintf(szReason, sizeof szReason, "a pipe is read once: at most %ld steps (one cycle), not %ld", lCycle,
                      lSteps);
        Fail(src.pszShown, szReason);
        rc = 1;
    } else if (!FlicSeqFirstFrame(&seq) ||
               (o.output == Output::Pictures && !(d.pbStep = static_cast<PBYTE>(RtAlloc(cbFrame + 768u))))) {
        Fail(src.pszShown, "not enough memory");
        rc = 1;
    }

    RECTL rcl{0, 0, ph->width, ph->height};
    for (long lStep = 1; rc == 0 && lStep <= lSteps; ++lStep) {
        if (lStep > 1 && !FlicSeqNextFrame(&seq, &rcl)) {
            char szReason[160];
            FrameFailureReason(&seq, lStep, szReason, sizeof szReason);
            std::fflush(stdout);
            Fail(src.pszShown, szReason);
            rc = 1;
            break;
        }
        if (!WriteStep(d, lStep, rcl)) rc = 1;
    }
    if (rc == 0 && o.output == Output::Thumbnail) {
        char szReason[256], szLine[320];
        if (!WriteThumbnailPng(&seq, static_cast<int>(o.lSize), o.pszOut, szReason, sizeof szReason)) {
            std::snprintf(szLine, sizeof szLine, "cannot write: %s", szReason);
            Fail(o.pszOut, szLine);
            rc = 1;
        }
    }
    if (rc == 0 && std::fflush(stdout) != 0) {
        Fail("standard output", std::strerror(errno));
        rc = 1;
    }

    RtFree(d.pbStep);
    FlicSeqClose(&seq);
    RtFree(pszName);
    return rc;
}

// Parses a decimal count from 1 to lMax.
BOOL ParseCount(const char* psz, long lMax, long* pl) {
    if (!psz || !*psz) return FALSE;
    char* pEnd = nullptr;
    errno = 0;
    long l = std::strtol(psz, &pEnd, 10);
    if (errno != 0 || *pEnd != 0 || l < 1 || l > lMax) return FALSE;
    *pl = l;
    return TRUE;
}

// The value of option pszOption: "--name=value", or the next argument.
const char* OptionValue(const char* pszOption, int argc, char** argv, int* pi) {
    const char* a = argv[*pi];
    const size_t cch = std::strlen(pszOption);
    if (a[cch] == '=') return a + cch + 1;
    if (*pi + 1 >= argc) return nullptr;
    return argv[++*pi];
}

// The option an argument names: pszOption itself or "pszOption=...".
BOOL IsOption(const char* a, const char* pszOption) {
    const size_t cch = std::strlen(pszOption);
    return std::strncmp(a, pszOption, cch) == 0 && (a[cch] == 0 || a[cch] == '=') ? TRUE : FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    BOOL fRects = FALSE, fNull = FALSE, fPng = FALSE, fThumbnail = FALSE, fFrames = FALSE;
    BOOL fNoMore = FALSE;  // after "--": no more options
    const char* apszFiles[2] = {nullptr, nullptr};
    int cFiles = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const BOOL fOption = !fNoMore && a[0] == '-' && a[1] != 0;
        if (!fOption) {
            if (cFiles == 2) return BadCommandLine("too many files given");
            apszFiles[cFiles++] = a;
        } else if (IsOption(a, "--frames")) {
            if (!ParseCount(OptionValue("--frames", argc, argv, &i), 0x7FFFFFFFL, &o.lSteps))
                return BadCommandLine("--frames needs a whole number of 1 or more");
            fFrames = TRUE;
        } else if (IsOption(a, "--png")) {
            const char* pszPattern = OptionValue("--png", argc, argv, &i);
            char szReason[160];
            if (!pszPattern) return BadCommandLine("--png needs a file name pattern, such as frame-%04d.png");
            if (!ParsePngPattern(pszPattern, &o.png, szReason, sizeof szReason)) {
                char szLine[256];
                std::snprintf(szLine, sizeof szLine, "--png: %s", szReason);
                return BadCommandLine(szLine);
            }
            fPng = TRUE;
        } else if (IsOption(a, "--thumbnail")) {
            if (!ParseCount(OptionValue("--thumbnail", argc, argv, &i), kMaxThumbnail, &o.lSize))
                return BadCommandLine("--thumbnail needs a size from 1 to 4096");
            fThumbnail = TRUE;
        } else if (std::strcmp(a, "--rects") == 0) {
            fRects = TRUE;
        } else if (std::strcmp(a, "--null") == 0) {
            fNull = TRUE;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(a, "--version") == 0) {
            return PrintVersion(g_pszProgram) ? 0 : 1;
        } else if (std::strcmp(a, "--") == 0) {
            fNoMore = TRUE;  // what follows is FILE, even when it begins with "-"
        } else {
            char szOption[256], szReason[300];
            EscapeName(a, szOption, sizeof szOption);
            std::snprintf(szReason, sizeof szReason, "unknown option %s", szOption);
            return BadCommandLine(szReason);
        }
    }
    if (fThumbnail) {
        if (fRects || fNull || fPng || fFrames) return BadCommandLine("--thumbnail goes with no other option");
        if (cFiles != 2) return BadCommandLine("--thumbnail needs FILE and OUT");
        o.output = Output::Thumbnail;
        o.pszOut = apszFiles[1];
    } else {
        if (cFiles == 2) return BadCommandLine("more than one FILE given");
        if (fPng && (fRects || fNull)) return BadCommandLine("--png goes with neither --rects nor --null");
        if (fPng)
            o.output = Output::Png;
        else if (fNull)
            o.output = Output::None;
        else if (fRects)
            o.output = Output::Rects;
    }
    if (cFiles == 0) {
        Usage();
        return 2;
    }
    o.pszArg = apszFiles[0];
    return Run(o);
}
