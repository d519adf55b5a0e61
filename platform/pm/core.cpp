// The core's state, handles, driver choice, anchor blocks and queues.
#include "core.h"
#include "frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zoetra::pm {

// Keeps the process-wide Core and what the rest of the core resolves through it: handles to
// objects, window geometry, system values, class names and the display driver. The first
// WinInitialize opens a driver and builds the desktop and object windows; the first
// WinCreateMsgQueue then makes its thread the display thread. The last WinTerminate undoes this
// through ResetCoreLocked, and later handles start on fresh generations. The lookups and geometry
// functions take no lock and expect the caller to hold Core::lock, while the Win... functions and
// SetSysValue take it themselves.
Core& TheCore() {
    static Core* core = new Core();  // lives for the process; threads may outlive main
    return *core;
}

// ---- handle table ------------------------------------------------------------

namespace {
constexpr unsigned kSlotBits = 16;
constexpr unsigned kGenBits = 12;
constexpr LHANDLE kSlotMask = (1u << kSlotBits) - 1;
constexpr LHANDLE kGenMask = (1u << kGenBits) - 1;
constexpr std::size_t kMaxSlots = kSlotMask;  // slots 1..65535
}  // namespace

LHANDLE HandleTable::add(std::shared_ptr<Object> obj) {
    // Slot 0 is only a placeholder, so find and remove can reject a handle whose low 16 bits are 0
    // at once.
    if (slots_.empty()) slots_.resize(1);
    std::uint16_t slot;
    // Slots are reused oldest-freed first, so a generation comes round again
    // only after 4095 reuses of the same slot.
    if (!free_.empty() && (slots_.size() > kMaxSlots || free_.size() > 64)) {
        // Reached with more than 64 freed slots waiting, or with any freed slot once the table
        // cannot grow. The waiting slots delay reuse, so a stale handle meets an empty slot for
        // longer.
        slot = free_.front();
        free_.pop_front();
    } else if (slots_.size() <= kMaxSlots) {
        slot = static_cast<std::uint16_t>(slots_.size());
        slots_.emplace_back();
    } else {
        return NULLHANDLE;
    }
    // Taken only after the growth above, since emplace_back may move the slots and leave an
    // earlier reference dangling.
    Slot& s = slots_[slot];
    // A window (kind 3) in slot 5 at generation 1 becomes 0x30010005. Kind and generation are at
    // least 1 for stored objects, so no handle can equal the fixed HWND_DESKTOP (1) or HWND_OBJECT
    // (2).
    const LHANDLE h = (static_cast<LHANDLE>(obj->kind) << (kSlotBits + kGenBits)) |
                      (static_cast<LHANDLE>(s.gen) << kSlotBits) | slot;
    obj->handle = h;
    s.obj = std::move(obj);
    return h;
}

