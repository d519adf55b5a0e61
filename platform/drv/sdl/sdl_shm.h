// Putting pixels on an X11 window without a round trip (sdl_shm.cpp).
//
// SDL's window surface on X11 is a shared-memory image too, but its update
// waits for the server after every put (XSync), on every frame. Here each
// window gets an image of our own, put with a completion event and a flush
// only: the server's copy runs while the program goes on, and the completion
// is read when the image is to be written again. The puts go over a
// connection of their own, so that SDL's event loop never sees (or eats)
// the completions; it carries nothing but puts.
//
// The window core may draw into an image from another thread (the driver's
// Mirror) once the server has finished reading it. That thread never reads
// the connection (Xlib's state is the display thread's): free() knows the
// last put complete when the display thread has read its completion, or
// when it is the one put outstanding on the connection and the connection
// has something to read, which can then only be that completion. While the
// display thread waits for a reply of its own on the connection, free()
// says no; whatever Xlib reads on its own (while it writes or waits) the
// display thread handles at once, so that nothing stays read and unhandled.
//
// Only where the X server offers shared memory to this client (a local
// server with MIT-SHM) and the window is 32-bit XRGB; elsewhere (Wayland, a
// remote server) the driver draws through SDL's window surface.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zoetra::drv::sdl {

class ShmImage;

// The connection that puts the images; one per driver.
class ShmPutter {
public:
    // A connection to the display of SDL's connection `sdl`; null when it
    // cannot put shared-memory images there.
    static std::unique_ptr<ShmPutter> open(Display* sdl);
    ~ShmPutter();
    ShmPutter(const ShmPutter&) = delete;
    ShmPutter& operator=(const ShmPutter&) = delete;

    // An image of cx x cy pixels for SDL's X window `window`; null when it
    // cannot be had (the caller then draws through SDL).
    std::unique_ptr<ShmImage> create(::Window window, int cx, int cy);

    // Reads the completions that have arrived, without waiting.
    void drain();
    // Handles the completions that Xlib has read already (while it wrote or
    // waited for a reply): they are no longer on the connection for free()
    // to see.
    void takeQueued();
    // Waits up to timeoutMs for an event on the connection; false on time-out.
    bool waitReadable(int timeoutMs);
    // The connection while more than one put is outstanding (free() cannot
    // tell then which has completed), for the display thread to poll and
    // drain(); -1 otherwise.
    int drainFd() const { return outstanding_.load() > 1 ? fd_ : -1; }

private:
    ShmPutter() = default;
    friend class SyncScope;
    Display* dpy_ = nullptr;
    int fd_ = -1;
    std::atomic<int> outstanding_{0};  // puts of every image, not yet completed
    std::atomic<unsigned> syncs_{0};   // odd while a reply is awaited
    int completion_ = 0;               // the event type of a completed put
    ShmImage* images_ = nullptr;       // every image, for drain()
    friend class ShmImage;
};

// One window's image: XRGB, rows top-down, pitch() bytes apart.
class ShmImage {
public:
    ~ShmImage();
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    std::uint32_t* pixels() const { return reinterpret_cast<std::uint32_t*>(image_->data); }
    int pitch() const { return image_->bytes_per_line; }
    int cx() const { return image_->width; }
    int cy() const { return image_->height; }

    // Before the pixels are written: waits (at most a bounded time) until
    // the server has finished the last put, so it never shows a half-written
    // picture.
    void settle();
    // Puts the rectangle on the window and flushes; no reply is waited for.
    void put(int x, int y, int cx, int cy);
    // The pixels were written and are to be put with the next put.
    void markWritten() { written_.store(true, std::memory_order_release); }
    // Whether the pixels may be written now: nothing written waits for a put
    // and the server has finished the puts. Any thread; `image` is a
    // ShmImage (the form of Mirror::isFree).
    static bool free(const void* image);
    // A new size, the pixels cleared; false (and the image unusable) when the
    // memory cannot be had.
    bool resize(int cx, int cy);

private:
    friend class ShmPutter;
    ShmImage(ShmPutter* putter, ::Window window) : putter_(putter), window_(window) {}
    bool allocate(int cx, int cy);
    void release();

    ShmPutter* putter_;
    ::Window window_;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo seg_{};
    void completed(int n);

    std::atomic<int> inFlight_{0};  // puts not yet completed
    std::atomic<int> stale_{0};     // completions given up on (settle's bound) that may still come
    std::atomic<bool> written_{false};
    ShmImage* next_ = nullptr;
};

}  // namespace zoetra::drv::sdl
