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
#include "changed_rect.h"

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

// The packets of a few bytes: the first n (at most 8) bytes of v go to the
// row in one 8-byte load, blend and store, without a branch on n; the row's
// other bytes keep their values. Little-endian: byte i of v is the i-th byte
// in memory.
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

// Columns a line's packets cover: from where the first one applied starts to
// where the last one ends; xEnd -1 when none was applied.
struct Span {
    int xBegin = -1;
    int xEnd = -1;
};

// The packets a line begins with while they have the size byte of its first,
// a literal or a run of at most 8 bytes, as a line of small changes at even
// steps gives, as far as each has room for 8 bytes in the row (and 8 bytes of
// data in the chunk). Their heads lie at even steps in the chunk, so that
// the next head is not waited for behind this one's size byte. A load of
// bytes that a store still in flight wrote in part waits until that store
// lands, so the row is never loaded where the previous blend stored: a packet
// that starts inside that blend's 8 bytes goes into the register that was
// stored, which is stored again. Returns how many of the n packets are left;
// *px is where the last one applied ends, *pxStored where its store ends.
int ApplyEqualPackets(PBYTE pbRow, int cx, int n, Reader& r, int* px, int* pxStored, Span* pspan) {
    const BYTE* const pBegin = r.here();
    if (!pbRow || r.left() < 10) return n;
    const int sb = pBegin[1];
    const BOOL fRun = sb >= 128;
    const int len = fRun ? 256 - sb : sb;
    if (len > 8) return n;
    const size_t cb = fRun ? 3 : 2 + static_cast<size_t>(len);
    // the last head with 8 bytes after it; a line of unequal packets goes on as usual
    const BYTE* const pLast = pBegin + r.left() - 10;
    if (n < 2 || pBegin + cb > pLast || pBegin[cb + 1] != sb) return n;
    const std::uint64_t m = kLowBytes[len];
    const BYTE* p = pBegin;
    int x = 0;
    int xWindow = -8;  // where the last blend's 8 bytes start
    std::uint64_t window = 0;
    int k = 0;
    for (; k < n && p <= pLast && p[1] == sb; ++k, p += cb) {
        const int xStart = x + p[0];
        if (xStart + 8 > cx) break;
        const std::uint64_t v = fRun ? 0x0101010101010101ull * p[2] : Load8(p + 2);
        if (xStart >= xWindow + 8) {
            const std::uint64_t d = Load8(pbRow + xStart);
            window = d ^ ((v ^ d) & m);
            xWindow = xStart;
        } else if (xStart + len <= xWindow + 8) {
            const int shift = 8 * (xStart - xWindow);
            window ^= ((v << shift) ^ window) & (m << shift);
        } else {
            // it ends past that blend's 8 bytes: the 8 bytes it ends with, of
            // the old window and the packet, become the window
            const int shift = 8 * (xStart + len - 8 - xWindow);
            window = (window >> shift) ^ (((v << (64 - 8 * len)) ^ (window >> shift)) & ~kLowBytes[8 - len]);
            xWindow = xStart + len - 8;
        }
        Store(pbRow + xWindow, window);
        x = xStart + len;
    }
    if (k == 0) return n;
    r.skip(static_cast<size_t>(p - pBegin));
    pspan->xBegin = pBegin[0];
    *px = pspan->xEnd = x;
    *pxStored = xWindow + 8;
    return n - k;
}

