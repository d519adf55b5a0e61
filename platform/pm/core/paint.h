// Invalid areas and drawing targets (paint.cpp).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "api/api.h"
#include "core/image.h"
#include "core/objects.h"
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
// Takes that lock for a draw: a bitmap's 8-bit rows are mapped into its
// pixels first, so that the draw lands on the whole picture.
std::unique_lock<std::mutex> LockTarget(DrawTarget& t);
// Records what a draw changed (target lock held): damage and a wake-up of the
// display thread for window surfaces. Mirrored: the draw went into the
// surface's mirror too, and only needs to be shown.
void FinishDraw(DrawTarget& t, const drv::Rect& changed, bool mirrored = false);
// The target surface's mirror when it may be drawn into now (target lock
// held); null otherwise.
const drv::Mirror* FreeMirror(const DrawTarget& t);

}  // namespace zoetra::pm
