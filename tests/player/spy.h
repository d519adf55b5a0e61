// A record of the platform calls that the player and the control make, for
// tests and benchmarks. The calls are caught at link time (the linker's
// --wrap option, set by spy.cmake) and passed on unchanged to the platform;
// only calls from the program's libraries to the platform are caught.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "api/api.h"

namespace spy {

using Clock = std::chrono::steady_clock;

struct Call {
    enum Kind { DRAW, FILL, UPLOAD, TICK } kind;  // TICK: a DosMuxSemWait returned
    Clock::time_point when;
    HPS hps;
    // DRAW: bitmap, source rectangle (fWhole: none given), destination, flags.
    HBITMAP hbm;
    bool fWhole;
    RECTL rcl;  // DRAW: source; FILL: the filled rectangle
    POINTL ptl;
    USHORT fs;
    LONG lColor;  // FILL
    LONG lScanStart, lScans;  // UPLOAD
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

// Waits up to timeoutMs for pred() to hold, looking every millisecond.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end) return false;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace spy
