#include "sdl_shm.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>

namespace zoetra::drv::sdl {

namespace {

// How long settle() waits for a completion before it writes anyway: a server
// that does not answer must not stop the program.
constexpr int kSettleMs = 250;

std::atomic<bool> g_attachFailed{false};

}  // namespace

// Around a request whose reply the display thread waits for: what arrives on
// the connection meanwhile is no completion.
class SyncScope {
public:
    explicit SyncScope(ShmPutter* p) : p_(p) { p_->syncs_.fetch_add(1, std::memory_order_seq_cst); }
    ~SyncScope() {
        p_->takeQueued();
        p_->syncs_.fetch_add(1, std::memory_order_seq_cst);
    }
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;

private:
    ShmPutter* p_;
};

namespace {

int NoteAttachError(Display*, XErrorEvent*) {
    g_attachFailed.store(true);
    return 0;
}

// Attaches the segment on the server, catching the error of a server that
// cannot reach this machine's shared memory. The handler is the process's,
// for this one round trip on the display thread.
bool Attach(Display* dpy, XShmSegmentInfo* seg) {
    g_attachFailed.store(false);
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler(NoteAttachError);
    const bool sent = XShmAttach(dpy, seg) != 0;
    XSync(dpy, False);
    XSetErrorHandler(old);
    return sent && !g_attachFailed.load();
}

}  // namespace

std::unique_ptr<ShmPutter> ShmPutter::open(Display* sdl) {
    if (!sdl) return nullptr;
    Display* dpy = XOpenDisplay(DisplayString(sdl));
    if (!dpy) return nullptr;
    if (!XShmQueryExtension(dpy)) {
        XCloseDisplay(dpy);
        return nullptr;
    }
    std::unique_ptr<ShmPutter> p(new ShmPutter);
    p->dpy_ = dpy;
    p->fd_ = ConnectionNumber(dpy);
    p->completion_ = XShmGetEventBase(dpy) + ShmCompletion;
    return p;
}

ShmPutter::~ShmPutter() {
    // Images outlive their putter only by a mistake of the driver; they are
    // then cut loose rather than left pointing at a closed connection.
    for (ShmImage* i = images_; i; i = i->next_) i->putter_ = nullptr;
    if (dpy_) XCloseDisplay(dpy_);
}

std::unique_ptr<ShmImage> ShmPutter::create(::Window window, int cx, int cy) {
    XWindowAttributes attr;
    {
        SyncScope sync(this);
        if (!window || !XGetWindowAttributes(dpy_, window, &attr) || !attr.visual) return nullptr;
    }
    // The core's pixels go in as they are: 0x00RRGGBB, 32 bits a pixel.
    if (attr.visual->red_mask != 0xFF0000 || attr.visual->green_mask != 0x00FF00 || attr.visual->blue_mask != 0x0000FF)
        return nullptr;
    std::unique_ptr<ShmImage> img(new ShmImage(this, window));
    img->visual_ = attr.visual;
    img->depth_ = attr.depth;
    img->gc_ = XCreateGC(dpy_, window, 0, nullptr);
    if (!img->gc_ || !img->allocate(cx, cy)) return nullptr;
    img->next_ = images_;
    images_ = img.get();
    return img;
}

void ShmPutter::drain() {
    while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != completion_) continue;
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
        for (ShmImage* i = images_; i; i = i->next_) {
            if (!i->image_ || i->seg_.shmseg != done.shmseg) continue;
            // A late answer to a put that settle gave up on is not a newer put's.
            if (i->stale_.load() > 0)
                i->stale_.fetch_sub(1);
            else if (i->inFlight_.load() > 0)
                i->completed(1);
        }
    }
}

void ShmPutter::takeQueued() {
    if (XEventsQueued(dpy_, QueuedAlready) > 0) drain();
}

bool ShmPutter::waitReadable(int timeoutMs) {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, timeoutMs) > 0;
}

