// Rectangles and regions in API coordinates, and damage in top-down rows.
#pragma once

#include <vector>

#include "api/api.h"
#include "drv/driver.h"

namespace zoetra::pm {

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

}  // namespace zoetra::pm