Object* HandleTable::find(LHANDLE h, Kind kind) const {
    const std::size_t slot = h & kSlotMask;
    if (slot == 0 || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    // Comparing the whole stored handle catches an old generation; the kind test is what makes the
    // callers' static_cast to Window, Queue or Anchor valid.
    if (!s.obj || s.obj->handle != h || s.obj->kind != kind) return nullptr;
    return s.obj.get();
}

// Unlike find, this gives the caller a share in the object, which keeps it alive even if the
// handle is removed meanwhile.
std::shared_ptr<Object> HandleTable::findShared(LHANDLE h, Kind kind) const {
    return find(h, kind) ? slots_[h & kSlotMask].obj : nullptr;
}

// Accepts a handle of any kind. The table's reference passes to the caller, so ignoring the result
// drops it on the spot.
std::shared_ptr<Object> HandleTable::remove(LHANDLE h) {
    const std::size_t slot = h & kSlotMask;
    if (slot == 0 || slot >= slots_.size()) return nullptr;
    Slot& s = slots_[slot];
    if (!s.obj || s.obj->handle != h) return nullptr;
    std::shared_ptr<Object> obj = std::move(s.obj);
    s.obj.reset();
    // Generation 1 goes to 2, and 4095 wraps to 1 because 4095 % 4095 is 0.
    s.gen = static_cast<std::uint16_t>((s.gen % kGenMask) + 1);  // 1..4095, never 0
    free_.push_back(static_cast<std::uint16_t>(slot));
    return obj;
}

void HandleTable::clear() {
    // Keep the generations so that handles of before stay stale.
    for (std::size_t i = 1; i < slots_.size(); ++i) {
        // Slots already empty are skipped: they are in free_ from their removal, and a second
        // entry would hand the same slot to two objects.
        if (slots_[i].obj) {
            slots_[i].obj.reset();
            slots_[i].gen = static_cast<std::uint16_t>((slots_[i].gen % kGenMask) + 1);
            free_.push_back(static_cast<std::uint16_t>(i));
        }
    }
}

// ---- lookups -------------------------------------------------------------------

Window* FindWindow(HWND hwnd) {
    Core& c = TheCore();
    // The desktop and object windows live outside the table, and both are null while no anchor
    // block exists.
    if (hwnd == HWND_DESKTOP) return c.desktop.get();
    if (hwnd == HWND_OBJECT) return c.object.get();
    return static_cast<Window*>(c.table.find(hwnd, Kind::Window));
}

Window* FindLiveWindow(HWND hwnd) {
    // HWND_DESKTOP needs no test of its own: its value 1 leads find to slot 1, whose object's full
    // handle never equals 1.
    Window* w = static_cast<Window*>(TheCore().table.find(hwnd, Kind::Window));
    return (w && !w->destroying) ? w : nullptr;
}

Anchor* FindAnchor(HAB hab) { return static_cast<Anchor*>(TheCore().table.find(hab, Kind::Anchor)); }

// Walks the whole table; WinCreateMsgQueue refuses a second queue per thread, so there is at most
// one match.
Queue* QueueOfThread(std::thread::id id) {
    Queue* found = nullptr;
    TheCore().table.forEach(Kind::Queue, [&](Object* o) {
        auto* q = static_cast<Queue*>(o);
        if (q->thread == id) found = q;
    });
    return found;
}

Queue* CurrentQueue() { return QueueOfThread(std::this_thread::get_id()); }

bool OnDisplayThread() {
    Core& c = TheCore();
    // Without a display queue the stored thread id is stale or default, so the queue is tested
    // first.
    return c.displayQueue && c.displayThread == std::this_thread::get_id();
}

ULONG MsgTime() {
    // Milliseconds since the Core was built, from a steady clock, so changes to the system time do
    // not disturb message times.
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - TheCore().start)
            .count());
}

Window::~Window() = default;
PresSpace::~PresSpace() = default;

bool Window::isTopLevel() const { return parent && parent == TheCore().desktop.get(); }

// ---- geometry ----------------------------------------------------------------------

Window* TopLevelOf(Window* w) {
    Core& c = TheCore();
    while (w && w->parent && w->parent != c.desktop.get()) w = w->parent;
    // The walk ends either at a child of the desktop or at a window without a parent; the latter
    // covers the desktop itself and everything under the object window.
    if (!w || w->special || w->parent != c.desktop.get()) return nullptr;
    return w;
}

// The top-level window's own position is not added. A child at (10,5) in a parent at (4,4), itself
// directly in the top-level window, gives (14,9).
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

// Here the top-level position counts too: with that window at (100,50), a child at (14,9) within
// it gives (114,59).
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
    // A chain that ends without reaching the desktop counts as hidden; the desktop itself counts
    // as visible.
    return w == desk;
}

static RECTL RectIn(const Window* w, POINTL origin) { return RECTL{origin.x, origin.y, origin.x + w->cx, origin.y + w->cy}; }