// One FLI_LC line of n packets into pbRow, a row cx pixels wide (null: a row
// outside the picture, read in step and written nowhere). x only grows along
// a line. A packet whose head or run value is missing (the data end there) is
// not applied.
Span ApplyLcLine(PBYTE pbRow, int cx, int n, Reader& r) {
    Span span;
    int x = 0;
    // Most packets are a few bytes: with room for 8 in the row (and, for a
    // literal, in the chunk) one 8-byte blend, no branch on the length; but
    // only where it starts at or after the end of the previous blend's store
    // (see ApplyEqualPackets); closer packets take exact-size moves.
    int xStored = 0;
    for (n = ApplyEqualPackets(pbRow, cx, n, r, &x, &xStored, &span); n > 0; --n) {
        x += r.u8();
        const int s = r.u8();
        if (r.failed()) break;
        if (span.xBegin < 0) span.xBegin = x;
        const BOOL fRoom = pbRow && x + 8 <= cx;
        if (s < 128) {
            if (s <= 8 && fRoom && r.left() >= 8 && x >= xStored) {
                Blend8(pbRow + x, Load8(r.here()), static_cast<size_t>(s));
                r.skip(static_cast<size_t>(s));
                xStored = x + 8;
                x += s;
            } else {
                const BYTE* src;
                const int got = static_cast<int>(r.takeUpTo(static_cast<size_t>(s), &src));
                if (pbRow && x < cx) CopyShort(pbRow + x, src, static_cast<size_t>(std::min(got, cx - x)));
                x += got;
                if (got < s) {
                    span.xEnd = x;
                    break;
                }
            }
        } else {
            const int len = 256 - s;
            const BYTE v = r.u8();
            if (r.failed()) break;
            if (len <= 8 && fRoom && x >= xStored) {
                Blend8(pbRow + x, 0x0101010101010101ull * v, static_cast<size_t>(len));
                xStored = x + 8;
            } else if (pbRow && x < cx) {
                FillShort(pbRow + x, v, static_cast<size_t>(std::min(len, cx - x)));
            }
            x += len;
        }
        span.xEnd = x;
    }
    return span;
}

// FLI_LC: lines from `first` downwards, each a list of skip-and-packet pairs.
// A line widens the rectangle from where its first packet starts to where its
// last one ends.
void ApplyLc(const FramePixels& pic, ChangedRect* prect, Reader r) {
    const int first = r.s16();
    const int lines = r.s16();
    if (r.failed()) return;
    prect->addRows(pic.cy - first - std::max(lines, 0), pic.cy - first, pic.cy);
    for (int i = 0; i < lines; ++i) {
        const int n = r.u8();
        if (r.failed()) break;
        if (n == 0) continue;
        const int y = pic.cy - 1 - first - i;
        // rows outside the picture are read in step but change and widen nothing
        const BOOL fInside = y >= 0 && y < pic.cy && pic.cx > 0;
        const Span span = ApplyLcLine(fInside ? pic.row(y) : nullptr, pic.cx, n, r);
        if (fInside && span.xEnd >= 0) prect->addSpan(span.xBegin, span.xEnd);
        if (r.failed()) break;
    }
}

// One chunk's data applied; the rectangle grows by what it changes.
void ApplyChunk(const CHUNKHEADER& ch, const Reader& c, const FramePixels& pic, PCOLORTABLE pct, int cEntries,
                ChangedRect* prect) {
    switch (ch.type) {
    case FLI_COLOR:
        prect->markWhole();
        ApplyColor(pct, cEntries, c);
        break;
    case FLI_LC: ApplyLc(pic, prect, c); break;
    case FLI_BRUN:
        prect->markWhole();
        ApplyBrun(pic, c);
        break;
    case FLI_COPY:
        prect->markWhole();
        ApplyCopy(pic, c);
        break;
    case FLI_BLACK:
        prect->markWhole();
        if (pic.cx > 0 && pic.cy > 0) std::memset(pic.pb, 0, static_cast<size_t>(pic.cx) * static_cast<size_t>(pic.cy));
        break;
    default: break;  // read whole and passed over
    }
}

