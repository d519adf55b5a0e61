// The playback engine: the player record that a "FLIC CLASS" control shares
// with its playback thread, the operations that start, stop, restart, pause
// and resume a player, and the playback thread itself.
//
// Threads. The six operations run on the thread that owns the control. The
// playback thread (PlayThread) exists from StartPlayer to the end of the
// StopPlayer that ends it. The two threads talk only through the record: the
// state word and the RAM semaphores below. There is no lock on the state: it
// is one atomic 16-bit word, written in fixed orders (a semaphore is set before
// the state that makes the other thread clear it; the playback thread writes
// its final state before its last signal and touches the record no more).
//
// Start and stop are synchronous: StartPlayer returns once the new thread has
// its first frame in its bitmap (or has failed), StopPlayer once the thread has
// released everything. A stop request also cuts the wait for the next tick
// short, so StopPlayer returns within about one decode and one draw whatever
// the animation's speed; the frame in progress is still drawn first.
#pragma once

#include <atomic>

#include "api/api.h"
#include "flic_format.h"
#include "flic_sequence.h"

// ---- player states (usState) -----------------------------------------------
constexpr USHORT FLS_PLAYING = 0;   // the thread plays, or is about to be started
constexpr USHORT FLS_STOPPING = 1;  // stop requested; the thread ends at the top of its loop
constexpr USHORT FLS_PAUSED = 3;    // the thread waits at the pause gate (2 is not used)
constexpr USHORT FLS_STOPPED = 4;   // no playback thread exists for the record

// Stack asked for the playback thread; the run time raises it to its minimum.
constexpr ULONG CB_PLAYSTACK = 0x1770;

// ---- the player record ------------------------------------------------------
// The first eleven fields are the record's published layout; each semaphore
// cell is immediately followed by its handle, the cell's address.
struct FLICDATA {
    PFLICHEADER pHeader;          // lead-in of the loaded animation; null when none
    std::atomic<USHORT> usState;  // FLS_*
    PSZ pszName;                  // file name or "#id"; owned by the control
    HPS hps;                      // the control's cached presentation space
    SEMCELL semSignal;            // start and stop handshake (event)
    HSEM hsemSignal;
    SEMCELL semPause;  // pause gate
    HSEM hsemPause;
    SEMCELL semPaint;  // drawing lock around every draw through hps
    HSEM hsemPaint;
    HBITMAP hbm;  // the thread's frame bitmap; valid while pHeader is set

    // Stop request: set by StartPlayer for the new thread, cleared by
    // StopPlayer together with FLS_STOPPING. The thread waits for its tick and,
    // when it cannot play on, for the end of its life on this cell too.
    SEMCELL semStop;
    HSEM hsemStop;
    // Frames shown by the current thread: 1 once frame 1 is drawn, then one
    // more for every tick. For a frame that draws, the count goes up while the
    // thread still holds hsemPaint, so whoever holds hsemPaint sees a window
    // that shows exactly the picture of step ulFramesShown.
    std::atomic<ULONG> ulFramesShown;
    // Id of the playback thread while one exists (written and read by the
    // control's thread only): the stop request reaches its file reads.
    int tidThread;
    // Why the current start failed, for the control's owner to tell: reset by
    // StartPlayer, written by the playback thread before its start signal,
    // read once StartPlayer has returned and the state is FLS_STOPPED.
    FlicStatus stRefusal;
    FLICSEQUENCE seqRefused;  // what the open found (its blocks already released)
};
typedef FLICDATA* PFLICDATA;

static_assert(sizeof(std::atomic<USHORT>) == sizeof(USHORT));
static_assert(std::atomic<USHORT>::is_always_lock_free);
static_assert(std::atomic<ULONG>::is_always_lock_free);

// ---- control operations (on the control's thread only) ------------------------
// Clears the semaphores, points their handles at their cells, resets pHeader
// and hbm, and sets usState to FLS_PLAYING when pszName is set, else
// FLS_STOPPED. pszName and hps must be stored before. The record itself must
// have been constructed (new (block) FLICDATA()).
void InitPlayer(PFLICDATA pfd);
// Starts the playback thread for a record in FLS_PLAYING with a name and no
// thread, and waits for its start signal. FALSE when the thread cannot be
// created (the record then reads FLS_STOPPED, hsemSignal clear). TRUE
// otherwise; usState then tells FLS_PLAYING or FLS_STOPPED (the animation
// cannot be played).
BOOL StartPlayer(PFLICDATA pfd);
// Ends the playback thread, if any, and waits until it has released all it
// held. Returns at once for a stopped player. Afterwards usState is
// FLS_STOPPED and pHeader null. A read of the animation that does not return
// is interrupted where the system allows it (the frame it was for is not
// shown); where it cannot be, the wait lasts until the read returns.
void StopPlayer(PFLICDATA pfd);
// StopPlayer, then a fresh start for the current pszName (none without one:
// FLS_STOPPED). Always TRUE.
BOOL RestartPlayer(PFLICDATA pfd);
// FALSE for a stopped player, which stays as it is; else closes the pause gate,
// marks the player FLS_PAUSED and returns TRUE. The frame in progress is still
// drawn.
BOOL PausePlayer(PFLICDATA pfd);
// TRUE when a paused player was resumed, else FALSE.
BOOL ResumePlayer(PFLICDATA pfd);

// ---- the playback thread ----------------------------------------------------
// Body of a playback thread; pArg is the PFLICDATA. Ends its own thread.
[[noreturn]] void PlayThread(PVOID pArg);
// Failure exit of a playback thread before its start signal: closes hf (0: no
// file), frees the lead-in, marks the record FLS_STOPPED with pHeader null,
// gives the signal and ends the thread.
[[noreturn]] void PlayerFail(HFILE hf, PFLICDATA pfd);

// Frame interval in milliseconds: speed x 12.5, truncated toward zero to 32 bits.
constexpr LONG FrameInterval(SHORT speed) { return static_cast<LONG>(speed * 12.5); }

// Name of the timer semaphore of the thread pid/tid: "\sem\FLIC%02d%02d.sem".
// pszName must hold CCH_TIMERSEMNAME bytes (23 characters and the zero).
constexpr USHORT CCH_TIMERSEMNAME = 24;
void FormatTimerSemName(PSZ pszName, PID pid, TID tid);