Region VisibleRegion(Window* w) {
    Region rgn;
    Window* top = TopLevelOf(w);
    // An empty region means nothing can be drawn: w has no top-level window, that window has no
    // surface yet, or some window in the chain is hidden.
    if (!top || !top->surface || !IsVisibleChain(w)) return rgn;
    const POINTL o = OriginInTopLevel(w);
    RECTL r = RectIn(w, o);
    // Inside every ancestor up to the top-level window.
    for (Window* a = w->parent; a && a != top->parent; a = a->parent) r = RectIntersect(r, RectIn(a, OriginInTopLevel(a)));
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
        // The style is tested at each level separately, so an ancestor without it skips only its
        // own siblings. The loop stops below the top-level window, whose neighbours draw on
        // surfaces of their own.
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
    // yTop is exclusive, so no 1 is subtracted: on a desktop 480 high, a rectangle from y 20 to 70
    // starts at native row 410 and is 50 high.
    return drv::Rect{r.xLeft, c.deskCy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
}

// A point names a pixel, hence the extra 1: with a height of 480, native row 0 is y 479 and row
// 479 is y 0.
POINTL NativeToDesktop(std::int32_t x, std::int32_t y) { return POINTL{x, TheCore().deskCy - 1 - y}; }

// Flips against the window's own height, not the desktop's; WindowToNative is the exact inverse.
POINTL NativeToWindow(const Window* top, std::int32_t x, std::int32_t y) { return POINTL{x, top->cy - 1 - y}; }

void WindowToNative(const Window* top, POINTL pt, std::int32_t* px, std::int32_t* py) {
    *px = pt.x;
    *py = top->cy - 1 - pt.y;
}

// ---- system values ---------------------------------------------------------------------

static std::map<SHORT, LONG>& SysValues() {
    static std::map<SHORT, LONG>* values = new std::map<SHORT, LONG>{
        {SV_CXBORDER, 1}, {SV_CYBORDER, 1}, {SV_CXDLGFRAME, 4}, {SV_CYDLGFRAME, 4},
        {SV_CYTITLEBAR, 0}, {SV_CYMENU, 20},
    };
    return *values;
}

void SetSysValue(SHORT index, LONG value) {
    // The mutex is not recursive, so a caller must not already hold Core::lock.
    std::lock_guard<std::mutex> g(TheCore().lock);
    SysValues()[index] = value;
}

}  // namespace zoetra::pm

LONG WinQuerySysValue(HWND /*hwndDesktop*/, SHORT iSysValue) {
    zoetra::pm::Core& c = zoetra::pm::TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    // The screen size comes from the Core, so a value set for these two indexes through
    // SetSysValue is not what callers see. An index with no entry yields 0.
    if (iSysValue == SV_CXSCREEN) return c.deskCx;
    if (iSysValue == SV_CYSCREEN) return c.deskCy;
    auto& v = zoetra::pm::SysValues();
    auto it = v.find(iSysValue);
    return it == v.end() ? 0 : it->second;
}

namespace zoetra::pm {

// ---- classes ------------------------------------------------------------------------------

std::string ClassKey(PCSZ pszClass) {
    // A class given as a number arrives as a pointer whose upper half is 0xFFFF with nothing above
    // 32 bits: 0xFFFF0003 becomes "#3". Such a value must not be read as a string, so this test
    // comes first.
    const auto v = reinterpret_cast<std::uintptr_t>(pszClass);
    if (v <= 0xFFFFFFFFu && (v >> 16) == 0xFFFFu) {
        std::string key = "#";
        key += std::to_string(v & 0xFFFFu);
        return key;
    }
    return pszClass ? std::string(pszClass) : std::string();
}

// The pointer belongs to Core::classes and dies when ResetCoreLocked clears that list.
Class* FindClass(const std::string& key) {
    for (auto& c : TheCore().classes)
        if (c->name == key) return c.get();
    return nullptr;
}

}  // namespace zoetra::pm

// ---- driver choice ----------------------------------------------------------------------------

namespace zoetra::drv {

namespace {
struct Registered {
    std::string name;
    DriverFactory factory;
};
std::vector<Registered>& Registry() {
    // Built on first use, so RegisterDriver works even from another file's static initialiser.
    static std::vector<Registered>* r = new std::vector<Registered>();
    return *r;
}
std::mutex& RegistryLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}
}  // namespace

void RegisterDriver(const char* name, DriverFactory factory) {
    if (!name || !*name || !factory) return;
    std::lock_guard<std::mutex> g(RegistryLock());
    for (auto& r : Registry())
        if (r.name == name) {
            // Registering a name again replaces its factory, so each name has one entry.
            r.factory = factory;
            return;
        }
    Registry().push_back(Registered{name, factory});
}

