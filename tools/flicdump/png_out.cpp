// Indexed PNG files through libpng's simplified writing interface.
#include "png_out.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/runtime.h"
#include "out_file.h"

namespace {

// Capping the width at 999 keeps FormatPngName's padded number inside its 1100-byte buffer.
// Leading zeros are taken as flags and don't count towards the three digits.
constexpr int kMaxWidthDigits = 3;

// The zero test is needed because strchr also finds the terminator: a pattern ending in '%' would
// otherwise have its null taken for a flag, and the loops would run past the end.
BOOL IsFlag(char c) { return c != 0 && std::strchr("-+ 0", c) != nullptr; }

// Writes cx x cy indices (rows bottom-up, cx bytes apart) with the colour
// table's entries as palette, to pszFile as out_file.h writes files.
BOOL WriteIndexed(const BYTE* pbBottomUp, int cx, int cy, const PCOLORTABLE pct, const char* pszFile, char* psz,
                  size_t cb) {
    png_byte palette[3 * 256];
    ColorTableRgb(pct, palette);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(cx);
    image.height = static_cast<png_uint_32>(cy);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // The whole table is declared, since a pixel byte can index any of the 256 entries.
    image.colormap_entries = 256;
    OUTFILE out;
    if (!OutFileOpen(&out, pszFile, psz, cb)) return FALSE;
    // A negative stride: the rows lie bottom-up in memory.
    const BOOL fOk =
        png_image_write_to_stdio(&image, out.pf, 0, pbBottomUp, -static_cast<png_int_32>(cx), palette) != 0;
    // A failing write is libpng's "Write Error": the system's reason says more.
    if (!fOk) std::snprintf(psz, cb, "%s", std::ferror(out.pf) ? std::strerror(errno) : image.message);
    png_image_free(&image);
    // With fOk false this discards a temporary file and leaves the reason already in psz. With fOk
    // true it can still fail, at the flush or the rename, and then psz gets that reason.
    return OutFileClose(&out, fOk, psz, cb);
}

}  // namespace

void ColorTableRgb(const COLORTABLE* pct, PBYTE pb) {
    // The entries are reached by byte offset and are three bytes each, blue first, while the
    // palette wants red first.
    const BYTE* pe = reinterpret_cast<const BYTE*>(pct) + COLORTABLE_ENTRY(0);
    for (int i = 0; i < 256; ++i, pe += 3, pb += 3) {
        pb[0] = pe[2];  // bRed
        pb[1] = pe[1];  // bGreen
        pb[2] = pe[0];  // bBlue
    }
}

// Finds the one conversion and records its place: "f%%_%04d.png" gives cchBefore 4 and cchSpec 4.
// pp keeps the pointer to pszPattern, so that string must outlive it.
BOOL ParsePngPattern(const char* pszPattern, PNGPATTERN* pp, char* psz, size_t cb) {
    *pp = PNGPATTERN{pszPattern, 0, 0};
    int cConversions = 0;
    for (const char* p = pszPattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (IsFlag(*q)) ++q;
        int cDigits = 0;
        while (*q >= '0' && *q <= '9') ++q, ++cDigits;
        // A pattern that ends inside a conversion stops at its null here and is refused too.
        if (cDigits > kMaxWidthDigits || (*q != 'd' && *q != 'i' && *q != 'u')) {
            std::snprintf(psz, cb,
                          "the pattern may hold only %%d, %%i or %%u (with flags and a width of up to %d "
                          "digits) and %%%%",
                          kMaxWidthDigits);
            return FALSE;
        }
        // Leaves the count at 2, so the check after the loop refuses a second number as well as a
        // missing one.
        if (++cConversions > 1) break;
        pp->cchBefore = static_cast<size_t>(p - pszPattern);
        pp->cchSpec = static_cast<size_t>(q - p) + 1;
        p = q;
    }
    if (cConversions != 1) {
        std::snprintf(psz, cb, "the pattern needs exactly one number, such as %%04d");
        return FALSE;
    }
    return TRUE;
}

