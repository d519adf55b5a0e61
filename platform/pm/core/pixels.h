// Pixel stores: a block of XRGB pixels, and the 8-bit rows a bitmap keeps
// with their colour tables until a draw needs their colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/api.h"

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

// One 8-bit row through a colour table of XRGB values.
void MapRow8(std::uint32_t* dst, const BYTE* src, std::int32_t cx, const std::uint32_t* lut);

// Rows of a bitmap that came as 8-bit indices, kept so together with the
// colour table they came with until a draw needs their colours: a copy out
// of the bitmap maps them on its way, so an animation's frame costs one pass
// from its indices to the window. Rows are top-down like the Pixels beside
// them; a row is either here or in the Pixels. Up to kTables tables at once
// (a new one beyond that first maps every row into the Pixels).
class IndexedRows {
public:
    IndexedRows() = default;
    ~IndexedRows();
    IndexedRows(const IndexedRows&) = delete;
    IndexedRows& operator=(const IndexedRows&) = delete;

    static constexpr int kTables = 4;

    // Keeps rows [top, top + rows) of px (px.cx() indices each, `stride` bytes
    // apart in src, the first row of src being the store's row top + rows - 1:
    // src is bottom-up) with table lut; px only takes the kept rows' colours
    // when a fifth table comes. False when memory is short; nothing then
    // changes and the caller maps the rows into px itself.
    bool keep(Pixels& px, std::int32_t top, std::int32_t rows, const BYTE* src, std::size_t stride,
              const std::uint32_t* lut);
    // The rows [top, top + rows) now hold colours in px (a direct upload).
    void drop(std::int32_t top, std::int32_t rows);
    // Maps every kept row into px; afterwards px holds the whole picture.
    void flatten(Pixels& px);

    bool empty() const { return kept_ == 0; }
    // The table of row r, null when the row is in the Pixels.
    const std::uint32_t* table(std::int32_t r) const {
        return kept_ && slot_[r] >= 0 ? tables_[static_cast<int>(slot_[r])] : nullptr;
    }
    const BYTE* row(std::int32_t r) const { return bytes_ + static_cast<std::ptrdiff_t>(r) * cx_; }

private:
    bool ready(const Pixels& px);
    int tableFor(const std::uint32_t* lut, Pixels& px);
    void setSlot(std::int32_t r, int slot);

    BYTE* bytes_ = nullptr;        // cx_ * cy_ indices
    std::int8_t* slot_ = nullptr;  // per row: its table, -1 when in the Pixels
    std::int32_t cx_ = 0, cy_ = 0;
    std::int32_t kept_ = 0;  // rows with a table
    std::int32_t uses_[kTables] = {};
    int last_ = -1;  // the table of the last keep
    std::uint32_t tables_[kTables][256];
};

}  // namespace zoetra::pm
