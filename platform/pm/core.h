// The window core's internals, shared by the files of platform/pm/.
//
// State: one process-wide Core, guarded by Core::lock. The lock is never held
// while a window procedure runs, while a hook runs, or while waiting on one of
// the program's semaphores. Lock order: program semaphores, then Core::lock,
// then a Surface's lock, then a Bitmap's lock. A bitmap upload takes only the
// bitmap's lock (after the handle was resolved under Core::lock).
//
// Handles: every object lives in one table; a handle is
//   kind (4 bits) << 28 | generation (12 bits) << 16 | slot (16 bits)
// so a stale handle (generation changed) or a foreign one (other kind) does
// not resolve. HWND_DESKTOP and HWND_OBJECT are the fixed values 1 and 2.
//
// Coordinates: windows keep API coordinates (lower-left origin, y up, right and
// top exclusive), relative to their parent. Pixel stores (surfaces of
// top-level windows and bitmaps) are top-down XRGB; the conversion between the
// two happens only in image.cpp (the Canvas functions) and, for the driver's
// coordinates, in the four functions DesktopToNative, NativeToDesktop,
// NativeToWindow and WindowToNative (core.cpp).
//
// Threads: every window belongs to the queue of the thread that created it.
// The display thread is the thread of the first message queue; it alone calls
// the driver (except Driver::wake) and presents damage.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api.h"
#include "drv/driver.h"

namespace zoetra::pm {

// ---------------------------------------------------------------------------
// Pixel stores and regions (image.cpp)

// A block of cx * cy XRGB pixels, rows top-down, allocated without throwing.
class Pixels {
public:
    Pixels() = default;
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    // The largest pixel count (256 MiB): any shape within it, 65,535 x 1 as
    // well as 1 x 65,535.
    static constexpr std::int64_t kMaxPixels = 64ll * 1024 * 1024;

    // Replaces the block with a zeroed one; false (and unchanged) when the
    // size is out of range or memory is short.
    bool allocate(std::int32_t cx, std::int32_t cy);
    // As allocate, keeping the pixels that both sizes share at the top left
    // of the API picture (i.e. anchored at the lower left).
    bool resize(std::int32_t cx, std::int32_t cy, std::uint32_t fill);
    void release();

    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::int32_t cx() const { return cx_; }
    std::int32_t cy() const { return cy_; }
    std::uint32_t* row(std::int32_t r) { return data_ + static_cast<std::ptrdiff_t>(r) * cx_; }
    const std::uint32_t* row(std::int32_t r) const { return data_ + static_cast<std::ptrdiff_t>(r) * cx_; }

private:
    std::uint32_t* data_ = nullptr;
    std::int32_t cx_ = 0;
    std::int32_t cy_ = 0;
};

// A set of non-overlapping rectangles in API coordinates.
typedef std::vector<RECTL> Region;

bool RectEmpty(const RECTL& r);
RECTL RectIntersect(const RECTL& a, const RECTL& b);
RECTL RectUnion(const RECTL& a, const RECTL& b);  // bounding box; empty inputs ignored
RECTL RectOffset(const RECTL& r, LONG dx, LONG dy);
void RegionIntersect(Region* rgn, const RECTL& r);
void RegionSubtract(Region* rgn, const RECTL& r);

// Damage in top-down pixel rows of a store; cx == 0 means none.
void DamageAdd(drv::Rect* damage, const drv::Rect& r);

// Drawing on a pixel store. `clip` and the rectangles are in the store's API
// coordinates (origin at its lower left). Each returns the top-down bounding
// box of the pixels it changed (cx == 0: none).
drv::Rect CanvasFill(Pixels& dst, const Region& clip, const RECTL& rcl, std::uint32_t rgb);
// Copies src's rectangle rclSrc (already inside src) to dst with its lower-left
// corner at ptlDst. fs: DBM_INVERT inverts, DBM_HALFTONE keeps every other pixel.
drv::Rect CanvasCopy(Pixels& dst, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc,
                     USHORT fs);
// Copies src's rclSrc scaled to fill rclDst (nearest pixel).
drv::Rect CanvasStretch(Pixels& dst, const Region& clip, const RECTL& rclDst, const Pixels& src,
                        const RECTL& rclSrc, USHORT fs);

// System colours and colour indexes as XRGB; false for an unknown value.
bool ColorToRgb(LONG lColor, std::uint32_t* prgb);

// ---------------------------------------------------------------------------
// Objects and handles

enum class Kind : std::uint8_t { None = 0, Anchor = 1, Queue = 2, Window = 3, PresSpace = 4, DevCtx = 5, Bitmap = 6 };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    LHANDLE handle = NULLHANDLE;
};

