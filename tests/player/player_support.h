// Shared pieces of the player and control tests: a headless window system
// session, temporary animation files, the reference decoding of an animation
// (what flicdump shows for each step) and the pictures in a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/api.h"
#include "fliwriter.h"
#include "player.h"

namespace zoetra::test::player {

// XRGB pictures, rows top-down, as the display surfaces hold them.
typedef std::vector<std::uint32_t> XrgbPixels;

// The window system on the headless display, for the calling thread.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    HAB hab() const { return hab_; }
    bool ok() const { return hab_ != NULLHANDLE && hmq_ != NULLHANDLE; }

private:
    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
};

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes bytes into the file name and returns its full path.
    std::string write(const std::string& name, const zoetra::fliwriter::Bytes& bytes) const;
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What an animation shows, step by step, decoded as the player decodes it:
// step 1 is frame 1, every later step one more frame record (after the ring
// frame back at the loop position).
struct Reference {
    int cx = 0, cy = 0;
    std::vector<XrgbPixels> pictures;  // [step - 1]
    std::vector<RECTL> rects;          // dirty rectangle of each step (step 1: whole)
    bool ok = false;
};
Reference Decode(const std::string& name, int nSteps);

// The picture of a step, for step numbers past the decoded ones: steps repeat
// with the animation's cycle after step 1.
const XrgbPixels& StepPicture(const Reference& ref, int frames, unsigned long step);

// Standard test animation: cx x cy, `frames` frames, each with a block of its
// own colour at its own place over a striped background; frame 3 repeats
// frame 2 (an empty frame record) and frame 4 changes the palette.
zoetra::fliwriter::File TestAnimation(int cx, int cy, int frames, std::int16_t speed);

// An animation of cx x cy pixels of noise, `frames` frames: every frame
// stores every pixel, so the file is some cx x cy bytes a frame long.
zoetra::fliwriter::File NoiseAnimation(int cx, int cy, int frames, std::int16_t speed);

// The pixels of window hwnd in (xLeft, yBottom)-(xRight, yTop) of its own
// coordinates, rows top-down.
XrgbPixels WindowPicture(HWND hwnd, const RECTL& rcl);
// The same rectangle of a picture of cx x cy (rows top-down) whose lower left
// lies at the window's origin.
XrgbPixels Crop(const XrgbPixels& pic, int cx, int cy, const RECTL& rcl);
// XRGB of the window background colour.
std::uint32_t WindowColor();

// The record of a "FLIC CLASS" control.
inline PFLICDATA Record(HWND hwnd) { return static_cast<PFLICDATA>(WinQueryWindowPtr(hwnd, 4)); }

// A playing player parked at its pause gate: pauses it and waits until the
// thread waits at the gate. False when it does not get there in time.
bool PauseAndPark(PFLICDATA pfd);
// Resumes a parked player and parks it again after exactly one more frame.
bool StepParked(PFLICDATA pfd);

// What a player is doing, for the message of a call that did not return:
// its state, the frames shown, the tick waits and pause-gate waits entered.
std::string Describe(const FLICDATA* pfd);
// Counts of what the kernel holds, to compare before and after.
struct Holdings {
    unsigned long threads, files, sysSems, semHandles, timers;
    bool operator==(const Holdings&) const = default;
};
Holdings Held();
// Waits until the playback threads that ended have left the kernel's books.
Holdings HeldAfterThreads();

}  // namespace zoetra::test::player
