// Lead-in, first-frame and delta-frame decoding of FLI animations.
//
// Every reader here takes its bytes through a bounded reader over one chunk's
// block, so malformed data can end a chunk early but never make a read leave
// the block; every write is clipped to the frame buffer or the colour table.
#include "flic_decode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "api/kernel.h"
#include "api/lebytes.h"
#include "api/runtime.h"

namespace {

// Size of frame 1's usual colour chunk: header, packet count, one packet head
// and 256 entries.
constexpr USHORT kCbFullColorChunk = CB_CHUNKHEADER + 2 + 2 + 3 * 256;
constexpr USHORT kCbPalette = 3 * 256;
constexpr int kMaxEntries = 256;

// Reads exactly cb bytes: CannotRead for a failing read, Truncated for a
// short one.
FlicStatus ReadAll(HFILE hf, PVOID pv, USHORT cb) {
    if (cb == 0) return FlicStatus::Ok;
    USHORT cbRead = 0;
    if (DosRead(hf, pv, cb, &cbRead) != NO_ERROR) return FlicStatus::CannotRead;
    return cbRead == cb ? FlicStatus::Ok : FlicStatus::Truncated;
}

BOOL ReadExact(HFILE hf, PVOID pv, USHORT cb) { return ReadAll(hf, pv, cb) == FlicStatus::Ok; }

using zoetra::bytes::Reader;

// Copies and fills of FLI_LC and FLI_BRUN packets without a library call: two
// (copies of 65 to 128 bytes: four) fixed-size moves that overlap when n is
// not a power of two, so that no byte outside the n is touched (the pixels
// beside a packet keep their values). Longer ones go to the C library.
template <size_t N>
inline void Move(PBYTE d, const BYTE* s) {
    std::memcpy(d, s, N);
}
template <typename T>
inline void Store(PBYTE d, T v) {
    std::memcpy(d, &v, sizeof v);
}

inline void CopyShort(PBYTE d, const BYTE* s, size_t n) {
    if (n >= 8) {
        if (n > 128) {
            std::memcpy(d, s, n);
        } else if (n > 64) {
            Move<32>(d, s);
            Move<32>(d + 32, s + 32);
            Move<32>(d + n - 64, s + n - 64);
            Move<32>(d + n - 32, s + n - 32);
        } else if (n > 32) {
            Move<32>(d, s);
            Move<32>(d + n - 32, s + n - 32);
        } else if (n >= 16) {
            Move<16>(d, s);
            Move<16>(d + n - 16, s + n - 16);
        } else {
            Move<8>(d, s);
            Move<8>(d + n - 8, s + n - 8);
        }
    } else if (n >= 4) {
        Move<4>(d, s);
        Move<4>(d + n - 4, s + n - 4);
    } else if (n >= 2) {
        Move<2>(d, s);
        Move<2>(d + n - 2, s + n - 2);
    } else if (n == 1) {
        *d = *s;
    }
}

// The packets of a few bytes, when the row has 8 bytes of room: the first n
// (at most 8) bytes of v go to d in one 8-byte load, blend and store, without
// a branch on n; d's other bytes keep their values. Little-endian: byte i of
// v is the i-th byte in memory.
constexpr std::uint64_t kLowBytes[9] = {
    0, 0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~0ull};
static_assert(std::endian::native == std::endian::little);

inline std::uint64_t Load8(const BYTE* s) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    return v;
}
inline void Blend8(PBYTE d, std::uint64_t v, size_t n) {
    const std::uint64_t m = kLowBytes[n];
    Store(d, (v & m) | (Load8(d) & ~m));
}

