// Windows: creating and destroying, window words, relations, hit testing,
// positions and visibility.
#include <algorithm>
#include <cstring>

#include "core/colors.h"
#include "core/display.h"
#include "core/geometry.h"
#include "core/message.h"
#include "core/paint.h"
#include "core/state.h"
#include "core/window.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace {

// Class styles that become window styles of the class's windows.
constexpr ULONG kClassToWindowStyles = CS_SYNCPAINT | CS_SAVEBITS | CS_PARENTCLIP | CS_CLIPSIBLINGS | CS_CLIPCHILDREN;

// Lists w before its children, in pre-order. SendDestroys relies on that order for its messages,
// and WinDestroyWindow walks the list backwards to remove children before parents.
void CollectSubtree(Window* w, std::vector<Window*>* out) {
    out->push_back(w);
    for (Window* ch : w->children) CollectSubtree(ch, out);
}

// Leaves w->parent as it was, so ReorderLocked can call Link right afterwards; WinDestroyWindow
// clears the pointer itself.
void Unlink(Window* w) {
    if (!w->parent) return;
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

// Places w among its parent's children: HWND_TOP (or anything unknown) first,
// HWND_BOTTOM last, a sibling's handle just below that sibling.
void Link(Window* w, HWND behind) {
    // The front of the vector is the topmost sibling and the back the lowest. Hit testing and
    // WinQueryWindow read it in that order.
    auto& v = w->parent->children;
    if (behind == HWND_BOTTOM) {
        v.push_back(w);
        return;
    }
    if (behind != HWND_TOP && behind != NULLHANDLE) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i]->handle == behind) {
                // With children {A, B, C} and behind == A, i is 0 and w goes in at index 1: {A, w,
                // B, C}.
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, w);
                return;
            }
    }
    // Reached for HWND_TOP, for NULLHANDLE and for a handle that is no sibling of w.
    v.insert(v.begin(), w);
}

bool SizeChanged(const Window* w, LONG cx, LONG cy) { return w->cx != cx || w->cy != cy; }

// The right and top edges are exclusive, as in the hit tests: x = 10 and cx = 30 cover columns 10
// to 39.
RECTL RectInParent(const Window* w) { return RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy}; }

// Window words: byte access that a pointer slot over the same bytes gives way to.
void DropPointerSlots(Window* w, SHORT index, int cb) {
    // A pointer slot covers 4 bytes from its index, and it is dropped when the two half-open
    // ranges overlap. Writing 4 bytes at index 4 drops slots that start at 1 to 7; a slot at 0
    // ends at byte 3 and stays.
    auto& v = w->ptrs;
    v.erase(
        std::remove_if(v.begin(), v.end(),
                       [&](const std::pair<SHORT, void*>& p) { return p.first < index + cb && index < p.first + 4; }),
        v.end());
}

bool WordsRange(const Window* w, SHORT index, int cb) {
    // The sign test has to come first, because a negative index cast to size_t would turn into a
    // huge value. With 8 bytes of words, index 4 with cb 4 fits and index 5 does not.
    return index >= 0 && static_cast<std::size_t>(index) + static_cast<std::size_t>(cb) <= w->words.size();
}

// The window whose words a setter writes, also while it is being destroyed:
// its WM_DESTROY is where it clears the pointers it keeps there, and the
// readers and WinSendMsg still find it until it is gone.
Window* FindWordsWindow(HWND hwnd) { return static_cast<Window*>(TheCore().table.find(hwnd, Kind::Window)); }

// The colour a top-level window's surface starts with, and takes where it grows.
std::uint32_t SurfaceBackground() {
    // White is what remains if ColorToRgb stores nothing.
    std::uint32_t bg = 0xFFFFFF;
    ColorToRgb(SYSCLR_WINDOW, &bg);
    return bg;
}

