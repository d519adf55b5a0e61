// Pixel stores, rectangles and regions, and the drawing primitives. API rows
// meet the stores' top-down rows through StoreRow and StoreRect (geometry.h).
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/geometry.h"
#include "core/image.h"

namespace zoetra::pm {

// Stores 32-bit pixels top-down and draws into them. A drawing call cuts its API rectangle to the
// store and to each clip rectangle, turns the rows with StoreRow or StoreRect, and returns the
// bounding box of what it touched as top-down damage. IndexedRows keeps 8-bit rows beside a Pixels
// store, so that CanvasCopy and MirrorCopy can map them through their colour table on the way out;
// code that reads the Pixels alone needs flatten first. No lock is taken here, so callers keep the
// stores from changing meanwhile.
Pixels::~Pixels() { release(); }

void Pixels::release() {
    std::free(data_);
    data_ = nullptr;
    cx_ = cy_ = 0;
}

static bool SizeOk(std::int32_t cx, std::int32_t cy) {
    // The product is taken in 64 bits because 65536 by 65536 would not fit in 32.
    return cx > 0 && cy > 0 && static_cast<std::int64_t>(cx) * cy <= Pixels::kMaxPixels;
}

bool Pixels::allocate(std::int32_t cx, std::int32_t cy) {
    if (!SizeOk(cx, cy)) return false;
    // The new store starts out all zero, which is black.
    void* p = std::calloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), sizeof(std::uint32_t));
    if (!p) return false;
    // The old pixels go only once the new memory is there, so a failed call leaves the store as it
    // was.
    release();
    data_ = static_cast<std::uint32_t*>(p);
    cx_ = cx;
    cy_ = cy;
    return true;
}

// The same size returns at once with the contents untouched, and a failure keeps the old store;
// fill shows only in the area that is new.
bool Pixels::resize(std::int32_t cx, std::int32_t cy, std::uint32_t fill) {
    if (cx == cx_ && cy == cy_ && data_) return true;
    if (!SizeOk(cx, cy)) return false;
    auto* p = static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * sizeof(std::uint32_t)));
    if (!p) return false;
    std::fill(p, p + static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), fill);
    // Keep the lower-left part: the same API rows in both.
    const std::int32_t w = std::min(cx, cx_), h = std::min(cy, cy_);
    // Growing from 3 to 5 rows moves API row 0 from store row 2 to store row 4, so the added rows
    // appear at the top. An empty store has h = 0 and copies nothing.
    for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(p + static_cast<std::ptrdiff_t>(StoreRow(cy, y)) * cx, row(StoreRow(cy_, y)),
                    sizeof(std::uint32_t) * w);
    release();
    data_ = p;
    cx_ = cx;
    cy_ = cy;
    return true;
}

// ---- 8-bit rows --------------------------------------------------------------

// Eight indices come in one load and eight pixels go out in one store: with
// the pixels in cache the byte loop costs a third more, and every frame of an
// animation passes here whole.
void MapRow8(std::uint32_t* d, const BYTE* s, std::int32_t cx, const std::uint32_t* lut) {
    std::int32_t x = 0;
    const bool little = std::endian::native == std::endian::little;  // byte k of the load is index k
    // For cx = 19 this loop takes pixels 0 to 15 and the byte loop below takes 16 to 18. On a
    // big-endian machine it does not run and the byte loop does the whole row.
    for (; little && x + 8 <= cx; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + x, sizeof v);
        std::uint32_t out[8];
        for (int k = 0; k < 8; ++k) out[k] = lut[(v >> (8 * k)) & 0xFF];
        std::memcpy(d + x, out, sizeof out);
    }
    for (; x < cx; ++x) d[x] = lut[s[x]];
}

IndexedRows::~IndexedRows() {
    std::free(bytes_);
    std::free(slot_);
}