static DriverFactory LookUp(const std::string& name) {
    {
        // Registered drivers are searched before the built-in ones, so one registered as
        // "headless" takes the place of the built-in. The scope releases the registry lock before
        // the factory runs.
        std::lock_guard<std::mutex> g(RegistryLock());
        for (auto& r : Registry())
            if (r.name == name) return r.factory;
    }
    if (name == "headless") return &CreateHeadlessDriver;
#ifdef ZOETRA_HAVE_SDL_DRIVER
    if (name == "sdl") return &CreateSdlDriver;
#endif
    return nullptr;
}

// Opens the driver that the environment asks for; null with a message on
// stderr when there is none.
static Driver* OpenDriver() {
    const char* env = std::getenv("ZOETRA_DISPLAY");
    std::string name;
    // A non-empty ZOETRA_DISPLAY decides alone, without a look at DISPLAY or WAYLAND_DISPLAY; an
    // empty variable counts as unset.
    if (env && *env) {
        name = env;
    } else {
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if ((x && *x) || (wl && *wl)) {
            name = "sdl";
        } else {
            std::fprintf(stderr,
                         "zoetra: needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                         "(to see it anyway, run it under a virtual X server: xvfb-run zoetra ...)\n");
            return nullptr;
        }
    }
    DriverFactory f = LookUp(name);
    if (!f) {
        std::fprintf(stderr, "zoetra: no display driver \"%s\" in this build (ZOETRA_DISPLAY=headless%s)\n",
                     name.c_str(),
#ifdef ZOETRA_HAVE_SDL_DRIVER
                     " or sdl"
#else
                     ""
#endif
        );
        return nullptr;
    }
    return f();  // a factory that fails has said why, in one line
}

}  // namespace zoetra::drv

using namespace zoetra::pm;

// ---- anchor blocks --------------------------------------------------------------------------

HAB WinInitialize(USHORT /*fsOptions*/) {
    Core& c = TheCore();
    std::unique_lock<std::mutex> g(c.lock);
    const auto me = std::this_thread::get_id();
    bool mine = false;
    c.table.forEach(Kind::Anchor, [&](Object* o) { mine = mine || static_cast<Anchor*>(o)->thread == me; });
    if (mine) return NULLHANDLE;  // one anchor block per thread
    // The first anchor block brings up the shared state, with the lock held so that no second
    // thread can open another driver.
    if (c.anchors == 0) {
        zoetra::drv::Driver* d = zoetra::drv::OpenDriver();
        if (!d) return NULLHANDLE;
        c.driver.reset(d);
        std::int32_t cx = 0, cy = 0;
        d->desktopSize(&cx, &cy);
        // A driver that reports no usable size gets a 640 x 480 desktop, which keeps the
        // coordinate flips meaningful.
        c.deskCx = cx > 0 ? cx : 640;
        c.deskCy = cy > 0 ? cy : 480;
        c.desktop = std::make_unique<Window>();
        // The special mark ends the geometry walks; these two windows get their fixed handles
        // directly instead of through the table.
        c.desktop->special = true;
        c.desktop->style = WS_VISIBLE;
        c.desktop->cx = c.deskCx;
        c.desktop->cy = c.deskCy;
        c.desktop->handle = HWND_DESKTOP;
        c.object = std::make_unique<Window>();
        c.object->special = true;
        c.object->handle = HWND_OBJECT;
    }
    auto a = std::make_shared<Anchor>();
    a->thread = me;
    const HAB hab = c.table.add(a);
    if (!hab) {
        // With no other anchor block, the state built above has no owner and is taken down again.
        if (c.anchors == 0) {
            ResetCoreLocked();
            c.driver.reset();
        }
        return NULLHANDLE;
    }
    ++c.anchors;
    return hab;
}

BOOL WinTerminate(HAB hab) {
    Core& c = TheCore();
    std::unique_ptr<zoetra::drv::Driver> gone;
    ExtFrees frees;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!FindAnchor(hab)) return FALSE;
        c.table.remove(hab);
        if (--c.anchors == 0) {
            // Only collected here: the extension frees are foreign code and run after the lock is
            // released, before the driver closes.
            frees = ResetCoreLocked();
            gone = std::move(c.driver);
        }
    }
    for (auto& f : frees) f.first(f.second);
    gone.reset();  // the driver closes without the lock
    return TRUE;
}