void ShmImage::completed(int n) {
    inFlight_.fetch_sub(n, std::memory_order_seq_cst);
    putter_->outstanding_.fetch_sub(n, std::memory_order_seq_cst);
}

bool ShmImage::free(const void* image) {
    const auto* im = static_cast<const ShmImage*>(image);
    if (im->written_.load(std::memory_order_acquire) || im->stale_.load(std::memory_order_seq_cst) != 0) return false;
    const int mine = im->inFlight_.load(std::memory_order_seq_cst);
    if (mine == 0) return true;
    const ShmPutter* p = im->putter_;
    if (!p || mine != 1 || p->outstanding_.load(std::memory_order_seq_cst) != 1) return false;
    const unsigned syncs = p->syncs_.load(std::memory_order_seq_cst);
    if (syncs & 1) return false;
    pollfd fd{p->fd_, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && p->syncs_.load(std::memory_order_seq_cst) == syncs;
}

ShmImage::~ShmImage() {
    if (!putter_) return;
    release();
    if (gc_) XFreeGC(putter_->dpy_, gc_);
    // Everything done on the server before SDL may destroy the window.
    SyncScope sync(putter_);
    XSync(putter_->dpy_, False);
    for (ShmImage** p = &putter_->images_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

bool ShmImage::allocate(int cx, int cy) {
    Display* dpy = putter_->dpy_;
    seg_ = XShmSegmentInfo{};
    seg_.shmid = -1;
    XImage* im = XShmCreateImage(dpy, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &seg_,
                                 static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    if (!im) return false;
    if (im->bits_per_pixel != 32 || im->byte_order != LSBFirst) {
        XDestroyImage(im);
        return false;
    }
    seg_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(im->height),
                        IPC_CREAT | 0600);
    void* mem = seg_.shmid >= 0 ? shmat(seg_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mem == reinterpret_cast<void*>(-1)) {
        if (seg_.shmid >= 0) shmctl(seg_.shmid, IPC_RMID, nullptr);
        XDestroyImage(im);
        return false;
    }
    seg_.shmaddr = im->data = static_cast<char*>(mem);
    seg_.readOnly = False;
    bool attached;
    {
        SyncScope sync(putter_);
        attached = Attach(dpy, &seg_);
    }
    // Marked for removal now: it goes when both sides have let it go.
    shmctl(seg_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(mem);
        im->data = nullptr;
        XDestroyImage(im);
        return false;
    }
    image_ = im;
    return true;
}

void ShmImage::release() {
    if (!image_) return;
    Display* dpy = putter_->dpy_;
    settle();
    XShmDetach(dpy, &seg_);
    {
        SyncScope sync(putter_);
        XSync(dpy, False);  // the server has let go before the memory goes
    }
    shmdt(seg_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    written_.store(false, std::memory_order_release);
}

void ShmImage::settle() {
    if (inFlight_.load() == 0 || !putter_) return;
    putter_->drain();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
    while (inFlight_.load() > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !putter_->waitReadable(static_cast<int>(left))) {
            // No answer: go on rather than hang, and know the answers that
            // may still come for what they are.
            const int n = inFlight_.load();
            stale_.fetch_add(n, std::memory_order_seq_cst);
            completed(n);
            return;
        }
        putter_->drain();
    }
}

void ShmImage::put(int x, int y, int cx, int cy) {
    if (!image_ || !putter_ || cx <= 0 || cy <= 0) return;
    Display* dpy = putter_->dpy_;
    if (putter_->outstanding_.load() > 0) putter_->drain();
    inFlight_.fetch_add(1, std::memory_order_seq_cst);
    putter_->outstanding_.fetch_add(1, std::memory_order_seq_cst);
    written_.store(false, std::memory_order_release);
    XShmPutImage(dpy, window_, gc_, image_, x, y, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy), True);
    XFlush(dpy);
    putter_->takeQueued();
}

bool ShmImage::resize(int cx, int cy) {
    if (image_ && image_->width == cx && image_->height == cy) return true;
    release();
    return allocate(cx, cy);
}

}  // namespace zoetra::drv::sdl
