/*
 * Draws into 32-bit pixel rows: fills, copies, stretches and copies into a driver's scaled mirror.
 * The functions that take a clip region cut their target to the destination's bounds, then to each
 * clip rectangle, and only then turn the remaining API rows into top-down rows. They gather the
 * bounding box of what they wrote and return it. CanvasCopy and MirrorCopy share one walk over the
 * clip, which pairs each destination part with its source pixels. Nothing is kept between calls
 * and no lock is taken here.
 */
#include "core/canvas.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/geometry.h"

namespace zoetra::pm {

// Right and top edges are exclusive, so a 640 x 480 store gives {0, 0, 640, 480}.
static RECTL Bounds(const Pixels& p) { return RECTL{0, 0, p.cx(), p.cy()}; }

drv::Rect CanvasFill(Pixels& dst, const Region& clip, const RECTL& rcl, std::uint32_t rgb) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data()) return damage;
    // The cut to the store's bounds is what keeps the row pointers below inside the store,
    // whatever rcl or the clip holds.
    const RECTL target = RectIntersect(rcl, Bounds(dst));
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        // API rows count from the bottom and store rows from the top: in a store 100 rows high,
        // API rows 10 to 19 are store rows 80 to 89.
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
        // memcpy needs s and o not to overlap, so a copy within one store hands in a row taken
        // aside first.
        std::memcpy(o, s, sizeof(std::uint32_t) * w);
        return;
    }
    for (LONG x = 0; x < w; ++x) {
        // Skipped pixels keep their old value. With x0y = 5 the pixel at x = 0 has an odd sum and
        // is left, and the one at x = 1 is written.
        if ((fs & DBM_HALFTONE) && ((x0y + x) & 1)) continue;
        // The mask keeps the unused top byte zero: 0x0000FF inverts to 0xFFFF00.
        o[x] = (fs & DBM_INVERT) ? (~s[x] & 0xFFFFFFu) : s[x];
    }
}

// One clip rectangle's part of a copy: i in the destination, (sx, sy) its
// first source pixel, w x h pixels.
struct CopyPart {
    RECTL i;
    LONG sx, sy, w, h;
};

// Calls fn for the part of rclSrc, copied to ptlDst, that each clip
// rectangle leaves inside bounds. A part that would read outside src is
// passed over: the callers clip, and nothing is ever read outside.
template <typename Fn>
static void ForEachCopyPart(const Region& clip, const RECTL& bounds, POINTL ptlDst, const Pixels& src,
                            const RECTL& rclSrc, Fn fn) {
    // d is the whole destination before any clipping. Source positions are measured from its
    // corner, so it must not be replaced by the clipped target.
    const RECTL d{ptlDst.x, ptlDst.y, ptlDst.x + (rclSrc.xRight - rclSrc.xLeft),
                  ptlDst.y + (rclSrc.yTop - rclSrc.yBottom)};
    const RECTL target = RectIntersect(d, bounds);
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        // What clipping takes off the left or bottom is skipped in the source too: with
        // rclSrc.xLeft = 10, ptlDst.x = -5 and i.xLeft = 0, sx is 15.
        const CopyPart p{i, rclSrc.xLeft + (i.xLeft - d.xLeft), rclSrc.yBottom + (i.yBottom - d.yBottom),
                         i.xRight - i.xLeft, i.yTop - i.yBottom};
        // Such a part is dropped whole, not trimmed, and since fn is not called it adds no damage
        // either.
        if (p.sx < 0 || p.sy < 0 || p.sx + p.w > src.cx() || p.sy + p.h > src.cy()) continue;
        fn(p);
    }
}

drv::Rect CanvasCopy(Pixels& dst, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc, USHORT fs,
                     const IndexedRows* indexed) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data() || !src.data() || RectEmpty(rclSrc)) return damage;
    const bool same = &dst == &src;
    const bool plain = !same && !(fs & (DBM_INVERT | DBM_HALFTONE));
    // Table mapping writes straight to the destination, with no place for inversion, halftone or
    // the row set aside, so every other kind of copy uses the 32-bit rows.
    if (!plain) indexed = nullptr;
    std::vector<std::uint32_t> tmp;
    ForEachCopyPart(clip, Bounds(dst), ptlDst, src, rclSrc, [&](const CopyPart& p) {
        const RECTL& i = p.i;
        const LONG sx = p.sx, sy = p.sy, w = p.w, h = p.h;
        if (same) tmp.resize(static_cast<std::size_t>(w));
        // Within one store, rows are taken before they are overwritten: a
        // copy upwards goes from the top row down.
        const bool downwards = same && i.yBottom > sy;
        for (LONG n = 0; n < h; ++n) {
            // Copying 4 rows from 3 up to 5 starts with k = 3 (row 6 to 8). Row 5 is then read at
            // k = 2, before k = 0 overwrites it.
            const LONG k = downwards ? h - 1 - n : n;
            const std::int32_t sr = StoreRow(src.cy(), sy + k), dr = StoreRow(dst.cy(), i.yBottom + k);
            const std::uint32_t* s = src.row(sr) + sx;
            std::uint32_t* o = dst.row(dr) + i.xLeft;
            // A row without a table yields null here and is copied from its 32-bit pixels, so one
            // copy can mix both kinds of row.
            if (const std::uint32_t* lut = indexed ? indexed->table(sr) : nullptr) {
                MapRow8(o, indexed->row(sr) + sx, w, lut);
            } else if (same) {
                // Source and destination may overlap within a row as well, so the row goes through
                // tmp, which also lets CopyRow use memcpy.
                std::memcpy(tmp.data(), s, sizeof(std::uint32_t) * w);
                // The parity comes from destination coordinates, not from the start of the part,
                // so the halftone pattern runs on unbroken across clip rectangles.
                CopyRow(o, tmp.data(), w, fs, i.xLeft + i.yBottom + k);
            } else {
                CopyRow(o, s, w, fs, i.xLeft + i.yBottom + k);
            }
        }
        DamageAdd(&damage, StoreRect(dst.cy(), i));
    });
    return damage;
}