inline void FillShort(PBYTE d, BYTE v, size_t n) {
    const std::uint64_t v8 = 0x0101010101010101ull * v;
    if (n >= 8) {
        if (n > 32) {
            std::memset(d, v, n);
        } else {
            if (n > 16) {
                Store(d + 8, v8);
                Store(d + n - 16, v8);
            }
            Store(d, v8);
            Store(d + n - 8, v8);
        }
    } else if (n >= 4) {
        Store(d, static_cast<std::uint32_t>(v8));
        Store(d + n - 4, static_cast<std::uint32_t>(v8));
    } else if (n >= 2) {
        Store(d, static_cast<std::uint16_t>(v8));
        Store(d + n - 2, static_cast<std::uint16_t>(v8));
    } else if (n == 1) {
        *d = v;
    }
}

// The picture a decoder writes into.
struct FramePixels {
    PBYTE pb;
    int cx;
    int cy;

    PBYTE row(int y) const { return pb + static_cast<ULONG>(cx) * static_cast<ULONG>(y); }
    // Copies a span into row y from column x, cut to the picture.
    void copy(int y, int x, const BYTE* src, int len) const {
        if (y < 0 || y >= cy || x >= cx || len <= 0) return;
        std::memcpy(row(y) + x, src, static_cast<size_t>(std::min(len, cx - x)));
    }
};

FramePixels FramePixelsOf(PBYTE pbFrame, const FLICHEADER* pHeader) {
    return FramePixels{pbFrame, pHeader->width, pHeader->height};
}

// Number of data bytes that follow a chunk header in a chunk list: every
// chunk, FLI_COPY included, is read by its size, so the file pointer ends at
// the next record whatever a chunk holds. FALSE for a size below the header's
// own 6 bytes.
BOOL DataLength(const CHUNKHEADER* pch, USHORT* pcb) {
    if (static_cast<USHORT>(pch->size) < CB_CHUNKHEADER) return FALSE;
    *pcb = ChunkDataLength(pch);
    return TRUE;
}

// FLI_COPY: the file's lines, top line first, into rows height - 1 down to 0,
// as far as the data reach (a last line they reach in part is copied in part);
// bytes beyond the picture are passed over.
void ApplyCopy(const FramePixels& pic, Reader r) {
    const size_t cx = static_cast<size_t>(std::max(pic.cx, 0));
    for (int y = pic.cy - 1; y >= 0; --y) {
        const BYTE* src;
        const size_t n = r.takeUpTo(cx, &src);
        pic.copy(y, 0, src, static_cast<int>(n));
        if (r.failed()) return;
    }
}

// FLI_BRUN: per line, packet-count bytes and packets until the line is full.
// Packets are cut at the line's end; decoding stops where the data end.
void ApplyBrun(const FramePixels& pic, Reader r) {
    const int cx = pic.cx;
    if (cx <= 0) return;  // no line has room for a pixel: nothing is read
    for (int y = pic.cy - 1; y >= 0; --y) {
        const PBYTE pbRow = pic.row(y);
        int x = 0;
        while (x < cx) {
            int n = r.u8();
            if (r.failed()) return;
            for (; n > 0; --n) {
                const int s = r.u8();
                if (s < 128) {
                    const BYTE v = r.u8();
                    if (r.failed()) return;
                    if (x < cx) FillShort(pbRow + x, v, static_cast<size_t>(std::min(s, cx - x)));
                    x += s;
                } else {
                    const int len = 256 - s;
                    const BYTE* src;
                    const int got = static_cast<int>(r.takeUpTo(static_cast<size_t>(len), &src));
                    if (x < cx) CopyShort(pbRow + x, src, static_cast<size_t>(std::min(got, cx - x)));
                    if (r.failed()) return;
                    x += len;
                }
            }
        }
    }
}

// The dirty rectangle while a frame is applied: unclamped signed values,
// brought inside the frame once the frame is done.
struct Dirty {
    int xLeft, yBottom, xRight, yTop;
    BOOL fWhole;  // a colour chunk or a whole picture was applied
};