// What WM_CREATE gets of the window just made.
CREATESTRUCT CreateStructOf(const Window* raw, PCSZ pszClass, PCSZ pszName, SHORT x, SHORT y, HWND hwndInsertBehind,
                            PVOID pCtlData, PVOID pPresParams) {
    CREATESTRUCT cs{};
    cs.pPresParams = pPresParams;
    cs.pCtlData = pCtlData;
    cs.id = raw->id;
    cs.hwndInsertBehind = hwndInsertBehind;
    cs.hwndOwner = raw->owner;
    // The size comes from the window, where negative values are already clamped to 0, while the
    // position is the caller's own. The window's LONG sizes started as SHORTs, so the casts lose
    // nothing here.
    cs.cy = static_cast<SHORT>(raw->cy);
    cs.cx = static_cast<SHORT>(raw->cx);
    cs.y = y;
    cs.x = x;
    cs.flStyle = raw->style;
    // Both strings are the caller's pointers with const cast away, not the copies that the window
    // keeps.
    cs.pszText = const_cast<PSZ>(pszName);
    cs.pszClass = const_cast<PSZ>(pszClass);
    cs.hwndParent = raw->parent->handle;
    return cs;
}

// After WM_CREATE accepted the window: its first WM_SIZE and the first paint.
// No lock held.
HWND FinishCreate(HWND hwnd) {
    // The WM_CREATE handler ran without the lock and may have destroyed the window, so it is
    // looked up again by handle instead of through a kept pointer.
    std::unique_lock<std::mutex> g(TheCore().lock);
    Window* ww = FindLiveWindow(hwnd);
    if (!ww) return NULLHANDLE;  // destroyed while it was being created
    ww->created = true;
    // Copied under the lock, since ww must not be used once the lock is dropped.
    const LONG ncx = ww->cx, ncy = ww->cy;
    g.unlock();

    // A window with both sizes 0 gets no WM_SIZE here. The old size is given as 0 by 0.
    if (ncx || ncy)
        CallWindowProc(hwnd, WM_SIZE, MPFROM2SHORT(0, 0),
                       MPFROM2SHORT(static_cast<USHORT>(ncx), static_cast<USHORT>(ncy)));

    std::vector<HWND> sync;
    g.lock();
    // The WM_SIZE handler may have destroyed the window too, hence another lookup before anything
    // is marked for painting.
    if ((ww = FindLiveWindow(hwnd)) != nullptr) InvalidateLocked(ww, RECTL{0, 0, ww->cx, ww->cy}, true, &sync);
    g.unlock();
    SendSyncPaints(sync);
    return hwnd;
}

// WM_DESTROY goes to the window first, then to its children (each before its
// own children); windows created meanwhile get one too. Core::lock held in g
// on entry and on return; false when the window went away meanwhile.
bool SendDestroys(HWND hwnd, std::unique_lock<std::mutex>& g) {
    // The result is used unchecked: the caller must have found the window under the same lock.
    Window* w = FindWindow(hwnd);
    for (;;) {
        std::vector<Window*> sub;
        CollectSubtree(w, &sub);
        std::vector<HWND> fresh;
        // Windows are marked while the lock is still held, so no window gets WM_DESTROY twice, and
        // WinCreateWindow refuses them as parents from here on. Handles are kept instead of
        // pointers because the pointers may go stale once the lock is released.
        for (Window* s : sub)
            if (!s->destroying) {
                s->destroying = true;
                fresh.push_back(s->handle);
            }
        // The loop ends with a round that finds nothing unmarked, so an ordinary destruction walks
        // the tree twice: once to send, once to confirm.
        if (fresh.empty()) break;
        g.unlock();
        for (HWND h : fresh) CallWindowProc(h, WM_DESTROY, nullptr, nullptr);
        g.lock();
        w = FindWindow(hwnd);  // only this thread removes it, or the last WinTerminate
        if (!w) return false;
    }
    return true;
}