// Reads `chunks` chunks at the file pointer and applies them.
FlicStatus ApplyChunks(HFILE hf, int chunks, const FramePixels& pic, PCOLORTABLE pct, int cEntries,
                       ChangedRect* prect) {
    for (int i = 0; i < chunks; ++i) {
        CHUNKHEADER ch;
        FlicStatus st = ReadAll(hf, &ch, CB_CHUNKHEADER);
        if (st != FlicStatus::Ok) return st;
        USHORT cb;
        if (!DataLength(&ch, &cb)) return FlicStatus::Damaged;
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
        ApplyChunk(ch, Reader(pbData, cb), pic, pct, cEntries, prect);
        RtFree(pbData);
    }
    return FlicStatus::Ok;
}

int EntriesOf(const FLICHEADER* pHeader) { return std::min<int>(ColorCount(pHeader->depth), kMaxEntries); }

// The file pointer, as the loop position.
FlicStatus TellLoopPos(HFILE hf, PULONG pulLoopPos) {
    return DosChgFilePtr(hf, 0, FILE_CURRENT, pulLoopPos) == NO_ERROR ? FlicStatus::Ok : FlicStatus::CannotRead;
}

BOOL IsUsualColorChunk(const FLICHEADER* ph) {
    return ph->frame.chunks == 2 && ph->chunk.type == FLI_COLOR &&
           static_cast<USHORT>(ph->chunk.size) == kCbFullColorChunk && ph->packets == 1 && ph->skip == 0 &&
           ph->count == 0;
}

BOOL IsImageChunk(const CHUNKHEADER* pch) { return pch->type == FLI_BRUN || pch->type == FLI_COPY; }

// The lead-in block: allocated, published, read and tested.
FlicStatus ReadHeader(HFILE hf, PFLICLEADIN pli) {
    PFLICHEADER ph = static_cast<PFLICHEADER>(RtAlloc(CB_FLICHEADER));
    pli->pHeader = ph;
    if (pli->ppHeader) *pli->ppHeader = ph;
    if (!ph) return FlicStatus::NoMemory;
    std::memset(ph, 0, CB_FLICHEADER);  // what a short read leaves is zero, not stale heap bytes
    const FlicStatus st = ReadAll(hf, ph, CB_FLICHEADER);
    if (st != FlicStatus::Ok) return st;
    if (ph->magic != FLI_MAGIC) return FlicStatus::NotFli;
    if (ph->depth != 8) return FlicStatus::Depth;
    if (ph->width <= 0 || ph->height <= 0 || static_cast<LONG>(ph->width) * ph->height > 65535)
        return FlicStatus::PictureSize;
    return FlicStatus::Ok;
}

// Frame 1 in the usual layout, after the lead-in: the palette packet's entries
// and the image chunk's head and, for FLI_BRUN and FLI_COPY, its data and the
// loop position. An image chunk of another type is left for the caller to see.
FlicStatus ReadUsualFrame1(HFILE hf, PFLICLEADIN pli) {
    const PFLICHEADER ph = pli->pHeader;
    const USHORT cColors = pli->usColors;
    pli->pbPalette = static_cast<PBYTE>(RtAlloc(3u * cColors));
    if (!pli->pbPalette) return FlicStatus::NoMemory;
    FlicStatus st = ReadAll(hf, pli->pbPalette, static_cast<USHORT>(3u * cColors));
    if (st != FlicStatus::Ok) return st;
    for (int i = 0; i < std::min<int>(cColors, kMaxEntries); ++i) {
        PBYTE pe = pli->pbPalette + 3 * i;
        const BYTE bRed = pe[0];
        pe[0] = ConvertColor(pe[2]);
        pe[1] = ConvertColor(pe[1]);
        pe[2] = ConvertColor(bRed);
    }
    PCHUNKHEADER pch = static_cast<PCHUNKHEADER>(RtAlloc(CB_CHUNKHEADER));
    pli->pChunk = pch;
    if (!pch) return FlicStatus::NoMemory;
    st = ReadAll(hf, pch, CB_CHUNKHEADER);
    if (st != FlicStatus::Ok || !IsImageChunk(pch)) return st;
    if (pch->type == FLI_COPY)
        pch->size = static_cast<USHORT>(ph->width * ph->height + CB_CHUNKHEADER);
    else if (static_cast<USHORT>(pch->size) < CB_CHUNKHEADER)
        return FlicStatus::FirstFrame;
    const USHORT cb = ChunkDataLength(pch);
    if (cb > 0) {
        pli->pbChunkData = static_cast<PBYTE>(RtAlloc(cb));
        if (!pli->pbChunkData) return FlicStatus::NoMemory;
        st = ReadAll(hf, pli->pbChunkData, cb);
        if (st != FlicStatus::Ok) return st;
    }
    return TellLoopPos(hf, &pli->ulLoopPos);
}

