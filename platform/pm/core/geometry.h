// Window geometry and every conversion of coordinates.
//
// Windows keep API coordinates (lower-left origin, y up, right and top
// exclusive), relative to their parent. Pixel stores (surfaces of top-level
// windows and bitmaps) and the driver are top-down. Only the functions here
// turn one into the other: StoreRow and StoreRect for a store's rows, the
// Native ones for the driver's coordinates.
#pragma once

#include <cstdint>

#include "api/api.h"
#include "core/objects.h"
#include "core/region.h"
#include "drv/driver.h"

namespace zoetra::pm {

// The top-down row of a store cy pixels high that holds API row y; the same
// call turns a top-down row back into the API row.
constexpr std::int32_t StoreRow(std::int32_t cy, LONG y) { return cy - 1 - y; }
// An API rectangle of a store cy pixels high as top-down rows.
constexpr drv::Rect StoreRect(std::int32_t cy, const RECTL& r) {
    return drv::Rect{r.xLeft, cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
}

// Window geometry; Core::lock held.
Window* TopLevelOf(Window* w);  // null for the desktop, object windows and their children
// Origin of w in its top-level window's coordinates.
POINTL OriginInTopLevel(const Window* w);
// Position of w's origin on the desktop.
POINTL OriginOnDesktop(const Window* w);
bool IsVisibleChain(const Window* w);
// The part of w that drawing reaches, in its top-level window's coordinates.
Region VisibleRegion(Window* w);

// Converting the desktop's API coordinates to the driver's and back.
drv::Rect DesktopToNative(const RECTL& rcl);
POINTL NativeToDesktop(std::int32_t x, std::int32_t y);
// A pixel of a top-level window's native content area (top-down) in the
// window's own coordinates, and back.
POINTL NativeToWindow(const Window* top, std::int32_t x, std::int32_t y);
void WindowToNative(const Window* top, POINTL pt, std::int32_t* px, std::int32_t* py);

// The deepest visible window under a point of the desktop (API coordinates),
// searching only below `within` (null: every top-level window); null if none.
Window* HitTest(POINTL ptDesktop, Window* within);

}  // namespace zoetra::pm
