// Invalid areas and drawing targets (paint.cpp).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "api/api.h"
#include "core/objects.h"
#include "core/pixels.h"
#include "core/region.h"
#include "drv/driver.h"

namespace zoetra::pm {

// Invalidation; Core::lock held. Adds rcl (w's coordinates) to w's invalid
// area (and to its children's, when asked or when w does not clip them), and
// collects the CS_SYNCPAINT windows of the calling thread that want a WM_PAINT
// at once. Wakes other queues.
void InvalidateLocked(Window* w, const RECTL& rcl, bool includeChildren, std::vector<HWND>* syncPaint);
// Sends WM_PAINT to those windows (no lock held).
void SendSyncPaints(const std::vector<HWND>& hwnds);

// A drawing target resolved from a presentation space (Core::lock held while
// resolving and drawing): the pixels, the clip in the store's API coordinates
// and the offset from the space's coordinates to the store's.
struct DrawTarget {
    Pixels* pixels = nullptr;
    Region clip;
    POINTL origin{0, 0};
    std::shared_ptr<Surface> surface;  // drawing into a window
    std::shared_ptr<Bitmap> bitmap;    // drawing into a memory space's bitmap
    PresSpace* ps = nullptr;
};
bool ResolveTarget(HPS hps, DrawTarget* t);
// The lock of the target's pixels (the surface's or the bitmap's).
std::mutex& TargetLock(DrawTarget& t);
// Takes that lock for a draw into the pixels: a bitmap's 8-bit rows are
// mapped into its pixels first, and a surface is caught up with its mirror,
// so that the draw lands on the whole picture.
std::unique_lock<std::mutex> LockTarget(DrawTarget& t);
// Records what a draw into the target's pixels changed (target lock held):
// damage and a wake-up of the display thread for window surfaces.
void FinishDraw(DrawTarget& t, const drv::Rect& changed);
// The one place that decides whether a draw goes straight into the window's
// mirror (target lock held): a plain copy (fs without DBM_STRETCH,
// DBM_INVERT, DBM_HALFTONE) into a window whose mirror has the surface's
// size, with no damage waiting and the display finished reading it. Null:
// the draw goes into the pixels.
const drv::Mirror* DirectMirror(const DrawTarget& t, USHORT fs);
// What a draw into the mirror changed is put on the screen at once, from the
// drawing thread, and noted as newer there than in the pixels (target lock
// held).
void FinishDirectDraw(DrawTarget& t, const drv::Mirror& m, const drv::Rect& changed);
// Brings a surface's pixels up to date with its mirror (its lock held),
// before anything else reads or writes them.
void CatchUpLocked(Surface& s);

}  // namespace zoetra::pm