// FLI_COLOR: packets of skip, count and entries into the colour table.
void ApplyColor(PCOLORTABLE pct, int cEntries, Reader r) {
    int cPackets = r.s16();
    PBYTE pbTable = reinterpret_cast<PBYTE>(pct);
    int index = 0;
    for (; cPackets > 0; --cPackets) {
        const int skip = r.u8();
        const int count = r.u8();
        if (r.failed()) return;
        index += skip;
        int n = count == 0 ? 256 : count;
        for (; n > 0; --n, ++index) {
            const BYTE* pb = r.take(3);
            if (!pb) return;
            if (index < cEntries) {
                PBYTE pe = pbTable + COLORTABLE_ENTRY(static_cast<ULONG>(index));
                pe[0] = ConvertColor(pb[2]);  // bBlue
                pe[1] = ConvertColor(pb[1]);  // bGreen
                pe[2] = ConvertColor(pb[0]);  // bRed
            }
        }
    }
}

// FLI_LC: lines from `first` downwards, each a list of skip-and-packet pairs.
// x only grows along a line, so a line widens the rectangle from where its
// first packet starts to where its last one ends. A packet whose head or run
// value is missing (the data end there) is not applied.
void ApplyLc(const FramePixels& pic, Dirty* pd, Reader r) {
    const int first = r.s16();
    const int lines = r.s16();
    if (r.failed()) return;
    // The chunk's own rows inside the picture, so that several FLI_LC chunks
    // in one frame give the union of their rows; a chunk without a row inside
    // the picture leaves the rows alone.
    const int yChunkTop = std::min(pic.cy, pic.cy - first);
    const int yChunkBottom = std::max(0, pic.cy - first - std::max(lines, 0));
    if (yChunkBottom < yChunkTop) {
        pd->yTop = std::max(pd->yTop, yChunkTop);
        pd->yBottom = std::min(pd->yBottom, yChunkBottom);
    }
    const int cx = pic.cx;
    int xLeft = pd->xLeft, xRight = pd->xRight;
    for (int i = 0; i < lines; ++i) {
        int n = r.u8();
        if (r.failed()) break;
        if (n == 0) continue;
        const int y = pic.cy - 1 - first - i;
        // rows outside the picture are read in step but change and widen nothing
        const BOOL fInside = y >= 0 && y < pic.cy && cx > 0;
        const PBYTE pbRow = fInside ? pic.row(y) : nullptr;
        int x = 0;
        int xBegin = -1, xEnd = -1;  // from the first packet applied to the end of the last; -1: none
        for (; n > 0; --n) {
            x += r.u8();
            const int s = r.u8();
            if (r.failed()) break;
            if (xBegin < 0) xBegin = x;
            // Most packets: a few bytes, with room for 8 in the row (and, for
            // a literal, in the chunk): one 8-byte blend, no branch on the length.
            const BOOL fRoom = pbRow && x + 8 <= cx;
            if (s <= 8 && fRoom && r.left() >= 8) {
                Blend8(pbRow + x, Load8(r.here()), static_cast<size_t>(s));
                r.skip(static_cast<size_t>(s));
                x += s;
                xEnd = x;
                continue;
            }
            if (s < 128) {
                const BYTE* src;
                const int got = static_cast<int>(r.takeUpTo(static_cast<size_t>(s), &src));
                if (pbRow && x < cx) CopyShort(pbRow + x, src, static_cast<size_t>(std::min(got, cx - x)));
                x += got;
                xEnd = x;
                if (got < s) break;
            } else {
                const int len = 256 - s;
                const BYTE v = r.u8();
                if (r.failed()) break;
                if (len <= 8 && fRoom)
                    Blend8(pbRow + x, 0x0101010101010101ull * v, static_cast<size_t>(len));
                else if (pbRow && x < cx)
                    FillShort(pbRow + x, v, static_cast<size_t>(std::min(len, cx - x)));
                x += len;
                xEnd = x;
            }
        }
        if (fInside && xEnd >= 0) {
            xLeft = std::min(xLeft, xBegin);
            xRight = std::max(xRight, xEnd);
        }
        if (r.failed()) break;
    }
    pd->xLeft = xLeft;
    pd->xRight = xRight;
}

