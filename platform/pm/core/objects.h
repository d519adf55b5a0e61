// The objects of the window core: anchor blocks, queues, classes, windows,
// presentation spaces, device contexts and bitmaps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/api.h"
#include "core/handles.h"
#include "core/pixels.h"
#include "drv/driver.h"

namespace zoetra::pm {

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
    // What the parts above the core keep for this queue (the controls' menu
    // mode and keyboard state). extFree is called, without Core::lock, after
    // the queue is gone.
    void* ext = nullptr;
    void (*extFree)(void*) = nullptr;
};

// Pixels of a top-level window, shared with the drawing threads.
// A top-level window's picture. Every road of its pixels to the screen (a
// draw from any thread, an exposure, a re-show, a new size) takes `lock`, and
// the driver's put or present happens under it too.
struct Surface {
    std::mutex lock;
    // The window's picture, but inside `ahead`. It is the truth for
    // everything the core draws other than a plain copy into a mirror, and
    // for what the display asks again (it is caught up from the mirror first).
    Pixels pixels;
    drv::Rect damage{0, 0, 0, 0};  // of pixels, still to be presented
    // The driver's own picture of the native window, if it has one (set on
    // the display thread under Core::lock and this lock), and the part that
    // draws went into straight, newer there than in pixels. While damage
    // waits, no draw goes into the mirror, so that the mirror is never older
    // than pixels inside `ahead`.
    drv::Mirror mirror;
    drv::Rect ahead{0, 0, 0, 0};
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
    bool minimize = false;
    // Where a press moves the window (top-down, the core's pixels; cx 0:
    // nowhere), for a frame that draws its own title bar.
    drv::Rect moveHandle{0, 0, 0, 0};
    bool moveHandleDirty = false;
};

struct Window : Object {
    Window() : Object(Kind::Window) {}
    ~Window() override;

    std::string className;
    PFNWP pfn = nullptr;
    ULONG classStyle = 0;
    Window* parent = nullptr;
    HWND owner = NULLHANDLE;
    std::vector<Window*> children;      // z-order: children[0] is the top one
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
    HWND hwnd = NULLHANDLE;       // window and paint spaces
    RECTL paintClip{0, 0, 0, 0};  // paint spaces (and window spaces inside WinBeginPaint): the update rectangle
    bool inPaint = false;         // a window space handed to WinBeginPaint
    HDC hdc = NULLHANDLE;         // memory spaces: the associated device context
    SIZEL size{0, 0};
    std::shared_ptr<Bitmap> bitmap;  // memory spaces: the selected bitmap
    void* ext = nullptr;             // state of other parts (text attributes)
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
    Pixels pixels;    // the picture, but for the rows that `indexed` keeps
    IndexedRows indexed;
    USHORT bitCount = 8;
    HPS selectedIn = NULLHANDLE;
};

}  // namespace zoetra::pm