namespace zoetra::pm {

// Works in a fixed order: waiting senders are released and extension data gathered while the table
// still holds the objects, and only then is the table cleared.
ExtFrees ResetCoreLocked() {
    Core& c = TheCore();
    // Pending sends to any queue finish with 0.
    c.table.forEach(Kind::Queue, [&](Object* o) {
        for (SentMsg* s : static_cast<Queue*>(o)->sent) {
            // The SentMsg lives on the sender's stack. It stays valid through the notify because
            // the sender must get Core::lock before it can see done and return.
            s->done = true;
            if (s->wake) s->wake->notify_all();
        }
        static_cast<Queue*>(o)->sent.clear();
    });
    ExtFrees frees;
    c.table.forEach(Kind::Window, [&](Object* o) {
        auto* w = static_cast<Window*>(o);
        if (w->extFree && w->ext) frees.emplace_back(w->extFree, w->ext);
        // An object may outlive the table through another shared reference; the null keeps it from
        // pointing at data about to be freed.
        w->ext = nullptr;
    });
    c.table.forEach(Kind::PresSpace, [&](Object* o) {
        auto* p = static_cast<PresSpace*>(o);
        if (p->extFree && p->ext) frees.emplace_back(p->extFree, p->ext);
        p->ext = nullptr;
    });
    c.table.clear();
    c.classes.clear();
    c.desktop.reset();
    c.object.reset();
    // Raw pointer to a queue that the table has just let go of.
    c.displayQueue = nullptr;
    c.displayThread = std::thread::id();
    c.focus = c.active = c.capture = NULLHANDLE;
    c.nativeGone.clear();
    c.presentPending = false;
    c.nativeDirty = false;
    c.hooks = Hooks{};
    return frees;
}

}  // namespace zoetra::pm

// ---- queues ------------------------------------------------------------------------------------

HMQ WinCreateMsgQueue(HAB hab, SHORT /*cmsg*/) {
    Core& c = TheCore();
    HMQ hmq = NULLHANDLE;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!FindAnchor(hab)) return NULLHANDLE;
        if (CurrentQueue()) return NULLHANDLE;  // one queue per thread
        auto q = std::make_shared<Queue>();
        q->thread = std::this_thread::get_id();
        q->hab = hab;
        Queue* raw = q.get();
        hmq = c.table.add(q);
        if (!hmq) return NULLHANDLE;
        // Also true after the display queue was destroyed, so the next queue created takes over
        // the display role. The dirty flag asks for the native windows to be brought up to date.
        if (!c.displayQueue) {
            c.displayQueue = raw;
            c.displayThread = raw->thread;
            c.nativeDirty = true;
        }
    }
    // The predefined classes (frame, menu, static, button) exist from the
    // first queue on, so that any window may be made of them.
    EnsureFrameClasses();
    return hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Core& c = TheCore();
    Queue* q;
    {
        std::lock_guard<std::mutex> g(c.lock);
        q = static_cast<Queue*>(c.table.find(hmq, Kind::Queue));
        // Only the owning thread may destroy its queue, which is also why q can be used after the
        // lock is dropped.
        if (!q || q->thread != std::this_thread::get_id()) return FALSE;
    }
    DestroyWindowsOfQueue(q);  // sends WM_DESTROY; q stays valid (only this thread removes it)
    std::lock_guard<std::mutex> g(c.lock);
    // Catches sends still waiting after the windows are gone; no one would answer them, and their
    // senders would wait forever.
    for (SentMsg* s : q->sent) {
        s->done = true;
        if (s->wake) s->wake->notify_all();
    }
    q->sent.clear();
    if (c.displayQueue == q) {
        SyncNativeLocked();  // destroys the native windows of the windows just gone
        c.displayQueue = nullptr;
        c.displayThread = std::thread::id();
    }
    // Comes last, since the table's reference may be the only one keeping q alive.
    c.table.remove(hmq);
    return TRUE;
}