// Makes the byte buffer and the slot of each row fit px. It refuses to change size while rows are
// kept, since their indices would be lost. After false, keep stores nothing and its caller maps
// the rows itself.
bool IndexedRows::ready(const Pixels& px) {
    if (bytes_ && cx_ == px.cx() && cy_ == px.cy()) return true;
    if (kept_ || !px.data()) return false;  // a store keeps its size
    std::free(bytes_);
    std::free(slot_);
    const std::size_t n = static_cast<std::size_t>(px.cx()) * static_cast<std::size_t>(px.cy());
    bytes_ = static_cast<BYTE*>(std::malloc(n));
    slot_ = static_cast<std::int8_t*>(std::malloc(static_cast<std::size_t>(px.cy())));
    if (!bytes_ || !slot_) {
        std::free(bytes_);
        std::free(slot_);
        bytes_ = nullptr;
        slot_ = nullptr;
        return false;
    }
    // A slot of -1 means that the row's colours are in the Pixels, not in the byte buffer.
    std::memset(slot_, -1, static_cast<std::size_t>(px.cy()));
    cx_ = px.cx();
    cy_ = px.cy();
    return true;
}

// keep, drop and flatten change a row's slot through here, so that uses_ counts the rows on each
// table and kept_ the rows on any. A table may be overwritten only when its count is 0.
void IndexedRows::setSlot(std::int32_t r, int slot) {
    const int old = slot_[r];
    if (old == slot) return;
    if (old >= 0) {
        --uses_[old];
        --kept_;
    }
    if (slot >= 0) {
        ++uses_[slot];
        ++kept_;
    }
    slot_[r] = static_cast<std::int8_t>(slot);
}

// The slot of a table equal to lut: the last one used, else a free one
// (every row mapped into px first when none is free).
int IndexedRows::tableFor(const std::uint32_t* lut, Pixels& px) {
    const std::size_t bytes = sizeof tables_[0];
    // Only the last table is compared: if table A is followed by B and then A again while rows of
    // both are kept, the second A takes a third slot.
    if (last_ >= 0 && uses_[last_] > 0 && std::memcmp(tables_[last_], lut, bytes) == 0) return last_;
    int slot = -1;
    for (int i = 0; i < kTables && slot < 0; ++i)
        if (uses_[i] == 0) slot = i;
    if (slot < 0) {
        // Mapping all kept rows frees every slot. Without it, rows still on slot 0 would change
        // colour when the new table overwrites it.
        flatten(px);
        slot = 0;
    }
    std::memcpy(tables_[slot], lut, bytes);
    last_ = slot;
    return slot;
}

// Takes source lines, bottom line first, into the byte buffer without touching px unless the
// tables run out. The caller makes sure that top and rows lie inside the store and that each line
// has at least cx_ bytes, as neither is checked here.
bool IndexedRows::keep(Pixels& px, std::int32_t top, std::int32_t rows, const BYTE* src, std::size_t stride,
                       const std::uint32_t* lut) {
    if (!ready(px)) return false;
    // The rows about to be replaced give up their tables first, so that a
    // new table finds a free slot where they held the last use of one.
    drop(top, rows);
    const int slot = tableFor(lut, px);
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t r = top + rows - 1 - k;
        std::memcpy(bytes_ + static_cast<std::ptrdiff_t>(r) * cx_, src + static_cast<std::size_t>(k) * stride,
                    static_cast<std::size_t>(cx_));
        setSlot(r, slot);
    }
    return true;
}

// Forgets the indices without mapping them, so px still shows older pixels in these rows; it is
// meant for rows about to be written again. The range is cut to the store.
void IndexedRows::drop(std::int32_t top, std::int32_t rows) {
    if (!kept_) return;
    for (std::int32_t r = std::max(top, 0); r < std::min(top + rows, cy_); ++r) setSlot(r, -1);
}

// Afterwards px alone holds the whole picture and every table is free.
void IndexedRows::flatten(Pixels& px) {
    if (!kept_) return;
    for (std::int32_t r = 0; r < cy_; ++r) {
        if (slot_[r] < 0) continue;
        MapRow8(px.row(r), row(r), cx_, tables_[static_cast<int>(slot_[r])]);
        setSlot(r, -1);
    }
}

// ---- rectangles and regions ------------------------------------------------

bool RectEmpty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

RECTL RectIntersect(const RECTL& a, const RECTL& b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    // Any empty result becomes all zeros, so two rectangles that lie apart do not yield reversed
    // edges.
    if (RectEmpty(r)) r = RECTL{0, 0, 0, 0};
    return r;
}

