// WinDrawText: one line of text formatted in a rectangle, on any
// presentation space, through the text renderer.
//
// A call draws one line: the text up to its first line end (LF, CR or CR LF)
// or, with DT_WORDBREAK, as many whole words of it as fit the rectangle's
// width. It returns the number of characters it used up, the line end and
// the blanks at a word break included, so that a caller draws a block of
// lines by calling it again with the rest of the text and the rectangle's top
// moved down by a line. Tabs advance to the next multiple of eight average
// character widths from the rectangle's left edge. The text is clipped to
// the rectangle. With DT_ERASERECT the rectangle is filled with the
// background colour first; otherwise the background stays.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "controls/drawtext.h"
#include "core/canvas.h"
#include "core/colors.h"
#include "core/paint.h"
#include "core/pixels.h"
#include "core/region.h"
#include "core/state.h"

namespace zoetra::pm {

namespace {

constexpr int kTabColumns = 8;

// The width of a line with its tabs expanded (columns from x = 0).
LONG LineWidth(const text::Font* font, std::string_view line, unsigned tf, LONG tabStep) {
    LONG x = 0;
    for (;;) {
        const std::size_t tab = line.find('\t');
        x += text::TextWidth(font, line.substr(0, tab), tf);
        if (tab == std::string_view::npos) return x;
        if (tabStep > 0) x = (x / tabStep + 1) * tabStep;
        line.remove_prefix(tab + 1);
    }
}

// Text on a pixel store: the line's cell has its top edge at cellTop (API
// coordinates of the store), the pen starts at x; clip is in the store's API
// coordinates. Returns the top-down box of what may have changed.
drv::Rect CanvasText(Pixels& dst, const Region& clip, LONG x, LONG cellTop, const text::Font* font, std::uint32_t rgb,
                     std::string_view line, unsigned tf, LONG tabStep) {
    drv::Rect changed{0, 0, 0, 0};
    if (!dst.data() || clip.empty()) return changed;
    const text::FontMetrics& m = text::Metrics(font);
    const std::int32_t H = dst.cy();
    const text::Surface s{dst.data(), dst.cx(), dst.cy(), dst.cx()};
    const int baseline = static_cast<int>(H - cellTop + m.ascent);  // top-down row of the baseline
    const LONG x0 = x;
    for (const RECTL& c : clip) {
        const text::Rect rc{static_cast<int>(c.xLeft), static_cast<int>(H - c.yTop),
                            static_cast<int>(c.xRight - c.xLeft), static_cast<int>(c.yTop - c.yBottom)};
        std::string_view rest = line;
        LONG pen = x0;
        for (;;) {
            const std::size_t tab = rest.find('\t');
            pen += text::DrawText(font, s, rc, static_cast<int>(pen), baseline, rgb, rest.substr(0, tab), tf);
            if (tab == std::string_view::npos) break;
            if (tabStep > 0) pen = x0 + ((pen - x0) / tabStep + 1) * tabStep;
            rest.remove_prefix(tab + 1);
        }
        // The cell of the line, within this clip rectangle.
        const RECTL cell{x0, cellTop - m.height, pen, cellTop};
        const RECTL hit = RectIntersect(cell, c);
        if (!RectEmpty(hit)) {
            DamageAdd(&changed, drv::Rect{hit.xLeft, H - hit.yTop, hit.xRight - hit.xLeft, hit.yTop - hit.yBottom});
        }
    }
    return changed;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::uint32_t RgbOf(LONG lColor) {
    std::uint32_t rgb = 0;
    if (!ColorToRgb(lColor, &rgb)) rgb = 0;
    return rgb;
}

LineLayout LayOutLine(const text::Font* font, std::string_view all, LONG width, USHORT rgfCmd) {
    const unsigned tf = (rgfCmd & DT_MNEMONIC) ? text::TF_MNEMONIC : 0u;
    const LONG tabStep = static_cast<LONG>(text::Metrics(font).avgCharWidth) * kTabColumns;
    // The line: up to its end, or the words that fit.
    std::size_t end = all.find_first_of("\r\n");
    if (end == std::string_view::npos) end = all.size();
    std::size_t used = end;  // characters used up
    if (end < all.size()) {
        used = end + 1;
        if (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') used = end + 2;
    }
    std::string_view line = all.substr(0, end);
    if ((rgfCmd & DT_WORDBREAK) && LineWidth(font, line, tf, tabStep) > width) {
        // Break after the last word that fits; a first word that does not fit
        // is drawn (clipped) on its own, so that every call makes progress.
        std::size_t fit = 0, pos = 0;
        while (pos < line.size()) {
            std::size_t wordEnd = pos;
            while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
            if (LineWidth(font, line.substr(0, wordEnd), tf, tabStep) > width) break;
            fit = wordEnd;
            pos = wordEnd;
            while (pos < line.size() && IsBlank(line[pos])) ++pos;
        }
        if (fit == 0) {
            while (fit < line.size() && !IsBlank(line[fit])) ++fit;
        }
        std::size_t next = fit;
        while (next < line.size() && IsBlank(line[next])) ++next;
        used = next < line.size() ? next : used;
        line = line.substr(0, fit);
    }
    return LineLayout{used, line.size(), LineWidth(font, line, tf, tabStep)};
}

SHORT DrawTextWith(HPS hps, const text::Font* font, SHORT cchText, PCCH pchText, const RECTL& rcl,
                   std::uint32_t rgbFore, std::uint32_t rgbBack, USHORT rgfCmd) {
    if (!pchText || !font) return 0;
    std::size_t cch = cchText < 0 ? strnlen(pchText, 0x7FFF) : static_cast<std::size_t>(cchText);
    std::string_view all(pchText, cch);
    const unsigned tf = (rgfCmd & DT_MNEMONIC) ? text::TF_MNEMONIC : 0u;
    const text::FontMetrics& m = text::Metrics(font);
    const LONG tabStep = static_cast<LONG>(m.avgCharWidth) * kTabColumns;
    const LONG width = rcl.xRight - rcl.xLeft;
    const LineLayout lay = LayOutLine(font, all, width, rgfCmd);
    const std::string_view line = all.substr(0, lay.cchLine);
    const std::size_t used = lay.cchUsed;

    const LONG cx = lay.cx;
    LONG x = rcl.xLeft;
    if (rgfCmd & DT_CENTER)
        x = rcl.xLeft + (width - cx) / 2;
    else if (rgfCmd & DT_RIGHT)
        x = rcl.xRight - cx;
    LONG cellTop = rcl.yTop;
    if (rgfCmd & DT_VCENTER)
        cellTop = rcl.yTop - (rcl.yTop - rcl.yBottom - m.height) / 2;
    else if ((rgfCmd & DT_BOTTOM) || m.height > rcl.yTop - rcl.yBottom)
        // A cell taller than the rectangle keeps its descenders: the room
        // above the capitals (kept for accents) is what gets cut instead.
        cellTop = rcl.yBottom + m.height;

    std::lock_guard<std::mutex> g(TheCore().lock);
    DrawTarget t;
    if (!ResolveTarget(hps, &t)) return 0;
    if (t.clip.empty()) return static_cast<SHORT>(used);
    Region clip = t.clip;
    const RECTL box = RectOffset(rcl, t.origin.x, t.origin.y);
    RegionIntersect(&clip, box);
    const auto tg = LockTarget(t);
    drv::Rect changed{0, 0, 0, 0};
    if (rgfCmd & DT_ERASERECT) changed = CanvasFill(*t.pixels, t.clip, box, rgbBack);
    const drv::Rect txt =
        CanvasText(*t.pixels, clip, x + t.origin.x, cellTop + t.origin.y, font, rgbFore, line, tf, tabStep);
    if (txt.cx > 0) DamageAdd(&changed, txt);
    FinishDraw(t, changed);
    return static_cast<SHORT>(used);
}

}  // namespace zoetra::pm

using namespace zoetra::pm;

SHORT WinDrawText(HPS hps, SHORT cchText, PCCH pchText, PRECTL prcl, LONG clrFore, LONG clrBack, USHORT rgfCmd) {
    if (!prcl || !pchText) return 0;
    std::uint32_t fore = 0, back = 0;
    if (!ColorToRgb(clrFore == CLR_DEFAULT ? SYSCLR_WINDOWTEXT : clrFore, &fore)) return 0;
    if (!ColorToRgb(clrBack == CLR_DEFAULT ? SYSCLR_WINDOW : clrBack, &back)) return 0;
    const zoetra::text::Font* font = zoetra::text::SystemFont();
    if (!font) return 0;
    return DrawTextWith(hps, font, cchText, pchText, *prcl, fore, back, rgfCmd);
}
