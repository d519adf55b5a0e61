// How long a player takes from its start to the first picture of a file on
// the screen, told the same way for every player: by the X server's own
// pixels, whatever road the picture takes there (shared memory, a plain put,
// a GL or Xv surface).
//
//   first_picture write FILE         writes the animation to time: 320 x 200,
//                                    every frame one colour, (255, 0, 255)
//   first_picture time CMD [ARG...]  runs CMD on $DISPLAY and prints the
//                                    milliseconds from just before it is
//                                    started to the moment the root window
//                                    first holds that colour over nine tenths
//                                    of a 320 x 200 picture (the window may
//                                    be larger), and the CPU milliseconds
//                                    the process has taken by then
//
// The root window's pixels are read with shared memory every 0.5 ms, the same
// load on the server for every player. The player is then ended (SIGTERM,
// SIGKILL after 2 s). "none" and exit 1 when no picture comes within 10 s.
// A benchmark tool, not part of the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fliwriter.h"

namespace fliwriter = zoetra::fliwriter;

namespace {

constexpr int kWidth = 320, kHeight = 200, kFrames = 20;

double NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int WriteAnimation(const char* path) {
    fliwriter::Palette pal{};
    pal[3] = 63, pal[4] = 0, pal[5] = 63;  // entry 1, widened to (255, 0, 255)
    const std::vector<fliwriter::Bytes> images(kFrames, fliwriter::Bytes(static_cast<size_t>(kWidth) * kHeight, 1));
    if (!fliwriter::WriteFile(path, fliwriter::Serialize(fliwriter::Animation(kWidth, kHeight, 5, images, {pal})))) {
        std::fprintf(stderr, "first_picture: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// Near (255, 0, 255) in each channel: a player that scales or converts through
// another format may change the lowest bits.
bool Near(std::uint32_t v) {
    const int r = static_cast<int>(v >> 16 & 0xFF), g = static_cast<int>(v >> 8 & 0xFF), b = static_cast<int>(v & 0xFF);
    return r >= 0xF0 && g <= 0x10 && b >= 0xF0;
}

// CPU milliseconds of every thread of the process so far (its children not
// counted).
double CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ms = 0;
    if (DIR* d = opendir(tasks.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (FILE* f = std::fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "r")) {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1) ms += static_cast<double>(ns) / 1e6;
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return ms;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    const double until = NowMs() + 2000;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (NowMs() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        usleep(1000);
    }
}

int TimeFirstPicture(char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) {
        std::fprintf(stderr, "first_picture: no display with shared memory\n");
        return 2;
    }
    const int scr = DefaultScreen(dpy);
    const int cx = DisplayWidth(dpy, scr), cy = DisplayHeight(dpy, scr);
    XShmSegmentInfo seg{};
    XImage* im = XShmCreateImage(dpy, DefaultVisual(dpy, scr), static_cast<unsigned>(DefaultDepth(dpy, scr)), ZPixmap,
                                 nullptr, &seg, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    if (!im || im->bits_per_pixel != 32) {
        std::fprintf(stderr, "first_picture: no 32-bit shared-memory image of the root window\n");
        return 2;
    }
    seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * im->height, IPC_CREAT | 0600);
    void* mem = seg.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(seg.shmid, nullptr, 0);
    if (mem == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "first_picture: no shared memory\n");
        if (seg.shmid >= 0) shmctl(seg.shmid, IPC_RMID, nullptr);
        return 2;
    }
    seg.shmaddr = im->data = static_cast<char*>(mem);
    seg.readOnly = False;
    XShmAttach(dpy, &seg);
    XSync(dpy, False);
    shmctl(seg.shmid, IPC_RMID, nullptr);

    const long cWanted = kWidth * kHeight * 9 / 10;
    const double t0 = NowMs();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[0], argv);
        std::fprintf(stderr, "first_picture: cannot run %s\n", argv[0]);
        _exit(127);
    }
    const Window root = RootWindow(dpy, scr);
    while (NowMs() - t0 < 10000) {
        XShmGetImage(dpy, root, im, 0, 0, AllPlanes);
        const double t = NowMs();
        long n = 0;
        for (int y = 0; y < cy && n < cWanted; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(im->data + static_cast<std::ptrdiff_t>(y) * im->bytes_per_line);
            for (int x = 0; x < cx; ++x) n += Near(row[x]);
        }
        if (n >= cWanted) {
            std::printf("%.1f %.1f\n", t - t0, CpuMs(pid));
            End(pid);
            return 0;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        usleep(500);
    }
    std::printf("none\n");
    End(pid);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return WriteAnimation(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0) return TimeFirstPicture(argv + 2);
    std::fprintf(stderr, "usage: first_picture write FILE | first_picture time CMD [ARG...]\n");
    return 2;
}
