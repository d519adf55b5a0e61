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
// with the animation's palette. --thumbnail writes frame 1 to OUT ("-":
// standard output) as a PNG scaled by a whole number to fit SIZE x SIZE.
// Every file is written under a temporary name and renamed into place
// (out_file.h). Binary output is never written into a terminal.
//
// Exit status 0 on success; 1 with one line on standard error when FILE cannot
// be opened or played, a frame cannot be decoded (the steps before it are
// written) or the output cannot be written; 2 for a wrong command line or
// binary output into a terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "command_line.h"
#include "failure_text.h"
#include "flic_sequence.h"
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
    "  --thumbnail SIZE    write frame 1 of FILE to the PNG file OUT (\"-\": standard\n"
    "                      output), scaled by a whole number to fit SIZE x SIZE (pixels\n"
    "                      repeated or every n-th kept, never blurred); FILE is taken\n"
    "                      as named\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "Files are written under a temporary name in their folder and renamed into place, so\n"
    "a symbolic link there is replaced, not written through. Pictures and PNG data are\n"
    "not written into a terminal.\n"
    "\n"
    "Exit status: 0 on success; 1 when FILE cannot be opened or played, a frame cannot be\n"
    "decoded (the steps before it are written) or an output cannot be written; 2 for a\n"
    "wrong command line, or for pictures that would go into a terminal.\n";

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
    DescribeOpenFailure(st, &ps->seq, o.pszArg, pszName, szReason, sizeof szReason);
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
        const FlicStatus st = lStep > 1 ? FlicSeqNextFrame(&seq, &rcl) : FlicStatus::Ok;
        if (st != FlicStatus::Ok) {
            char szReason[200];
            FrameFailureReason(st, &seq, lStep, szReason, sizeof szReason);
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
            Fail(std::strcmp(o.pszOut, "-") == 0 ? "standard output" : o.pszOut, szLine);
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

// Parses the value of option pszOption, a decimal count from 1 to lMax; FALSE
// after saying what is wrong with it (a wrong command line).
BOOL ParseCount(const char* pszOption, const char* psz, long lMax, long* pl, int* pExit) {
    char szValue[256], szReason[512];
    if (!psz) {
        std::snprintf(szReason, sizeof szReason, "%s needs a whole number from 1 to %ld", pszOption, lMax);
        *pExit = BadCommandLine(szReason);
        return FALSE;
    }
    EscapeName(psz, szValue, sizeof szValue);
    char* pEnd = nullptr;
    errno = 0;
    const long l = std::strtol(psz, &pEnd, 10);
    const BOOL fNumber = *psz >= '0' && *psz <= '9' && *pEnd == 0;
    if (fNumber && errno == 0 && l >= 1 && l <= lMax) {
        *pl = l;
        return TRUE;
    }
    if (fNumber)
        std::snprintf(szReason, sizeof szReason, "%s: %s is out of range (1 to %ld)", pszOption, szValue, lMax);
    else
        std::snprintf(szReason, sizeof szReason, "%s: \"%s\" is not a whole number (1 to %ld)", pszOption, szValue,
                      lMax);
    *pExit = BadCommandLine(szReason);
    return FALSE;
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

// What the command line asked for, before it is checked as a whole.
struct CommandLine {
    Options o;
    Output chosen = Output::Pictures;  // --rects, --null or --png
    BOOL fConflict = FALSE;            // two different ones of them
    BOOL fThumbnail = FALSE, fFrames = FALSE, fNoMore = FALSE;
    const char* apszFiles[2] = {nullptr, nullptr};
    int cFiles = 0;
};

void Choose(CommandLine* pc, Output out) {
    if (pc->chosen != Output::Pictures && pc->chosen != out) pc->fConflict = TRUE;
    pc->chosen = out;
}

// --help and --version; a standard output that cannot take them says so.
int ShowText(BOOL fHelp) {
    const BOOL fOk = fHelp ? std::fputs(kUsage, stdout) >= 0 && std::fputs("\n", stdout) >= 0 &&
                                 std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0
                           : PrintVersion(g_pszProgram);
    if (fOk) return 0;
    Fail("standard output", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// An option that takes a value or chooses an output; FALSE after a wrong one
// (*pExit set) or when a is none of them.
BOOL TakeValueOption(CommandLine* pc, const char* a, int argc, char** argv, int* pi, int* pExit, BOOL* pfTaken) {
    *pfTaken = TRUE;
    if (IsOption(a, "--frames")) {
        pc->fFrames = TRUE;
        return ParseCount("--frames", OptionValue("--frames", argc, argv, pi), 0x7FFFFFFFL, &pc->o.lSteps, pExit);
    }
    if (IsOption(a, "--thumbnail")) {
        pc->fThumbnail = TRUE;
        return ParseCount("--thumbnail", OptionValue("--thumbnail", argc, argv, pi), kMaxThumbnail, &pc->o.lSize,
                          pExit);
    }
    if (IsOption(a, "--png")) {
        const char* pszPattern = OptionValue("--png", argc, argv, pi);
        char szReason[160], szLine[256];
        if (!pszPattern) {
            *pExit = BadCommandLine("--png needs a file name pattern, such as frame-%04d.png");
            return FALSE;
        }
        if (!ParsePngPattern(pszPattern, &pc->o.png, szReason, sizeof szReason)) {
            std::snprintf(szLine, sizeof szLine, "--png: %s", szReason);
            *pExit = BadCommandLine(szLine);
            return FALSE;
        }
        Choose(pc, Output::Png);
        return TRUE;
    }
    *pfTaken = FALSE;
    return TRUE;
}

// One option; FALSE when the command line ends here (*pExit set).
BOOL TakeOption(CommandLine* pc, const char* a, int argc, char** argv, int* pi, int* pExit) {
    BOOL fTaken = FALSE;
    if (!TakeValueOption(pc, a, argc, argv, pi, pExit, &fTaken)) return FALSE;
    if (fTaken) return TRUE;
    if (std::strcmp(a, "--rects") == 0) {
        Choose(pc, Output::Rects);
    } else if (std::strcmp(a, "--null") == 0) {
        Choose(pc, Output::None);
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
        *pExit = ShowText(TRUE);
        return FALSE;
    } else if (std::strcmp(a, "--version") == 0) {
        *pExit = ShowText(FALSE);
        return FALSE;
    } else if (std::strcmp(a, "--") == 0) {
        pc->fNoMore = TRUE;  // what follows is FILE, even when it begins with "-"
    } else {
        char szOption[256], szReason[300];
        EscapeName(a, szOption, sizeof szOption);
        std::snprintf(szReason, sizeof szReason, "unknown option %s", szOption);
        *pExit = BadCommandLine(szReason);
        return FALSE;
    }
    return TRUE;
}

// The command line checked as a whole into pc->o; FALSE with *pExit set.
BOOL Check(CommandLine* pc, int* pExit) {
    Options& o = pc->o;
    if (pc->fThumbnail) {
        if (pc->chosen != Output::Pictures || pc->fConflict || pc->fFrames)
            *pExit = BadCommandLine("--thumbnail goes with no other option");
        else if (pc->cFiles != 2)
            *pExit = BadCommandLine(pc->cFiles == 0 ? "--thumbnail needs FILE and OUT, and neither is given"
                                                    : "--thumbnail needs OUT after FILE");
        else
            o.output = Output::Thumbnail, o.pszOut = pc->apszFiles[1];
    } else if (pc->fConflict) {
        *pExit = BadCommandLine("--rects, --null and --png choose the output: give one of them");
    } else if (pc->cFiles == 2) {
        *pExit = BadCommandLine("more than one FILE given");
    } else if (pc->cFiles == 0) {
        *pExit =
            BadCommandLine("no FILE given: name an animation, \"#302\" for the sample or \"-\" for standard input");
    } else {
        o.output = pc->chosen;
    }
    if (*pExit >= 0) return FALSE;
    o.pszArg = pc->apszFiles[0];
    return TRUE;
}

// Binary output into a terminal: refused, with what to use instead.
BOOL RefuseTerminal(const Options& o, int* pExit) {
    const BOOL fBinary = o.output == Output::Pictures || (o.output == Output::Thumbnail && !std::strcmp(o.pszOut, "-"));
    if (!fBinary || !::isatty(STDOUT_FILENO)) return FALSE;
    std::fprintf(stderr, "%s: standard output is a terminal: %s\n", g_pszProgram,
                 o.output == Output::Pictures
                     ? "the raw pictures are not written to it; use --rects, --null or --png PATTERN, "
                       "or redirect standard output to a file or a pipe"
                     : "the PNG picture is not written to it; name an output file, or redirect standard output");
    *pExit = 2;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine c;
    int rc = -1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!c.fNoMore && a[0] == '-' && a[1] != 0) {
            if (!TakeOption(&c, a, argc, argv, &i, &rc)) return rc;
        } else if (c.cFiles == 2) {
            return BadCommandLine("too many files given");
        } else {
            c.apszFiles[c.cFiles++] = a;
        }
    }
    if (!Check(&c, &rc) || RefuseTerminal(c.o, &rc)) return rc;
    return Run(c.o);
}
