// A display that goes away under the program: the X server ends or its
// connection breaks, or the Wayland compositor ends.
//
// Xlib's own handler of a broken connection prints its line and calls
// exit(1), which runs the exit handlers and static destructors on the
// display thread while the playback threads still read and draw. SDL on
// Wayland sends a quit event instead, which the core takes for a close: the
// program ends with 0 and says nothing. Both end here: one line that names
// the display, and exit code 1, at once, without running anything that a
// thread still in use may depend on.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "sdl_driver.h"

struct wl_display;
extern "C" int wl_display_get_error(struct wl_display* display);

namespace zoetra::drv::sdl {

namespace {

constexpr int kExitDisplayLost = 1;

[[noreturn]] void LeaveForLostDisplay(const char* name) {
    // Each connection to the display (the events' and the puts') learns of
    // the loss on its own thread: the first says it and ends the process,
    // the others wait for that end.
    static std::atomic_flag leaving = ATOMIC_FLAG_INIT;
    if (leaving.test_and_set()) {
        for (;;) ::pause();
    }
    std::fprintf(stderr, "zoetra: the display %s closed its connection\n", name && *name ? name : "(unnamed)");
    std::fflush(nullptr);
    // A thread held in a read that nothing ends would keep the process, and
    // with it the windows' descriptors, until that read returns.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    ::_exit(kExitDisplayLost);
}

int OnBrokenX11Connection(Display* dpy) { LeaveForLostDisplay(dpy ? DisplayString(dpy) : std::getenv("DISPLAY")); }

}  // namespace

void WatchX11Connection() { XSetIOErrorHandler(&OnBrokenX11Connection); }

void LeaveIfWaylandLost(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    if (info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        LeaveForLostDisplay(name && *name ? name : "wayland-0");
    }
}

}  // namespace zoetra::drv::sdl