// Reads `chunks` chunks at the file pointer and applies them.
FlicStatus ApplyChunks(HFILE hf, int chunks, const FramePixels& pic, PCOLORTABLE pct, int cEntries, Dirty* pd) {
    for (int i = 0; i < chunks; ++i) {
        CHUNKHEADER ch;
        FlicStatus st = ReadAll(hf, &ch, CB_CHUNKHEADER);
        if (st != FlicStatus::Ok) return st;
        USHORT cb;
        if (!DataLength(&ch, &cb)) return FlicStatus::FirstFrame;
        PBYTE pbData = nullptr;
        if (cb > 0) {
            pbData = static_cast<PBYTE>(RtAlloc(cb));
            if (!pbData) return FlicStatus::NoMemory;
            st = ReadAll(hf, pbData, cb);
            if (st != FlicStatus::Ok) {
                RtFree(pbData);
                return st;
            }
        }
        const Reader c(pbData, cb);
        switch (ch.type) {
        case FLI_COLOR:
            pd->fWhole = TRUE;
            ApplyColor(pct, cEntries, c);
            break;
        case FLI_LC: ApplyLc(pic, pd, c); break;
        case FLI_BRUN:
            pd->fWhole = TRUE;
            ApplyBrun(pic, c);
            break;
        case FLI_COPY:
            pd->fWhole = TRUE;
            ApplyCopy(pic, c);
            break;
        case FLI_BLACK:
            pd->fWhole = TRUE;
            if (pic.cx > 0 && pic.cy > 0)
                std::memset(pic.pb, 0, static_cast<size_t>(pic.cx) * static_cast<size_t>(pic.cy));
            break;
        default: break;  // read whole and passed over
        }
        RtFree(pbData);
    }
    return FlicStatus::Ok;
}

int EntriesOf(const FLICHEADER* pHeader) { return std::min<int>(ColorCount(pHeader->depth), kMaxEntries); }

void SetRect(PRECTL prcl, const Dirty& d, const FLICHEADER* pHeader) {
    int cx = std::max<int>(pHeader->width, 0), cy = std::max<int>(pHeader->height, 0);
    if (d.fWhole) {
        *prcl = RECTL{0, 0, cx, cy};
        return;
    }
    prcl->xLeft = std::clamp(d.xLeft, 0, cx);
    prcl->yBottom = std::clamp(d.yBottom, 0, cy);
    prcl->xRight = std::clamp(d.xRight, 0, cx);
    prcl->yTop = std::clamp(d.yTop, 0, cy);
}

BOOL IsUsualColorChunk(const FLICHEADER* ph) {
    return ph->frame.chunks == 2 && ph->chunk.type == FLI_COLOR &&
           static_cast<USHORT>(ph->chunk.size) == kCbFullColorChunk && ph->packets == 1 && ph->skip == 0 &&
           ph->count == 0;
}