// An empty operand is ignored; otherwise RECTL{0, 0, 0, 0} would stretch the union to the origin.
RECTL RectUnion(const RECTL& a, const RECTL& b) {
    if (RectEmpty(a)) return RectEmpty(b) ? RECTL{0, 0, 0, 0} : b;
    if (RectEmpty(b)) return a;
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

RECTL RectOffset(const RECTL& r, LONG dx, LONG dy) {
    return RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
}

void RegionIntersect(Region* rgn, const RECTL& r) {
    Region out;
    for (const RECTL& a : *rgn) {
        RECTL i = RectIntersect(a, r);
        if (!RectEmpty(i)) out.push_back(i);
    }
    rgn->swap(out);
}

// Replaces each rectangle by what s leaves of it. If the rectangles did not overlap before, they
// do not afterwards.
void RegionSubtract(Region* rgn, const RECTL& s) {
    if (RectEmpty(s)) return;
    Region out;
    for (const RECTL& a : *rgn) {
        RECTL i = RectIntersect(a, s);
        if (RectEmpty(i)) {
            out.push_back(a);
            continue;
        }
        // Up to four pieces: below, above, left, right of the intersection.
        if (a.yBottom < i.yBottom) out.push_back(RECTL{a.xLeft, a.yBottom, a.xRight, i.yBottom});
        // The pieces below and above take the full width, left and right only the height of the
        // intersection, so none overlap. Taking (4,4)-(6,6) from (0,0)-(10,10) leaves areas of 40,
        // 40, 8 and 8, together 96.
        if (i.yTop < a.yTop) out.push_back(RECTL{a.xLeft, i.yTop, a.xRight, a.yTop});
        if (a.xLeft < i.xLeft) out.push_back(RECTL{a.xLeft, i.yBottom, i.xLeft, i.yTop});
        if (i.xRight < a.xRight) out.push_back(RECTL{i.xRight, i.yBottom, a.xRight, i.yTop});
    }
    rgn->swap(out);
}

// Keeps one bounding box, which may cover untouched pixels: 10 by 10 at x = 0 and another at x =
// 20 become 30 by 10. An empty r changes nothing, and an empty d is replaced.
void DamageAdd(drv::Rect* d, const drv::Rect& r) {
    if (r.cx <= 0 || r.cy <= 0) return;
    if (d->cx <= 0 || d->cy <= 0) {
        *d = r;
        return;
    }
    const std::int32_t x0 = std::min(d->x, r.x), y0 = std::min(d->y, r.y);
    const std::int32_t x1 = std::max(d->x + d->cx, r.x + r.cx), y1 = std::max(d->y + d->cy, r.y + r.cy);
    *d = drv::Rect{x0, y0, x1 - x0, y1 - y0};
}

// ---- drawing ---------------------------------------------------------------

static RECTL Bounds(const Pixels& p) { return RECTL{0, 0, p.cx(), p.cy()}; }

drv::Rect CanvasFill(Pixels& dst, const Region& clip, const RECTL& rcl, std::uint32_t rgb) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data()) return damage;
    // The rows below are written unchecked, so the target is cut to the store even where the clip
    // region reaches beyond it.
    const RECTL target = RectIntersect(rcl, Bounds(dst));
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        const drv::Rect rows = StoreRect(dst.cy(), i);
        for (std::int32_t r = rows.y; r < rows.y + rows.cy; ++r) {
            std::uint32_t* p = dst.row(r) + rows.x;
            std::fill(p, p + rows.cx, rgb);
        }
        DamageAdd(&damage, rows);
    }
    return damage;
}

// One row of a copy: w pixels of s to o, inverted or every other one as fs
// says; x0 + y is the parity of the row's first pixel.
static void CopyRow(std::uint32_t* o, const std::uint32_t* s, LONG w, USHORT fs, LONG x0y) {
    if (!(fs & (DBM_INVERT | DBM_HALFTONE))) {
        std::memcpy(o, s, sizeof(std::uint32_t) * w);
        return;
    }
    for (LONG x = 0; x < w; ++x) {
        // Pixels of odd parity keep the target's colour: with x0y = 3 the first pixel is skipped
        // and the second written.
        if ((fs & DBM_HALFTONE) && ((x0y + x) & 1)) continue;
        // The mask keeps the top byte zero after inverting: 0xFF0000 becomes 0x00FFFF.
        o[x] = (fs & DBM_INVERT) ? (~s[x] & 0xFFFFFFu) : s[x];
    }
}

