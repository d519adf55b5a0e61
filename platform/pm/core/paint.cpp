// Invalid areas, painting, window presentation spaces and drawing into them.
#include <algorithm>

#include "core/canvas.h"
#include "core/colors.h"
#include "core/display.h"
#include "core/geometry.h"
#include "core/message.h"
#include "core/paint.h"
#include "core/pixels.h"
#include "core/region.h"
#include "core/state.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace zoetra::pm {

// Either the class or the single window can ask for immediate painting.
static bool SyncPaints(const Window* w) { return (w->classStyle & CS_SYNCPAINT) || (w->style & WS_SYNCPAINT); }

void InvalidateLocked(Window* w, const RECTL& rcl, bool includeChildren, std::vector<HWND>* sync) {
    Core& c = TheCore();
    // The desktop keeps no invalid area of its own. The request goes to its children, each in
    // full, whatever rcl says.
    if (w == c.desktop.get()) {
        for (Window* top : w->children) InvalidateLocked(top, RECTL{0, 0, top->cx, top->cy}, true, sync);
        return;
    }
    // The return comes before the recursion, so the children of a hidden or dying window are left
    // alone too.
    if (w->special || w->destroying || !IsVisibleChain(w)) return;
    const RECTL r = RectIntersect(rcl, RECTL{0, 0, w->cx, w->cy});
    if (RectEmpty(r)) return;
    // Only one bounding box is kept: marks in two opposite corners make the whole window invalid.
    // w->invalid may hold an old box while hasInvalid is false, so it must not be joined then.
    w->invalid = w->hasInvalid ? RectUnion(w->invalid, r) : r;
    w->hasInvalid = true;
    // A window of another thread is never put into sync, whatever its style, because
    // SendSyncPaints calls the window procedure on the calling thread.
    if (w->queue->thread != std::this_thread::get_id()) {
        WakeQueue(w->queue);  // painted by its own thread's loop
    } else if (SyncPaints(w) && w->created && sync && std::find(sync->begin(), sync->end(), w->handle) == sync->end()) {
        sync->push_back(w->handle);
    }
    if (includeChildren || !(w->style & WS_CLIPCHILDREN)) {
        // Children work in their own coordinates. With a child at (30, 20), {10, 10, 50, 50}
        // becomes {-20, -10, 20, 30}, and the recursive call cuts it to the child's size.
        for (Window* ch : w->children) InvalidateLocked(ch, RectOffset(r, -ch->x, -ch->y), includeChildren, sync);
    }
}

// Works from handles and looks each one up again, because a window procedure called earlier in the
// loop may have destroyed or painted a later window. The inner block releases Core::lock before
// the call.
void SendSyncPaints(const std::vector<HWND>& hwnds) {
    for (HWND h : hwnds) {
        {
            std::lock_guard<std::mutex> g(TheCore().lock);
            Window* w = FindLiveWindow(h);
            if (!w || !w->hasInvalid) continue;
        }
        CallWindowProc(h, WM_PAINT, nullptr, nullptr);
    }
}

bool ResolveTarget(HPS hps, DrawTarget* t) {
    Core& c = TheCore();
    auto* p = static_cast<PresSpace*>(c.table.find(hps, Kind::PresSpace));
    if (!p) return false;
    t->ps = p;
    // A memory space draws into the whole bitmap with no offset; without a selected bitmap there
    // is no target.
    if (p->type == PresSpace::MemoryPS) {
        if (!p->bitmap) return false;
        t->bitmap = p->bitmap;
        t->pixels = &p->bitmap->pixels;
        t->clip.assign(1, RECTL{0, 0, t->pixels->cx(), t->pixels->cy()});
        t->origin = POINTL{0, 0};
        return true;
    }
    Window* w = FindWindow(p->hwnd);
    if (!w || w->special) return false;
    Window* top = TopLevelOf(w);
    // This counts as success with an empty clip, so the drawing calls return TRUE without touching
    // a pixel.
    if (!top || !top->surface) {
        // Object windows and their children have nowhere to draw.
        static Pixels none;
        t->pixels = &none;
        t->clip.clear();
        return true;
    }
    t->surface = top->surface;
    t->pixels = &top->surface->pixels;
    t->origin = OriginInTopLevel(w);
    t->clip = VisibleRegion(w);
    // paintClip is in window coordinates while the clip is in those of the top-level store, hence
    // the offset. If nothing was invalid at WinBeginPaint, paintClip is empty and so is the
    // resulting clip.
    if (p->type == PresSpace::PaintPS || p->inPaint)
        RegionIntersect(&t->clip, RectOffset(p->paintClip, t->origin.x, t->origin.y));
    return true;
}