// Frame 1 in another layout: walks its chunk list from its first chunk (the
// file pointer stands there) over a cleared picture and colour table, and
// hands the result back as a palette block and a FLI_COPY chunk.
FlicStatus WalkFirstFrame(HFILE hf, const FLICHEADER* ph, PBYTE* ppbPalette, PCHUNKHEADER* ppChunk, PBYTE* ppbData,
                          PULONG pulLoopPos) {
    const USHORT cbPicture = static_cast<USHORT>(ph->width * ph->height);
    PBYTE pbPicture = static_cast<PBYTE>(RtAlloc(cbPicture));
    PCOLORTABLE pct = static_cast<PCOLORTABLE>(RtAlloc(CB_COLORTABLE(kMaxEntries)));
    PBYTE pbPalette = static_cast<PBYTE>(RtAlloc(kCbPalette));
    PCHUNKHEADER pch = static_cast<PCHUNKHEADER>(RtAlloc(CB_CHUNKHEADER));
    FlicStatus st = pbPicture && pct && pbPalette && pch ? FlicStatus::Ok : FlicStatus::NoMemory;
    ULONG ulLoop = 0;
    if (st == FlicStatus::Ok) {
        std::memset(pbPicture, 0, cbPicture);
        std::memset(pct, 0, CB_COLORTABLE(kMaxEntries));
        FramePixels pic{pbPicture, ph->width, ph->height};
        Dirty d{0, 0, 0, 0, FALSE};
        st = ApplyChunks(hf, ph->frame.chunks, pic, pct, kMaxEntries, &d);
        if (st == FlicStatus::Ok && DosChgFilePtr(hf, 0, FILE_CURRENT, &ulLoop) != NO_ERROR)
            st = FlicStatus::CannotRead;
    }
    if (st != FlicStatus::Ok) {
        RtFree(pbPicture);
        RtFree(pct);
        RtFree(pbPalette);
        RtFree(pch);
        return st;
    }
    std::memcpy(pbPalette, reinterpret_cast<PBYTE>(pct) + COLORTABLE_ENTRY(0), kCbPalette);
    RtFree(pct);
    // the picture becomes the chunk's data: its rows in file order, top first
    for (int top = ph->height - 1, bottom = 0; bottom < top; --top, ++bottom) {
        PBYTE a = pbPicture + static_cast<ULONG>(ph->width) * static_cast<ULONG>(top);
        PBYTE b = pbPicture + static_cast<ULONG>(ph->width) * static_cast<ULONG>(bottom);
        std::swap_ranges(a, a + ph->width, b);
    }
    pch->size = static_cast<USHORT>(cbPicture + CB_CHUNKHEADER);
    pch->type = FLI_COPY;
    *ppbPalette = pbPalette;
    *ppChunk = pch;
    *ppbData = pbPicture;
    *pulLoopPos = ulLoop;
    return FlicStatus::Ok;
}

}  // namespace

namespace {

FlicStatus LeadInStatus(HFILE hf, PFLICHEADER* ppHeader, PUSHORT pusColors, PBYTE* ppbPalette, PCHUNKHEADER* ppChunk,
                        PBYTE* ppbChunkData, PULONG pulLoopPos) {
    PFLICHEADER ph = static_cast<PFLICHEADER>(RtAlloc(CB_FLICHEADER));
    *ppHeader = ph;
    if (!ph) return FlicStatus::NoMemory;
    std::memset(ph, 0, CB_FLICHEADER);  // what a short read leaves is zero, not stale heap bytes
    FlicStatus st = ReadAll(hf, ph, CB_FLICHEADER);
    if (st != FlicStatus::Ok) return st;
    if (ph->magic != FLI_MAGIC) return FlicStatus::NotFli;
    if (ph->depth != 8) return FlicStatus::Depth;
    if (ph->width <= 0 || ph->height <= 0 || static_cast<LONG>(ph->width) * ph->height > 65535)
        return FlicStatus::PictureSize;
    const USHORT cColors = ColorCount(ph->depth);

    // Bytes read past frame 1's first chunk header, for moving back to it.
    LONG cbPastFirstChunk = CB_FLICHEADER - offsetof(FLICHEADER, chunk);
    if (IsUsualColorChunk(ph)) {
        PBYTE pbPalette = static_cast<PBYTE>(RtAlloc(3u * cColors));
        if (!pbPalette) return FlicStatus::NoMemory;
        st = ReadAll(hf, pbPalette, static_cast<USHORT>(3u * cColors));
        if (st != FlicStatus::Ok) {
            RtFree(pbPalette);
            return st;
        }
        for (int i = 0; i < std::min<int>(cColors, kMaxEntries); ++i) {
            PBYTE pe = pbPalette + 3 * i;
            BYTE bRed = pe[0];
            pe[0] = ConvertColor(pe[2]);
            pe[1] = ConvertColor(pe[1]);
            pe[2] = ConvertColor(bRed);
        }
        PCHUNKHEADER pch = static_cast<PCHUNKHEADER>(RtAlloc(CB_CHUNKHEADER));
        st = pch ? ReadAll(hf, pch, CB_CHUNKHEADER) : FlicStatus::NoMemory;
        if (st != FlicStatus::Ok) {
            RtFree(pch);
            RtFree(pbPalette);
            return st;
        }
        if (pch->type == FLI_BRUN || pch->type == FLI_COPY) {
            if (pch->type == FLI_COPY) pch->size = static_cast<USHORT>(ph->width * ph->height + CB_CHUNKHEADER);
            if (pch->type != FLI_COPY && static_cast<USHORT>(pch->size) < CB_CHUNKHEADER) st = FlicStatus::FirstFrame;
            USHORT cb = ChunkDataLength(pch);
            PBYTE pbData = nullptr;
            if (st == FlicStatus::Ok && cb > 0) {
                pbData = static_cast<PBYTE>(RtAlloc(cb));
                st = pbData ? ReadAll(hf, pbData, cb) : FlicStatus::NoMemory;
            }
            ULONG ulLoop = 0;
            if (st == FlicStatus::Ok && DosChgFilePtr(hf, 0, FILE_CURRENT, &ulLoop) != NO_ERROR)
                st = FlicStatus::CannotRead;
            if (st != FlicStatus::Ok) {
                RtFree(pbData);
                RtFree(pch);
                RtFree(pbPalette);
                return st;
            }
            *pusColors = cColors;
            *ppbPalette = pbPalette;
            *ppChunk = pch;
            *ppbChunkData = pbData;
            *pulLoopPos = ulLoop;
            return FlicStatus::Ok;
        }
        // an image chunk of another kind: frame 1 is walked instead
        RtFree(pch);
        RtFree(pbPalette);
        cbPastFirstChunk += 3 * cColors + CB_CHUNKHEADER;
    }

    ULONG ulPos;
    if (DosChgFilePtr(hf, -cbPastFirstChunk, FILE_CURRENT, &ulPos) != NO_ERROR) return FlicStatus::CannotRead;
    st = WalkFirstFrame(hf, ph, ppbPalette, ppChunk, ppbChunkData, pulLoopPos);
    if (st != FlicStatus::Ok) return st;
    *pusColors = cColors;
    return FlicStatus::Ok;
}

}  // namespace

