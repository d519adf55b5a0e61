// Every call into the display driver (display.cpp).
//
// The display thread is the thread of the first message queue; it alone calls
// the driver (except Driver::wake) and presents damage.
#pragma once

#include <cstdint>
#include <string>

#include "api/api.h"
#include "core/objects.h"
#include "drv/driver.h"

namespace zoetra::pm {

// Opens the driver that the environment names and takes the desktop's size
// from it; Core::lock held, the first anchor block. False (with a message)
// when there is none.
bool OpenDisplayLocked();
// Makes the display thread's wait for driver events return; Core::lock held,
// any thread.
void WakeDisplayLocked();
// The display thread waits for a driver event and turns it into input (no
// lock held).
void WaitForDisplayEvent(drv::Driver* d);

// Notes damage on a surface drawn by the calling thread; wakes the display
// thread when the caller is another thread.
void NoteDamage();
// Notes that a top-level window's native state changed.
void NoteNativeChange(Window* top);

// A draw straight into a window's mirror, on the drawing thread (paint.cpp),
// Core::lock and the surface's lock held: whether the mirror may be written
// now (the driver never waits for it), and the put of what was written.
bool MirrorReadyLocked(const drv::Mirror& m);
void PutMirrorLocked(const drv::Mirror& m, const drv::Rect& r);

// Display-thread work: driver events into input, native windows brought up
// to date, damage presented. No lock held on entry.
void PumpDisplay();
void SyncNativeLocked();
void PresentDamage();

// What the desktop puts around a top-level window with these decorations
// (drv::DECOR_*): whether it frames it (Driver::framesWindow), the lines its
// frame takes above the content (Driver::frameAbove), whether the core draws
// the decorations itself (Driver::wantsOwnDecorations). Any thread, without
// Core::lock.
bool DesktopFramesWindow(std::uint32_t decor);
LONG DesktopFrameAbove(std::uint32_t decor);
bool DesktopWantsOwnDecorations(std::uint32_t decor);

// Native window details that frames and dialogs set; Core::lock held.
// Decorations must be set before the window is first shown.
void SetNativeDecorLocked(Window* top, std::uint32_t decor);
void SetNativeTitleLocked(Window* top, const std::string& utf8);
void SetNativeIconLocked(Window* top, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy);
// The part of the window (in its coordinates) where a press moves it.
void SetNativeMoveHandleLocked(Window* top, const RECTL& rcl);
void MinimizeNativeLocked(Window* top);

}  // namespace zoetra::pm