// Frame 1's chunks applied over a cleared picture (the image chunk's data
// block) and colour table, then handed back in the usual shape.
FlicStatus ApplyFrame1Chunks(HFILE hf, PFLICLEADIN pli, PCOLORTABLE pct, USHORT cbPicture) {
    const FLICHEADER* ph = pli->pHeader;
    std::memset(pli->pbChunkData, 0, cbPicture);
    std::memset(pct, 0, CB_COLORTABLE(kMaxEntries));
    ChangedRect rect;  // not used: frame 1 is drawn whole
    FlicStatus st = ApplyChunks(hf, ph->frame.chunks, FramePixels{pli->pbChunkData, ph->width, ph->height}, pct,
                                kMaxEntries, &rect);
    if (st == FlicStatus::Damaged) return FlicStatus::FirstFrame;
    if (st == FlicStatus::Ok) st = TellLoopPos(hf, &pli->ulLoopPos);
    if (st != FlicStatus::Ok) return st;
    std::memcpy(pli->pbPalette, reinterpret_cast<PBYTE>(pct) + COLORTABLE_ENTRY(0), kCbPalette);
    // the picture becomes the chunk's data: its rows in file order, top first
    for (int top = ph->height - 1, bottom = 0; bottom < top; --top, ++bottom) {
        PBYTE a = pli->pbChunkData + static_cast<ULONG>(ph->width) * static_cast<ULONG>(top);
        PBYTE b = pli->pbChunkData + static_cast<ULONG>(ph->width) * static_cast<ULONG>(bottom);
        std::swap_ranges(a, a + ph->width, b);
    }
    pli->pChunk->size = static_cast<USHORT>(cbPicture + CB_CHUNKHEADER);
    pli->pChunk->type = FLI_COPY;
    return FlicStatus::Ok;
}

// Frame 1 in another layout: walks its chunk list from its first chunk (the
// file pointer stands there) and hands the result back as a palette block and
// a FLI_COPY chunk.
FlicStatus WalkFirstFrame(HFILE hf, PFLICLEADIN pli) {
    const USHORT cbPicture = static_cast<USHORT>(pli->pHeader->width * pli->pHeader->height);
    pli->pbChunkData = static_cast<PBYTE>(RtAlloc(cbPicture));
    PCOLORTABLE pct = static_cast<PCOLORTABLE>(RtAlloc(CB_COLORTABLE(kMaxEntries)));
    pli->pbPalette = static_cast<PBYTE>(RtAlloc(kCbPalette));
    pli->pChunk = static_cast<PCHUNKHEADER>(RtAlloc(CB_CHUNKHEADER));
    FlicStatus st = pli->pbChunkData && pct && pli->pbPalette && pli->pChunk ? FlicStatus::Ok : FlicStatus::NoMemory;
    if (st == FlicStatus::Ok) st = ApplyFrame1Chunks(hf, pli, pct, cbPicture);
    RtFree(pct);
    return st;
}