// A window on its way out: no longer the focus, the active window or the
// capture, its native window to destroy, its messages gone from its queue.
// Core::lock held.
void ForgetWindowLocked(Window* s, ExtFrees* frees) {
    Core& c = TheCore();
    const HWND h = s->handle;
    // The three handles are just cleared; no message about losing the focus or the activation is
    // sent from here.
    if (c.focus == h) c.focus = NULLHANDLE;
    if (c.active == h) c.active = NULLHANDLE;
    if (c.capture == h) c.capture = NULLHANDLE;
    // The native window is not destroyed on the spot. Its id is queued and nativeDirty set, which
    // makes WinDestroyWindow wake the display thread if it runs on another one.
    if (s->native.id) {
        c.nativeGone.push_back(s->native.id);
        c.nativeDirty = true;
    }
    if (s->surface) {
        // The native window's picture goes with it.
        std::lock_guard<std::mutex> sg(s->surface->lock);
        s->surface->mirror = drv::Mirror{};
        s->surface->ahead = drv::Rect{0, 0, 0, 0};
    }
    // Posted messages and input are kept in separate lists, and both must lose the entries that
    // name this handle, or they would be delivered to a window that no longer exists.
    auto& posted = s->queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const QMSG& m) { return m.hwnd == h; }),
                 posted.end());
    auto& input = s->queue->input;
    input.erase(std::remove_if(input.begin(), input.end(), [&](const QMSG& m) { return m.hwnd == h; }), input.end());
    // The free function is only noted here; WinDestroyWindow runs it after it has released the
    // lock. Clearing ext keeps the data from being freed a second time.
    if (s->ext && s->extFree) frees->emplace_back(s->extFree, s->ext);
    s->ext = nullptr;
}

// The presentation spaces of the windows `sub`, which end with them, out of
// the table. Core::lock held.
void RemoveSpacesLocked(const std::vector<Window*>& sub, ExtFrees* frees, std::vector<std::shared_ptr<Object>>* gone) {
    Core& c = TheCore();
    std::vector<HPS> spaces;
    c.table.forEach(Kind::PresSpace, [&](Object* o) {
        auto* p = static_cast<PresSpace*>(o);
        // Memory presentation spaces are not bound to a window and survive its destruction.
        if (p->type == PresSpace::MemoryPS) return;
        for (Window* s : sub)
            if (p->hwnd == s->handle) {
                if (p->ext && p->extFree) frees->emplace_back(p->extFree, p->ext);
                p->ext = nullptr;
                spaces.push_back(p->handle);
            }
    });
    // Handles are gathered first and removed afterwards, so the table does not change while
    // forEach walks it. The removed objects go to gone, which keeps them alive until the caller
    // has dropped the lock.
    for (HPS h : spaces) gone->push_back(c.table.remove(h));
}

// A new size for a window and its surface; false when the surface cannot
// have it. Core::lock held.
bool ResizeLocked(Window* w, LONG ncx, LONG ncy) {
    // Windows without a surface, such as children of other windows, just get the new numbers.
    if (w->surface) {
        std::lock_guard<std::mutex> sg(w->surface->lock);
        CatchUpLocked(*w->surface);  // the picture that the new size keeps
        if (ncx > 0 && ncy > 0) {
            // A failed resize returns before cx and cy are touched, so the window keeps its old
            // size.
            if (!w->surface->pixels.resize(ncx, ncy, SurfaceBackground())) return false;
        } else {
            // A width or height of 0 has no picture, so the pixels are given back instead of
            // resized.
            w->surface->pixels.release();
        }
        w->surface->damage = drv::Rect{0, 0, 0, 0};
    }
    w->cx = ncx;
    w->cy = ncy;
    return true;
}

// Moves a window in its parent's order; a top-level window that comes to the
// top is raised on the desktop too. Core::lock held.
void ReorderLocked(Window* w, HWND behind) {
    // w has to leave the list before Link inserts it, or it would stand there twice.
    Unlink(w);
    Link(w, behind);
    if (w->surface && (behind == HWND_TOP || behind == NULLHANDLE)) w->native.raise = true;
}

