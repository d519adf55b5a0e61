// The playing sequence over the decoders, the one road that the playback
// thread, flicdump, the tests, the fuzz targets and the benchmarks all take:
//
//   FlicSeqOpen       the name (a file, or "#" and the id of an animation
//                     stored in the executable), the lead-in and frame 1's
//                     blocks; the reason when the animation cannot be played
//   FlicSeqFirstFrame a cleared frame buffer, frame 1 decoded into it and the
//                     colour table built; frame 1's blocks released
//   FlicSeqNextFrame  one frame step: the frame counter, or after the ring
//                     frame the seek back to the loop position; then the
//                     delta decoder
//   FlicSeqClose      the file closed, the lead-in, frame buffer and colour
//                     table released, in that order
//
// The player puts its own platform calls between these steps (the bitmap
// after the open, the upload after frame 1, a tick and a draw per step).
#pragma once

#include <cstddef>

#include "api/types.h"
#include "flic_decode.h"

struct FLICSEQUENCE {
    HFILE hf;             // 0: none open
    USHORT usOpenError;   // DosOpen's result when the file could not be opened
    ULONG ulStopPos;      // the file pointer where the read that failed stopped (a refusal's or a frame's)
    FLICREFUSAL refusal;  // what the refused lead-in held
    FLICLEADIN leadIn;    // the lead-in (published where FlicSeqOpen was told) and, until frame 1, its blocks
    PBYTE pbFrame;        // width x height palette indices, rows bottom-up
    PCOLORTABLE pct;
    SHORT sFrame;  // frame counter: 0 after frame 1, then 1 to frames, once a cycle
};
typedef FLICSEQUENCE* PFLICSEQUENCE;

// Opens the animation pszName designates and reads its lead-in and frame 1.
// *ps is set in full. ppHeader, when not null, receives the lead-in block the
// moment it exists (the player's record) and is reset to null when it is
// released. On any status but Ok everything is released again (the file is
// closed) and FlicSeqClose has nothing left to do.
FlicStatus FlicSeqOpen(PFLICSEQUENCE ps, PCSZ pszName, PFLICHEADER* ppHeader = nullptr);
// The same over an open handle positioned at the animation's first byte; the
// sequence owns the handle from here on, also on failure.
FlicStatus FlicSeqOpenHandle(PFLICSEQUENCE ps, HFILE hf, PFLICHEADER* ppHeader = nullptr);

// Frame buffer (cleared to colour 0, so a first image that ends early leaves
// the rest in colour 0), frame 1 and the colour table. FALSE when a block
// cannot be had; FlicSeqClose still releases what exists.
BOOL FlicSeqFirstFrame(PFLICSEQUENCE ps);

// One step of the frame loop. *prcl is always set. Ok, or why the frame cannot
// be read whole (see DecodeDeltaFrame; CannotRead also for a failed seek back
// to the loop position); ulStopPos then tells where the reading stopped.
FlicStatus FlicSeqNextFrame(PFLICSEQUENCE ps, PRECTL prcl);

// The same step over the animation's bytes in memory (a mapped file: pbFile
// holds its cbFile bytes): *pulPos is where the next record begins, the loop
// position after frame 1, and moves on past the record decoded. The file
// handle is neither read nor moved; the status is FlicSeqNextFrame's.
FlicStatus FlicSeqNextFrameBytes(PFLICSEQUENCE ps, const BYTE* pbFile, ULONG cbFile, PULONG pulPos, PRECTL prcl);

// Releases everything that exists: the file, the lead-in record, the frame
// buffer and the colour table. May be called more than once.
void FlicSeqClose(PFLICSEQUENCE ps);

// The reason for a status, as one line of text ("truncated", "cannot be read",
// "not an FLI animation (magic 0x1234, 0xAF11 expected)", ...), with the
// details of the refused lead-in that ps keeps (ps may be null).
void FlicStatusText(FlicStatus st, const FLICSEQUENCE* ps, char* psz, size_t cb);