// Copies rclSrc at its own size, with its lower-left corner at ptlDst. Rows held in indexed are
// mapped straight into the target, the others are copied from src.
drv::Rect CanvasCopy(Pixels& dst, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc, USHORT fs,
                     const IndexedRows* indexed) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data() || !src.data() || RectEmpty(rclSrc)) return damage;
    const RECTL d{ptlDst.x, ptlDst.y, ptlDst.x + (rclSrc.xRight - rclSrc.xLeft),
                  ptlDst.y + (rclSrc.yTop - rclSrc.yBottom)};
    const RECTL target = RectIntersect(d, Bounds(dst));
    const bool same = &dst == &src;
    const bool plain = !same && !(fs & (DBM_INVERT | DBM_HALFTONE));
    // Kept rows are used only for a plain copy between two stores. The other copies read src
    // itself, so its rows must have been flattened before.
    if (!plain) indexed = nullptr;
    std::vector<std::uint32_t> tmp;
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        // What clipping takes off the target is skipped in the source too: a source starting at x
        // = 10 drawn to x = -5 is read from x = 15.
        const LONG sx = rclSrc.xLeft + (i.xLeft - d.xLeft);
        const LONG sy = rclSrc.yBottom + (i.yBottom - d.yBottom);
        const LONG w = i.xRight - i.xLeft, h = i.yTop - i.yBottom;
        // Such a piece is left out whole, not trimmed, and adds no damage.
        if (sx < 0 || sy < 0 || sx + w > src.cx() || sy + h > src.cy()) continue;  // caller clips; never read outside
        if (same) tmp.resize(static_cast<std::size_t>(w));
        // Within one store, rows are taken before they are overwritten: a
        // copy upwards goes from the top row down.
        const bool downwards = same && i.yBottom > sy;
        // n counts the work done and k is the API row within the piece. Moving 3 rows up by one
        // takes k = 2, 1, 0, so each row is read before the row below it is written over it.
        for (LONG n = 0; n < h; ++n) {
            const LONG k = downwards ? h - 1 - n : n;
            const std::int32_t sr = StoreRow(src.cy(), sy + k), dr = StoreRow(dst.cy(), i.yBottom + k);
            const std::uint32_t* s = src.row(sr) + sx;
            std::uint32_t* o = dst.row(dr) + i.xLeft;
            if (const std::uint32_t* lut = indexed ? indexed->table(sr) : nullptr) {
                MapRow8(o, indexed->row(sr) + sx, w, lut);
            } else if (same) {
                // Source and target may overlap within the same row, which memcpy does not allow,
                // so the row goes through tmp.
                std::memcpy(tmp.data(), s, sizeof(std::uint32_t) * w);
                // The parity comes from target coordinates, so the halftone pattern joins up
                // across clip rectangles.
                CopyRow(o, tmp.data(), w, fs, i.xLeft + i.yBottom + k);
            } else {
                CopyRow(o, s, w, fs, i.xLeft + i.yBottom + k);
            }
        }
        DamageAdd(&damage, StoreRect(dst.cy(), i));
    }
    return damage;
}

