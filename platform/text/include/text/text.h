// Text for the window core: fonts by the platform's names, measurement and
// anti-aliased drawing into 32-bit XRGB surfaces.
//
// Fonts are named as presentation parameters name them, "<points>.<face>"
// ("14.Tms Rmn", "12.Helv"). The classic face names are mapped onto the faces
// of the DejaVu family, which the install step brings (fonts-dejavu-core,
// and fonts-dejavu-extra for the bold and italic styles):
//
//     Tms Rmn, Times, Times New Roman, Roman, Serif    -> DejaVu Serif
//     Helv, Helvetica, Arial, System Proportional,
//     Swiss, Sans, Sans Serif, WarpSans                -> DejaVu Sans
//     Courier, Courier New, System Monospaced,
//     System VIO, Monospace, Mono                      -> DejaVu Sans Mono
//
// Any other name is looked up in fontconfig as a family name and used when an
// installed family has exactly that name; otherwise the sans face is used.
// When a DejaVu face is missing, fontconfig's choice for the generic family
// (serif, sans-serif, monospace) stands in, then the sans chain. A trailing
// " Bold" and/or " Italic" in the name selects that style.
//
// Sizes: points are turned into pixels at 96 dots per inch, the resolution of
// the original platform's VGA display: em height = points * 96 / 72 pixels
// (10 pt = 13.3 px, 12 pt = 16 px, 14 pt = 18.7 px).
//
// Text is in code page 437, one byte per character. Control bytes (0x00-0x1F
// and 0x7F, so also tab, CR and LF) are neither drawn nor measured: callers
// split lines and tab columns themselves (SplitAtTab helps with menu items).
// With TF_MNEMONIC, "~" marks the next character as the mnemonic, which is
// underlined; "~~" stands for one "~"; only the first mnemonic is underlined
// and further single "~" are dropped.
//
// Coordinates are surface pixels: x to the right, y downwards, (0, 0) the top
// left pixel; a rectangle's right and bottom edges are exclusive. The pen
// position is the left end of the baseline.
//
// Threads: every function may be called from any thread. One internal lock
// serialises FreeType and the caches; it is a leaf lock (nothing is called out
// while it is held), so a caller may hold its own locks, for example a
// surface's. A Font stays valid until the process ends.
//
// Nothing here throws; failures are null fonts or zero results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zoetra::text {

constexpr int kDpi = 96;

// The font of windows that name none (menus, title text, dialogs, buttons):
// a sans face at 10 points.
constexpr const char* kSystemFont = "10.System Proportional";

struct Font;  // opaque; never freed while the process runs

struct FontMetrics {
    int emHeight;            // nominal size in pixels (rounded)
    int ascent;              // pixels above the baseline, covers every glyph's ink
    int descent;             // pixels below the baseline (positive)
    int height;              // ascent + descent: one line's cell
    int externalLeading;     // extra space the face asks for between lines
    int avgCharWidth;        // mean advance of a-z and A-Z, rounded
    int maxCharWidth;        // widest advance of the face
    int underlineOffset;     // first underline row, pixels below the baseline (>= 1)
    int underlineThickness;  // rows (>= 1)
};

// "14.Tms Rmn" -> DejaVu Serif at 14 points. Null when the string is not of the
// form "<points>.<face>" with points 1..255 and a face name, or when no font
// file can be loaded at all.
const Font* FontFromNameSize(std::string_view nameSize);
const Font* FontFromFace(std::string_view face, int points);
// The system font (kSystemFont). Null only when no font can be loaded.
const Font* SystemFont();

// Facts about a font (non-null).
const FontMetrics& Metrics(const Font* font);
const char* FontFile(const Font* font);    // path of the face's file
const char* FontFamily(const Font* font);  // family name of the face used
int FontPoints(const Font* font);

enum : unsigned {
    TF_MNEMONIC = 1u << 0,  // "~" marks the mnemonic, which is underlined
};

// Advance width in pixels of `text` drawn on one line.
int TextWidth(const Font* font, std::string_view text, unsigned flags = 0);
// Number of leading bytes of `text` whose width is at most maxWidth (a "~"
// marker counts with the character it marks).
std::size_t TextFit(const Font* font, std::string_view text, int maxWidth, unsigned flags = 0);

// A top-down 32-bit XRGB surface (0x00RRGGBB), stride in pixels.
struct Surface {
    std::uint32_t* pixels;
    int cx;
    int cy;
    int stride;
};

struct Rect {
    int x;
    int y;
    int cx;
    int cy;
};

// Draws `text` with its pen starting at (x, baseline), blended in colour rgb
// (0x00RRGGBB) over the surface and clipped to `clip` (and to the surface).
// Returns the advance width, the same as TextWidth.
int DrawText(const Font* font, const Surface& dst, const Rect& clip, int x, int baseline, std::uint32_t rgb,
             std::string_view text, unsigned flags = 0);

// Index in `text` of the mnemonic character ("~x" -> index of x), or -1.
int MnemonicIndex(std::string_view text);
// The mnemonic character as Unicode (from code page 437), or 0.
std::uint32_t MnemonicChar(std::string_view text);

// Splits a menu item's text at its first tab: "A~bout...\tCtrl+A" gives left
// "A~bout..." and right "Ctrl+A" (which the caller right-aligns). Without a tab
// the right part is empty.
struct TabSplit {
    std::string_view left;
    std::string_view right;
};
TabSplit SplitAtTab(std::string_view text);

// Code page 437 as a text encoding: 0x00-0x7F are ASCII, 0x80-0xFF the
// accented letters, box drawing, Greek and mathematical signs of the IBM PC.
std::uint32_t Cp437ToUnicode(unsigned char c);
// Converts to UTF-8 (for native window titles). Writes at most cap - 1 bytes
// and a terminating zero (nothing when cap is 0), never splitting a character;
// returns the number of bytes written without the zero.
std::size_t Cp437ToUtf8(std::string_view text, char* dst, std::size_t cap);

}  // namespace zoetra::text
