// TEST-ONLY: the test side of the headless display (everything in memory):
// input injected, pictures read. Only tests link its library
// (zoetra_drv_test_support); the programs carry the driver alone.
//
// Selection: call Use() before the first WinInitialize (it sets
// ZOETRA_DISPLAY=headless and the desktop size of the next headless driver),
// or set ZOETRA_DISPLAY=headless in the environment.
//
// Desktop and picture coordinates here are the driver's: top-down pixels,
// (0, 0) is the top-left pixel of the desktop. Pixels are 0x00RRGGBB.
// The calls that take a window of the core (an HWND) are the core's own:
// platform/pm/test_support/core_test_support.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/api.h"
#include "drv/driver.h"

namespace zoetra::drv::headless {

// Chooses the headless driver for the next WinInitialize that opens a display,
// with a desktop of cx x cy pixels (640 x 480 by default).
void Use(std::int32_t cx = 640, std::int32_t cy = 480);
// A headless driver is open.
bool Active();
// Whether the next headless driver stands for a desktop with a window manager:
// native windows with a title bar then have a frame of their own (off by
// default; Use() leaves it as it is).
void UseWindowManager(bool on);
// Whether the next headless driver stands for a desktop that decorates no
// window but moves one when it asks (a Wayland compositor without
// server-side decorations): frames then draw their own title bar (off by
// default; a window manager wins).
void UseOwnDecorations(bool on);
// Whether the next headless driver offers each window's picture as its
// mirror (off by default), and whether the mirrors may be drawn into now
// (they may, by default); how often the core has put what it drew into one.
void UseMirrors(bool on);
void SetMirrorsFree(bool free);
std::uint64_t DrawnCount();

// ---- input, at desktop pixels (top-down) ----------------------------------
void ButtonDown(std::int32_t x, std::int32_t y, int button = 1, std::uint16_t mods = 0);
void ButtonUp(std::int32_t x, std::int32_t y, int button = 1, std::uint16_t mods = 0);
void Click(std::int32_t x, std::int32_t y, int button = 1, std::uint16_t mods = 0);  // down, then up
void Move(std::int32_t x, std::int32_t y, std::uint16_t mods = 0);
// A click at (x, y) of a native window's content area (top-down), as a
// display with real windows reports it.
void ClickNative(drv::NativeWindow w, std::int32_t x, std::int32_t y, int button = 1);
// A key press (down, then up): vkey is VK_* or 0, ch the character or 0,
// mods drv::MOD_* bits. KeyDown/KeyUp give the halves.
void Key(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods = 0);
void KeyDown(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods = 0, bool repeat = false);
void KeyUp(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods = 0);
// Types the characters of an ASCII string as plain key presses.
void Type(const char* text);
// The user asks to close a native window (its close control).
void CloseRequest(drv::NativeWindow w);
// The desktop raises a native window and makes it the active one (a window
// manager's click-to-focus, or its task switcher).
void FocusIn(drv::NativeWindow w);
// The desktop takes the keyboard from a native window (another
// application is activated).
void FocusOut(drv::NativeWindow w);
// Part of a native window must be shown again.
void Expose(drv::NativeWindow w);
// The desktop gives a native window a size of its own (a tiling compositor,
// a maximise), which throws its picture away: the window is black at the new
// size, and the core is told to show it again. Not with mirrors (false).
bool ImposeSize(drv::NativeWindow w, std::int32_t cx, std::int32_t cy);

// ---- what is on the display ------------------------------------------------
struct Capture {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::vector<std::uint32_t> px;  // top-down rows
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return (x < 0 || y < 0 || x >= cx || y >= cy) ? 0xFF000000u : px[static_cast<std::size_t>(y) * cx + x];
    }
};

struct WindowInfo {
    drv::NativeWindow id = 0;
    drv::Rect rect{0, 0, 0, 0};  // content area on the desktop
    bool visible = false;
    std::string title;
    std::uint32_t decor = 0;
    drv::NativeWindow owner = 0;
    std::int32_t iconCx = 0, iconCy = 0;
    drv::Rect moveHandle{0, 0, 0, 0};  // where a press moves the window (cx 0: nowhere)
    bool minimized = false;
};

// Native windows, bottom to top.
std::vector<WindowInfo> Windows();
// What was presented on a native window (false when there is none).
bool WindowPicture(drv::NativeWindow w, Capture* out);
// The desktop as a person would see it: background, then every visible
// native window, bottom to top.
Capture Desktop();
// The desktop's background colour.
constexpr std::uint32_t kDesktopColor = 0x008080;
// Writes a picture as a binary PPM (P6); false when the file cannot be written.
bool WritePPM(const Capture& pic, const char* path);
// Number of present rounds (Driver::commit) so far, since the driver opened.
std::uint64_t PresentCount();

}  // namespace zoetra::drv::headless