// Shows or hides a window as SWP_SHOW and SWP_HIDE in fs say; whether it is
// shown now. Core::lock held.
bool ShowLocked(Window* w, USHORT fs) {
    // With both flags set, hiding wins because it is applied second. With neither, the style stays
    // and the current state is returned.
    if (fs & SWP_SHOW) w->style |= WS_VISIBLE;
    if (fs & SWP_HIDE) w->style &= ~WS_VISIBLE;
    const bool shown = (w->style & WS_VISIBLE) != 0;
    // A window that cannot be seen, itself or through its parents, has nothing to paint, so its
    // pending paint is dropped. WinSetWindowPos invalidates it again when it is shown.
    if (!IsVisibleChain(w)) w->hasInvalid = false;
    if (w->surface) {
        w->native.wantVisible = shown;
        if ((fs & SWP_ACTIVATE) && shown) w->native.raise = true;
        // WinSetWindowPos calls this function even without a show or hide flag, so this call also
        // announces a move, resize or raise made just before.
        NoteNativeChange(w);
    }
    return shown;
}

}  // namespace

// ---- creating and destroying ---------------------------------------------------------

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, PVOID pPresParams) {
    // The window is built completely before it enters the table, is linked under its parent in the
    // same locked stretch, and gets WM_CREATE with the lock released. FinishCreate then sends the
    // first size and paint. Failures before the table entry need no undoing, as the shared pointer
    // frees the window.
    Core& c = TheCore();
    std::unique_lock<std::mutex> g(c.lock);
    Queue* q = CurrentQueue();
    if (!q) return NULLHANDLE;  // windows need the creating thread's queue
    Window* parent = FindWindow(hwndParent);
    if (!parent || parent->destroying) return NULLHANDLE;
    const std::string key = ClassKey(pszClass);
    Class* cls = FindClass(key);
    if (!cls) return NULLHANDLE;

    auto w = std::make_shared<Window>();
    w->className = key;
    w->pfn = cls->pfn;
    w->classStyle = cls->style;
    w->parent = parent;
    // An owner that is not a live window is no error; the window is simply created without one.
    // The owner is stored as a handle, not a pointer, so it can be checked again whenever it is
    // used.
    Window* owner = FindLiveWindow(hwndOwner);
    w->owner = owner ? owner->handle : NULLHANDLE;
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->style = flStyle | (cls->style & kClassToWindowStyles);
    w->id = id;
    w->text = pszName ? pszName : "";
    // The class fixes the number of window bytes. They start as zeros, and WordsRange checks later
    // accesses against this size.
    w->words.assign(cls->cbWindowData, 0);
    w->queue = q;
    // Direct children of the desktop get a surface and a native window; deeper windows have
    // neither.
    if (parent == c.desktop.get()) {
        w->surface = std::make_shared<Surface>();
        if (w->cx > 0 && w->cy > 0 && !w->surface->pixels.resize(w->cx, w->cy, SurfaceBackground())) return NULLHANDLE;
        w->native.wantVisible = (w->style & WS_VISIBLE) != 0;
    }
    Window* raw = w.get();
    const HWND hwnd = c.table.add(w);
    if (!hwnd) return NULLHANDLE;
    // Linked after the table has accepted the window, so a failed add leaves no dangling pointer
    // among the parent's children.
    Link(raw, hwndInsertBehind);
    if (raw->surface) NoteNativeChange(raw);

    CREATESTRUCT cs = CreateStructOf(raw, pszClass, pszName, x, y, hwndInsertBehind, pCtlData, pPresParams);
    // Window procedures call back into functions of this file that take the same lock. std::mutex
    // is not recursive, so holding it across the call would deadlock.
    g.unlock();

    const MRESULT mr = CallWindowProc(hwnd, WM_CREATE, pCtlData, &cs);
    if (LONGFROMMR(mr) != 0) {
        // This takes the normal path, so a window that refused WM_CREATE still receives
        // WM_DESTROY.
        WinDestroyWindow(hwnd);  // a non-zero answer to WM_CREATE fails the creation
        return NULLHANDLE;
    }
    return FinishCreate(hwnd);
}

