// A small writer of FLI animations for tests, benchmarks and build tools.
//
// It builds files of any size and layout, valid or deliberately broken: every
// header field can be set freely, a frame is a list of chunks, and each chunk
// is produced by an encoder (FLI_COLOR, FLI_BRUN, FLI_COPY, FLI_LC, FLI_BLACK)
// or given as raw bytes, with any size field.
//
// Images are width x height bytes of palette indices in file order: line 0 (the
// top line) first. Palettes are 256 entries of red, green, blue, 0 to 63 each.
// Not program code: it may throw (std::bad_alloc) and uses the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zoetra::fliwriter {

using Bytes = std::vector<std::uint8_t>;
using Palette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 0..63

constexpr std::uint16_t kFliMagic = 0xAF11;
constexpr std::uint16_t kFrameMagic = 0xF1FA;
constexpr std::uint16_t kColor = 11;
constexpr std::uint16_t kLc = 12;
constexpr std::uint16_t kBlack = 13;
constexpr std::uint16_t kBrun = 15;
constexpr std::uint16_t kCopy = 16;

struct Chunk {
    std::uint16_t type = 0;
    Bytes data;
    std::optional<std::uint32_t> size;  // size field; default data.size() + 6
};

struct Frame {
    std::vector<Chunk> chunks;
    std::optional<std::int16_t> chunkCount;  // chunks field; default chunks.size()
    std::optional<std::uint32_t> size;       // size field; default the record's length
    std::uint16_t magic = kFrameMagic;
    Bytes trailing;  // bytes written after the chunks (counted in the default size)
};

struct Header {
    std::optional<std::uint32_t> size;  // default: the file's length
    std::uint16_t magic = kFliMagic;
    std::optional<std::int16_t> frames;  // default: number of records - 1 (ring frame)
    std::int16_t width = 320;
    std::int16_t height = 200;
    std::uint16_t depth = 8;
    std::uint16_t flags = 0;
    std::int16_t speed = 5;
};

struct File {
    Header header;
    std::vector<Frame> frames;  // frame 1, ..., frame N, ring frame
};

// Dirty rectangle in the bottom-up coordinates of a frame buffer (row 0 is the
// bottom line), right and top exclusive. Empty form: (width, height, 0, 0).
struct Rect {
    std::int32_t xLeft, yBottom, xRight, yTop;
    bool operator==(const Rect&) const = default;
};

// ---- files ----------------------------------------------------------------
Bytes Serialize(const File& file);
Bytes SerializeFrame(const Frame& frame);
Bytes SerializeChunk(const Chunk& chunk);
bool WriteFile(const std::string& path, const Bytes& bytes);

// ---- chunks ---------------------------------------------------------------
// FLI_COLOR with one packet (skip 0, count byte 0) of all 256 entries: the
// colour chunk of a usual frame 1 (778 bytes).
Chunk ColorAll(const Palette& pal);

struct ColorPacket {
    std::uint8_t skip = 0;
    std::uint8_t count = 0;  // as written: 0 stands for 256
    Bytes rgb;               // written as given (may deliberately be short)
};
// FLI_COLOR from packets; packetsField overrides the packet count written.
Chunk ColorPackets(const std::vector<ColorPacket>& packets, std::optional<std::int16_t> packetsField = {});
// FLI_COLOR with packets for the entries that differ between the palettes;
// nullopt when none differ.
std::optional<Chunk> ColorDelta(const Palette& from, const Palette& to);

// FLI_BRUN of a whole image (line groups of at most 255 packets each); throws
// std::length_error when the chunk would exceed 65,535 bytes (as Lc does).
Chunk Brun(const Bytes& image, int width, int height);
// FLI_BRUN from raw line bytes (any content).
Chunk BrunRaw(const Bytes& data);
// FLI_COPY of a whole image; size overrides the size field.
Chunk Copy(const Bytes& image, std::optional<std::uint32_t> size = {});
// FLI_BLACK (no data).
Chunk Black();
// Any type, any bytes, any size field.
Chunk Raw(std::uint16_t type, Bytes data, std::optional<std::uint32_t> size = {});

// Forcing the extent of an FLI_LC chunk beyond the changed pixels. Lines
// [firstLine, endLine) (file lines, top = 0) are covered even if unchanged, and
// zero-size packets widen the columns to [minX, endX). -1 leaves a side alone.
struct LcOptions {
    int firstLine = -1, endLine = -1;
    int minX = -1, endX = -1;
};
struct LcResult {
    Chunk chunk;
    Rect rect;  // the dirty rectangle that a decoder will report for it alone
};
// FLI_LC that turns prev into next: covers the changed lines, each line's
// packets begin and end at changed pixels (short unchanged gaps are written as
// literals). A line's first packet starts at column 255 at the latest (its skip
// is one byte; longer skips use zero-size packets), so rect may reach further
// left than the changed pixels. nullopt when nothing changes and nothing is
// forced; throws std::length_error when a line needs more than 255 packets.
std::optional<LcResult> Lc(const Bytes& prev, const Bytes& next, int width, int height, const LcOptions& options = {});
// The chunk of Lc alone; an FLI_LC chunk of no lines when nothing changes.
Chunk LcChunk(const Bytes& prev, const Bytes& next, int width, int height, const LcOptions& options = {});
// FLI_LC from first, lines and the raw line bytes.
Chunk LcRaw(std::int16_t first, std::int16_t lines, const Bytes& body);

// ---- images ---------------------------------------------------------------
// Bounding box of the pixels that differ, bottom-up; the empty form if none.
Rect ChangeRect(const Bytes& prev, const Bytes& next, int width, int height);
Rect EmptyRect(int width, int height);
Rect WholeRect(int width, int height);
// File order (top line first) <-> frame-buffer order (bottom row first).
Bytes FlipLines(const Bytes& image, int width, int height);
// Widened palette as a decoder keeps it: 256 x (blue, green, red), 8 bits.
Bytes WidenedBgr(const Palette& pal);
// The same as flicdump writes it: 256 x (red, green, blue), 8 bits.
Bytes WidenedRgb(const Palette& pal);
std::uint8_t Widen(std::uint8_t v);

// ---- whole animations -----------------------------------------------------
// A usual FLI file: frame 1 is ColorAll + Brun of images[0]; frame k (k >= 2) is
// a ColorDelta (when the palette changes) and an Lc from images[k-2] to
// images[k-1] (or a bare frame when nothing changes); the ring frame leads from
// the last image back to the first. palettes: one per image, or a single one.
// frames = images.size(). rects (if given) receives, per record, the dirty
// rectangle that a decoder reports for it (record 1: the whole frame).
File Animation(int width, int height, std::int16_t speed, const std::vector<Bytes>& images,
               const std::vector<Palette>& palettes, std::vector<Rect>* rects = nullptr);

}  // namespace zoetra::fliwriter