drv::Rect MirrorCopy(const drv::Mirror& m, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc,
                     const IndexedRows* indexed) {
    drv::Rect damage{0, 0, 0, 0};
    if (!m.pixels || m.cx <= 0 || m.cy <= 0 || m.scale < 1 || !src.data() || RectEmpty(rclSrc)) return damage;
    // Clipping is done in unscaled pixels, with m.cx and m.cy as bounds; the scale enters only in
    // the pointer arithmetic below.
    ForEachCopyPart(clip, RECTL{0, 0, m.cx, m.cy}, ptlDst, src, rclSrc, [&](const CopyPart& p) {
        const RECTL& i = p.i;
        const LONG sx = p.sx, sy = p.sy, w = p.w, h = p.h;
        for (LONG k = 0; k < h; ++k) {
            const std::int32_t sr = StoreRow(src.cy(), sy + k), dr = StoreRow(m.cy, i.yBottom + k);
            // Unscaled row dr starts m.scale mirror rows further down for each row above it. With
            // dr = 3, scale 2, pitch 100 and i.xLeft = 5 the offset is 3 * 2 * 100 + 5 * 2 = 610
            // pixels. The casts come first so that the products are formed in ptrdiff_t.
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
                for (LONG x = 0; x < w; x += kPiece) {
                    // The last piece takes what is left: w = 1200 gives 512, 512 and 176.
                    const LONG n = std::min(kPiece, w - x);
                    MapRow8(piece, indexed->row(sr) + sx + x, n, lut);
                    drv::ScaleRow(o + static_cast<std::ptrdiff_t>(x) * m.scale, m.pitch, piece, n, m.scale);
                }
            }
        }
        // Damage is reported in unscaled pixels, like the clip, not in mirror pixels.
        DamageAdd(&damage, StoreRect(m.cy, i));
    });
    return damage;
}

// Both sides are top-down and share an origin, so pixel (x, y) lands at (x, y) and no row is
// flipped. A rectangle outside either side leaves the loops empty.
void MirrorToPixels(const drv::Mirror& m, const drv::Rect& r, Pixels& dst) {
    const std::int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const std::int32_t x1 = std::min({r.x + r.cx, m.cx, dst.cx()}), y1 = std::min({r.y + r.cy, m.cy, dst.cy()});
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint32_t* s = m.pixels + static_cast<std::ptrdiff_t>(y) * m.scale * m.pitch;
        std::uint32_t* o = dst.row(y);
        // Reads the top left pixel of each scale x scale block.
        for (std::int32_t x = x0; x < x1; ++x) o[x] = s[static_cast<std::ptrdiff_t>(x) * m.scale];
    }
}

drv::Rect CanvasStretch(Pixels& dst, const Region& clip, const RECTL& rclDst, const Pixels& src, const RECTL& rclSrc,
                        USHORT fs) {
    drv::Rect damage{0, 0, 0, 0};
    if (!dst.data() || !src.data() || RectEmpty(rclSrc) || RectEmpty(rclDst)) return damage;
    // Source rows and columns are not checked again in the loops, so a source rectangle that
    // sticks out anywhere draws nothing at all.
    if (rclSrc.xLeft < 0 || rclSrc.yBottom < 0 || rclSrc.xRight > src.cx() || rclSrc.yTop > src.cy()) return damage;
    // 64-bit sizes keep the products of offset and source size below from overflowing 32 bits.
    const std::int64_t dw = rclDst.xRight - rclDst.xLeft, dh = rclDst.yTop - rclDst.yBottom;
    const std::int64_t sw = rclSrc.xRight - rclSrc.xLeft, sh = rclSrc.yTop - rclSrc.yBottom;
    const RECTL target = RectIntersect(rclDst, Bounds(dst));
    for (const RECTL& c : clip) {
        const RECTL i = RectIntersect(target, c);
        if (RectEmpty(i)) continue;
        for (LONG y = i.yBottom; y < i.yTop; ++y) {
            // The offset is taken from the unclipped rclDst, so clipping does not shift the
            // picture. Stretching 2 rows to 4 maps rows 0, 1, 2, 3 to 0, 0, 1, 1; as the offset
            // stays below dh, the result stays below sh.
            const LONG syy = rclSrc.yBottom + static_cast<LONG>((y - rclDst.yBottom) * sh / dh);
            const std::uint32_t* s = src.row(StoreRow(src.cy(), syy));
            std::uint32_t* o = dst.row(StoreRow(dst.cy(), y));
            for (LONG x = i.xLeft; x < i.xRight; ++x) {
                if ((fs & DBM_HALFTONE) && ((x + y) & 1)) continue;
                const LONG sxx = rclSrc.xLeft + static_cast<LONG>((x - rclDst.xLeft) * sw / dw);
                o[x] = (fs & DBM_INVERT) ? (~s[sxx] & 0xFFFFFFu) : s[sxx];
            }
        }
        DamageAdd(&damage, StoreRect(dst.cy(), i));
    }
    return damage;
}

}  // namespace zoetra::pm
