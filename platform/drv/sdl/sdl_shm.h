// Putting pixels on an X11 window without a round trip (sdl_shm.cpp).
//
// SDL's window surface on X11 is a shared-memory image too, but its update
// waits for the server after every put (XSync), on every frame. Here each
// window gets an image of our own, put with a completion event and a flush
// only: the server's copy runs while the program goes on, and the completion
// is read when the image is to be written again. The puts go over a
// connection of their own, so that SDL's event loop never sees (or eats)
// the completions; it carries nothing but the images' requests.
//
// That connection belongs to whichever thread holds the putter's lock: the
// display thread (a new image, a new size, a present) or a thread that draws
// a frame straight into an image and puts it. Every request, every read of
// a completion and every wait for one is made under the lock, and the
// window core calls in with the window's surface lock held (lock order:
// surface, then putter), so no image is written while the server may still
// read it, and no put reads pixels another thread is writing.
//
// Only where the X server offers shared memory to this client (a local
// server with MIT-SHM) and the window is 32-bit XRGB; elsewhere (Wayland, a
// remote server) the driver draws through SDL's window surface.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <mutex>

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

private:
    ShmPutter() = default;
    friend class ShmImage;
    // Lock held: reads the completions that have arrived, without waiting.
    void readCompletionsLocked();
    // Lock held: waits up to timeoutMs for something to read; false on
    // time-out.
    bool waitReadableLocked(int timeoutMs);

    std::mutex lock_;
    Display* dpy_ = nullptr;
    int fd_ = -1;
    int completion_ = 0;          // the event type of a completed put
    ShmImage* images_ = nullptr;  // every image, for the completions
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

    // Whether the server has finished the last put, so that the pixels may
    // be written now; reads what has arrived, never waits.
    bool ready();
    // Before the pixels are written on the display thread: waits (at most a
    // bounded time) until the server has finished the last put.
    void settle();
    // Puts the rectangle on the window and flushes; no reply is waited for.
    void put(int x, int y, int cx, int cy);
    // Fills what a window of windowCx x windowCy shows beyond the image.
    void fillBeyond(int windowCx, int windowCy);
    // A new size, the pixels cleared; false (and the image unusable) when the
    // memory cannot be had.
    bool resize(int cx, int cy);

private:
    friend class ShmPutter;
    ShmImage(ShmPutter* putter, ::Window window) : putter_(putter), window_(window) {}
    bool allocateLocked(int cx, int cy);
    void releaseLocked();
    void settleLocked();

    ShmPutter* putter_;
    ::Window window_;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo seg_{};
    // Under the putter's lock.
    int inFlight_ = 0;  // puts not yet completed
    int stale_ = 0;     // completions given up on (settle's bound) that may still come
    ShmImage* next_ = nullptr;
};

}  // namespace zoetra::drv::sdl