std::mutex& TargetLock(DrawTarget& t) {
    static std::mutex nowhere;  // targets without pixels (object windows)
    if (t.surface) return t.surface->lock;
    if (t.bitmap) return t.bitmap->lock;
    return nowhere;
}

// The caller must keep the returned lock until after FinishDraw, which changes the surface's
// damage.
std::unique_lock<std::mutex> LockTarget(DrawTarget& t) {
    std::unique_lock<std::mutex> lk(TargetLock(t));
    if (t.bitmap) t.bitmap->indexed.flatten(t.bitmap->pixels);
    if (t.surface) CatchUpLocked(*t.surface);
    return lk;
}

void FinishDraw(DrawTarget& t, const drv::Rect& changed) {
    // Bitmaps are not shown by themselves, so only surfaces record damage. A width of zero means
    // that the draw was clipped away.
    if (!t.surface || changed.cx <= 0) return;
    DamageAdd(&t.surface->damage, changed);
    NoteDamage();
}

const drv::Mirror* DirectMirror(const DrawTarget& t, USHORT fs) {
    if (!t.surface || (fs & (DBM_STRETCH | DBM_INVERT | DBM_HALFTONE))) return nullptr;
    const Surface& s = *t.surface;
    const drv::Mirror& m = s.mirror;
    // Waiting damage means that the pixels hold something the mirror does not show yet, so the two
    // must agree before a draw may skip the pixels.
    if (!m.pixels || m.cx != s.pixels.cx() || m.cy != s.pixels.cy() || s.damage.cx > 0) return nullptr;
    return MirrorReadyLocked(m) ? &m : nullptr;
}

void FinishDirectDraw(DrawTarget& t, const drv::Mirror& m, const drv::Rect& changed) {
    if (changed.cx <= 0) return;
    // Only the box is noted here. Several direct draws in a row thus cost one copy back, made when
    // CatchUpLocked next runs.
    DamageAdd(&t.surface->ahead, changed);
    PutMirrorLocked(m, changed);
}

void CatchUpLocked(Surface& s) {
    if (s.ahead.cx <= 0) return;
    if (s.mirror.pixels) MirrorToPixels(s.mirror, s.ahead, s.pixels);
    // The box must be cleared: otherwise the next catch-up would copy old mirror contents over
    // draws made into the pixels since.
    s.ahead = drv::Rect{0, 0, 0, 0};
}

}  // namespace zoetra::pm

// ---- invalid areas ---------------------------------------------------------------------------

BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
    std::vector<HWND> sync;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindWindow(hwnd);
        // FindWindow is used because FindLiveWindow would reject the desktop, which is a valid
        // argument here; the object window and dying windows are refused by hand.
        if (!w || w == TheCore().object.get() || w->destroying) return FALSE;
        const RECTL all{0, 0, w->cx, w->cy};
        InvalidateLocked(w, prcl ? *prcl : all, fIncludeChildren != FALSE, &sync);
    }
    // Runs after the block has released Core::lock, as window procedures must not be called under
    // it.
    SendSyncPaints(sync);
    return TRUE;
}

static void ValidateLocked(Window* w, const RECTL* prcl, bool includeChildren) {
    if (w->hasInvalid) {
        if (!prcl) {
            w->hasInvalid = false;
        } else {
            // The remainder has to fit one rectangle again. From {0, 0, 100, 100}, validating {0,
            // 0, 100, 40} leaves {0, 40, 100, 100}, but validating {40, 40, 60, 60} leaves four
            // pieces whose box is the full area, so nothing shrinks.
            Region rest{w->invalid};
            RegionSubtract(&rest, *prcl);
            RECTL box{0, 0, 0, 0};
            for (const RECTL& r : rest) box = RectUnion(box, r);
            w->invalid = box;
            w->hasInvalid = !RectEmpty(box);
        }
    }
    if (includeChildren)
        for (Window* ch : w->children) {
            if (prcl) {
                const RECTL r = RectOffset(*prcl, -ch->x, -ch->y);
                ValidateLocked(ch, &r, true);
            } else {
                ValidateLocked(ch, nullptr, true);
            }
        }
}

BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    if (!w) return FALSE;
    ValidateLocked(w, prcl, fIncludeChildren != FALSE);
    return TRUE;
}

