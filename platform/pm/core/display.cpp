// Every call into the display driver: opening it, driver events turned into
// input, native windows brought up to date, damage presented, and waking the
// display thread.
#include <algorithm>

#include "core/display.h"
#include "core/geometry.h"
#include "core/message.h"
#include "core/paint.h"
#include "core/pixels.h"
#include "core/region.h"
#include "core/state.h"
#include "core/window.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace {

USHORT KeyFlags(std::uint16_t mods) {
    USHORT fs = 0;
    if (mods & zoetra::drv::MOD_SHIFT) fs |= KC_SHIFT;
    if (mods & zoetra::drv::MOD_CTRL) fs |= KC_CTRL;
    if (mods & zoetra::drv::MOD_ALT) fs |= KC_ALT;
    return fs;
}

Window* TopLevelByNative(zoetra::drv::NativeWindow id) {
    Core& c = TheCore();
    if (!id || !c.desktop) return nullptr;
    for (Window* w : c.desktop->children)
        if (w->native.id == id) return w;
    return nullptr;
}

void PushInput(Window* w, const QMSG& m) {
    auto& in = w->queue->input;
    if (m.msg == WM_MOUSEMOVE && !in.empty() && in.back().msg == WM_MOUSEMOVE && in.back().hwnd == m.hwnd) {
        in.back() = m;  // motion coalesces
    } else {
        if (in.size() >= kMaxPosted) return;
        in.push_back(m);
    }
    WakeQueue(w->queue);
}

bool Disabled(const Window* w) {
    for (; w && !w->special; w = w->parent)
        if (w->style & WS_DISABLED) return true;
    return false;
}

// The enabled dialog that keeps the disabled top-level window `top` from
// being used: the topmost visible one owned by it (through any chain of
// owners), else, for a system-modal box, the topmost visible one of the same
// queue; null when there is none. Core::lock held.
Window* ModalWindowFor(Window* top) {
    Core& c = TheCore();
    if (!c.desktop) return nullptr;
    Window* sameQueue = nullptr;
    for (Window* w : c.desktop->children) {
        if (w == top || w->destroying || !w->native.wantVisible || !(w->native.decor & drv::DECOR_DIALOG) ||
            Disabled(w))
            continue;
        int hops = 0;
        for (Window* o = FindLiveWindow(w->owner); o && hops < 64; o = FindLiveWindow(o->owner), ++hops) {
            Window* t = TopLevelOf(o);
            if (t == top) return w;
            if (!t) break;
            o = t;
        }
        if (!sameQueue && w->queue == top->queue) sameQueue = w;
    }
    return sameQueue;
}

// One handler an event kind, each with Core::lock held. Each returns a window
// that should get the focus (after the lock is released), or 0.

// A button or the pointer's motion: to the window under the pointer, or the
// one that has captured it.
HWND OnPointer(const zoetra::drv::Event& ev) {
    using zoetra::drv::Event;
    Core& c = TheCore();
    Window* top = nullptr;
    POINTL pt;
    if (ev.window) {
        top = TopLevelByNative(ev.window);
        if (!top) return NULLHANDLE;
        const POINTL local = NativeToWindow(top, ev.x, ev.y);
        pt = POINTL{top->x + local.x, top->y + local.y};
    } else {
        pt = NativeToDesktop(ev.x, ev.y);
    }
    c.pointer = pt;
    Window* target = FindLiveWindow(c.capture);
    if (!target) target = HitTest(pt, top);
    if (!target || Disabled(target)) return NULLHANDLE;
    USHORT msg = WM_MOUSEMOVE;
    if (ev.kind != Event::MOTION) {
        if (ev.button < 1 || ev.button > 3) return NULLHANDLE;
        msg = static_cast<USHORT>(WM_BUTTON1DOWN + 3 * (ev.button - 1) + (ev.kind == Event::BUTTON_UP ? 1 : 0));
    }
    const POINTL o = OriginOnDesktop(target);
    QMSG m{};
    m.hwnd = target->handle;
    m.msg = msg;
    m.mp1 = MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(pt.x - o.x)),
                         static_cast<USHORT>(static_cast<SHORT>(pt.y - o.y)));
    m.mp2 = MPFROM2SHORT(0, KeyFlags(ev.mods));
    m.time = MsgTime();
    m.ptl = pt;
    PushInput(target, m);
    return NULLHANDLE;
}