class HandleTable {
public:
    // Stores the object and gives it a handle; NULLHANDLE when the table is full.
    LHANDLE add(std::shared_ptr<Object> obj);
    // The object of a live handle of that kind, or null.
    Object* find(LHANDLE h, Kind kind) const;
    std::shared_ptr<Object> findShared(LHANDLE h, Kind kind) const;
    // Ends the handle (its generation moves on); returns the object.
    std::shared_ptr<Object> remove(LHANDLE h);
    // Every live object of a kind, in slot order.
    template <class F>
    void forEach(Kind kind, F f) const {
        for (const Slot& s : slots_)
            if (s.obj && s.obj->kind == kind) f(s.obj.get());
    }
    void clear();

private:
    struct Slot {
        std::uint16_t gen = 1;
        std::shared_ptr<Object> obj;
    };
    std::vector<Slot> slots_;  // slot 0 unused
    std::deque<std::uint16_t> free_;
};

struct Anchor : Object {
    Anchor() : Object(Kind::Anchor) {}
    std::thread::id thread;
};

struct Window;

// A send from another thread, waiting in the target's queue. Lives on the
// sender's stack; done is set (under Core::lock) when the result is in.
struct SentMsg {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result = nullptr;
    bool done = false;
    std::condition_variable* wake = nullptr;  // notified when done
};

struct Queue : Object {
    Queue() : Object(Kind::Queue) {}
    std::thread::id thread;
    HAB hab = NULLHANDLE;
    std::deque<QMSG> posted;
    std::deque<QMSG> input;
    std::deque<SentMsg*> sent;
    std::condition_variable cv;  // waits of a thread that is not the display thread
    bool signal = false;         // something arrived since the last look
};

// Pixels of a top-level window, shared with the drawing threads.
struct Surface {
    std::mutex lock;
    Pixels pixels;
    drv::Rect damage{0, 0, 0, 0};  // not yet presented
};

struct Class {
    std::string name;
    PFNWP pfn = nullptr;
    ULONG style = 0;
    USHORT cbWindowData = 0;
};

// What the native window of a top-level window should look like, and what the
// driver was last told (applied on the display thread by SyncNative).
struct NativeState {
    drv::NativeWindow id = 0;
    bool wantVisible = false;
    bool shownVisible = false;
    drv::Rect shownRect{0, 0, 0, 0};
    std::uint32_t decor = drv::DECOR_NONE;
    std::string title;
    bool titleDirty = false;
    std::vector<std::uint32_t> icon;  // ARGB, top-down
    std::int32_t iconCx = 0, iconCy = 0;
    bool iconDirty = false;
    bool raise = false;
};

struct Window : Object {
    Window() : Object(Kind::Window) {}
    ~Window() override;

    std::string className;
    PFNWP pfn = nullptr;
    ULONG classStyle = 0;
    Window* parent = nullptr;
    HWND owner = NULLHANDLE;
    std::vector<Window*> children;  // z-order: children[0] is the top one
    LONG x = 0, y = 0, cx = 0, cy = 0;  // in the parent's coordinates
    ULONG style = 0;
    USHORT id = 0;
    std::string text;
    std::vector<std::uint8_t> words;
    // Pointer values stored by WinSetWindowPtr, by byte index. The window
    // words hold 4 bytes per pointer as on the original platform; on this
    // 64-bit build the full pointer is kept here beside them (the words get
    // its low 32 bits), and a later WinSetWindowULong/UShort over the same
    // bytes drops it.
    std::vector<std::pair<SHORT, void*>> ptrs;
    Queue* queue = nullptr;
    bool created = false;     // WM_CREATE succeeded
    bool destroying = false;  // WM_DESTROY sent or being sent
    bool hasInvalid = false;
    RECTL invalid{0, 0, 0, 0};
    std::shared_ptr<Surface> surface;  // top-level windows only
    NativeState native;                // top-level windows only
    bool special = false;              // the desktop or the object window

