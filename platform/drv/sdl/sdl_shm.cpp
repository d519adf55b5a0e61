#include "sdl_shm.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zoetra::drv::sdl {

namespace {

// How long settle() waits for a completion before it writes anyway: a server
// that does not answer must not stop the program.
constexpr int kSettleMs = 250;

std::atomic<bool> g_attachFailed{false};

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
    std::lock_guard<std::mutex> g(lock_);
    XWindowAttributes attr;
    if (!window || !XGetWindowAttributes(dpy_, window, &attr) || !attr.visual) return nullptr;
    // The core's pixels go in as they are: 0x00RRGGBB, 32 bits a pixel.
    if (attr.visual->red_mask != 0xFF0000 || attr.visual->green_mask != 0x00FF00 || attr.visual->blue_mask != 0x0000FF)
        return nullptr;
    std::unique_ptr<ShmImage> img(new ShmImage(this, window));
    img->visual_ = attr.visual;
    img->depth_ = attr.depth;
    XGCValues black{};
    black.foreground = 0;  // what fillBeyond fills with
    img->gc_ = XCreateGC(dpy_, window, GCForeground, &black);
    if (!img->gc_ || !img->allocateLocked(cx, cy)) {
        // Let go here: the image's destructor would take the lock again.
        if (img->gc_) XFreeGC(dpy_, img->gc_);
        img->putter_ = nullptr;
        return nullptr;
    }
    img->next_ = images_;
    images_ = img.get();
    return img;
}

void ShmPutter::readCompletionsLocked() {
    // One read of the connection; the events it brought are all handled.
    for (int n = XEventsQueued(dpy_, QueuedAfterReading); n > 0; --n) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != completion_) continue;
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
        for (ShmImage* i = images_; i; i = i->next_) {
            if (!i->image_ || i->seg_.shmseg != done.shmseg) continue;
            // A late answer to a put that settle gave up on is not a newer put's.
            if (i->stale_ > 0)
                --i->stale_;
            else if (i->inFlight_ > 0)
                --i->inFlight_;
        }
    }
}

bool ShmPutter::waitReadableLocked(int timeoutMs) {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, timeoutMs) > 0;
}

ShmImage::~ShmImage() {
    if (!putter_) return;
    std::lock_guard<std::mutex> g(putter_->lock_);
    releaseLocked();
    if (gc_) XFreeGC(putter_->dpy_, gc_);
    // Everything done on the server before SDL may destroy the window.
    XSync(putter_->dpy_, False);
    for (ShmImage** p = &putter_->images_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

bool ShmImage::allocateLocked(int cx, int cy) {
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
    const bool attached = Attach(dpy, &seg_);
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

void ShmImage::releaseLocked() {
    if (!image_) return;
    Display* dpy = putter_->dpy_;
    settleLocked();
    XShmDetach(dpy, &seg_);
    XSync(dpy, False);  // the server has let go before the memory goes
    shmdt(seg_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
}

bool ShmImage::ready() {
    if (!putter_) return false;
    std::lock_guard<std::mutex> g(putter_->lock_);
    if (!image_) return false;
    if (inFlight_ > 0) putter_->readCompletionsLocked();
    return inFlight_ == 0;
}

void ShmImage::settle() {
    if (!putter_) return;
    std::lock_guard<std::mutex> g(putter_->lock_);
    settleLocked();
}

void ShmImage::settleLocked() {
    if (inFlight_ == 0) return;
    putter_->readCompletionsLocked();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
    while (inFlight_ > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !putter_->waitReadableLocked(static_cast<int>(left))) {
            // No answer: go on rather than hang, and know the answers that
            // may still come for what they are.
            stale_ += inFlight_;
            inFlight_ = 0;
            return;
        }
        putter_->readCompletionsLocked();
    }
}

void ShmImage::put(int x, int y, int cx, int cy) {
    if (!putter_ || cx <= 0 || cy <= 0) return;
    std::lock_guard<std::mutex> g(putter_->lock_);
    if (!image_) return;
    Display* dpy = putter_->dpy_;
    ++inFlight_;
    XShmPutImage(dpy, window_, gc_, image_, x, y, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy), True);
    XFlush(dpy);
}

void ShmImage::fillBeyond(int windowCx, int windowCy) {
    if (!putter_) return;
    std::lock_guard<std::mutex> g(putter_->lock_);
    if (!image_) return;
    const int cx = image_->width, cy = image_->height;
    if (windowCx <= cx && windowCy <= cy) return;
    Display* dpy = putter_->dpy_;
    if (windowCx > cx)
        XFillRectangle(dpy, window_, gc_, cx, 0, static_cast<unsigned>(windowCx - cx), static_cast<unsigned>(windowCy));
    if (windowCy > cy)
        XFillRectangle(dpy, window_, gc_, 0, cy, static_cast<unsigned>(std::min(cx, windowCx)),
                       static_cast<unsigned>(windowCy - cy));
    XFlush(dpy);
}

bool ShmImage::resize(int cx, int cy) {
    if (!putter_) return false;
    std::lock_guard<std::mutex> g(putter_->lock_);
    if (image_ && image_->width == cx && image_->height == cy) return true;
    releaseLocked();
    return allocateLocked(cx, cy);
}

}  // namespace zoetra::drv::sdl
