// The playing sequence over the lead-in reader and the two decoders.
#include "flic_sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"

namespace {

// Overwrites the record without releasing anything, so a sequence that is still open must go
// through FlicSeqClose first. The zeros let FlicSeqClose run on a sequence whose open failed at
// any point.
void Reset(PFLICSEQUENCE ps, PFLICHEADER* ppHeader) {
    std::memset(ps, 0, sizeof *ps);
    if (ppHeader) *ppHeader = nullptr;
}

// Where the reading stopped, for a message that says where a short file ends.
void NoteStopPos(PFLICSEQUENCE ps) {
    ULONG ul = 0;
    // Moving by 0 from the current position leaves the file pointer alone and only reports it. A
    // failed query gives 0.
    ps->ulStopPos = DosChgFilePtr(ps->hf, 0, FILE_CURRENT, &ul) == NO_ERROR ? ul : 0;
}

}  // namespace

FlicStatus FlicSeqOpenHandle(PFLICSEQUENCE ps, HFILE hf, PFLICHEADER* ppHeader) {
    Reset(ps, ppHeader);
    // The handle is stored before the first read, so that FlicSeqClose below also closes it when
    // the lead-in is refused.
    ps->hf = hf;
    const FlicStatus st = ReadLeadIn(hf, ppHeader, &ps->leadIn);
    if (st != FlicStatus::Ok) {
        // Both notes must come before FlicSeqClose: the stop position needs the open handle, and
        // the refusal is copied out of the lead-in block that closing releases.
        NoteStopPos(ps);
        if (const FLICHEADER* ph = ps->leadIn.pHeader)
            ps->refusal = FLICREFUSAL{ph->magic, ph->depth, ph->width, ph->height};
        FlicSeqClose(ps);
    }
    return st;
}

FlicStatus FlicSeqOpen(PFLICSEQUENCE ps, PCSZ pszName, PFLICHEADER* ppHeader) {
    Reset(ps, ppHeader);
    if (pszName == nullptr) return FlicStatus::CannotOpen;
    HFILE hf = 0;
    if (FlicIsResourceName(pszName)) {
        hf = OpenEmbeddedFlic(RT_FLIC, FlicResourceIdFromName(pszName + 1));
        if (hf == 0) return FlicStatus::NoSuchResource;
    } else {
        USHORT usAction = 0;
        const USHORT rc = DosOpen(pszName, &hf, &usAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                                  OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0);
        if (rc != NO_ERROR || hf == 0) {
            // Kept for OpenErrorText. It stays 0 when DosOpen succeeds but gives no handle, and
            // the message is then the plain "cannot open".
            ps->usOpenError = rc;
            return FlicStatus::CannotOpen;
        }
    }
    return FlicSeqOpenHandle(ps, hf, ppHeader);
}

// Needs a sequence opened with Ok, because the lead-in block is used untested, and runs once per
// open: it releases frame 1's blocks at its end and would replace the buffers it allocated.
BOOL FlicSeqFirstFrame(PFLICSEQUENCE ps) {
    PFLICLEADIN pli = &ps->leadIn;
    const FLICHEADER* ph = pli->pHeader;
    // The lead-in reader keeps width x height within 16 bits.
    const ULONG cbFrame = static_cast<ULONG>(ph->width) * static_cast<ULONG>(ph->height);
    ps->pbFrame = static_cast<PBYTE>(RtAlloc(cbFrame));
    if (ps->pbFrame == nullptr) return FALSE;
    std::memset(ps->pbFrame, 0, cbFrame);
    DecodeFirstFrame(ps->pbFrame, pli->pbChunkData, ph, pli->pChunk);

    // For 256 colours this is 15 + 768 = 783 bytes: 12 fixed, 768 of entries and 3 spare.
    const ULONG cbTable = CB_COLORTABLE(pli->usColors);
    ps->pct = static_cast<PCOLORTABLE>(RtAlloc(cbTable));
    if (ps->pct == nullptr) return FALSE;
    std::memset(ps->pct, 0, cbTable);
    ps->pct->cbFix = CB_COLORTABLE_FIX;
    ps->pct->cx = static_cast<USHORT>(ph->width);
    ps->pct->cy = static_cast<USHORT>(ph->height);
    ps->pct->cPlanes = 1;
    ps->pct->cBitCount = ph->depth;
    // The palette block is already widened and in blue, green, red order, so it is copied as it
    // stands. This has to precede FreeFrame1Blocks, which releases it.
    std::memcpy(reinterpret_cast<PBYTE>(ps->pct) + COLORTABLE_ENTRY(0), pli->pbPalette, 3u * pli->usColors);
    FreeFrame1Blocks(pli);
    ps->sFrame = 0;
    return TRUE;
}

namespace {

// The frame counter; TRUE when the ring frame was the last one, so that the
// next record is frame 2's again, at the loop position.
BOOL CountFrame(PFLICSEQUENCE ps) {
    // The ring frame brings back frame 1's image; frame 2 follows it again.
    if (ps->leadIn.pHeader->frames > ps->sFrame) {
        // With frames = 3 the counter runs 1, 2, 3 over the first three steps, the third being the
        // ring frame; the fourth step falls through to the restart.
        ++ps->sFrame;
        return FALSE;
    }
    // Restarts at 1, not 0, because the step being counted already decodes frame 2. With frames at
    // 0 or less, every step comes here.
    ps->sFrame = 1;
    return TRUE;
}

}  // namespace

