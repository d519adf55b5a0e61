// Pixel stores, rectangles and regions, and drawing on a store (image.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "api/api.h"
#include "drv/driver.h"

namespace zoetra::pm {

// A block of cx * cy XRGB pixels, rows top-down, allocated without throwing.
class Pixels {
public:
    Pixels() = default;
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    // The largest pixel count (256 MiB): any shape within it, 65,535 x 1 as
    // well as 1 x 65,535.
    static constexpr std::int64_t kMaxPixels = 64ll * 1024 * 1024;

    // Replaces the block with a zeroed one; false (and unchanged) when the
    // size is out of range or memory is short.
    bool allocate(std::int32_t cx, std::int32_t cy);
    // As allocate, keeping the pixels that both sizes share at the top left
    // of the API picture (i.e. anchored at the lower left).
    bool resize(std::int32_t cx, std::int32_t cy, std::uint32_t fill);
    void release();

    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::int32_t cx() const { return cx_; }
    std::int32_t cy() const { return cy_; }
    std::uint32_t* row(std::int32_t r) { return data_ + static_cast<std::ptrdiff_t>(r) * cx_; }
    const std::uint32_t* row(std::int32_t r) const { return data_ + static_cast<std::ptrdiff_t>(r) * cx_; }

private:
    std::uint32_t* data_ = nullptr;
    std::int32_t cx_ = 0;
    std::int32_t cy_ = 0;
};

// A set of non-overlapping rectangles in API coordinates.
typedef std::vector<RECTL> Region;

bool RectEmpty(const RECTL& r);
RECTL RectIntersect(const RECTL& a, const RECTL& b);
RECTL RectUnion(const RECTL& a, const RECTL& b);  // bounding box; empty inputs ignored
RECTL RectOffset(const RECTL& r, LONG dx, LONG dy);
void RegionIntersect(Region* rgn, const RECTL& r);
void RegionSubtract(Region* rgn, const RECTL& r);

// Damage in top-down pixel rows of a store; cx == 0 means none.
void DamageAdd(drv::Rect* damage, const drv::Rect& r);

// Drawing on a pixel store. `clip` and the rectangles are in the store's API
// coordinates (origin at its lower left). Each returns the top-down bounding
// box of the pixels it changed (cx == 0: none).
drv::Rect CanvasFill(Pixels& dst, const Region& clip, const RECTL& rcl, std::uint32_t rgb);
// Copies src's rectangle rclSrc (already inside src) to dst with its lower-left
// corner at ptlDst. fs: DBM_INVERT inverts, DBM_HALFTONE keeps every other pixel.
drv::Rect CanvasCopy(Pixels& dst, const Region& clip, POINTL ptlDst, const Pixels& src, const RECTL& rclSrc, USHORT fs);
// Copies src's rclSrc scaled to fill rclDst (nearest pixel).
drv::Rect CanvasStretch(Pixels& dst, const Region& clip, const RECTL& rclDst, const Pixels& src, const RECTL& rclSrc,
                        USHORT fs);

// System colours and colour indexes as XRGB; false for an unknown value.
bool ColorToRgb(LONG lColor, std::uint32_t* prgb);

}  // namespace zoetra::pm
