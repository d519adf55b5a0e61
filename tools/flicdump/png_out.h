// flicdump's pictures: a step as an indexed PNG with the animation's own
// palette (libpng), the names of a numbered series, and the thumbnail.
#pragma once

#include <cstddef>

#include "flic_sequence.h"

// The 256 entries of a colour table as red, green, blue (768 bytes at pb),
// the order of the raw output and of a PNG palette.
void ColorTableRgb(const COLORTABLE* pct, PBYTE pb);

// A file name pattern with one printf-style integer conversion: "%", flags
// of "-+ 0", a width of up to 3 digits, then d, i or u ("frame-%04d.png").
// "%%" stands for "%"; any other "%" makes the pattern invalid. The pattern
// is never given to printf itself: the number is formatted on its own.
struct PNGPATTERN {
    const char* pszPattern;
    size_t cchBefore;  // bytes before the conversion
    size_t cchSpec;    // the conversion's own bytes
};

// FALSE (and the reason in psz) when the pattern is not as above.
BOOL ParsePngPattern(const char* pszPattern, PNGPATTERN* pp, char* psz, size_t cb);

// The file name for number l into psz (cb bytes); FALSE when it does not fit.
BOOL FormatPngName(const PNGPATTERN& p, long l, char* psz, size_t cb);

// Writes the frame buffer of ps (bottom-up) to pszFile as a width x height
// 8-bit indexed PNG with its 256 colour-table entries as the palette ("-":
// standard output), as out_file.h writes files. FALSE, with libpng's or the
// system's reason in psz, when it cannot be written.
BOOL WriteFramePng(const FLICSEQUENCE* ps, const char* pszFile, char* psz, size_t cb);

// The whole-number scale that fits a cx x cy picture into size x size:
// *pcxOut x *pcyOut, each pixel repeated when it grows, every n-th pixel when
// it shrinks (no blending, so no blur).
void ThumbnailSize(int cx, int cy, int size, int* pcxOut, int* pcyOut);

// Writes frame buffer of ps scaled as ThumbnailSize says to pszFile, as
// WriteFramePng does.
BOOL WriteThumbnailPng(const FLICSEQUENCE* ps, int size, const char* pszFile, char* psz, size_t cb);
