// Fonts through fontconfig and FreeType; measurement and drawing of code page
// 437 text into XRGB surfaces.
//
// A Font is built once per (face file, size, style) and never changes after:
// all 256 glyphs of the code page are rendered when the font is made, so
// measuring and drawing read immutable data and need no lock. The one lock
// guards FreeType, fontconfig and the font lists.
#include "text/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zoetra::text {

struct Glyph {
    std::uint32_t offset;  // into Font::coverage
    std::int16_t left;     // ink box relative to the pen: left edge
    std::int16_t top;      // rows above the baseline of the ink box's top row
    std::uint16_t width;
    std::uint16_t rows;
    std::int16_t advance;
    bool drawn;  // false for control bytes: no ink, no advance
};

struct Font {
    std::string file;
    std::string family;
    int index = 0;
    int points = 0;
    unsigned style = 0;
    FontMetrics metrics{};
    Glyph glyphs[256]{};
    std::vector<std::uint8_t> coverage;  // 8-bit alpha of every glyph, row by row
};

namespace {

constexpr unsigned kStyleBold = 1;
constexpr unsigned kStyleItalic = 2;

enum class Kind { Serif, Sans, Mono, Other };

struct Alias {
    const char* name;
    Kind kind;
};

constexpr Alias kAliases[] = {
    {"tms rmn", Kind::Serif},
    {"times", Kind::Serif},
    {"times new roman", Kind::Serif},
    {"times roman", Kind::Serif},
    {"roman", Kind::Serif},
    {"serif", Kind::Serif},
    {"helv", Kind::Sans},
    {"helvetica", Kind::Sans},
    {"arial", Kind::Sans},
    {"system proportional", Kind::Sans},
    {"swiss", Kind::Sans},
    {"sans", Kind::Sans},
    {"sans serif", Kind::Sans},
    {"sans-serif", Kind::Sans},
    {"warpsans", Kind::Sans},
    {"courier", Kind::Mono},
    {"courier new", Kind::Mono},
    {"system monospaced", Kind::Mono},
    {"system vio", Kind::Mono},
    {"monospace", Kind::Mono},
    {"mono", Kind::Mono},
};

// The faces pinned for each kind, and fontconfig's generic name for it.
const char* PinnedFamily(Kind k) {
    switch (k) {
    case Kind::Serif: return "DejaVu Serif";
    case Kind::Mono: return "DejaVu Sans Mono";
    default: return "DejaVu Sans";
    }
}

const char* GenericFamily(Kind k) {
    switch (k) {
    case Kind::Serif: return "serif";
    case Kind::Mono: return "monospace";
    default: return "sans-serif";
    }
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Removes trailing style words: "Helv Bold Italic" -> "Helv", bold | italic.
std::string_view StripStyle(std::string_view name, unsigned* style) {
    for (;;) {
        name = Trim(name);
        std::size_t sp = name.rfind(' ');
        if (sp == std::string_view::npos) {
            return name;
        }
        std::string_view word = name.substr(sp + 1);
        if (EqualNoCase(word, "bold")) {
            *style |= kStyleBold;
        } else if (EqualNoCase(word, "italic")) {
            *style |= kStyleItalic;
        } else {
            return name;
        }
        name = name.substr(0, sp);
    }
}

Kind KindOf(std::string_view name) {
    for (const Alias& a : kAliases) {
        if (EqualNoCase(name, a.name)) {
            return a.kind;
        }
    }
    return Kind::Other;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

long CeilPx(FT_Pos v) {
    return (v + 63) >> 6;  // 26.6 to whole pixels, rounding up (arithmetic shift)
}

long RoundPx(FT_Pos v) { return (v + 32) >> 6; }

struct Request {
    std::string name;  // lower case, style words removed
    unsigned style;
    int points;
    const Font* font;
};

struct State {
    std::mutex mu;
    bool initialised = false;
    bool broken = false;
    FT_Library ft = nullptr;
    FcConfig* fc = nullptr;
    std::vector<std::unique_ptr<Font>> fonts;
    std::vector<Request> requests;

    ~State() {
        fonts.clear();
        if (ft != nullptr) {
            FT_Done_FreeType(ft);
        }
        if (fc != nullptr) {
            FcConfigDestroy(fc);
        }
    }

    bool init() {
        if (initialised) {
            return !broken;
        }
        initialised = true;
        if (FT_Init_FreeType(&ft) != 0) {
            ft = nullptr;
            broken = true;
            return false;
        }
        fc = FcInitLoadConfigAndFonts();
        if (fc == nullptr) {
            broken = true;
            return false;
        }
        return true;
    }
};

State& TheState() {
    static State state;
    return state;
}

struct FaceFile {
    std::string file;
    std::string family;
    int index;
};

// Asks fontconfig for `family`; when exact, the match must carry that family name.
bool Match(State& s, const char* family, unsigned style, bool exact, FaceFile* out) {
    FcPattern* pat = FcPatternCreate();
    if (pat == nullptr) {
        return false;
    }
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & kStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(s.fc, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(s.fc, pat, &result);
    FcPatternDestroy(pat);
    if (found == nullptr) {
        return false;
    }
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        int index = 0;
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        FcChar8* fam = nullptr;
        std::string first;
        bool named = false;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
            if (i == 0) {
                first = reinterpret_cast<const char*>(fam);
            }
            if (EqualNoCase(reinterpret_cast<const char*>(fam), family)) {
                named = true;
                first = reinterpret_cast<const char*>(fam);
                break;
            }
        }
        if (named || !exact) {
            out->file = reinterpret_cast<const char*>(file);
            out->family = first;
            out->index = index;
            ok = true;
        }
    }
    FcPatternDestroy(found);
    return ok;
}

// What the glyphs of a font add up to as they are rendered: the cell that
// covers every glyph's ink, and the advances.
struct GlyphExtent {
    long ascent = 0;
    long descent = 0;
    long sumLetters = 0;  // advances of a-z and A-Z
    long maxAdvance = 0;
};

// The face's own ascent and descent in pixels (the larger of its ascender
// and its OS/2 table's Windows values).
GlyphExtent FaceExtent(FT_Face face) {
    const FT_Fixed ys = face->size->metrics.y_scale;
    FT_Pos asc = face->ascender;
    FT_Pos desc = -face->descender;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF) {
        asc = std::max<FT_Pos>(asc, os2->usWinAscent);
        desc = std::max<FT_Pos>(desc, os2->usWinDescent);
    }
    GlyphExtent e;
    e.ascent = CeilPx(FT_MulFix(asc, ys));
    e.descent = CeilPx(FT_MulFix(desc, ys));
    return e;
}

// Renders the code page's character c into the font's coverage and adds it
// to the extent. A control byte, or a glyph that does not render, is left
// without ink or advance.
void RenderGlyph(FT_Face face, int c, Font* font, GlyphExtent* e) {
    Glyph& g = font->glyphs[c];
    g.offset = static_cast<std::uint32_t>(font->coverage.size());
    if (IsControl(static_cast<unsigned char>(c))) {
        return;
    }
    g.drawn = true;
    FT_UInt gi = FT_Get_Char_Index(face, Cp437ToUnicode(static_cast<unsigned char>(c)));
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = static_cast<std::int16_t>(RoundPx(slot->advance.x));
    e->maxAdvance = std::max<long>(e->maxAdvance, g.advance);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        e->sumLetters += g.advance;
    }
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0 || bm.width > 4096 || bm.rows > 4096) {
        return;
    }
    g.left = static_cast<std::int16_t>(slot->bitmap_left);
    g.top = static_cast<std::int16_t>(slot->bitmap_top);
    g.width = static_cast<std::uint16_t>(bm.width);
    g.rows = static_cast<std::uint16_t>(bm.rows);
    const int pitch = bm.pitch;
    const unsigned char* row0 = pitch >= 0 ? bm.buffer : bm.buffer - static_cast<long>(pitch) * (bm.rows - 1);
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* src = row0 + static_cast<long>(pitch) * r;
        font->coverage.insert(font->coverage.end(), src, src + bm.width);
    }
    // The cell covers the ink of every glyph of the code page.
    e->ascent = std::max<long>(e->ascent, g.top);
    e->descent = std::max<long>(e->descent, static_cast<long>(g.rows) - g.top);
}

