// Control operations on the player record. They run on the control's thread
// and talk to the playback thread only through the state word and the
// semaphores of the record, in the orders given in player.h.
#include <atomic>
#include <cstdio>

#include "player.h"

namespace {

// The record's cells are also reached through std::atomic_ref by the kernel's
// semaphore calls; writing them the same way keeps every access atomic.
void ClearCell(SEMCELL& cell) { std::atomic_ref<SEMCELL>(cell).store(0, std::memory_order_relaxed); }

}  // namespace

void InitPlayer(PFLICDATA pfd) {
    ClearCell(pfd->semSignal);
    ClearCell(pfd->semPause);
    ClearCell(pfd->semPaint);
    ClearCell(pfd->semStop);
    pfd->hsemSignal = &pfd->semSignal;
    pfd->hsemPause = &pfd->semPause;
    pfd->hsemPaint = &pfd->semPaint;
    pfd->hsemStop = &pfd->semStop;
    pfd->pHeader = nullptr;
    pfd->hbm = NULLHANDLE;
    pfd->ulFramesShown.store(0);
    pfd->tidThread = 0;
    pfd->usState.store(pfd->pszName ? FLS_PLAYING : FLS_STOPPED);
}

BOOL StartPlayer(PFLICDATA pfd) {
    DosSemSet(pfd->hsemSignal);
    // Armed before the thread exists, so a stop request is never lost.
    DosSemSet(pfd->hsemStop);
    pfd->ulFramesShown.store(0);
    pfd->stRefusal = FlicStatus::Ok;
    const int tid = BeginThread(PlayThread, CB_PLAYSTACK, pfd);
    if (tid == -1) {
        pfd->usState.store(FLS_STOPPED);
        DosSemClear(pfd->hsemSignal);
        return FALSE;
    }
    pfd->tidThread = tid;
    DosSemWait(pfd->hsemSignal, SEM_INDEFINITE_WAIT);
    return TRUE;
}

void StopPlayer(PFLICDATA pfd) {
    if (pfd->usState.load() == FLS_PAUSED) {
        pfd->usState.store(FLS_PLAYING);
        DosSemClear(pfd->hsemPause);
    }
    if (pfd->usState.load() == FLS_STOPPED) return;
    // The signal is set before the stop is requested: the thread clears it
    // only after it has seen FLS_STOPPING, so that clearing is never lost.
    DosSemSet(pfd->hsemSignal);
    pfd->usState.store(FLS_STOPPING);
    // Ends a wait for the next tick (or for the end, when the thread cannot
    // play on); the thread still draws the frame it has in hand.
    DosSemClear(pfd->hsemStop);
    // A read of the animation that does not return (a stalled mount) would
    // hold the stop as long: where the system allows it, that read fails now.
    RtInterruptReads(pfd->tidThread);
    DosSemWait(pfd->hsemSignal, SEM_INDEFINITE_WAIT);
}

BOOL RestartPlayer(PFLICDATA pfd) {
    StopPlayer(pfd);
    pfd->usState.store(pfd->pszName ? FLS_PLAYING : FLS_STOPPED);
    ClearCell(pfd->semSignal);
    ClearCell(pfd->semPause);
    ClearCell(pfd->semPaint);
    ClearCell(pfd->semStop);
    if (pfd->pszName) StartPlayer(pfd);
    return TRUE;
}

BOOL PausePlayer(PFLICDATA pfd) {
    if (pfd->usState.load() == FLS_STOPPED) return FALSE;
    // The gate closes before the state says paused, so a thread that sees
    // FLS_PAUSED always finds it closed.
    DosSemSet(pfd->hsemPause);
    pfd->usState.store(FLS_PAUSED);
    return TRUE;
}

BOOL ResumePlayer(PFLICDATA pfd) {
    if (pfd->usState.load() != FLS_PAUSED) return FALSE;
    pfd->usState.store(FLS_PLAYING);
    DosSemClear(pfd->hsemPause);
    return TRUE;
}

void FormatTimerSemName(PSZ pszName, PID pid, TID tid) {
    std::snprintf(pszName, CCH_TIMERSEMNAME, "\\sem\\FLIC%02d%02d.sem", static_cast<int>(pid), static_cast<int>(tid));
}
