// The playback thread: opens the named animation, keeps its current frame in
// a memory bitmap of its own, and draws every change into the control window
// through the control's cached presentation space, one frame per timer tick.
//
// Everything the thread opens or allocates belongs to it; only the lead-in
// (pHeader) and the bitmap handle (hbm) are published in the record, and both
// are made and released only while the control's thread waits in StartPlayer
// or StopPlayer.
//
// Failures before the start signal end the thread through PlayerFail, with
// everything made so far released. After the start signal the thread never
// ends on its own: when it cannot go on (a frame that cannot be read whole, no
// timer), it keeps its last good picture and waits for the stop request,
// while the control goes on pausing and resuming the record as usual.
#include "flic_sequence.h"
#include "player.h"

namespace {

// What the thread holds, released in the reverse order of its making.
struct PLAYER {
    PFLICDATA pfd;
    FLICSEQUENCE seq;  // file, lead-in (published in pfd->pHeader), frame buffer, colour table
    HAB hab;
    HDC hdc;
    HPS hpsMem;
    HBITMAP hbm;  // selected into hpsMem when fSelected
    BOOL fSelected;
    HSYSSEM hsemTimer;  // null when it could not be had
    HTIMER htimer;
    BOOL fTimer;  // htimer runs
};

// Releases the off-screen image (what exists of it).
void ReleaseImage(PLAYER* pp) {
    if (pp->hbm != NULLHANDLE) {
        if (pp->fSelected) GpiSetBitmap(pp->hpsMem, NULLHANDLE);
        GpiDeleteBitmap(pp->hbm);
        pp->hbm = NULLHANDLE;
        pp->fSelected = FALSE;
    }
    if (pp->hpsMem != NULLHANDLE) GpiDestroyPS(pp->hpsMem);
    pp->hpsMem = NULLHANDLE;
    if (pp->hdc != NULLHANDLE) DevCloseDC(pp->hdc);
    pp->hdc = NULLHANDLE;
    if (pp->hab != NULLHANDLE) WinTerminate(pp->hab);
    pp->hab = NULLHANDLE;
}

// Why the start failed, kept in the record for the control's owner.
void NoteRefusal(PLAYER* pp, FlicStatus st) {
    pp->pfd->stRefusal = st;
    pp->pfd->seqRefused = pp->seq;
}

// Start-up failure after the lead-in (the image or a block cannot be had):
// release what the start-up made, then leave through PlayerFail.
[[noreturn]] void FailStartup(PLAYER* pp) {
    FlicSeqClose(&pp->seq);
    NoteRefusal(pp, FlicStatus::NoMemory);
    ReleaseImage(pp);
    PlayerFail(0, pp->pfd);
}

// Everything up to the start signal: the animation open and read, frame 1 in
// the bitmap. Returns only on success; on failure the thread ends here.
void StartUp(PLAYER* pp) {
    PFLICDATA pfd = pp->pfd;

    // A refused animation leaves nothing open: the file is closed, the lead-in gone.
    const FlicStatus st = FlicSeqOpen(&pp->seq, pfd->pszName, &pfd->pHeader);
    if (st != FlicStatus::Ok) {
        NoteRefusal(pp, st);
        PlayerFail(0, pfd);
    }
    const FLICHEADER* pHeader = pfd->pHeader;
    const USHORT cx = static_cast<USHORT>(pHeader->width);
    const USHORT cy = static_cast<USHORT>(pHeader->height);

    pp->hab = WinInitialize(0);
    if (pp->hab == NULLHANDLE) FailStartup(pp);
    pp->hdc = DevOpenDC(pp->hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    if (pp->hdc == NULLHANDLE) FailStartup(pp);
    SIZEL sizl = {cx, cy};
    pp->hpsMem = GpiCreatePS(pp->hab, pp->hdc, &sizl, PU_PELS | GPIA_ASSOC);
    if (pp->hpsMem == NULLHANDLE) FailStartup(pp);
    BITMAPINFOHEADER bmih = {CB_COLORTABLE_FIX, cx, cy, 1, pHeader->depth};
    pp->hbm = GpiCreateBitmap(pp->hpsMem, &bmih, 0, nullptr, nullptr);
    if (pp->hbm == HBM_ERROR) pp->hbm = NULLHANDLE;
    if (pp->hbm == NULLHANDLE) FailStartup(pp);
    pfd->hbm = pp->hbm;
    if (GpiSetBitmap(pp->hpsMem, pp->hbm) == HBM_ERROR) FailStartup(pp);
    pp->fSelected = TRUE;

    if (!FlicSeqFirstFrame(&pp->seq)) FailStartup(pp);
    if (GpiSetBitmapBits(pp->hpsMem, 0, cy, pp->seq.pbFrame, pp->seq.pct) == GPI_ALTERROR) FailStartup(pp);
}

// Opens (or makes) this thread's timer semaphore and starts the frame timer.
// FALSE when either cannot be had.
BOOL StartTimer(PLAYER* pp) {
    PIDINFO pidi = {};
    DosGetPID(&pidi);
    CHAR szName[CCH_TIMERSEMNAME];
    FormatTimerSemName(szName, pidi.pid, pidi.tid);
    HSYSSEM hsem = nullptr;
    if (DosOpenSem(&hsem, szName) != NO_ERROR) {
        hsem = nullptr;
        if (DosCreateSem(CSEM_PUBLIC, &hsem, szName) != NO_ERROR) return FALSE;
    }
    pp->hsemTimer = hsem;
    // Set, so that the first wait lasts until the first tick.
    DosSemSet(hsem);
    // A negative speed asks for an interval of about 49.7 days; a stop request
    // still ends every tick wait.
    const ULONG ulInterval = static_cast<ULONG>(FrameInterval(pp->pfd->pHeader->speed));
    if (DosTimerStart(ulInterval, hsem, &pp->htimer) != NO_ERROR) return FALSE;
    pp->fTimer = TRUE;
    return TRUE;
}

// Waits for the next tick and takes it (the timer's semaphore is set again), or
// until the stop request. Ticks that came meanwhile are taken as one. FALSE
// when the wait itself cannot be made.
BOOL WaitTick(PLAYER* pp) {
    PFLICDATA pfd = pp->pfd;
    MUXSEMLIST msl = {};
    msl.cmxs = 2;
    msl.amxs[0].hsem = pp->hsemTimer;
    msl.amxs[1].hsem = pfd->hsemStop;
    for (;;) {
        USHORT usIndex = 0;
        if (DosMuxSemWait(&usIndex, &msl, SEM_INDEFINITE_WAIT) != NO_ERROR) return FALSE;
        if (DosSemRequest(pp->hsemTimer, SEM_IMMEDIATE_RETURN) == NO_ERROR) return TRUE;
        if (DosSemWait(pfd->hsemStop, SEM_IMMEDIATE_RETURN) == NO_ERROR) return TRUE;
    }
}

// The thread cannot go on playing: the picture stays as it is and the thread
// waits, without a tick, for the stop request.
void Hold(PLAYER* pp) { DosSemWait(pp->pfd->hsemStop, SEM_INDEFINITE_WAIT); }

void DrawFrame(PLAYER* pp, const RECTL& rcl) {
    PFLICDATA pfd = pp->pfd;
    RECTL rclSrc = rcl;
    POINTL ptlDst = {rcl.xLeft, rcl.yBottom};
    DosSemRequest(pfd->hsemPaint, SEM_INDEFINITE_WAIT);
    WinDrawBitmap(pfd->hps, pfd->hbm, &rclSrc, &ptlDst, 0, 0, DBM_IMAGEATTRS);
    pfd->ulFramesShown.fetch_add(1);
    DosSemClear(pfd->hsemPaint);
}

void FrameLoop(PLAYER* pp) {
    PFLICDATA pfd = pp->pfd;
    const FLICHEADER* pHeader = pfd->pHeader;
    const ULONG cx = static_cast<USHORT>(pHeader->width);
    for (;;) {
        const USHORT usState = pfd->usState.load();
        if (usState == FLS_STOPPING) return;
        // After the gate opens the frame goes on without a second look at the
        // state: a stop of a paused player still shows one more frame.
        if (usState == FLS_PAUSED) DosSemWait(pfd->hsemPause, SEM_INDEFINITE_WAIT);

        RECTL rcl;
        if (FlicSeqNextFrame(&pp->seq, &rcl) != FlicStatus::Ok) {
            // The bitmap still holds the last frame that was read whole.
            Hold(pp);
            return;
        }
        const BOOL fDirty = rcl.yTop > rcl.yBottom && rcl.xRight > rcl.xLeft;
        if (fDirty) {
            GpiSetBitmapBits(pp->hpsMem, rcl.yBottom, rcl.yTop - rcl.yBottom,
                             pp->seq.pbFrame + cx * static_cast<ULONG>(rcl.yBottom), pp->seq.pct);
        }
        if (!WaitTick(pp)) {
            // No pacing: show the frame in hand and keep it.
            if (fDirty) DrawFrame(pp, rcl);
            Hold(pp);
            return;
        }
        if (fDirty)
            DrawFrame(pp, rcl);
        else
            pfd->ulFramesShown.fetch_add(1);
    }
}

// Releases everything in the reverse order of its making, then gives the stop
// signal. The record is not touched after the signal.
[[noreturn]] void CleanUp(PLAYER* pp) {
    PFLICDATA pfd = pp->pfd;
    // The semaphore goes before the timer: the timer keeps its own reference.
    if (pp->hsemTimer != nullptr) DosCloseSem(pp->hsemTimer);
    if (pp->fTimer) DosTimerStop(pp->htimer);
    // the file, the lead-in (pHeader null again), the frame buffer, the colour table
    FlicSeqClose(&pp->seq);
    ReleaseImage(pp);
    pfd->usState.store(FLS_STOPPED);
    DosSemClear(pfd->hsemSignal);
    EndThread();
}

}  // namespace

void PlayThread(PVOID pArg) {
    PLAYER player = {};
    player.pfd = static_cast<PFLICDATA>(pArg);
    PFLICDATA pfd = player.pfd;

    StartUp(&player);

    // Start signal: the first frame is in the bitmap. StartPlayer returns.
    DosSemClear(pfd->hsemSignal);

    DosSemRequest(pfd->hsemPaint, SEM_INDEFINITE_WAIT);
    POINTL ptl = {0, 0};
    WinDrawBitmap(pfd->hps, pfd->hbm, nullptr, &ptl, 0, 0, DBM_NORMAL);
    pfd->ulFramesShown.store(1);
    DosSemClear(pfd->hsemPaint);

    if (StartTimer(&player))
        FrameLoop(&player);
    else
        Hold(&player);
    CleanUp(&player);
}

void PlayerFail(HFILE hf, PFLICDATA pfd) {
    if (hf != 0) DosClose(hf);
    if (pfd->pHeader != nullptr) RtFree(pfd->pHeader);
    pfd->pHeader = nullptr;
    pfd->usState.store(FLS_STOPPED);
    DosSemClear(pfd->hsemSignal);
    EndThread();
}
