/*
 * Does the rectangle arithmetic behind invalid areas, clipping and damage. Right and top edges are
 * exclusive, and a rectangle without width or height counts as empty. The region functions build a
 * new list from the rectangle helpers and swap it in, leaving out empty pieces. Damage is kept
 * apart as one growing box with a position and a size.
 */
#include "core/region.h"

#include <algorithm>

namespace zoetra::pm {

bool RectEmpty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

RECTL RectIntersect(const RECTL& a, const RECTL& b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    // Disjoint inputs would give reversed edges; callers get plain zeros instead.
    if (RectEmpty(r)) r = RECTL{0, 0, 0, 0};
    return r;
}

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
        // The lower and upper pieces take the full width and the side pieces only the height of
        // the cut, so none overlap.
        if (i.yTop < a.yTop) out.push_back(RECTL{a.xLeft, i.yTop, a.xRight, a.yTop});
        if (a.xLeft < i.xLeft) out.push_back(RECTL{a.xLeft, i.yBottom, i.xLeft, i.yTop});
        if (i.xRight < a.xRight) out.push_back(RECTL{i.xRight, i.yBottom, a.xRight, i.yTop});
    }
    rgn->swap(out);
}

// Keeps a bounding box: {0, 0, 10, 10} and {90, 90, 10, 10} give {0, 0, 100, 100}.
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

}  // namespace zoetra::pm