// Destruction has two phases. SendDestroys tells the whole tree while its windows can still be
// found; then, under one hold of the lock, the tree is unlinked, forgotten and taken out of the
// table. Whatever calls foreign code or frees memory is collected and done after the lock is
// released.
BOOL WinDestroyWindow(HWND hwnd) {
    Core& c = TheCore();
    std::unique_lock<std::mutex> g(c.lock);
    Window* w = FindLiveWindow(hwnd);
    // A window can be destroyed by the thread of its own queue and by no other.
    if (!w || w->queue->thread != std::this_thread::get_id()) return FALSE;

    // False means that the window has already gone, which is what the caller asked for, so the
    // answer is still TRUE.
    if (!SendDestroys(hwnd, g)) return TRUE;
    w = FindWindow(hwnd);

    std::vector<Window*> sub;
    // Collected afresh, since handlers ran without the lock and may have changed the tree.
    CollectSubtree(w, &sub);
    Window* parent = w->parent;
    // Visibility depends on the chain of parents, so it has to be read before Unlink and before
    // the parent pointer is cleared.
    const bool wasVisible = IsVisibleChain(w);
    const RECTL area = RectInParent(w);
    Unlink(w);
    w->parent = nullptr;

    ExtFrees frees;
    std::vector<std::shared_ptr<Object>> gone;
    for (Window* s : sub) ForgetWindowLocked(s, &frees);
    RemoveSpacesLocked(sub, &frees, &gone);
    // Children first out of the table, so no record points at a freed parent.
    for (auto it = sub.rbegin(); it != sub.rend(); ++it) gone.push_back(c.table.remove((*it)->handle));

    std::vector<HWND> sync;
    // The uncovered area is repainted by the parent, unless that is the desktop or is itself being
    // destroyed.
    if (wasVisible && parent && parent != c.desktop.get() && !parent->destroying)
        InvalidateLocked(parent, area, true, &sync);
    // On the display thread itself there is no other thread to wake.
    if (c.nativeDirty && !OnDisplayThread()) WakeDisplayLocked();
    g.unlock();
    // The objects are released and the free functions run without the lock, so destructors and
    // callbacks may take it themselves.
    gone.clear();
    for (auto& f : frees) f.first(f.second);
    SendSyncPaints(sync);
    return TRUE;
}

namespace zoetra::pm {

// Finds one root, destroys it and scans again from the start, because WinDestroyWindow drops the
// lock and handlers may create or destroy other windows meanwhile.
void DestroyWindowsOfQueue(Queue* q) {
    for (;;) {
        HWND root = NULLHANDLE;
        {
            std::lock_guard<std::mutex> g(TheCore().lock);
            TheCore().table.forEach(Kind::Window, [&](Object* o) {
                auto* w = static_cast<Window*>(o);
                if (root || w->queue != q || w->destroying) return;
                // A root has no parent, a special one, or one that belongs to another queue.
                // Windows below a root go with it.
                if (!w->parent || w->parent->special || w->parent->queue != q) root = w->handle;
            });
        }
        // Stopping on failure matters: if called on a thread that does not own the queue,
        // WinDestroyWindow would refuse the same root for ever.
        if (!root || !WinDestroyWindow(root)) return;
    }
}

}  // namespace zoetra::pm

BOOL WinIsWindow(HAB /*hab*/, HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return FindLiveWindow(hwnd) ? TRUE : FALSE;
}

// ---- window words --------------------------------------------------------------------

