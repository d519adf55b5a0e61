// Window geometry: origins, visibility, the visible region, and the
// conversions to the driver's top-down coordinates.
#include "core/geometry.h"
#include "core/region.h"
#include "core/state.h"

namespace zoetra::pm {

Window* TopLevelOf(Window* w) {
    Core& c = TheCore();
    while (w && w->parent && w->parent != c.desktop.get()) w = w->parent;
    if (!w || w->special || w->parent != c.desktop.get()) return nullptr;
    return w;
}

POINTL OriginInTopLevel(const Window* w) {
    POINTL p{0, 0};
    const Window* desk = TheCore().desktop.get();
    while (w && w->parent && w->parent != desk) {
        p.x += w->x;
        p.y += w->y;
        w = w->parent;
    }
    return p;
}

POINTL OriginOnDesktop(const Window* w) {
    POINTL p{0, 0};
    while (w && !w->special) {
        p.x += w->x;
        p.y += w->y;
        w = w->parent;
    }
    return p;
}

bool IsVisibleChain(const Window* w) {
    const Window* desk = TheCore().desktop.get();
    for (; w && w != desk; w = w->parent) {
        if (w->special) return false;  // object windows are never seen
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return w == desk;
}

static RECTL RectIn(const Window* w, POINTL origin) {
    return RECTL{origin.x, origin.y, origin.x + w->cx, origin.y + w->cy};
}

Region VisibleRegion(Window* w) {
    Region rgn;
    Window* top = TopLevelOf(w);
    if (!top || !top->surface || !IsVisibleChain(w)) return rgn;
    const POINTL o = OriginInTopLevel(w);
    RECTL r = RectIn(w, o);
    // Inside every ancestor up to the top-level window.
    for (Window* a = w->parent; a && a != top->parent; a = a->parent)
        r = RectIntersect(r, RectIn(a, OriginInTopLevel(a)));
    if (RectEmpty(r)) return rgn;
    rgn.push_back(r);
    // Children are left out when the window clips them.
    if (w->style & WS_CLIPCHILDREN) {
        for (Window* ch : w->children)
            if (ch->style & WS_VISIBLE) RegionSubtract(&rgn, RectIn(ch, OriginInTopLevel(ch)));
    }
    // Siblings above leave out their area when the window (or an ancestor,
    // for its own siblings) clips siblings.
    for (Window* x = w; x && x != top; x = x->parent) {
        if (!(x->style & WS_CLIPSIBLINGS) || !x->parent) continue;
        for (Window* sib : x->parent->children) {
            if (sib == x) break;  // the ones before x are above it
            if (sib->style & WS_VISIBLE) RegionSubtract(&rgn, RectIn(sib, OriginInTopLevel(sib)));
        }
    }
    return rgn;
}

drv::Rect DesktopToNative(const RECTL& r) {
    const Core& c = TheCore();
    return StoreRect(c.deskCy, r);
}

POINTL NativeToDesktop(std::int32_t x, std::int32_t y) { return POINTL{x, StoreRow(TheCore().deskCy, y)}; }

POINTL NativeToWindow(const Window* top, std::int32_t x, std::int32_t y) { return POINTL{x, StoreRow(top->cy, y)}; }

void WindowToNative(const Window* top, POINTL pt, std::int32_t* px, std::int32_t* py) {
    *px = pt.x;
    *py = StoreRow(top->cy, pt.y);
}

}  // namespace zoetra::pm