// The font's metrics from the face and the extent of its rendered glyphs.
FontMetrics Measure(FT_Face face, int points, const GlyphExtent& e) {
    const FT_Fixed ys = face->size->metrics.y_scale;
    const long lineHeight = CeilPx(FT_MulFix(face->height, ys));
    FontMetrics m{};
    m.emHeight = (points * 4 + 1) / 3;  // points * 96 / 72, rounded
    m.ascent = static_cast<int>(e.ascent);
    m.descent = static_cast<int>(e.descent);
    m.height = m.ascent + m.descent;
    m.externalLeading = static_cast<int>(std::max<long>(0, lineHeight - m.height));
    m.avgCharWidth = static_cast<int>((e.sumLetters + 26) / 52);
    m.maxCharWidth = static_cast<int>(e.maxAdvance);
    long thick = RoundPx(FT_MulFix(face->underline_thickness, ys));
    thick = std::max<long>(1, thick);
    // underline_position is the centre of the line, negative below the baseline.
    long top = RoundPx(FT_MulFix(-face->underline_position, ys)) - thick / 2;
    top = std::max<long>(1, top);
    if (top + thick > m.descent) {
        top = std::max<long>(1, m.descent - thick);
    }
    m.underlineOffset = static_cast<int>(top);
    m.underlineThickness = static_cast<int>(thick);
    return m;
}