// A key going down or up: WM_CHAR to the focus window.
HWND OnKey(const zoetra::drv::Event& ev) {
    using zoetra::drv::Event;
    Core& c = TheCore();
    Window* target = FindLiveWindow(c.focus);
    if (!target) target = FindLiveWindow(c.active);
    if (!target) return NULLHANDLE;
    USHORT fs = KeyFlags(ev.mods);
    if (ev.ch) fs |= KC_CHAR;
    if (ev.vkey) fs |= KC_VIRTUALKEY;
    if (ev.scancode) fs |= KC_SCANCODE;
    if (ev.kind == Event::KEY_UP) fs |= KC_KEYUP;
    if (ev.repeat) fs |= KC_PREVDOWN;
    QMSG m{};
    m.hwnd = target->handle;
    m.msg = WM_CHAR;
    m.mp1 = MPFROM2SHORT(fs, static_cast<USHORT>(1 | ((ev.scancode & 0xFF) << 8)));
    m.mp2 = MPFROM2SHORT(static_cast<USHORT>(ev.ch <= 0xFFFF ? ev.ch : 0), ev.vkey);
    m.time = MsgTime();
    m.ptl = c.pointer;
    PushInput(target, m);
    return NULLHANDLE;
}

// The user asked to close a window: SC_CLOSE, as its close control sends.
HWND OnClose(const zoetra::drv::Event& ev) {
    Core& c = TheCore();
    // A disabled window's close control cannot be used.
    Window* top = TopLevelByNative(ev.window);
    if (!top || top->destroying || Disabled(top)) return NULLHANDLE;
    QMSG m{};
    m.hwnd = top->handle;
    m.msg = WM_SYSCOMMAND;
    m.mp1 = MPFROMSHORT(SC_CLOSE);
    m.mp2 = MPFROM2SHORT(CMDSRC_OTHER, FALSE);
    m.time = MsgTime();
    m.ptl = c.pointer;
    top->queue->posted.push_back(m);
    WakeQueue(top->queue);
    return NULLHANDLE;
}

// A native window must be shown again: the exposed part is added to the
// surface's damage, and the display thread presents it under the lock that
// every draw into the window takes.
HWND OnExpose(const zoetra::drv::Event& ev) {
    Core& c = TheCore();
    Window* top = TopLevelByNative(ev.window);
    if (!top || !top->surface) return NULLHANDLE;
    Surface& s = *top->surface;
    std::lock_guard<std::mutex> sg(s.lock);
    const zoetra::drv::Rect all{0, 0, s.pixels.cx(), s.pixels.cy()};
    DamageAdd(&s.damage, ev.rect.cx > 0 ? ev.rect : all);
    c.presentPending = true;
    return NULLHANDLE;
}

// The desktop made a native window the active one.
HWND OnFocusIn(const zoetra::drv::Event& ev) {
    Core& c = TheCore();
    Window* top = TopLevelByNative(ev.window);
    if (!top) return NULLHANDLE;
    if (Disabled(top)) {
        // A window manager activated the owner of a modal dialog: the
        // dialog keeps the keyboard and comes back above its owner.
        top = ModalWindowFor(top);
        if (!top) return NULLHANDLE;
        top->native.raise = true;
        NoteNativeChange(top);
    }
    Window* f = FindLiveWindow(c.focus);
    if (f && TopLevelOf(f) == top) return NULLHANDLE;
    return top->handle;
}

// The display is going away: WM_QUIT for the display thread's queue.
HWND OnQuit() {
    Core& c = TheCore();
    if (c.displayQueue) {
        QMSG m{};
        m.msg = WM_QUIT;
        m.time = MsgTime();
        c.displayQueue->posted.push_back(m);
        WakeQueue(c.displayQueue);
    }
    return NULLHANDLE;
}

// Turns a driver event into input for a queue. Core::lock held. Returns a
// window that should get the focus (after the lock is released), or 0.
HWND TranslateEvent(const zoetra::drv::Event& ev) {
    using zoetra::drv::Event;
    switch (ev.kind) {
    case Event::BUTTON_DOWN:
    case Event::BUTTON_UP:
    case Event::MOTION: return OnPointer(ev);
    case Event::KEY_DOWN:
    case Event::KEY_UP: return OnKey(ev);
    case Event::CLOSE: return OnClose(ev);
    case Event::EXPOSE: return OnExpose(ev);
    case Event::FOCUS_IN: return OnFocusIn(ev);
    case Event::FOCUS_OUT: return NULLHANDLE;
    case Event::QUIT: return OnQuit();
    case Event::NONE: break;
    }
    return NULLHANDLE;
}