BOOL WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWordsWindow(hwnd);
    if (!w || !WordsRange(w, index, 4)) return FALSE;
    DropPointerSlots(w, index, 4);
    // The words have room for 32 bits, so they take the low half while the slot keeps the whole
    // pointer. For 0x7F0012345678 the bytes hold 0x12345678, which WinQueryWindowULong then
    // returns.
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    std::memcpy(w->words.data() + index, &low, 4);
    // Overlapping slots were dropped above, so an index has at most one slot.
    w->ptrs.emplace_back(index, p);
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, SHORT index) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w || w->special || !WordsRange(w, index, 4)) return nullptr;
    // A slot counts when its index matches exactly. Otherwise the four bytes are widened with
    // zeros, so bytes that were never written give a null pointer.
    for (auto& p : w->ptrs)
        if (p.first == index) return p.second;
    std::uint32_t low;
    std::memcpy(&low, w->words.data() + index, 4);
    return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(low));
}

BOOL WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWordsWindow(hwnd);
    if (!w) return FALSE;
    // Replaces the style word and nothing else: no message, repaint or native update follows. Use
    // WinSetWindowPos or WinEnableWindow where those effects are needed.
    if (index == QWL_STYLE) {
        w->style = ul;
        return TRUE;
    }
    if (!WordsRange(w, index, 4)) return FALSE;
    // The new bytes replace any pointer stored over them; a slot left behind would make
    // WinQueryWindowPtr return the old pointer.
    DropPointerSlots(w, index, 4);
    std::memcpy(w->words.data() + index, &ul, 4);
    return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, SHORT index) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    // An answer of 0 may also be a stored value, so callers cannot tell a failure from it.
    if (!w || w->special) return 0;
    if (index == QWL_STYLE) return w->style;
    if (!WordsRange(w, index, 4)) return 0;
    ULONG ul;
    std::memcpy(&ul, w->words.data() + index, 4);
    return ul;
}

USHORT WinQueryWindowUShort(HWND hwnd, SHORT index) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w || w->special) return 0;
    if (index == QWS_ID) return w->id;
    if (!WordsRange(w, index, 2)) return 0;
    USHORT us;
    std::memcpy(&us, w->words.data() + index, 2);
    return us;
}

// ---- relations --------------------------------------------------------------------------

HWND WinWindowFromID(HWND hwndParent, USHORT id) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* p = FindWindow(hwndParent);
    if (!p) return NULLHANDLE;
    // Looks at direct children, topmost first, so with duplicate ids the uppermost window that is
    // not being destroyed is found.
    for (Window* ch : p->children)
        if (ch->id == id && !ch->destroying) return ch->handle;
    return NULLHANDLE;
}

HWND WinQueryWindow(HWND hwnd, SHORT cmd, BOOL /*fLock*/) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w) return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT: return w->parent ? w->parent->handle : NULLHANDLE;
    // The owner may have been destroyed since the window was created, so the stored handle is
    // checked before it is handed out.
    case QW_OWNER: return FindLiveWindow(w->owner) ? w->owner : NULLHANDLE;
    case QW_TOP: return w->children.empty() ? NULLHANDLE : w->children.front()->handle;
    case QW_BOTTOM: return w->children.empty() ? NULLHANDLE : w->children.back()->handle;
    case QW_NEXT:
    case QW_PREV: {
        if (!w->parent) return NULLHANDLE;
        auto& v = w->parent->children;
        auto it = std::find(v.begin(), v.end(), w);
        if (it == v.end()) return NULLHANDLE;
        // Next means one step down the order. With children {A, B, C}, QW_NEXT of A is B, and
        // QW_PREV of A is NULLHANDLE.
        if (cmd == QW_NEXT) return (it + 1 == v.end()) ? NULLHANDLE : (*(it + 1))->handle;
        return (it == v.begin()) ? NULLHANDLE : (*(it - 1))->handle;
    }
    default: return NULLHANDLE;
    }
}