    // Extension data of other parts of the core (frames, menus, dialogs).
    // extFree is called, without Core::lock, after the window is gone.
    void* ext = nullptr;
    void (*extFree)(void*) = nullptr;
    std::uint32_t extKind = 0;  // free for the extension's own tag

    bool isTopLevel() const;
};

struct Bitmap;

struct PresSpace : Object {
    PresSpace() : Object(Kind::PresSpace) {}
    ~PresSpace() override;
    enum Type : std::uint8_t { WindowPS, PaintPS, MemoryPS };
    Type type = WindowPS;
    HAB hab = NULLHANDLE;
    HWND hwnd = NULLHANDLE;   // window and paint spaces
    RECTL paintClip{0, 0, 0, 0};  // paint spaces (and window spaces inside WinBeginPaint): the update rectangle
    bool inPaint = false;         // a window space handed to WinBeginPaint
    HDC hdc = NULLHANDLE;     // memory spaces: the associated device context
    SIZEL size{0, 0};
    std::shared_ptr<Bitmap> bitmap;  // memory spaces: the selected bitmap
    void* ext = nullptr;      // state of other parts (text attributes)
    void (*extFree)(void*) = nullptr;
};

struct DevCtx : Object {
    DevCtx() : Object(Kind::DevCtx) {}
    HAB hab = NULLHANDLE;
    HPS ps = NULLHANDLE;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    std::mutex lock;  // an upload and a copy never overlap
    Pixels pixels;
    USHORT bitCount = 8;
    HPS selectedIn = NULLHANDLE;
};

// ---------------------------------------------------------------------------
// Hooks for the parts of the core built on top of this one. Each is called
// without Core::lock, on the thread named.

struct Hooks {
    // The queue's thread, for every input message (mouse, WM_CHAR) that
    // WinGetMsg or WinPeekMsg (PM_REMOVE) is about to return. It may rewrite
    // *pqmsg (e.g. into WM_COMMAND for an accelerator) and return FALSE, or
    // consume it and return TRUE (it is then not returned).
    BOOL (*translateInput)(HAB hab, PQMSG pqmsg) = nullptr;
    // First look at every WinDefWindowProc call; TRUE with *pmr set means
    // handled.
    BOOL (*defWindowProc)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT* pmr) = nullptr;
};

// ---------------------------------------------------------------------------
// The core