// The desktop took the keyboard from a native window: its top-level window
// hears of it on its own thread (a menu left open in it closes).
void NoteFocusLost(zoetra::drv::NativeWindow id) {
    HWND top = NULLHANDLE;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        if (Window* w = TopLevelByNative(id)) top = w->handle;
    }
    if (top) WinPostMsg(top, PMM_CANCELMODE, nullptr, nullptr);
}

void HandleEvent(const zoetra::drv::Event& ev) {
    HWND focus;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        focus = TranslateEvent(ev);
    }
    if (focus) SetFocusTo(focus);
    if (ev.kind == zoetra::drv::Event::FOCUS_OUT) NoteFocusLost(ev.window);
}

}  // namespace

namespace zoetra::pm {

bool OpenDisplayLocked() {
    Core& c = TheCore();
    drv::Driver* d = drv::OpenDriver();
    if (!d) return false;
    c.driver.reset(d);
    std::int32_t cx = 0, cy = 0;
    d->desktopSize(&cx, &cy);
    c.deskCx = cx > 0 ? cx : 640;
    c.deskCy = cy > 0 ? cy : 480;
    return true;
}

void WakeDisplayLocked() {
    Core& c = TheCore();
    c.driver->wake();
}

void WaitForDisplayEvent(drv::Driver* d) {
    drv::Event ev{};
    if (d->waitEvent(&ev, -1)) HandleEvent(ev);
}

bool MirrorReadyLocked(const drv::Mirror& m) { return TheCore().driver->mirrorReady(m); }

void PutMirrorLocked(const drv::Mirror& m, const drv::Rect& r) { TheCore().driver->putMirror(m, r); }

void NoteDamage() {
    Core& c = TheCore();
    if (!c.presentPending.exchange(true) && !OnDisplayThread()) WakeDisplayLocked();
}

void SyncNativeLocked() {
    Core& c = TheCore();
    zoetra::drv::Driver* d = c.driver.get();
    c.nativeDirty = false;
    for (zoetra::drv::NativeWindow id : c.nativeGone) d->destroy(id);
    c.nativeGone.clear();
    if (!c.desktop) return;
    // Bottom to top, so that raising keeps the core's order.
    for (auto it = c.desktop->children.rbegin(); it != c.desktop->children.rend(); ++it) {
        Window* w = *it;
        NativeState& n = w->native;
        if (!w->surface || w->destroying) continue;
        const bool hasSize = w->cx > 0 && w->cy > 0;
        const bool visible = n.wantVisible && hasSize;
        const zoetra::drv::Rect rect = DesktopToNative(RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy});
        bool fresh = false;
        if (!n.id) {
            if (!visible) continue;  // made when first shown
            Window* owner = FindLiveWindow(w->owner);
            Window* ownerTop = owner ? TopLevelOf(owner) : nullptr;
            zoetra::drv::NativeWindowDesc desc{rect, n.decor, n.title.c_str(), ownerTop ? ownerTop->native.id : 0u,
                                               true};
            n.id = d->create(desc);
            if (!n.id) continue;
            n.shownRect = rect;
            n.shownVisible = true;
            n.titleDirty = false;
            fresh = true;
        }
        if (n.shownRect.x != rect.x || n.shownRect.y != rect.y) d->setPosition(n.id, rect.x, rect.y);
        if (hasSize && (n.shownRect.cx != rect.cx || n.shownRect.cy != rect.cy)) {
            {
                // The mirror goes with the old size: what only it holds
                // comes into the surface first.
                std::lock_guard<std::mutex> sg(w->surface->lock);
                CatchUpLocked(*w->surface);
                w->surface->mirror = zoetra::drv::Mirror{};
            }
            d->setSize(n.id, rect.cx, rect.cy);
            fresh = true;
        }
        n.shownRect = rect;
        if (n.titleDirty) {
            d->setTitle(n.id, n.title.c_str());
            n.titleDirty = false;
        }
        if (n.iconDirty) {
            d->setIcon(n.id, n.icon.data(), n.iconCx, n.iconCy);
            n.iconDirty = false;
        }
        if (n.moveHandleDirty) {
            d->setMoveHandle(n.id, n.moveHandle);
            n.moveHandleDirty = false;
        }
        if (n.shownVisible != visible) {
            d->show(n.id, visible);
            n.shownVisible = visible;
            fresh = fresh || visible;
        }
        if (n.raise && visible) d->raise(n.id);
        n.raise = false;
        if (n.minimize && visible) d->minimize(n.id);
        n.minimize = false;
        if (fresh) {
            std::lock_guard<std::mutex> sg(w->surface->lock);
            CatchUpLocked(*w->surface);
            w->surface->mirror = d->mirror(n.id);  // a new native window or size: a new picture
            DamageAdd(&w->surface->damage, zoetra::drv::Rect{0, 0, w->surface->pixels.cx(), w->surface->pixels.cy()});
            c.presentPending = true;
        }
    }
}