namespace zoetra::pm {

static Window* HitBelow(Window* w, POINTL pt /* in w's parent's coordinates */) {
    // An invisible or dying window hides its whole subtree from the search.
    if (!(w->style & WS_VISIBLE) || w->destroying) return nullptr;
    if (pt.x < w->x || pt.y < w->y || pt.x >= w->x + w->cx || pt.y >= w->y + w->cy) return nullptr;
    // Children are tested in w's own coordinates: for a window at (10, 20), the point (15, 25)
    // becomes (5, 5). As w's bounds were tested first, parts of a child that stick out of w cannot
    // be hit.
    const POINTL local{pt.x - w->x, pt.y - w->y};
    // The topmost child that contains the point wins, and recursion goes down to the deepest
    // window there. If no child matches, w itself is the hit.
    for (Window* ch : w->children)
        if (Window* hit = HitBelow(ch, local)) return hit;
    return w;
}

// Takes no lock itself, so the caller must hold Core::lock while it uses the pointer returned.
Window* HitTest(POINTL pt, Window* within) {
    Core& c = TheCore();
    if (!c.desktop) return nullptr;
    // With a window given, the search stays in its subtree. HitBelow wants the point relative to
    // that window's parent, hence the parent's origin.
    if (within) {
        const POINTL o = OriginOnDesktop(within->parent);
        return HitBelow(within, POINTL{pt.x - o.x, pt.y - o.y});
    }
    // The desktop itself is never the answer here; a point over no top-level window gives null.
    for (Window* top : c.desktop->children)
        if (Window* hit = HitBelow(top, pt)) return hit;
    return nullptr;
}

}  // namespace zoetra::pm

HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren, BOOL /*fLock*/) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w || !pptl || w == TheCore().object.get()) return NULLHANDLE;
    // The point is in hwnd's own coordinates. hwnd's own visibility is not tested, unlike that of
    // its children.
    if (pptl->x < 0 || pptl->y < 0 || pptl->x >= w->cx || pptl->y >= w->cy) return NULLHANDLE;
    for (Window* ch : w->children) {
        if (!(ch->style & WS_VISIBLE) || ch->destroying) continue;
        if (pptl->x < ch->x || pptl->y < ch->y || pptl->x >= ch->x + ch->cx || pptl->y >= ch->y + ch->cy) continue;
        // Without fChildren the search stops at the direct child; otherwise HitBelow continues to
        // the deepest window.
        if (!fChildren) return ch->handle;
        Window* hit = HitBelow(ch, *pptl);
        return hit ? hit->handle : ch->handle;
    }
    return w->handle;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, SHORT cwpt) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* from = FindWindow(hwndFrom);
    Window* to = FindWindow(hwndTo);
    // A null array is accepted when the count is 0.
    if (!from || !to || (!prgptl && cwpt > 0) || cwpt < 0) return FALSE;
    // Points go through desktop coordinates. With origins (100, 50) and (30, 10), the point (5, 5)
    // becomes (75, 45).
    const POINTL a = OriginOnDesktop(from), b = OriginOnDesktop(to);
    for (SHORT i = 0; i < cwpt; ++i) {
        prgptl[i].x += a.x - b.x;
        prgptl[i].y += a.y - b.y;
    }
    return TRUE;
}

// ---- size, position, visibility ------------------------------------------------------------

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w || !prcl) return FALSE;
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    if (!w || w->special || !pswp) return FALSE;
    // Tells the window's own style bit; a hidden parent does not change it.
    pswp->fs = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    pswp->cy = static_cast<SHORT>(w->cy);
    pswp->cx = static_cast<SHORT>(w->cx);
    pswp->y = static_cast<SHORT>(w->y);
    pswp->x = static_cast<SHORT>(w->x);
    // The place in the sibling order is not reported; QW_PREV gives the sibling above.
    pswp->hwndInsertBehind = NULLHANDLE;
    pswp->hwnd = hwnd;
    return TRUE;
}

