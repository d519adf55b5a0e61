// A record of the platform calls that the player and the control make, for
// tests and benchmarks. The calls are caught at link time (the linker's
// --wrap option, set by player_support.cmake) and passed on unchanged to the platform;
// only calls from the program's libraries to the platform are caught.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "api/api.h"

namespace zoetra::test::player::spy {

using Clock = std::chrono::steady_clock;

struct Call {
    // TICK: a DosMuxSemWait returned; TIMER: a DosTimerStart is about to be
    // passed on (its time comes before the timer's own start).
    enum Kind { DRAW, FILL, UPLOAD, TICK, TIMER } kind;
    Clock::time_point when;
    HPS hps;
    // DRAW: bitmap, source rectangle (fWhole: none given), destination, flags.
    HBITMAP hbm;
    bool fWhole;
    RECTL rcl;  // DRAW: source; FILL: the filled rectangle
    POINTL ptl;
    USHORT fs;
    LONG lColor;              // FILL
    LONG lScanStart, lScans;  // UPLOAD
    ULONG ulTime;             // TIMER: the interval asked for
};

// Forgets every recorded call and count.
void Reset();
// The calls recorded so far, in order.
std::vector<Call> Calls();
// Calls of one kind, made through presentation space hps (NULLHANDLE: any).
std::vector<Call> Calls(Call::Kind kind, HPS hps = NULLHANDLE);

// Number of DosSemWait calls entered for hsem (the pause gate, say).
unsigned long SemWaits(HSEM hsem);
// Number of DosMuxSemWait calls entered whose list holds hsem.
unsigned long MuxWaits(HSEM hsem);
// Tick gate: while it is closed, a thread that comes to wait for its tick
// (DosMuxSemWait) is held before the wait, so a test can step a player one
// frame at a time; a stop request (another semaphore of the wait's list that
// is clear) still goes through. TickArrivals counts the threads that came to the gate.
void CloseTickGate();
void OpenTickGate();
unsigned long TickArrivals();

// Names passed to DosOpenSem and DosCreateSem (in order, with the call's
// result: "open:NAME=rc" / "create:NAME=rc").
std::vector<std::string> SemNames();

// Lifecycle events: while recording, the release calls below, every
// WinDrawBitmap and WinFillRect, and the DosSemSet / DosSemClear /
// DosSemRequest calls that the probe accepts are kept in order, with the
// calling thread. The probe runs in the caller, just before the call is passed
// on, and tells what the test wants to know at that moment (the state of a
// record, say); it returns -1 for a semaphore that is of no interest. A request is noted once it has been
// granted and a clear before it is passed on, so the events between a request
// and a clear of one semaphore are those made while holding it.
struct Event {
    // clang-format off
    enum What { SEMSET, SEMCLEAR, SEMREQUEST, DRAW, FILL, RELEASEPS, CLOSESEM, TIMERSTOP, CLOSE, FREE, SETBITMAP,
                DELETEBITMAP, DESTROYPS, CLOSEDC, TERMINATE } what;
    // clang-format on
    std::thread::id thread;
    // The semaphore, or the handle or block released; DRAW, FILL: the
    // presentation space drawn through; SETBITMAP: the bitmap selected.
    std::uintptr_t arg;
    long lProbe;  // SEMSET, SEMCLEAR, SEMREQUEST: what the probe told
    long rc;      // the call's result, widened
};
typedef long (*SemProbe)(HSEM hsem);
// The probe that keeps every semaphore call (it tells 0).
long AllSemaphores(HSEM hsem);
void StartEvents(SemProbe probe);
void StopEvents();
std::vector<Event> Events();

// Waits up to timeoutMs for pred() to hold, looking every millisecond.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end) return false;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace zoetra::test::player::spy
