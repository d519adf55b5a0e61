// The least a player of an FLI animation in an X window can do, as the floor
// that zoetra's window is measured against: the same decoder, then per frame
// one 8-to-32-bit conversion of the changed rows straight into an X
// shared-memory image (N x N blocks at scale N), one put, and one sleep to an
// absolute deadline (start + k x interval, the interval zoetra takes from the
// header's speed). The completion of a put is read before the image is
// written again. No window system, no threads, no input.
//
//   floor_player FILE [SCALE]
//
// Plays until it is killed. A benchmark tool, not part of the program.
// The decoder first: Xlib's typedef Depth would clash with its status names.
#include "flic_sequence.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000ll + ts.tv_nsec;
}

void SleepUntil(std::int64_t t) {
    timespec ts{static_cast<time_t>(t / 1000000000), static_cast<long>(t % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// The changed rows (bottom-up frame rows [y0, y1)) into the image, top-down.
void Convert(const FLICSEQUENCE& seq, int cx, int cy, int y0, int y1, int scale, XImage* im) {
    std::uint32_t lut[256];
    const BYTE* e = reinterpret_cast<const BYTE*>(seq.pct) + COLORTABLE_ENTRY(0);
    for (int i = 0; i < 256; ++i, e += 3) lut[i] = (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
    for (int y = y0; y < y1; ++y) {
        const BYTE* s = seq.pbFrame + static_cast<std::ptrdiff_t>(y) * cx;
        char* line = im->data + static_cast<std::ptrdiff_t>(cy - 1 - y) * scale * im->bytes_per_line;
        auto* d = reinterpret_cast<std::uint32_t*>(line);
        for (int x = 0; x < cx; ++x) {
            const std::uint32_t v = lut[s[x]];
            for (int k = 0; k < scale; ++k) d[x * scale + k] = v;
        }
        for (int k = 1; k < scale; ++k)
            __builtin_memcpy(line + k * im->bytes_per_line, line, static_cast<size_t>(cx) * scale * 4);
    }
}

// Reads events until the last put has completed (at most 250 ms).
void AwaitCompletion(Display* dpy, int completion, bool* inFlight) {
    const std::int64_t until = Now() + 250000000;
    while (*inFlight) {
        while (*inFlight && XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == completion) *inFlight = false;
        }
        const std::int64_t left = (until - Now()) / 1000000;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (*inFlight && (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0)) *inFlight = false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_player FILE [SCALE]\n");
        return 2;
    }
    const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
    FLICSEQUENCE seq;
    if (FlicSeqOpen(&seq, argv[1]) != FlicStatus::Ok || !FlicSeqFirstFrame(&seq)) {
        std::fprintf(stderr, "floor_player: cannot play %s\n", argv[1]);
        return 1;
    }
    const int cx = seq.leadIn.pHeader->width, cy = seq.leadIn.pHeader->height;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy) || scale < 1 || scale > 8) {
        std::fprintf(stderr, "floor_player: no display with shared memory (or a bad scale)\n");
        return 1;
    }
    const int scr = DefaultScreen(dpy);
    const Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, scr), 0, 0, static_cast<unsigned>(cx * scale),
                                           static_cast<unsigned>(cy * scale), 0, 0, 0);
    XMapWindow(dpy, win);
    const GC gc = XCreateGC(dpy, win, 0, nullptr);
    XShmSegmentInfo seg{};
    XImage* im = XShmCreateImage(dpy, DefaultVisual(dpy, scr), static_cast<unsigned>(DefaultDepth(dpy, scr)), ZPixmap,
                                 nullptr, &seg, static_cast<unsigned>(cx * scale), static_cast<unsigned>(cy * scale));
    if (!im) {
        std::fprintf(stderr, "floor_player: no shared-memory image\n");
        return 1;
    }
    seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * im->height, IPC_CREAT | 0600);
    void* mem = seg.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(seg.shmid, nullptr, 0);
    if (mem == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "floor_player: no shared memory for the image\n");
        if (seg.shmid >= 0) shmctl(seg.shmid, IPC_RMID, nullptr);
        return 1;
    }
    seg.shmaddr = im->data = static_cast<char*>(mem);
    seg.readOnly = False;
    XShmAttach(dpy, &seg);
    XSync(dpy, False);
    shmctl(seg.shmid, IPC_RMID, nullptr);
    const int completion = XShmGetEventBase(dpy) + ShmCompletion;

    const std::int64_t interval = static_cast<std::int64_t>(seq.leadIn.pHeader->speed * 12.5) * 1000000;
    const std::int64_t start = Now();
    bool inFlight = false;
    RECTL rcl{0, 0, cx, cy};
    for (std::int64_t k = 1;; ++k) {
        if (rcl.yTop > rcl.yBottom) {
            AwaitCompletion(dpy, completion, &inFlight);
            Convert(seq, cx, cy, rcl.yBottom, rcl.yTop, scale, im);
        }
        SleepUntil(start + k * interval);
        if (rcl.yTop > rcl.yBottom) {
            const int top = (cy - rcl.yTop) * scale, rows = (rcl.yTop - rcl.yBottom) * scale;
            XShmPutImage(dpy, win, gc, im, 0, top, 0, top, static_cast<unsigned>(cx * scale),
                         static_cast<unsigned>(rows), True);
            inFlight = true;
            XFlush(dpy);
        }
        if (FlicSeqNextFrame(&seq, &rcl) != FlicStatus::Ok) return 1;
    }
}
