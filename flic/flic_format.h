// The FLIC (FLI variant) records as the player reads them: the lead-in, frame
// and chunk heads, the chunk types, the colour table and the colour widening.
//
// Every value in a file is little-endian. The records below are byte-exact
// images of the file's bytes (packed, no padding), so a block read from the
// file can be used through them directly on a little-endian machine.
#pragma once

#include <cstddef>

#include "api/gpi.h"
#include "api/types.h"

// ---- magic numbers and chunk types -----------------------------------------
constexpr USHORT FLI_MAGIC = 0xAF11;    // file header magic of the FLI variant
constexpr USHORT FRAME_MAGIC = 0xF1FA;  // frame header magic (never tested)

constexpr USHORT FLI_COLOR = 11;  // palette changes in packets, 6-bit components
constexpr USHORT FLI_LC = 12;     // changed lines of the previous image
constexpr USHORT FLI_BLACK = 13;  // image cleared to colour 0
constexpr USHORT FLI_BRUN = 15;   // whole image in byte runs
constexpr USHORT FLI_COPY = 16;   // whole image, uncompressed

// Resource type of an animation stored in the executable ("#id" names).
constexpr USHORT RT_FLIC = 0x4321;

#pragma pack(push, 1)

// Head of a frame record (16 bytes).
struct FRAMEHEADER {
    ULONG size;    // length of the record, header included (not used)
    USHORT magic;  // FRAME_MAGIC (not tested)
    SHORT chunks;  // number of chunks that follow; 0 or less: none
    BYTE reserved[8];
};
typedef FRAMEHEADER* PFRAMEHEADER;

// Head of a chunk (6 bytes), followed by its data.
struct CHUNKHEADER {
    ULONG size;   // length of the chunk, these 6 bytes included; low 16 bits used
    USHORT type;  // FLI_COLOR, FLI_LC, ...
};
typedef CHUNKHEADER* PCHUNKHEADER;

// The lead-in: the first 154 bytes of an animation, read as one block. The
// 128-byte file header, the head of frame 1, the head of its colour chunk and
// the head of that chunk's first packet.
struct FLICHEADER {
    ULONG size;          //   0 file length (not used)
    USHORT magic;        //   4 FLI_MAGIC
    SHORT frames;        //   6 frames in one cycle, the ring frame not counted
    SHORT width;         //   8 pixels per line
    SHORT height;        //  10 lines per frame
    USHORT depth;        //  12 bits per pixel (8)
    USHORT flags;        //  14 (not used)
    SHORT speed;         //  16 delay between frames, 12.5 ms per unit
    BYTE reserved[110];  // 18
    FRAMEHEADER frame;   // 128 head of frame 1
    CHUNKHEADER chunk;   // 144 head of frame 1's first chunk (FLI_COLOR)
    SHORT packets;       // 150 packets of that chunk (1)
    BYTE skip;           // 152 skip byte of its first packet (0)
    BYTE count;          // 153 colour count byte of its first packet (0 = 256)
};
typedef FLICHEADER* PFLICHEADER;

#pragma pack(pop)

constexpr USHORT CB_FLICHEADER = 154;
constexpr USHORT CB_FRAMEHEADER = 16;
constexpr USHORT CB_CHUNKHEADER = 6;

static_assert(sizeof(FRAMEHEADER) == CB_FRAMEHEADER);
static_assert(sizeof(CHUNKHEADER) == CB_CHUNKHEADER);
static_assert(sizeof(FLICHEADER) == CB_FLICHEADER);
static_assert(offsetof(FLICHEADER, magic) == 4);
static_assert(offsetof(FLICHEADER, frames) == 6);
static_assert(offsetof(FLICHEADER, width) == 8);
static_assert(offsetof(FLICHEADER, height) == 10);
static_assert(offsetof(FLICHEADER, depth) == 12);
static_assert(offsetof(FLICHEADER, flags) == 14);
static_assert(offsetof(FLICHEADER, speed) == 16);
static_assert(offsetof(FLICHEADER, frame) == 128);
static_assert(offsetof(FLICHEADER, chunk) == 144);
static_assert(offsetof(FLICHEADER, packets) == 150);
static_assert(offsetof(FLICHEADER, skip) == 152);
static_assert(offsetof(FLICHEADER, count) == 153);
static_assert(offsetof(FRAMEHEADER, chunks) == 6);
static_assert(offsetof(CHUNKHEADER, type) == 4);

// Data length of a chunk: the low 16 bits of its size, minus the 6 header
// bytes, as an unsigned 16-bit value.
inline USHORT ChunkDataLength(const CHUNKHEADER* pch) {
    return static_cast<USHORT>(static_cast<USHORT>(pch->size) - CB_CHUNKHEADER);
}

// Colour count: 2 to the power of the low byte of depth, as an unsigned 16-bit
// value (256 at depth 8; 0 once the power no longer fits in 16 bits).
inline USHORT ColorCount(USHORT depth) {
    unsigned n = depth & 0xFFu;
    return n < 16 ? static_cast<USHORT>(1u << n) : 0;
}

// ---- colour table ------------------------------------------------------------
// Goes with every upload of frame-buffer rows: the platform's BITMAPINFO, i.e.
// the 12-byte fixed part (cbFix 12, cx width, cy height, cPlanes 1, cBitCount
// depth) followed by one blue, green, red entry per colour. Its block is
// CB_COLORTABLE(colours) bytes: the fixed part, the entries and room for one
// entry more. Entry i lies at byte COLORTABLE_ENTRY(i).
typedef BITMAPINFO COLORTABLE;
typedef COLORTABLE* PCOLORTABLE;

constexpr USHORT CB_COLORTABLE_FIX = 12;
constexpr ULONG CB_COLORTABLE(ULONG colors) { return 15 + 3 * colors; }
constexpr ULONG COLORTABLE_ENTRY(ULONG i) { return CB_COLORTABLE_FIX + 3 * i; }

// Widens a 6-bit palette component v to 8 bits: (v * 4) mod 256, OR (v AND 3).
// 0 -> 0, 1 -> 5, 2 -> 10, 31 -> 127, 32 -> 128, 62 -> 250, 63 -> 255.
constexpr BYTE ConvertColor(BYTE v) { return static_cast<BYTE>(((v * 4) & 0xFF) | (v & 3)); }

// Frame buffer: width x height bytes (at most 65,535), one palette index per
// pixel, rows bottom-up without gaps: row r begins at byte width * r, and the
// file's line l (line 0 at the top) is row height - 1 - l.
//
// Loop position: the absolute 32-bit file position where frame 2 begins.