// Lists a parent before its children, so parents are painted first.
static void CollectInvalid(Window* w, std::vector<HWND>* out) {
    if (w->hasInvalid && w->queue->thread == std::this_thread::get_id()) out->push_back(w->handle);
    for (Window* ch : w->children) CollectInvalid(ch, out);
}

// Unlike invalidation, this paints invalid windows of the whole subtree whatever their style,
// though only those of the calling thread.
BOOL WinUpdateWindow(HWND hwnd) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindLiveWindow(hwnd);
        if (!w) return FALSE;
        CollectInvalid(w, &list);
    }
    SendSyncPaints(list);
    return TRUE;
}

// ---- painting ---------------------------------------------------------------------------------

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    Window* w = FindWindow(hwnd);
    if (!w || w->special) return NULLHANDLE;
    PresSpace* given = nullptr;
    if (hps != NULLHANDLE) {
        given = static_cast<PresSpace*>(c.table.find(hps, Kind::PresSpace));
        // A space passed in must come from WinGetPS for this same window and must not be in a
        // paint already, since it has room for one paintClip only.
        if (!given || given->type != PresSpace::WindowPS || given->hwnd != hwnd || given->inPaint) return NULLHANDLE;
    }
    const RECTL update = w->hasInvalid ? w->invalid : RECTL{0, 0, 0, 0};
    // Cleared at the start and not in WinEndPaint, so that an invalidation made while the window
    // paints is kept for another WM_PAINT.
    w->hasInvalid = false;  // painting validates
    if (given) {
        given->inPaint = true;
        given->paintClip = update;
    } else {
        auto p = std::make_shared<PresSpace>();
        p->type = PresSpace::PaintPS;
        p->hwnd = hwnd;
        p->paintClip = update;
        hps = c.table.add(p);
        if (!hps) return NULLHANDLE;
    }
    if (prclPaint) *prclPaint = update;
    return hps;
}

BOOL WinEndPaint(HPS hps) {
    Core& c = TheCore();
    // Declared before the lock guard and so destroyed after it: the removed space is let go once
    // Core::lock is free.
    std::shared_ptr<Object> gone;
    std::lock_guard<std::mutex> g(c.lock);
    auto* p = static_cast<PresSpace*>(c.table.find(hps, Kind::PresSpace));
    if (!p) return FALSE;
    if (p->type == PresSpace::PaintPS) {
        gone = c.table.remove(hps);
        return TRUE;
    }
    // A space from WinGetPS outlives the paint. Clearing inPaint makes ResolveTarget ignore its
    // paintClip again.
    if (p->type == PresSpace::WindowPS && p->inPaint) {
        p->inPaint = false;
        return TRUE;
    }
    return FALSE;
}

HPS WinGetPS(HWND hwnd) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    Window* w = FindLiveWindow(hwnd);
    if (!w) return NULLHANDLE;
    auto p = std::make_shared<PresSpace>();
    p->type = PresSpace::WindowPS;
    p->hwnd = hwnd;
    return c.table.add(p);
}

BOOL WinReleasePS(HPS hps) {
    Core& c = TheCore();
    std::shared_ptr<Object> gone;
    ExtFrees frees;
    {
        std::lock_guard<std::mutex> g(c.lock);
        auto* p = static_cast<PresSpace*>(c.table.find(hps, Kind::PresSpace));
        // Spaces made by WinBeginPaint are refused here; WinEndPaint removes those.
        if (!p || p->type != PresSpace::WindowPS) return FALSE;
        // The callback is only noted under the lock and called after the block, so it runs without
        // Core::lock.
        if (p->ext && p->extFree) frees.emplace_back(p->extFree, p->ext);
        p->ext = nullptr;
        gone = c.table.remove(hps);
    }
    for (auto& f : frees) f.first(f.second);
    return TRUE;
}

// ---- drawing ------------------------------------------------------------------------------------

BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor) {
    std::uint32_t rgb;
    if (!prcl || !ColorToRgb(lColor, &rgb)) return FALSE;
    std::lock_guard<std::mutex> g(TheCore().lock);
    DrawTarget t;
    if (!ResolveTarget(hps, &t)) return FALSE;
    // A fully covered window is no error.
    if (t.clip.empty()) return TRUE;
    const auto tg = LockTarget(t);
    // The rectangle is moved into the store's coordinates, and the area the fill reports goes
    // straight to FinishDraw while tg still holds the target lock.
    FinishDraw(t, CanvasFill(*t.pixels, t.clip, RectOffset(*prcl, t.origin.x, t.origin.y), rgb));
    return TRUE;
}

BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, PRECTL prclSrc, PPOINTL pptlDst, LONG /*clrFore*/, LONG /*clrBack*/,
                   USHORT fs) {
    // The bitmaps here hold colours, so DBM_IMAGEATTRS (which maps the two
    // colours of a monochrome bitmap) draws the same as DBM_NORMAL.
    if (!pptlDst) return FALSE;
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    auto src = std::static_pointer_cast<Bitmap>(c.table.findShared(hbm, Kind::Bitmap));
    if (!src) return FALSE;
    DrawTarget t;
    if (!ResolveTarget(hpsDst, &t)) return FALSE;
    if (t.clip.empty()) return TRUE;

    const RECTL whole{0, 0, src->pixels.cx(), src->pixels.cy()};
    const RECTL asked = prclSrc ? *prclSrc : whole;
    // The source is clipped to the bitmap; the destination moves with the
    // part that is left.
    const RECTL s = RectIntersect(asked, whole);
    if (RectEmpty(s)) return TRUE;

    std::unique_lock<std::mutex> tl(TargetLock(t), std::defer_lock);
    std::unique_lock<std::mutex> sl(src->lock, std::defer_lock);
    // A bitmap copied onto itself has one mutex, which must not be locked twice. For two different
    // stores std::lock takes both without a deadlock, whatever the order.
    if (t.bitmap == src)
        tl.lock();
    else
        std::lock(tl, sl);
    // A bitmap drawn into holds colours only; a plain copy to another store
    // maps the source's 8-bit rows on its way.
    if (t.bitmap) t.bitmap->indexed.flatten(t.bitmap->pixels);
    // CanvasStretch is given no 8-bit rows, so the colours must be in src->pixels beforehand.
    if (fs & (DBM_STRETCH | DBM_INVERT | DBM_HALFTONE)) src->indexed.flatten(src->pixels);

    // The caller must pass a full RECTL behind pptlDst, since four values are read from it.
    if (fs & DBM_STRETCH) {
        // With DBM_STRETCH the destination is a rectangle.
        const RECTL dst = *reinterpret_cast<const RECTL*>(pptlDst);
        // Past this check aw and ah are above zero, so the divisions below are defined.
        if (RectEmpty(dst) || RectEmpty(asked)) return TRUE;
        // The part of the destination that the clipped source maps to.
        const std::int64_t aw = asked.xRight - asked.xLeft, ah = asked.yTop - asked.yBottom;
        const std::int64_t dw = dst.xRight - dst.xLeft, dh = dst.yTop - dst.yBottom;
        // Scales the clipped edges in 64 bits. For a 100 wide bitmap, asked x from -50 to 150 and
        // dst x from 0 to 400, s runs from 0 to 100 and part from 50 * 400 / 200 = 100 to 150 *
        // 400 / 200 = 300.
        const RECTL part{dst.xLeft + static_cast<LONG>((s.xLeft - asked.xLeft) * dw / aw),
                         dst.yBottom + static_cast<LONG>((s.yBottom - asked.yBottom) * dh / ah),
                         dst.xLeft + static_cast<LONG>((s.xRight - asked.xLeft) * dw / aw),
                         dst.yBottom + static_cast<LONG>((s.yTop - asked.yBottom) * dh / ah)};
        if (t.surface) CatchUpLocked(*t.surface);
        FinishDraw(t, CanvasStretch(*t.pixels, t.clip, RectOffset(part, t.origin.x, t.origin.y), src->pixels, s, fs));
        return TRUE;
    }
    // If asked starts 5 columns left of the bitmap, the copy starts 5 columns further right, so
    // the remaining pixels land where they would have without clipping.
    const POINTL at{pptlDst->x + (s.xLeft - asked.xLeft) + t.origin.x,
                    pptlDst->y + (s.yBottom - asked.yBottom) + t.origin.y};
    // Tried before any catch-up: on this path the pixels may stay behind the mirror, which saves a
    // copy per frame.
    if (const drv::Mirror* m = DirectMirror(t, fs)) {
        FinishDirectDraw(t, *m, MirrorCopy(*m, t.clip, at, src->pixels, s, &src->indexed));
        return TRUE;
    }
    // From here the draw goes into the pixels, so earlier direct draws must be brought over first
    // or a later catch-up would cover this one.
    if (t.surface) CatchUpLocked(*t.surface);
    FinishDraw(t, CanvasCopy(*t.pixels, t.clip, at, src->pixels, s, fs, &src->indexed));
    return TRUE;
}
