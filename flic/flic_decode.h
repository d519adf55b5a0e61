// Reading and decoding FLI animations: the lead-in with frame 1's palette and
// image chunk, the first frame, and every later frame.
//
// The playback thread uses them in this order:
//
//   FLICLEADIN li; ReadLeadIn(hf, &pfd->pHeader, &li)
//       -> not Ok: FreeLeadIn(&li), end the player
//   pbFrame = RtAlloc(width * height)
//   DecodeFirstFrame(pbFrame, li.pbChunkData, li.pHeader, li.pChunk)
//   pct = RtAlloc(CB_COLORTABLE(li.usColors)); fixed part; copy li.pbPalette
//   FreeFrame1Blocks(&li)
//   per frame tick: after the ring frame DosChgFilePtr(hf, li.ulLoopPos, FILE_BEGIN, ...), then
//   DecodeDeltaFrame(hf, pbFrame, &rcl, li.pHeader, pct)
//   at the end: FreeLeadIn(&li)
//
// Every block is allocated with RtAlloc and released with RtFree.
// Reading goes through DosRead and DosChgFilePtr only.
//
// Frame 1 that is not laid out as FLI files have it. The usual frame 1 is a
// FLI_COLOR chunk of 778 bytes holding one packet (skip 0, count 0: all 256
// colours) followed by one FLI_BRUN or FLI_COPY chunk, and nothing else; the
// lead-in's reading takes it apart by position. When ReadLeadIn finds another
// layout (a first chunk that is not such a colour chunk, a chunk count other
// than 2, or an image chunk of another type), it moves back to frame 1's first
// chunk and walks the chunk list instead, applying every chunk in order as the
// delta decoder does, over a cleared picture and a cleared colour table. It
// then hands the result back in the usual shape, so the caller's sequence
// above stays the same: the palette block holds the resulting entries, the
// image chunk is a FLI_COPY chunk (size width * height + 6, computed in 16
// bits) whose data are the resulting picture's lines, top line first, and the
// loop position is the file pointer after frame 1's last chunk.
#pragma once

#include "api/types.h"
#include "flic_format.h"

// Why an animation cannot be opened or played.
enum class FlicStatus {
    Ok,
    CannotOpen,      // the file cannot be opened
    NoSuchResource,  // a "#" name without such an animation in the program
    NoMemory,
    CannotRead,   // a read failed
    Truncated,    // the file ends inside the lead-in or frame 1
    NotFli,       // magic is not FLI_MAGIC
    Depth,        // depth is not 8
    PictureSize,  // width or height 0 or less, or more than 65,535 pixels
    FirstFrame,   // frame 1, walked by its chunk list, is damaged
    Damaged,      // a later frame's chunk list is damaged (a chunk size below 6)
};

// The lead-in fields behind a refusal, kept after its block is gone.
struct FLICREFUSAL {
    USHORT usMagic;
    USHORT usDepth;
    SHORT sWidth;
    SHORT sHeight;
};

// What ReadLeadIn hands over: the lead-in block, which lives as long as the
// player, and frame 1's blocks, which live until frame 1 and the colour table
// are built. A zeroed record holds nothing.
struct FLICLEADIN {
    PFLICHEADER pHeader;    // CB_FLICHEADER bytes, allocated before they are read
    PFLICHEADER* ppHeader;  // where pHeader is published as well (the player's record); may be null
    USHORT usColors;        // colour count
    PBYTE pbPalette;        // usColors x 3 bytes: blue, green, red, widened by ConvertColor
    PCHUNKHEADER pChunk;    // frame 1's image chunk head, its size corrected to width * height + 6 for FLI_COPY
    PBYTE pbChunkData;      // its data, ChunkDataLength bytes; null when that is 0
    ULONG ulLoopPos;        // absolute file position where frame 2 begins
};
typedef FLICLEADIN* PFLICLEADIN;

// Reads the lead-in of the animation at the file pointer of hf, tests it, reads
// frame 1's palette and image chunk and notes the loop position, into *pli
// (set in full). ppHeader, when not null, receives the lead-in block the moment
// it is allocated, before it is read.
//
// Refuses, with only the lead-in block left in *pli (pHeader null when even
// that cannot be had), when: a read gives fewer bytes than asked; magic is not
// FLI_MAGIC; depth is not 8; width or height is 0 or less; width x height
// exceeds 65,535; the image chunk's size is below 6 (not for FLI_COPY, whose
// size is not used); an allocation fails; or frame 1, walked by its chunk
// list, cannot be decoded. The status says which: these checks live here only.
// The caller releases the record with FreeLeadIn whatever the status.
FlicStatus ReadLeadIn(HFILE hf, PFLICHEADER* ppHeader, PFLICLEADIN pli);

// Releases frame 1's blocks (palette, image chunk head and data), once used.
void FreeFrame1Blocks(PFLICLEADIN pli);
// Releases every block of the record, the lead-in included, and resets the
// published pointer to null. May be called more than once.
void FreeLeadIn(PFLICLEADIN pli);

// Decodes frame 1's image chunk (FLI_BRUN or FLI_COPY) into the frame buffer
// (width x height bytes, bottom-up). pbData holds the chunk's data,
// ChunkDataLength(pChunk) bytes. Other chunk types write nothing. Nothing is
// written outside the frame buffer and nothing read past the data: packets that
// run past the end of a line are cut at it, and decoding stops where the data
// end.
void DecodeFirstFrame(PBYTE pbFrame, const BYTE* pbData, const FLICHEADER* pHeader, const CHUNKHEADER* pChunk);

// Reads the frame record at the file pointer of hf and applies it: FLI_COLOR
// chunks to the colour table's entries, FLI_LC chunks to the changed lines,
// FLI_BRUN and FLI_COPY chunks as whole pictures and FLI_BLACK as a picture of
// colour 0; other chunk types are read and passed over. Every chunk is read by
// its size: a FLI_COPY chunk copies the lines it holds, top line first, and
// leaves the rows it does not reach. On return the file pointer stands at the
// next frame record.
//
// *prcl is always set in full: the dirty rectangle in the frame buffer's
// bottom-up coordinates, right and top exclusive, inside the frame; its empty
// form is (width, height, 0, 0). A colour chunk or a whole-picture chunk makes
// the whole frame dirty.
//
// Ok, or why the frame cannot be read whole: CannotRead (a read fails),
// Truncated (a read gives fewer bytes than asked), Damaged (a chunk's size is
// below 6) or NoMemory (a chunk's block cannot be had). The frame buffer and
// the colour table then hold everything applied before the failure and *prcl
// covers it.
FlicStatus DecodeDeltaFrame(HFILE hf, PBYTE pbFrame, PRECTL prcl, const FLICHEADER* pHeader, PCOLORTABLE pct);

// The same for a frame record already in memory (a mapped file): pb holds cb
// bytes from the record's first byte on. *pcbRecord receives how many of them
// the record took (its header and each chunk by its size), which is where the
// next record begins; a record that runs past cb is Truncated, as a short read is.
FlicStatus DecodeDeltaFrameBytes(const BYTE* pb, ULONG cb, PULONG pcbRecord, PBYTE pbFrame, PRECTL prcl,
                                 const FLICHEADER* pHeader, PCOLORTABLE pct);