// Relies on ParsePngPattern having accepted pp. "%+05d" with 42 gives "+0042". When the name
// doesn't fit, FALSE comes back and psz is left unterminated.
BOOL FormatPngName(const PNGPATTERN& pp, long l, char* psz, size_t cb) {
    // The conversion's flags and width applied by hand: the pattern is
    // never a format string.
    const char* pszConv = pp.pszPattern + pp.cchBefore;
    const char* pszEnd = pszConv + pp.cchSpec - 1;  // the conversion letter
    BOOL fLeft = FALSE, fZero = FALSE, fPlus = FALSE, fSpace = FALSE;
    const char* p = pszConv + 1;
    for (; IsFlag(*p); ++p) {
        fLeft |= *p == '-';
        fZero |= *p == '0';
        fPlus |= *p == '+';
        fSpace |= *p == ' ';
    }
    int cchWidth = 0;
    for (; p < pszEnd; ++p) cchWidth = cchWidth * 10 + (*p - '0');
    const BOOL fSigned = *pszEnd != 'u';
    // Negating as unsigned also holds for the lowest long, where -l would overflow.
    const unsigned long ulMagnitude =
        fSigned && l < 0 ? 0UL - static_cast<unsigned long>(l) : static_cast<unsigned long>(l);
    char szDigits[32];
    std::snprintf(szDigits, sizeof szDigits, "%lu", ulMagnitude);
    const char* pszSign = !fSigned ? "" : l < 0 ? "-" : fPlus ? "+" : fSpace ? " " : "";
    const int cchBody = static_cast<int>(std::strlen(pszSign) + std::strlen(szDigits));
    const int cchPad = cchWidth > cchBody ? cchWidth - cchBody : 0;
    const int cchSign = static_cast<int>(std::strlen(pszSign));
    char szNumber[1100];
    // As in printf, '-' wins over '0'. Zeros go between sign and digits, so the sign's length
    // comes off the width.
    if (fLeft)
        std::snprintf(szNumber, sizeof szNumber, "%s%s%*s", pszSign, szDigits, cchPad, "");
    else if (fZero)
        std::snprintf(szNumber, sizeof szNumber, "%s%0*lu", pszSign, cchWidth - cchSign, ulMagnitude);
    else
        std::snprintf(szNumber, sizeof szNumber, "%*s%s%s", cchPad, "", pszSign, szDigits);
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte back for the terminator.
        if (n + 1 >= cb) return false;
        psz[n++] = c;
        return true;
    };
    for (const char* q = pp.pszPattern; *q; ++q) {
        if (q == pszConv) {
            for (const char* s = szNumber; *s; ++s)
                if (!put(*s)) return FALSE;
            // Stands on the conversion letter, which the loop's own step then passes.
            q = pszEnd;
        } else if (!put(*q)) {
            return FALSE;
        } else if (*q == '%') {
            ++q;  // "%%"
        }
    }
    psz[n] = 0;
    return TRUE;
}

BOOL WriteFramePng(const FLICSEQUENCE* ps, const char* pszFile, char* psz, size_t cb) {
    return WriteIndexed(ps->pbFrame, ps->leadIn.pHeader->width, ps->leadIn.pHeader->height, ps->pct, pszFile, psz, cb);
}

// Scales by a whole number: 320 x 200 becomes 960 x 600 for size 1000 (times 3) and 106 x 66 for
// size 128 (divided by 3). The larger side and size must be above zero, as both serve as divisors.
void ThumbnailSize(int cx, int cy, int size, int* pcxOut, int* pcyOut) {
    const int cMax = cx > cy ? cx : cy;
    if (cMax <= size) {
        const int n = size / cMax;
        *pcxOut = cx * n;
        *pcyOut = cy * n;
    } else {
        // Rounded up so that the longer side fits: 320 / 128 rounded down to 2 would give 160.
        const int n = (cMax + size - 1) / size;
        *pcxOut = cx / n > 0 ? cx / n : 1;  // a thin side keeps one pixel
        *pcyOut = cy / n > 0 ? cy / n : 1;
    }
}

BOOL WriteThumbnailPng(const FLICSEQUENCE* ps, int size, const char* pszFile, char* psz, size_t cb) {
    const int cx = ps->leadIn.pHeader->width, cy = ps->leadIn.pHeader->height;
    int cxOut = 0, cyOut = 0;
    ThumbnailSize(cx, cy, size, &cxOut, &cyOut);
    const int cMax = cx > cy ? cx : cy;
    // These factors must match ThumbnailSize's, and at least one of them is 1.
    const int nGrow = cMax <= size ? size / cMax : 1;
    const int nShrink = cMax <= size ? 1 : (cMax + size - 1) / size;
    // An output pixel's source: the pixel it repeats, or the middle one of
    // the n x n block it stands for (the side's last pixel on a side thinner
    // than n).
    auto source = [&](int i, int side) {
        // Shrinking by 3, output pixel 105 takes source pixel 316; growing by 3, output pixels 0
        // to 2 all take pixel 0.
        const int iSource = nShrink > 1 ? i * nShrink + nShrink / 2 : i / nGrow;
        return iSource < side ? iSource : side - 1;
    };
    const ULONG cbPixels = static_cast<ULONG>(cxOut) * static_cast<ULONG>(cyOut);
    PBYTE pbPixels = static_cast<PBYTE>(RtAlloc(cbPixels));
    if (!pbPixels) {
        std::snprintf(psz, cb, "not enough memory");
        return FALSE;
    }
    // Both pictures bottom-up; rows are counted from the top so that the top
    // rows meet.
    for (int yTop = 0; yTop < cyOut; ++yTop) {
        const BYTE* pbRow = ps->pbFrame + static_cast<size_t>(cx) * static_cast<size_t>(cy - 1 - source(yTop, cy));
        PBYTE pbOut = pbPixels + static_cast<size_t>(cxOut) * static_cast<size_t>(cyOut - 1 - yTop);
        // Indices are picked, not averaged, since a mean of two indices would name an unrelated
        // colour.
        for (int x = 0; x < cxOut; ++x) pbOut[x] = pbRow[source(x, cx)];
    }
    const BOOL fOk = WriteIndexed(pbPixels, cxOut, cyOut, ps->pct, pszFile, psz, cb);
    RtFree(pbPixels);
    return fOk;
}