// Does the plain copy of CanvasCopy straight into a mirror, where one pixel becomes a block of
// scale by scale. The mirror's cx and cy and the returned damage are in unscaled pixels, while
// pitch counts 32-bit pixels of its memory.
drv::Rect MirrorCopy(const drv::Mirror& m, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc,
                     const IndexedRows* indexed) {
    drv::Rect damage{0, 0, 0, 0};
    if (!m.pixels || m.cx <= 0 || m.cy <= 0 || m.scale < 1 || !src.data() || RectEmpty(rclSrc)) return damage;
    const RECTL d{ptlDst.x, ptlDst.y, ptlDst.x + (rclSrc.xRight - rclSrc.xLeft),
                  ptlDst.y + (rclSrc.yTop - rclSrc.yBottom)};
    const RECTL target = RectIntersect(d, RECTL{0, 0, m.cx, m.cy});
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        const LONG sx = rclSrc.xLeft + (i.xLeft - d.xLeft);
        const LONG sy = rclSrc.yBottom + (i.yBottom - d.yBottom);
        const LONG w = i.xRight - i.xLeft, h = i.yTop - i.yBottom;
        if (sx < 0 || sy < 0 || sx + w > src.cx() || sy + h > src.cy()) continue;  // caller clips; never read outside
        for (LONG k = 0; k < h; ++k) {
            const std::int32_t sr = StoreRow(src.cy(), sy + k), dr = StoreRow(m.cy, i.yBottom + k);
            // At scale 2 with a pitch of 200, row 3 and x = 5 start at 3 * 2 * 200 + 5 * 2 = 1210.
            std::uint32_t* o = m.pixels + static_cast<std::ptrdiff_t>(dr) * m.scale * m.pitch +
                               static_cast<std::ptrdiff_t>(i.xLeft) * m.scale;
            const std::uint32_t* lut = indexed ? indexed->table(sr) : nullptr;
            if (!lut) {
                drv::ScaleRow(o, m.pitch, src.row(sr) + sx, w, m.scale);
            } else if (m.scale == 1) {
                MapRow8(o, indexed->row(sr) + sx, w, lut);
            } else {
                // At scale N a piece of the row is mapped where it stays in
                // the cache, then widened into its blocks.
                constexpr LONG kPiece = 512;
                std::uint32_t piece[kPiece];
                // A row of 1200 pixels goes in pieces of 512, 512 and 176; the fixed buffer saves
                // an allocation for each row.
                for (LONG x = 0; x < w; x += kPiece) {
                    const LONG n = std::min(kPiece, w - x);
                    MapRow8(piece, indexed->row(sr) + sx + x, n, lut);
                    drv::ScaleRow(o + static_cast<std::ptrdiff_t>(x) * m.scale, m.pitch, piece, n, m.scale);
                }
            }
        }
        DamageAdd(&damage, StoreRect(m.cy, i));
    }
    return damage;
}

// Reads a part of the mirror back into dst. Both are top-down, so no row is turned, and the first
// pixel of each block stands for the whole block. The rectangle is cut to both stores, but the
// caller must pass a mirror that has pixels.
void MirrorToPixels(const drv::Mirror& m, const drv::Rect& r, Pixels& dst) {
    const std::int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const std::int32_t x1 = std::min({r.x + r.cx, m.cx, dst.cx()}), y1 = std::min({r.y + r.cy, m.cy, dst.cy()});
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint32_t* s = m.pixels + static_cast<std::ptrdiff_t>(y) * m.scale * m.pitch;
        std::uint32_t* o = dst.row(y);
        for (std::int32_t x = x0; x < x1; ++x) o[x] = s[static_cast<std::ptrdiff_t>(x) * m.scale];
    }
}

// Scales by taking the nearest lower source pixel, without blending. It has no IndexedRows to
// consult, so src must already hold its colours.
drv::Rect CanvasStretch(Pixels& dst, const Region& clip, const RECTL& rclDst, const Pixels& src, const RECTL& rclSrc,
                        USHORT fs) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data() || !src.data() || RectEmpty(rclSrc) || RectEmpty(rclDst)) return damage;
    // A source rectangle that reaches outside src draws nothing at all.
    if (rclSrc.xLeft < 0 || rclSrc.yBottom < 0 || rclSrc.xRight > src.cx() || rclSrc.yTop > src.cy()) return damage;
    // The sizes are 64-bit so that the products of offset and size below do not overflow.
    const std::int64_t dw = rclDst.xRight - rclDst.xLeft, dh = rclDst.yTop - rclDst.yBottom;
    const std::int64_t sw = rclSrc.xRight - rclSrc.xLeft, sh = rclSrc.yTop - rclSrc.yBottom;
    const RECTL target = RectIntersect(rclDst, Bounds(dst));
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        for (LONG y = i.yBottom; y < i.yTop; ++y) {
            // Two source rows stretched to five give 0, 0, 0, 1, 1. The offset counts from rclDst
            // and not from the clipped piece, so the pieces fit together, and the result stays
            // below sh.
            const LONG syy = rclSrc.yBottom + static_cast<LONG>((y - rclDst.yBottom) * sh / dh);
            const std::uint32_t* s = src.row(StoreRow(src.cy(), syy));
            std::uint32_t* o = dst.row(StoreRow(dst.cy(), y));
            for (LONG x = i.xLeft; x < i.xRight; ++x) {
                // The parity is that of the target pixel, as in CanvasCopy.
                if ((fs & DBM_HALFTONE) && ((x + y) & 1)) continue;
                const LONG sxx = rclSrc.xLeft + static_cast<LONG>((x - rclDst.xLeft) * sw / dw);
                o[x] = (fs & DBM_INVERT) ? (~s[sxx] & 0xFFFFFFu) : s[sxx];
            }
        }
        DamageAdd(&damage, StoreRect(dst.cy(), i));
    }
    return damage;
}

