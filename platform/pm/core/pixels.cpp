#include "core/pixels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/geometry.h"

namespace zoetra::pm {

Pixels::~Pixels() { release(); }

void Pixels::release() {
    std::free(data_);
    data_ = nullptr;
    cx_ = cy_ = 0;
}

static bool SizeOk(std::int32_t cx, std::int32_t cy) {
    return cx > 0 && cy > 0 && static_cast<std::int64_t>(cx) * cy <= Pixels::kMaxPixels;
}

bool Pixels::allocate(std::int32_t cx, std::int32_t cy) {
    if (!SizeOk(cx, cy)) return false;
    void* p = std::calloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), sizeof(std::uint32_t));
    if (!p) return false;
    release();
    data_ = static_cast<std::uint32_t*>(p);
    cx_ = cx;
    cy_ = cy;
    return true;
}

bool Pixels::resize(std::int32_t cx, std::int32_t cy, std::uint32_t fill) {
    if (cx == cx_ && cy == cy_ && data_) return true;
    if (!SizeOk(cx, cy)) return false;
    auto* p = static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * sizeof(std::uint32_t)));
    if (!p) return false;
    std::fill(p, p + static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), fill);
    // Keep the lower-left part: the same API rows in both.
    const std::int32_t w = std::min(cx, cx_), h = std::min(cy, cy_);
    for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(p + static_cast<std::ptrdiff_t>(StoreRow(cy, y)) * cx, row(StoreRow(cy_, y)),
                    sizeof(std::uint32_t) * w);
    release();
    data_ = p;
    cx_ = cx;
    cy_ = cy;
    return true;
}

// ---- 8-bit rows --------------------------------------------------------------

// Eight indices come in one load and eight pixels go out in one store: with
// the pixels in cache the byte loop costs a third more, and every frame of an
// animation passes here whole.
void MapRow8(std::uint32_t* d, const BYTE* s, std::int32_t cx, const std::uint32_t* lut) {
    std::int32_t x = 0;
    const bool little = std::endian::native == std::endian::little;  // byte k of the load is index k
    for (; little && x + 8 <= cx; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + x, sizeof v);
        std::uint32_t out[8];
        for (int k = 0; k < 8; ++k) out[k] = lut[(v >> (8 * k)) & 0xFF];
        std::memcpy(d + x, out, sizeof out);
    }
    for (; x < cx; ++x) d[x] = lut[s[x]];
}

IndexedRows::~IndexedRows() {
    std::free(bytes_);
    std::free(slot_);
}

bool IndexedRows::ready(const Pixels& px) {
    if (bytes_ && cx_ == px.cx() && cy_ == px.cy()) return true;
    if (kept_ || !px.data()) return false;  // a store keeps its size
    std::free(bytes_);
    std::free(slot_);
    const std::size_t n = static_cast<std::size_t>(px.cx()) * static_cast<std::size_t>(px.cy());
    bytes_ = static_cast<BYTE*>(std::malloc(n));
    slot_ = static_cast<std::int8_t*>(std::malloc(static_cast<std::size_t>(px.cy())));
    if (!bytes_ || !slot_) {
        std::free(bytes_);
        std::free(slot_);
        bytes_ = nullptr;
        slot_ = nullptr;
        return false;
    }
    std::memset(slot_, -1, static_cast<std::size_t>(px.cy()));
    cx_ = px.cx();
    cy_ = px.cy();
    return true;
}

void IndexedRows::setSlot(std::int32_t r, int slot) {
    const int old = slot_[r];
    if (old == slot) return;
    if (old >= 0) {
        --uses_[old];
        --kept_;
    }
    if (slot >= 0) {
        ++uses_[slot];
        ++kept_;
    }
    slot_[r] = static_cast<std::int8_t>(slot);
}

// The slot of a table equal to lut: the last one used, else a free one
// (every row mapped into px first when none is free).
int IndexedRows::tableFor(const std::uint32_t* lut, Pixels& px) {
    const std::size_t bytes = sizeof tables_[0];
    if (last_ >= 0 && uses_[last_] > 0 && std::memcmp(tables_[last_], lut, bytes) == 0) return last_;
    int slot = -1;
    for (int i = 0; i < kTables && slot < 0; ++i)
        if (uses_[i] == 0) slot = i;
    if (slot < 0) {
        flatten(px);
        slot = 0;
    }
    std::memcpy(tables_[slot], lut, bytes);
    last_ = slot;
    return slot;
}

bool IndexedRows::keep(Pixels& px, std::int32_t top, std::int32_t rows, const BYTE* src, std::size_t stride,
                       const std::uint32_t* lut) {
    if (!ready(px)) return false;
    // The rows about to be replaced give up their tables first, so that a
    // new table finds a free slot where they held the last use of one.
    drop(top, rows);
    const int slot = tableFor(lut, px);
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t r = top + rows - 1 - k;
        std::memcpy(bytes_ + static_cast<std::ptrdiff_t>(r) * cx_, src + static_cast<std::size_t>(k) * stride,
                    static_cast<std::size_t>(cx_));
        setSlot(r, slot);
    }
    return true;
}

void IndexedRows::drop(std::int32_t top, std::int32_t rows) {
    if (!kept_) return;
    for (std::int32_t r = std::max(top, 0); r < std::min(top + rows, cy_); ++r) setSlot(r, -1);
}

void IndexedRows::flatten(Pixels& px) {
    if (!kept_) return;
    for (std::int32_t r = 0; r < cy_; ++r) {
        if (slot_[r] < 0) continue;
        MapRow8(px.row(r), row(r), cx_, tables_[static_cast<int>(slot_[r])]);
        setSlot(r, -1);
    }
}

}  // namespace zoetra::pm