// Renders the 256 glyphs of the code page and works out the metrics.
std::unique_ptr<Font> Build(State& s, const FaceFile& ff, int points, unsigned style) {
    FT_Face face = nullptr;
    if (FT_New_Face(s.ft, ff.file.c_str(), ff.index, &face) != 0) {
        return nullptr;
    }
    std::unique_ptr<Font> font;
    if (FT_IS_SCALABLE(face) && FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(points) * 64, kDpi, kDpi) == 0) {
        font = std::make_unique<Font>();
        font->file = ff.file;
        font->family = ff.family;
        font->index = ff.index;
        font->points = points;
        font->style = style;
        GlyphExtent e = FaceExtent(face);
        for (int c = 0; c < 256; ++c) {
            RenderGlyph(face, c, font.get(), &e);
        }
        font->metrics = Measure(face, points, e);
    }
    FT_Done_Face(face);
    return font;
}

// Loads the first candidate that works, reusing a font already built.
const Font* Resolve(State& s, std::string_view name, unsigned style, int points) {
    Kind kind = KindOf(name);
    struct Candidate {
        std::string family;
        bool exact;
    };
    std::vector<Candidate> cands;
    if (kind == Kind::Other) {
        cands.push_back({std::string(name), true});
        kind = Kind::Sans;
    }
    cands.push_back({PinnedFamily(kind), true});
    cands.push_back({GenericFamily(kind), false});
    if (kind != Kind::Sans) {
        cands.push_back({PinnedFamily(Kind::Sans), true});
        cands.push_back({GenericFamily(Kind::Sans), false});
    }
    for (const Candidate& c : cands) {
        FaceFile ff;
        if (!Match(s, c.family.c_str(), style, c.exact, &ff)) {
            continue;
        }
        for (const auto& f : s.fonts) {
            if (f->file == ff.file && f->index == ff.index && f->points == points && f->style == style) {
                return f.get();
            }
        }
        std::unique_ptr<Font> f = Build(s, ff, points, style);
        if (f) {
            s.fonts.push_back(std::move(f));
            return s.fonts.back().get();
        }
    }
    return nullptr;
}

