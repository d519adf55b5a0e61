// Drawing on a pixel store or into a driver's mirror: fills, copies and
// stretches. API rows meet the stores' top-down rows through StoreRow and
// StoreRect (geometry.h).
#pragma once

#include <cstdint>

#include "api/api.h"
#include "core/pixels.h"
#include "core/region.h"
#include "drv/driver.h"

namespace zoetra::pm {

// Drawing on a pixel store. `clip` and the rectangles are in the store's API
// coordinates (origin at its lower left). Each returns the top-down bounding
// box of the pixels it changed (cx == 0: none).
drv::Rect CanvasFill(Pixels& dst, const Region& clip, const RECTL& rcl, std::uint32_t rgb);
// Copies src's rectangle rclSrc (already inside src) to dst with its lower-left
// corner at ptlDst. fs: DBM_INVERT inverts, DBM_HALFTONE keeps every other pixel.
// With `indexed` (a plain copy from another store), its rows are mapped
// through their tables on the way and the others copied.
drv::Rect CanvasCopy(Pixels& dst, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc, USHORT fs,
                     const IndexedRows* indexed = nullptr);
// The plain copy of CanvasCopy into a driver's mirror instead of a store of
// the mirror's size: each row is written once, straight into the mirror (its
// 8-bit indices mapped on the way), as N x N blocks at scale N.
drv::Rect MirrorCopy(const drv::Mirror& m, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc,
                     const IndexedRows* indexed);
// The top-down rectangle r of a mirror into dst (one pixel of each block),
// clipped to both.
void MirrorToPixels(const drv::Mirror& m, const drv::Rect& r, Pixels& dst);
// Copies src's rclSrc scaled to fill rclDst (nearest pixel).
drv::Rect CanvasStretch(Pixels& dst, const Region& clip, const RECTL& rclDst, const Pixels& src, const RECTL& rclSrc,
                        USHORT fs);

}  // namespace zoetra::pm
