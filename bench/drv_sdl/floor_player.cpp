// The least a player of an FLI animation in an X window can do, the floor
// that zoetra's window is measured against. One thread and one wake-up a
// frame: the clock_nanosleep to the frame's absolute deadline (start + k x
// interval, the interval zoetra takes from the header's speed). Awake, it
// converts only the changed rectangle's 8-bit pixels straight into an X
// shared-memory image (N x N blocks at scale N), puts that rectangle with one
// XShmPutImage and one flush, and decodes the next frame with the project's
// decoder from the file mapped into memory (no read a frame), then sleeps.
//
// One image is enough: it is written only after a whole interval has passed
// since its last put, so the put's completion is already in the socket and one
// read that does not block takes it; only a server that lags a whole frame
// makes the player wait (at most 250 ms). No window system, no input.
//
//   floor_player FILE [SCALE]
//
// Plays until it is killed. A benchmark tool, not part of the program.
// The decoder first: Xlib's typedef Depth would clash with its status names.
#include "flic_sequence.h"
#include "player.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// The rectangle (bottom-up frame coordinates) into the image, top-down.
void Convert(const FLICSEQUENCE& seq, int cx, int cy, const RECTL& rcl, int scale, XImage* im) {
    std::uint32_t lut[256];
    const BYTE* e = reinterpret_cast<const BYTE*>(seq.pct) + COLORTABLE_ENTRY(0);
    for (int i = 0; i < 256; ++i, e += 3) lut[i] = (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
    const size_t cbLine = static_cast<size_t>(rcl.xRight - rcl.xLeft) * scale * 4;
    for (int y = rcl.yBottom; y < rcl.yTop; ++y) {
        const BYTE* s = seq.pbFrame + static_cast<std::ptrdiff_t>(y) * cx;
        char* line = im->data + static_cast<std::ptrdiff_t>(cy - 1 - y) * scale * im->bytes_per_line +
                     static_cast<std::ptrdiff_t>(rcl.xLeft) * scale * 4;
        auto* d = reinterpret_cast<std::uint32_t*>(line) - rcl.xLeft * scale;
        if (scale == 1) {
            for (int x = rcl.xLeft; x < rcl.xRight; ++x) d[x] = lut[s[x]];
            continue;
        }
        for (int x = rcl.xLeft; x < rcl.xRight; ++x) {
            const std::uint32_t v = lut[s[x]];
            for (int k = 0; k < scale; ++k) d[x * scale + k] = v;
        }
        for (int k = 1; k < scale; ++k) __builtin_memcpy(line + k * im->bytes_per_line, line, cbLine);
    }
}

// Takes the completions that have come; false while the last put has none.
// One read that does not block, as long as the server keeps up.
bool Completed(Display* dpy, int completion, bool* inFlight) {
    for (int n = XEventsQueued(dpy, QueuedAfterReading); n > 0; --n) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == completion) *inFlight = false;
    }
    return !*inFlight;
}

void AwaitCompletion(Display* dpy, int completion, bool* inFlight) {
    if (!*inFlight || Completed(dpy, completion, inFlight)) return;
    const std::int64_t until = Now() + 250000000;
    while (!Completed(dpy, completion, inFlight)) {
        const std::int64_t left = (until - Now()) / 1000000;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) *inFlight = false;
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
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    const void* map = MAP_FAILED;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= 0xFFFFFFFFll)
        map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "floor_player: cannot map %s\n", argv[1]);
        return 1;
    }
    const auto* pbFile = static_cast<const BYTE*>(map);
    const ULONG cbFile = static_cast<ULONG>(st.st_size);
    ULONG ulPos = seq.leadIn.ulLoopPos;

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

    const std::int64_t interval = std::int64_t{FrameInterval(seq.leadIn.pHeader->speed)} * 1000000;
    const std::int64_t start = Now();
    bool inFlight = false;
    RECTL rcl{0, 0, cx, cy};
    for (std::int64_t k = 1;; ++k) {
        if (rcl.xLeft < rcl.xRight && rcl.yBottom < rcl.yTop) {
            AwaitCompletion(dpy, completion, &inFlight);
            Convert(seq, cx, cy, rcl, scale, im);
            const int x = rcl.xLeft * scale, y = (cy - rcl.yTop) * scale;
            XShmPutImage(dpy, win, gc, im, x, y, x, y, static_cast<unsigned>((rcl.xRight - rcl.xLeft) * scale),
                         static_cast<unsigned>((rcl.yTop - rcl.yBottom) * scale), True);
            inFlight = true;
            XFlush(dpy);
        }
        if (FlicSeqNextFrameBytes(&seq, pbFile, cbFile, &ulPos, &rcl) != FlicStatus::Ok) return 1;
        SleepUntil(start + k * interval);
    }
}