// Walks the characters of a text as drawn: calls fn(byte, index, underlined)
// for each byte that is shown.
template <typename Fn>
void Walk(std::string_view text, unsigned flags, Fn fn) {
    bool mnemonicDone = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((flags & TF_MNEMONIC) && c == '~') {
            if (i + 1 < text.size() && text[i + 1] == '~') {
                ++i;
                fn(static_cast<unsigned char>('~'), i, false);
                continue;
            }
            if (i + 1 < text.size() && !mnemonicDone && !IsControl(static_cast<unsigned char>(text[i + 1]))) {
                mnemonicDone = true;
                ++i;
                fn(static_cast<unsigned char>(text[i]), i, true);
            }
            continue;  // a lone marker
        }
        fn(c, i, false);
    }
}

}  // namespace

const Font* FontFromFace(std::string_view face, int points) {
    if (points < 1 || points > 255) {
        return nullptr;
    }
    unsigned style = 0;
    std::string_view name = StripStyle(face, &style);
    if (name.empty()) {
        return nullptr;
    }
    std::string key(name);
    for (char& c : key) {
        c = Lower(c);
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    for (const Request& r : s.requests) {
        if (r.points == points && r.style == style && r.name == key) {
            return r.font;
        }
    }
    if (!s.init()) {
        return nullptr;
    }
    const Font* font = Resolve(s, name, style, points);
    if (font != nullptr) {
        s.requests.push_back({key, style, points, font});
    }
    return font;
}

const Font* FontFromNameSize(std::string_view nameSize) {
    std::size_t dot = nameSize.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 3) {
        return nullptr;
    }
    int points = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        char c = nameSize[i];
        if (c < '0' || c > '9') {
            return nullptr;
        }
        points = points * 10 + (c - '0');
    }
    std::string_view face = nameSize.substr(dot + 1);
    // A presentation parameter's value may carry its terminating zero.
    std::size_t nul = face.find('\0');
    if (nul != std::string_view::npos) {
        face = face.substr(0, nul);
    }
    return FontFromFace(face, points);
}

const Font* SystemFont() { return FontFromNameSize(kSystemFont); }

const FontMetrics& Metrics(const Font* font) { return font->metrics; }

const char* FontFile(const Font* font) { return font->file.c_str(); }

const char* FontFamily(const Font* font) { return font->family.c_str(); }

int FontPoints(const Font* font) { return font->points; }

int TextWidth(const Font* font, std::string_view text, unsigned flags) {
    if (font == nullptr) {
        return 0;
    }
    int w = 0;
    Walk(text, flags, [&](unsigned char c, std::size_t, bool) { w += font->glyphs[c].advance; });
    return w;
}

std::size_t TextFit(const Font* font, std::string_view text, int maxWidth, unsigned flags) {
    if (font == nullptr) {
        return 0;
    }
    int w = 0;
    std::size_t fit = 0;
    bool full = false;
    Walk(text, flags, [&](unsigned char c, std::size_t i, bool) {
        if (full) {
            return;
        }
        int next = w + font->glyphs[c].advance;
        if (next > maxWidth) {
            full = true;
            return;
        }
        w = next;
        fit = i + 1;
    });
    if (!full) {
        return text.size();
    }
    return fit;
}