BOOL ReadLeadIn(HFILE hf, PFLICHEADER* ppHeader, PUSHORT pusColors, PBYTE* ppbPalette, PCHUNKHEADER* ppChunk,
                PBYTE* ppbChunkData, PULONG pulLoopPos, FlicStatus* pStatus) {
    *pusColors = 0;
    *ppbPalette = nullptr;
    *ppChunk = nullptr;
    *ppbChunkData = nullptr;
    *pulLoopPos = 0;
    const FlicStatus st = LeadInStatus(hf, ppHeader, pusColors, ppbPalette, ppChunk, ppbChunkData, pulLoopPos);
    if (pStatus) *pStatus = st;
    return st == FlicStatus::Ok;
}

void DecodeFirstFrame(PBYTE pbFrame, const BYTE* pbData, const FLICHEADER* pHeader, const CHUNKHEADER* pChunk) {
    if (pChunk->type != FLI_BRUN && pChunk->type != FLI_COPY) return;
    const Reader c(pbData, pbData ? ChunkDataLength(pChunk) : 0u);
    FramePixels pic = FramePixelsOf(pbFrame, pHeader);
    if (pChunk->type == FLI_COPY)
        ApplyCopy(pic, c);
    else
        ApplyBrun(pic, c);
}

BOOL DecodeDeltaFrame(HFILE hf, PBYTE pbFrame, PRECTL prcl, const FLICHEADER* pHeader, PCOLORTABLE pct) {
    Dirty d{pHeader->width, pHeader->height, 0, 0, FALSE};
    FRAMEHEADER fh;
    BOOL fOk = ReadExact(hf, &fh, CB_FRAMEHEADER) && ApplyChunks(hf, fh.chunks, FramePixelsOf(pbFrame, pHeader), pct,
                                                                 EntriesOf(pHeader), &d) == FlicStatus::Ok;
    SetRect(prcl, d, pHeader);
    return fOk;
}