// ---- colours -----------------------------------------------------------------

bool ColorToRgb(LONG c, std::uint32_t* prgb) {
    // Colour indexes of the default colour table.
    static const std::uint32_t kIndex[16] = {
        0xFFFFFF,  // CLR_BACKGROUND
        0x0000FF,  // CLR_BLUE
        0xFF0000,  // CLR_RED
        0xFF00FF,  // CLR_PINK
        0x00FF00,  // CLR_GREEN
        0x00FFFF,  // CLR_CYAN
        0xFFFF00,  // CLR_YELLOW
        0x000000,  // CLR_NEUTRAL
        0x808080,  // CLR_DARKGRAY
        0x000080,  // CLR_DARKBLUE
        0x800000,  // CLR_DARKRED
        0x800080,  // CLR_DARKPINK
        0x008000,  // CLR_DARKGREEN
        0x008080,  // CLR_DARKCYAN
        0x808000,  // CLR_BROWN
        0xCCCCCC,  // CLR_PALEGRAY
    };
    // System colours of the default scheme, SYSCLR_HELPHILITE (-10) down to
    // SYSCLR_WINDOWSTATICTEXT (-26).
    static const std::uint32_t kSystem[17] = {
        0x008080,  // SYSCLR_HELPHILITE
        0x000000,  // SYSCLR_HELPTEXT
        0xFFFFCC,  // SYSCLR_HELPBACKGROUND
        0xFFFFFF,  // SYSCLR_APPWORKSPACE
        0xCCCCCC,  // SYSCLR_INACTIVEBORDER
        0xFFFF80,  // SYSCLR_ACTIVEBORDER
        0xFFFFFF,  // SYSCLR_TITLETEXT
        0x000000,  // SYSCLR_WINDOWTEXT
        0x000000,  // SYSCLR_MENUTEXT
        0x000000,  // SYSCLR_WINDOWFRAME
        0xFFFFFF,  // SYSCLR_WINDOW
        0xFFFFFF,  // SYSCLR_MENU
        0xCCCCCC,  // SYSCLR_INACTIVETITLE
        0x000080,  // SYSCLR_ACTIVETITLE
        0x008080,  // SYSCLR_BACKGROUND
        0xC0C0C0,  // SYSCLR_SCROLLBAR
        0x000000,  // SYSCLR_WINDOWSTATICTEXT
    };
    if (c >= 0 && c < 16) {
        *prgb = kIndex[c];
        return true;
    }
    if (c == CLR_WHITE) {
        *prgb = 0xFFFFFF;
        return true;
    }
    if (c == CLR_BLACK || c == CLR_DEFAULT) {
        *prgb = 0x000000;
        return true;
    }
    // System colours are negative and the table runs downwards: -20 gives index -10 - (-20) = 10,
    // SYSCLR_WINDOW.
    if (c <= SYSCLR_HELPHILITE && c >= SYSCLR_WINDOWSTATICTEXT) {
        *prgb = kSystem[SYSCLR_HELPHILITE - c];
        return true;
    }
    // An unknown colour leaves *prgb as it was, so the caller must test the result.
    return false;
}

}  // namespace zoetra::pm
