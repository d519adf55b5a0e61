// Shared by the SDL driver's tests and benchmark: a private X server (Xvfb on
// a display number it picks itself, stopped again by the destructor), the
// screen as pixels, and shell commands (xdotool ...).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zoetra::test::drvsdl {

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts "Xvfb -screen 0 <cx>x<cy>x24" and sets DISPLAY for this process.
    bool start(int cx, int cy);
    void stop();
    const std::string& displayName() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The whole screen as 0xRRGGBB, read through xwd and ImageMagick.
struct Screenshot {
    int cx = 0;
    int cy = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * cx + x]; }
};
bool TakeScreenshot(Screenshot* shot);

// Runs a shell command (xdotool ...) and returns its exit status.
int Sh(const std::string& command);
// Runs a command and returns the first line of its output.
std::string ShOut(const std::string& command);

}  // namespace zoetra::test::drvsdl