struct Core {
    std::mutex lock;
    HandleTable table;
    std::vector<std::unique_ptr<Class>> classes;
    std::unique_ptr<Window> desktop;
    std::unique_ptr<Window> object;
    std::unique_ptr<drv::Driver> driver;
    std::int32_t deskCx = 0, deskCy = 0;
    int anchors = 0;
    Queue* displayQueue = nullptr;
    std::thread::id displayThread;
    std::atomic<bool> presentPending{false};  // damage waits for the display thread
    std::atomic<bool> nativeDirty{false};     // a native window needs SyncNative
    std::vector<drv::NativeWindow> nativeGone;  // to destroy on the display thread
    HWND focus = NULLHANDLE;
    HWND active = NULLHANDLE;   // top-level window that has the focus
    HWND capture = NULLHANDLE;  // pointer capture
    POINTL pointer{0, 0};       // desktop coordinates
    Hooks hooks;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Core& TheCore();

// Lookups; Core::lock held. Window lookups accept HWND_DESKTOP and HWND_OBJECT.
Window* FindWindow(HWND hwnd);
Window* FindLiveWindow(HWND hwnd);  // also rejects the desktop and windows being destroyed
Anchor* FindAnchor(HAB hab);
Queue* QueueOfThread(std::thread::id id);
Queue* CurrentQueue();
bool OnDisplayThread();
ULONG MsgTime();

// Window geometry; Core::lock held.
Window* TopLevelOf(Window* w);  // null for the desktop, object windows and their children
// Origin of w in its top-level window's coordinates.
POINTL OriginInTopLevel(const Window* w);
// Position of w's origin on the desktop.
POINTL OriginOnDesktop(const Window* w);
bool IsVisibleChain(const Window* w);
// The part of w that drawing reaches, in its top-level window's coordinates.
Region VisibleRegion(Window* w);

// Converting the desktop's API coordinates to the driver's and back.
drv::Rect DesktopToNative(const RECTL& rcl);
POINTL NativeToDesktop(std::int32_t x, std::int32_t y);
// A pixel of a top-level window's native content area (top-down) in the
// window's own coordinates, and back.
POINTL NativeToWindow(const Window* top, std::int32_t x, std::int32_t y);
void WindowToNative(const Window* top, POINTL pt, std::int32_t* px, std::int32_t* py);

// Invalidation; Core::lock held. Adds rcl (w's coordinates) to w's invalid
// area (and to its children's, when asked or when w does not clip them), and
// collects the CS_SYNCPAINT windows of the calling thread that want a WM_PAINT
// at once. Wakes other queues.
void InvalidateLocked(Window* w, const RECTL& rcl, bool includeChildren, std::vector<HWND>* syncPaint);
// Sends WM_PAINT to those windows (no lock held).
void SendSyncPaints(const std::vector<HWND>& hwnds);
// Marks the queue as having something new and wakes its thread.
void WakeQueue(Queue* q);
// Notes damage on a surface drawn by the calling thread; wakes the display
// thread when the caller is another thread.
void NoteDamage();
// Notes that a top-level window's native state changed.
void NoteNativeChange(Window* top);

// A drawing target resolved from a presentation space (Core::lock held while
// resolving and drawing): the pixels, the clip in the store's API coordinates
// and the offset from the space's coordinates to the store's.
struct DrawTarget {
    Pixels* pixels = nullptr;
    Region clip;
    POINTL origin{0, 0};
    std::shared_ptr<Surface> surface;  // drawing into a window
    std::shared_ptr<Bitmap> bitmap;    // drawing into a memory space's bitmap
    PresSpace* ps = nullptr;
};
bool ResolveTarget(HPS hps, DrawTarget* t);
// The lock of the target's pixels (the surface's or the bitmap's).
std::mutex& TargetLock(DrawTarget& t);
// Records what a draw changed (target lock held): damage and a wake-up of the
// display thread for window surfaces.
void FinishDraw(DrawTarget& t, const drv::Rect& changed);

// Calls a window procedure without the lock (w resolved by handle).
MRESULT CallWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Display-thread work: driver events into input, native windows brought up
// to date, damage presented. No lock held on entry.
void PumpDisplay();
void SyncNativeLocked();
void PresentDamage();

// Destroys every window of a queue (WM_DESTROY sent); no lock held.
void DestroyWindowsOfQueue(Queue* q);
// Frees everything at the last WinTerminate; Core::lock held. Returns the
// extension frees to call once the lock is released.
typedef std::vector<std::pair<void (*)(void*), void*>> ExtFrees;
ExtFrees ResetCoreLocked();

// The deepest visible window under a point of the desktop (API coordinates),
// searching only below `within` (null: every top-level window); null if none.
Window* HitTest(POINTL ptDesktop, Window* within);
// Sets the focus (and with it the active top-level window), sending
// WM_ACTIVATE and WM_SETFOCUS; no lock held.
BOOL SetFocusTo(HWND hwnd);

// Native window details that frames and dialogs set; Core::lock held.
// Decorations must be set before the window is first shown.
void SetNativeDecorLocked(Window* top, std::uint32_t decor);
void SetNativeTitleLocked(Window* top, const std::string& utf8);
void SetNativeIconLocked(Window* top, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy);

// Class name key: names given as numbers (WC_FRAME ...) become "#<number>".
std::string ClassKey(PCSZ pszClass);
Class* FindClass(const std::string& key);

// Adjustable system values (frame parts may change them).
void SetSysValue(SHORT index, LONG value);

}  // namespace zoetra::pm
