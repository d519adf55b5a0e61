/*
 * Starts a private X server, reads its screen back as pixels and runs shell commands for the
 * tests. Xvfb::start forks the server, learns its display number through a pipe and puts it into
 * DISPLAY, so it has to come before anything that opens a display, screenshots and xdotool calls
 * included. TakeScreenshot parses the PPM that a shell pipeline prints. Failures come back as
 * false, -1 or an empty string, not as exceptions.
 */
#include "drv_sdl_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zoetra::test::drvsdl {

bool Xvfb::start(int cx, int cy) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(cx) + "x" + std::to_string(cy) + "x24";
    // The server inherits the write end under the same number, since a plain pipe() stays open
    // across exec.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      "-br",     nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl call would never trigger the signal; the changed
        // parent id shows that case.
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    // With this copy closed, a server that dies early gives end of file below instead of a wait
    // for the whole deadline.
    close(fds[1]);
    if (pid_ < 0) {
        pid_ = -1;
        close(fds[0]);
        return false;
    }
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The short poll lets the deadline be looked at about every 100 ms; a time-out or an
        // interrupted call just tries again.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    // The bytes "9" and newline, for example, become ":9".
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void Xvfb::stop() {
    // Calls after the first do nothing, which start's failure path, a fixture and the destructor
    // rely on. The test also keeps -1 away from kill, where it would mean every process.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

bool TakeScreenshot(Screenshot* shot) {
    FILE* p = popen("xwd -root -silent | convert xwd:- ppm:-", "r");
    if (!p) return false;
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) data.insert(data.end(), buf, buf + n);
    // The shell reports the status of the last command, convert.
    if (pclose(p) != 0) return false;
    // "P6 <cx> <cy> 255" (with "#" comments between the fields), one white
    // space, then RGB triples.
    size_t off = 0;
    auto token = [&](std::string* out) {
        for (;;) {
            while (off < data.size() && std::isspace(data[off])) ++off;
            if (off < data.size() && data[off] == '#') {
                while (off < data.size() && data[off] != '\n') ++off;
                continue;
            }
            break;
        }
        out->clear();
        while (off < data.size() && !std::isspace(data[off]) && out->size() < 16) *out += char(data[off++]);
        return !out->empty();
    };
    std::string magic, w, h, max;
    if (!token(&magic) || magic != "P6" || !token(&w) || !token(&h) || !token(&max) || max != "255") return false;
    const int cx = std::atoi(w.c_str()), cy = std::atoi(h.c_str());
    // Exactly one byte is skipped: the first red value may itself look like white space, such as
    // 0x20.
    ++off;
    if (cx <= 0 || cy <= 0 || cx > 16384 || cy > 16384 || data.size() < off + size_t(cx) * cy * 3) return false;
    shot->cx = cx;
    shot->cy = cy;
    shot->px.resize(static_cast<size_t>(cx) * cy);
    for (size_t i = 0; i < shot->px.size(); ++i) {
        const unsigned char* q = &data[off + i * 3];
        shot->px[i] = (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
    }
    return true;
}

int Sh(const std::string& command) {
    int rc = std::system(command.c_str());
    // system() returns a wait status: exit code 3 arrives as 768 and leaves as 3. A command ended
    // by a signal gives -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShOut(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    char line[256] = {};
    std::string s;
    if (std::fgets(line, sizeof line, p)) s = line;
    pclose(p);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace zoetra::test::drvsdl

// Leaks of the system libraries under SDL (D-Bus connections that SDL keeps,
// Xlib's input-method and extension caches), not of this project. Linking
// Xlib into the tests keeps it loaded past SDL_Quit, so its frames have a name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libX11-xcb.so\n"
           "leak:libxcb.so\n";
}
