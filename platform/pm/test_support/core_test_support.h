// TEST-ONLY calls of the window core for tests on the headless display.
//
// Only tests (tests/, bench/) include this header and link its library,
// zoetra_pm_test_support; no program carries it.
// They take a window of the core and its own API coordinates (origin at its
// lower left), and are the easiest way for a test to run the queue, click
// into a window or look at what it shows. The input and pictures of the
// display itself are the headless driver's (headless_test_support.h).
#pragma once

#include <cstdint>

#include "api/api.h"
#include "drv/driver.h"

namespace zoetra::pm::test {

// Runs the calling thread's queue: dispatches every waiting message and
// presents, for at least `ms` milliseconds (0: until nothing is left). Leaves
// WM_QUIT in the queue and returns false when it sees one.
bool Pump(int ms = 0);
// The native window of a top-level window (0 when it has none yet).
drv::NativeWindow NativeOf(HWND hwndTop);
// Desktop pixel (top-down) of a point in a window's coordinates.
bool DesktopPixelOf(HWND hwnd, LONG x, LONG y, std::int32_t* px, std::int32_t* py);
// Injects a click at a point in a window's coordinates (headless driver).
bool ClickWindow(HWND hwnd, LONG x, LONG y, int button = 1);
// The presented pixel at a point in a window's coordinates (headless driver).
bool PixelAt(HWND hwnd, LONG x, LONG y, std::uint32_t* prgb);

}  // namespace zoetra::pm::test