// Damage clipped to the surface, and none left behind.
static zoetra::drv::Rect TakeDamage(zoetra::drv::Rect* dmg, const Pixels& px) {
    const zoetra::drv::Rect d = *dmg;
    *dmg = zoetra::drv::Rect{0, 0, 0, 0};
    if (d.cx <= 0 || d.cy <= 0 || !px.data()) return *dmg;
    const std::int32_t x0 = std::max(d.x, 0), y0 = std::max(d.y, 0);
    const std::int32_t x1 = std::min(d.x + d.cx, px.cx()), y1 = std::min(d.y + d.cy, px.cy());
    if (x1 <= x0 || y1 <= y0) return *dmg;
    return zoetra::drv::Rect{x0, y0, x1 - x0, y1 - y0};
}

void PresentDamage() {
    Core& c = TheCore();
    struct Item {
        zoetra::drv::NativeWindow id;
        std::shared_ptr<Surface> surface;
    };
    std::vector<Item> items;
    zoetra::drv::Driver* d;
    {
        std::lock_guard<std::mutex> g(c.lock);
        d = c.driver.get();
        if (!c.desktop) return;
        c.presentPending = false;  // damage noted from now on comes round again
        for (Window* w : c.desktop->children)
            if (w->surface && w->native.id && w->native.shownVisible) items.push_back(Item{w->native.id, w->surface});
    }
    bool any = false;
    for (Item& it : items) {
        std::lock_guard<std::mutex> sg(it.surface->lock);
        Surface& s = *it.surface;
        const zoetra::drv::Rect dmg = TakeDamage(&s.damage, s.pixels);
        if (dmg.cx <= 0) continue;
        CatchUpLocked(s);
        d->present(it.id, zoetra::drv::SurfaceView{s.pixels.data(), s.pixels.cx(), s.pixels.cy(), s.pixels.cx()}, dmg);
        any = true;
    }
    if (any) d->commit();
}

void PumpDisplay() {
    Core& c = TheCore();
    zoetra::drv::Driver* d;
    {
        std::lock_guard<std::mutex> g(c.lock);
        d = c.driver.get();
        if (!OnDisplayThread()) return;
    }
    zoetra::drv::Event ev{};
    while (d->waitEvent(&ev, 0)) HandleEvent(ev);
    if (c.nativeDirty) {
        std::lock_guard<std::mutex> g(c.lock);
        SyncNativeLocked();
    }
    if (c.presentPending) PresentDamage();
}

// ---- native window details -----------------------------------------------------

void NoteNativeChange(Window* top) {
    (void)top;
    Core& c = TheCore();
    c.nativeDirty = true;
    if (!OnDisplayThread()) WakeDisplayLocked();
}

void SetNativeDecorLocked(Window* top, std::uint32_t decor) {
    top->native.decor = decor;
    NoteNativeChange(top);
}

void SetNativeTitleLocked(Window* top, const std::string& utf8) {
    top->native.title = utf8;
    top->native.titleDirty = true;
    NoteNativeChange(top);
}

void SetNativeIconLocked(Window* top, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy) {
    if (!argb || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return;
    top->native.icon.assign(argb, argb + static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
    top->native.iconCx = cx;
    top->native.iconCy = cy;
    top->native.iconDirty = true;
    NoteNativeChange(top);
}

void SetNativeMoveHandleLocked(Window* top, const RECTL& rcl) {
    const zoetra::drv::Rect r = StoreRect(top->cy, rcl);
    top->native.moveHandle = r.cx > 0 && r.cy > 0 ? r : zoetra::drv::Rect{};
    top->native.moveHandleDirty = true;
    NoteNativeChange(top);
}

void MinimizeNativeLocked(Window* top) {
    top->native.minimize = true;
    NoteNativeChange(top);
}

// The driver's answers on what the desktop puts around a window; the core
// always holds a driver (the base one while no display is open).
bool DesktopFramesWindow(std::uint32_t decor) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return TheCore().driver->framesWindow(decor);
}

LONG DesktopFrameAbove(std::uint32_t decor) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    zoetra::drv::Driver* d = TheCore().driver.get();
    return d->framesWindow(decor) ? std::max<LONG>(0, d->frameAbove(decor)) : 0;
}

bool DesktopWantsOwnDecorations(std::uint32_t decor) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return TheCore().driver->wantsOwnDecorations(decor);
}

}  // namespace zoetra::pm