namespace {

// Lays colour rgb over the pixel at p with coverage a (0 to 255); the
// pixel's top byte stays.
inline void Blend(std::uint32_t* p, std::uint32_t rgb, unsigned a) {
    if (a == 0) {
        return;
    }
    if (a == 255) {
        *p = (*p & 0xFF000000u) | (rgb & 0x00FFFFFFu);
        return;
    }
    const std::uint32_t d = *p;
    auto mix = [a](std::uint32_t f, std::uint32_t b) {
        std::uint32_t t = f * a + b * (255 - a) + 128;
        return (t + (t >> 8)) >> 8;
    };
    const std::uint32_t fr = (rgb >> 16) & 0xFF, fg = (rgb >> 8) & 0xFF, fb = rgb & 0xFF;
    *p = (d & 0xFF000000u) | (mix(fr, (d >> 16) & 0xFF) << 16) | (mix(fg, (d >> 8) & 0xFF) << 8) | mix(fb, d & 0xFF);
}

// Where text may draw on a surface: the clip in surface pixels, as 64-bit
// edges so that no sum overflows.
struct DrawArea {
    const Surface& dst;
    long long x0, y0, x1, y1;
    std::uint32_t rgb;

    // A glyph's ink with its pen at (pen, baseline).
    void glyph(const Font* font, const Glyph& g, long long pen, long long baseline) const {
        const long long gx = pen + g.left;
        const long long gy = baseline - g.top;
        const long long cx0 = std::max(x0, gx), cx1 = std::min(x1, gx + g.width);
        const long long cy0 = std::max(y0, gy), cy1 = std::min(y1, gy + g.rows);
        for (long long yy = cy0; yy < cy1; ++yy) {
            const std::uint8_t* src = font->coverage.data() + g.offset + (yy - gy) * g.width;
            std::uint32_t* row = dst.pixels + yy * dst.stride;
            for (long long xx = cx0; xx < cx1; ++xx) {
                Blend(row + xx, rgb, src[xx - gx]);
            }
        }
    }
    // A solid bar from (left, top) to before (right, top + rows).
    void bar(long long left, long long right, long long top, long long rows) const {
        const long long ux0 = std::max(x0, left), ux1 = std::min(x1, right);
        const long long uy0 = std::max(y0, top), uy1 = std::min(y1, top + rows);
        for (long long yy = uy0; yy < uy1; ++yy) {
            std::uint32_t* row = dst.pixels + yy * dst.stride;
            for (long long xx = ux0; xx < ux1; ++xx) {
                Blend(row + xx, rgb, 255);
            }
        }
    }
};

}  // namespace

int DrawText(const Font* font, const Surface& dst, const Rect& clip, int x, int baseline, std::uint32_t rgb,
             std::string_view text, unsigned flags) {
    if (font == nullptr) {
        return 0;
    }
    const DrawArea area{dst,
                        std::max<long long>(0, clip.x),
                        std::max<long long>(0, clip.y),
                        std::min<long long>(dst.cx, static_cast<long long>(clip.x) + std::max(0, clip.cx)),
                        std::min<long long>(dst.cy, static_cast<long long>(clip.y) + std::max(0, clip.cy)),
                        rgb};
    const bool visible = dst.pixels != nullptr && dst.stride >= dst.cx && area.x0 < area.x1 && area.y0 < area.y1;
    const FontMetrics& m = font->metrics;
    long long pen = x;
    Walk(text, flags, [&](unsigned char c, std::size_t, bool underline) {
        const Glyph& g = font->glyphs[c];
        if (visible && g.width > 0) {
            area.glyph(font, g, pen, baseline);
        }
        if (visible && underline) {
            area.bar(pen, pen + g.advance, static_cast<long long>(baseline) + m.underlineOffset, m.underlineThickness);
        }
        pen += g.advance;
    });
    return static_cast<int>(pen - x);
}

int MnemonicIndex(std::string_view text) {
    int index = -1;
    Walk(text, TF_MNEMONIC, [&](unsigned char, std::size_t i, bool underline) {
        if (underline) {
            index = static_cast<int>(i);
        }
    });
    return index;
}

std::uint32_t MnemonicChar(std::string_view text) {
    int i = MnemonicIndex(text);
    return i < 0 ? 0 : Cp437ToUnicode(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]));
}

TabSplit SplitAtTab(std::string_view text) {
    std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos) {
        return {text, std::string_view()};
    }
    return {text.substr(0, tab), text.substr(tab + 1)};
}

}  // namespace zoetra::text