// Everything ReadLeadIn does; on failure the caller releases frame 1's blocks.
FlicStatus ReadLeadInBlocks(HFILE hf, PFLICLEADIN pli) {
    FlicStatus st = ReadHeader(hf, pli);
    if (st != FlicStatus::Ok) return st;
    pli->usColors = ColorCount(pli->pHeader->depth);
    // Bytes read past frame 1's first chunk header, for moving back to it.
    LONG cbPastFirstChunk = CB_FLICHEADER - offsetof(FLICHEADER, chunk);
    if (IsUsualColorChunk(pli->pHeader)) {
        st = ReadUsualFrame1(hf, pli);
        if (st != FlicStatus::Ok || IsImageChunk(pli->pChunk)) return st;
        // an image chunk of another kind: frame 1 is walked instead
        FreeFrame1Blocks(pli);
        cbPastFirstChunk += 3 * pli->usColors + CB_CHUNKHEADER;
    }
    ULONG ulPos;
    if (DosChgFilePtr(hf, -cbPastFirstChunk, FILE_CURRENT, &ulPos) != NO_ERROR) return FlicStatus::CannotRead;
    return WalkFirstFrame(hf, pli);
}

}  // namespace

FlicStatus ReadLeadIn(HFILE hf, PFLICHEADER* ppHeader, PFLICLEADIN pli) {
    std::memset(pli, 0, sizeof *pli);
    pli->ppHeader = ppHeader;
    const FlicStatus st = ReadLeadInBlocks(hf, pli);
    if (st != FlicStatus::Ok) FreeFrame1Blocks(pli);  // only the lead-in block stays
    return st;
}

void FreeFrame1Blocks(PFLICLEADIN pli) {
    RtFree(pli->pbPalette);
    RtFree(pli->pChunk);
    RtFree(pli->pbChunkData);
    pli->pbPalette = nullptr;
    pli->pChunk = nullptr;
    pli->pbChunkData = nullptr;
}

void FreeLeadIn(PFLICLEADIN pli) {
    FreeFrame1Blocks(pli);
    RtFree(pli->pHeader);
    if (pli->ppHeader) *pli->ppHeader = nullptr;
    std::memset(pli, 0, sizeof *pli);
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

FlicStatus DecodeDeltaFrame(HFILE hf, PBYTE pbFrame, PRECTL prcl, const FLICHEADER* pHeader, PCOLORTABLE pct) {
    ChangedRect rect;
    FRAMEHEADER fh;
    FlicStatus st = ReadAll(hf, &fh, CB_FRAMEHEADER);
    if (st == FlicStatus::Ok)
        st = ApplyChunks(hf, fh.chunks, FramePixelsOf(pbFrame, pHeader), pct, EntriesOf(pHeader), &rect);
    *prcl = rect.rectFor(pHeader->width, pHeader->height);
    return st;
}

FlicStatus DecodeDeltaFrameBytes(const BYTE* pb, ULONG cb, PULONG pcbRecord, PBYTE pbFrame, PRECTL prcl,
                                 const FLICHEADER* pHeader, PCOLORTABLE pct) {
    ChangedRect rect;
    Reader r(pb, cb);
    FRAMEHEADER fh;
    FlicStatus st = r.copy(&fh, CB_FRAMEHEADER) ? FlicStatus::Ok : FlicStatus::Truncated;
    const FramePixels pic = FramePixelsOf(pbFrame, pHeader);
    for (int i = 0; st == FlicStatus::Ok && i < fh.chunks; ++i) {
        CHUNKHEADER ch;
        USHORT cbData = 0;
        const BYTE* pbData = nullptr;
        if (!r.copy(&ch, CB_CHUNKHEADER))
            st = FlicStatus::Truncated;
        else if (!DataLength(&ch, &cbData))
            st = FlicStatus::Damaged;
        else if (r.takeUpTo(cbData, &pbData) != cbData)
            st = FlicStatus::Truncated;
        else
            ApplyChunk(ch, Reader(pbData, cbData), pic, pct, EntriesOf(pHeader), &rect);
    }
    *pcbRecord = static_cast<ULONG>(r.tell());
    *prcl = rect.rectFor(pHeader->width, pHeader->height);
    return st;
}