FlicStatus FlicSeqNextFrame(PFLICSEQUENCE ps, PRECTL prcl) {
    if (CountFrame(ps)) {
        ULONG ulPos = 0;
        if (DosChgFilePtr(ps->hf, static_cast<LONG>(ps->leadIn.ulLoopPos), FILE_BEGIN, &ulPos) != NO_ERROR) {
            // Nothing has been decoded, so the caller gets the empty rectangle and redraws no
            // rows.
            const FLICHEADER* ph = ps->leadIn.pHeader;
            *prcl = RECTL{ph->width, ph->height, 0, 0};
            NoteStopPos(ps);
            return FlicStatus::CannotRead;
        }
    }
    // No seek is needed within a cycle, since each decoded record leaves the file pointer at the
    // next one. The step stays counted even if decoding fails.
    const FlicStatus st = DecodeDeltaFrame(ps->hf, ps->pbFrame, prcl, ps->leadIn.pHeader, ps->pct);
    if (st != FlicStatus::Ok) NoteStopPos(ps);
    return st;
}

FlicStatus FlicSeqNextFrameBytes(PFLICSEQUENCE ps, const BYTE* pbFile, ULONG cbFile, PULONG pulPos, PRECTL prcl) {
    if (CountFrame(ps)) *pulPos = ps->leadIn.ulLoopPos;
    // Keeps the pointer inside the mapping and the remaining length from wrapping: position 1200
    // in a 1000-byte file becomes 1000 with 0 bytes left, which the decoder reports as Truncated.
    const ULONG ulPos = std::min(*pulPos, cbFile);
    ULONG cbRecord = 0;
    const FlicStatus st = DecodeDeltaFrameBytes(pbFile + ulPos, cbFile - ulPos, &cbRecord, ps->pbFrame, prcl,
                                                ps->leadIn.pHeader, ps->pct);
    *pulPos = ulPos + cbRecord;
    // Taken from the memory position, as the file handle does not move here.
    if (st != FlicStatus::Ok) ps->ulStopPos = *pulPos;
    return st;
}

// Leaves usOpenError, ulStopPos and refusal untouched, so FlicStatusText can still explain a
// failure after closing. Clearing the handle and pointers is what makes a second call harmless.
void FlicSeqClose(PFLICSEQUENCE ps) {
    if (ps->hf != 0) DosClose(ps->hf);
    ps->hf = 0;
    FreeLeadIn(&ps->leadIn);
    RtFree(ps->pbFrame);
    ps->pbFrame = nullptr;
    RtFree(ps->pct);
    ps->pct = nullptr;
}

namespace {

const char* OpenErrorText(USHORT rc) {
    switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "cannot open: no such file";
    case ERROR_PATH_NOT_FOUND: return "cannot open: no such folder";
    case ERROR_ACCESS_DENIED: return "cannot open: access denied (or not a file)";
    case ERROR_SHARING_VIOLATION: return "cannot open: in use by another program";
    case ERROR_TOO_MANY_OPEN_FILES: return "cannot open: too many open files";
    case ERROR_FILENAME_EXCED_RANGE: return "cannot open: name too long";
    case ERROR_NOT_ENOUGH_MEMORY: return "cannot open: not enough memory";
    default: return "cannot open";
    }
}

}  // namespace

void FlicStatusText(FlicStatus st, const FLICSEQUENCE* ps, char* psz, size_t cb) {
    const FLICREFUSAL r = ps ? ps->refusal : FLICREFUSAL{};
    // There is no default, so a new FlicStatus value needs its own case here, or psz is left
    // unwritten. Text longer than cb is cut by snprintf.
    switch (st) {
    case FlicStatus::Ok: std::snprintf(psz, cb, "ok"); break;
    case FlicStatus::CannotOpen: std::snprintf(psz, cb, "%s", OpenErrorText(ps ? ps->usOpenError : 0)); break;
    case FlicStatus::NoSuchResource: std::snprintf(psz, cb, "no such animation stored in this program"); break;
    case FlicStatus::NoMemory: std::snprintf(psz, cb, "not enough memory"); break;
    case FlicStatus::CannotRead: std::snprintf(psz, cb, "cannot be read"); break;
    case FlicStatus::Truncated: std::snprintf(psz, cb, "truncated"); break;
    case FlicStatus::NotFli:
        std::snprintf(psz, cb, "not an FLI animation (magic 0x%04X, 0xAF11 expected)", r.usMagic);
        break;
    case FlicStatus::Depth: std::snprintf(psz, cb, "cannot play %u bits per pixel (8 expected)", r.usDepth); break;
    case FlicStatus::PictureSize:
        std::snprintf(psz, cb, "cannot play a %d x %d picture (at most 65,535 pixels)", r.sWidth, r.sHeight);
        break;
    case FlicStatus::FirstFrame: std::snprintf(psz, cb, "frame 1 is damaged"); break;
    case FlicStatus::Damaged: std::snprintf(psz, cb, "damaged"); break;
    }
}