// First lets the window adjust the request, then applies it under the lock while noting what
// really changed, and finally sends the messages with the lock released. Every notification
// depends on a real change, so repeating a call with the same position and size sends no WM_SIZE
// or WM_MOVE.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs) {
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!FindLiveWindow(hwnd)) return FALSE;
    }
    SWP swp{fs, cy, cx, y, x, hwndInsertBehind, hwnd};
    // The handler may rewrite swp, flags included. Everything below therefore reads swp and not
    // the parameters.
    if (fs & (SWP_MOVE | SWP_SIZE)) CallWindowProc(hwnd, WM_ADJUSTWINDOWPOS, &swp, nullptr);

    std::unique_lock<std::mutex> g(c.lock);
    Window* w = FindLiveWindow(hwnd);
    if (!w) return FALSE;
    fs = swp.fs;
    // The old state is taken before any change, to know afterwards which area was uncovered and
    // which messages are due.
    const RECTL oldArea = RectInParent(w);
    const bool wasVisible = IsVisibleChain(w);
    const LONG oldCx = w->cx, oldCy = w->cy;
    const bool oldShown = (w->style & WS_VISIBLE) != 0;
    bool moved = false, sized = false, zordered = false;
    if ((fs & SWP_MOVE) && (w->x != swp.x || w->y != swp.y)) {
        w->x = swp.x;
        w->y = swp.y;
        moved = true;
    }
    // Negative sizes count as 0, as in WinCreateWindow.
    if ((fs & SWP_SIZE) && SizeChanged(w, std::max<LONG>(swp.cx, 0), std::max<LONG>(swp.cy, 0))) {
        if (!ResizeLocked(w, std::max<LONG>(swp.cx, 0), std::max<LONG>(swp.cy, 0))) return FALSE;
        sized = true;
    }
    if ((fs & SWP_ZORDER) && w->parent) {
        ReorderLocked(w, swp.hwndInsertBehind);
        zordered = true;
    }
    const bool shown = ShowLocked(w, fs);

    std::vector<HWND> sync;
    const bool changed = moved || sized || zordered || shown != oldShown;
    if (changed) {
        // What the window uncovered in its parent, then the window itself.
        if (wasVisible && w->parent && w->parent != c.desktop.get() && (moved || sized || !shown || zordered))
            InvalidateLocked(w->parent, oldArea, true, &sync);
        // A window with its own surface keeps its picture when moved or reordered, so it repaints
        // just for a new size or visibility. Other windows have no picture of their own and
        // repaint after any change.
        const bool repaintSelf = w->surface ? (sized || shown != oldShown) : true;
        if (repaintSelf && IsVisibleChain(w)) InvalidateLocked(w, RECTL{0, 0, w->cx, w->cy}, true, &sync);
    }
    const bool moveNotify = moved && (w->classStyle & CS_MOVENOTIFY);
    // Handlers called below may destroy the window, so its size is copied before the lock goes.
    const LONG ncx = w->cx, ncy = w->cy;
    g.unlock();

    // The order is WM_SHOW, WM_SIZE, WM_MOVE, focus, then the synchronous paints, so painting
    // already finds the new state.
    if (shown != oldShown) CallWindowProc(hwnd, WM_SHOW, MPFROMSHORT(shown ? TRUE : FALSE), nullptr);
    if (sized)
        CallWindowProc(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
                       MPFROM2SHORT(static_cast<USHORT>(ncx), static_cast<USHORT>(ncy)));
    if (moveNotify) CallWindowProc(hwnd, WM_MOVE, nullptr, nullptr);
    if ((fs & SWP_ACTIVATE) && shown) SetFocusTo(hwnd);
    SendSyncPaints(sync);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    // The zeros are ignored, because without SWP_MOVE, SWP_SIZE and SWP_ZORDER neither position,
    // size nor order is touched.
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    return (w && IsVisibleChain(w)) ? TRUE : FALSE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    bool changed;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindLiveWindow(hwnd);
        if (!w) return FALSE;
        const bool was = !(w->style & WS_DISABLED);
        // Any non-zero fEnable counts as enabled. WM_ENABLE is sent for a real change only, and
        // after the lock is released.
        changed = was != (fEnable != FALSE);
        if (fEnable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (changed) CallWindowProc(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? TRUE : FALSE), nullptr);
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindWindow(hwnd);
    return (w && !w->special && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}
