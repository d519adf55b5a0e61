// The wrappers behind player_spy.h. Each __wrap_ symbol stands in for the platform
// function of the same (mangled) name; the matching __real_ symbol is the
// platform's own. A signature change in the API shows up as a link error here.
#include "player_spy.h"

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <type_traits>

namespace spy = zoetra::test::player::spy;

namespace {

// Guards the lists of calls, waits, names and events. The wrappers hold it just long enough to add
// an entry, not across a platform call.
std::mutex g_lock;
std::vector<spy::Call> g_calls;
std::vector<std::pair<HSEM, unsigned long>> g_semWaits;
std::vector<std::pair<HSEM, unsigned long>> g_muxWaits;
std::vector<std::string> g_names;

// The gate has a lock of its own, and no code here holds it together with g_lock, so there is no
// lock order to keep.
std::mutex g_tickLock;
std::condition_variable g_tickCv;
bool g_tickOpen = true;
// Counts for the life of the program: Reset leaves it alone, so a test takes a reading first and
// waits for a greater one.
unsigned long g_tickArrivals = 0;

// The caller holds g_lock. The first wait on a handle appends it with 1, later ones raise that
// entry.
void Count(std::vector<std::pair<HSEM, unsigned long>>& v, HSEM h) {
    for (auto& e : v)
        if (e.first == h) {
            ++e.second;
            return;
        }
    v.push_back({h, 1});
}

unsigned long Lookup(const std::vector<std::pair<HSEM, unsigned long>>& v, HSEM h) {
    for (const auto& e : v)
        if (e.first == h) return e.second;
    return 0;
}

void Record(const spy::Call& c) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.push_back(c);
}

// Atomic so that the wrappers can skip event work without taking g_lock. Events are off until
// StartEvents.
std::atomic<bool> g_eventsOn{false};
std::atomic<spy::SemProbe> g_probe{nullptr};
std::vector<spy::Event> g_events;

// Takes g_lock itself, so a caller must not hold it. An lProbe of -1 marks an event for which no
// probe was asked.
void Note(spy::Event::What what, std::uintptr_t arg, long lProbe, long rc) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back(spy::Event{what, std::this_thread::get_id(), arg, lProbe, rc});
}

// Handles are pointers (HSEM) or integers (HPS, HFILE), and both become one integer type so that
// one Event field holds either. SPY_RELEASE passes results through it too.
template <typename H>
std::uintptr_t Arg(H h) {
    if constexpr (std::is_pointer_v<H>)
        return reinterpret_cast<std::uintptr_t>(h);
    else
        return static_cast<std::uintptr_t>(h);
}

}  // namespace

// ---- the platform's functions ------------------------------------------------
BOOL RealWinDrawBitmap(HPS, HBITMAP, PRECTL, PPOINTL, LONG, LONG,
                       USHORT) __asm__("__real__Z13WinDrawBitmapjjP5RECTLP6POINTLiit");
// The wrappers must call these names: a plain call to the platform function would be linked to its
// wrapper again and recurse. The mangled name encodes the parameter types but not the return type,
// so the return types have to be kept in step by hand.
BOOL RealWinFillRect(HPS, PRECTL, LONG) __asm__("__real__Z11WinFillRectjP5RECTLi");
LONG RealGpiSetBitmapBits(HPS, LONG, LONG, PBYTE, PBITMAPINFO) __asm__("__real__Z16GpiSetBitmapBitsjiiPhP10BITMAPINFO");
USHORT RealDosSemWait(HSEM, LONG) __asm__("__real__Z10DosSemWaitPvi");
USHORT RealDosSemRequest(HSEM, LONG) __asm__("__real__Z13DosSemRequestPvi");
USHORT RealDosTimerStart(ULONG, HSEM, PHTIMER) __asm__("__real__Z13DosTimerStartjPvPt");
USHORT RealDosMuxSemWait(PUSHORT, MUXSEMLIST*, LONG) __asm__("__real__Z13DosMuxSemWaitPtP10MUXSEMLISTi");
USHORT RealDosOpenSem(PHSEM, PCSZ) __asm__("__real__Z10DosOpenSemPPvPKc");
USHORT RealDosCreateSem(USHORT, PHSYSSEM, PCSZ) __asm__("__real__Z12DosCreateSemtPPvPKc");
USHORT RealDosSemSet(HSEM) __asm__("__real__Z9DosSemSetPv");
USHORT RealDosSemClear(HSEM) __asm__("__real__Z11DosSemClearPv");
USHORT RealDosCloseSem(HSEM) __asm__("__real__Z11DosCloseSemPv");
USHORT RealDosTimerStop(HTIMER) __asm__("__real__Z12DosTimerStopt");
USHORT RealDosClose(HFILE) __asm__("__real__Z8DosCloset");
void RealRtFree(void*) __asm__("__real__Z6RtFreePv");
HBITMAP RealGpiSetBitmap(HPS, HBITMAP) __asm__("__real__Z12GpiSetBitmapjj");
BOOL RealGpiDeleteBitmap(HBITMAP) __asm__("__real__Z15GpiDeleteBitmapj");
BOOL RealGpiDestroyPS(HPS) __asm__("__real__Z12GpiDestroyPSj");
HMF RealDevCloseDC(HDC) __asm__("__real__Z10DevCloseDCj");
BOOL RealWinTerminate(HAB) __asm__("__real__Z12WinTerminatej");
BOOL RealWinReleasePS(HPS) __asm__("__real__Z12WinReleasePSj");

// ---- the stand-ins --------------------------------------------------------------
BOOL SpyWinDrawBitmap(HPS hps, HBITMAP hbm, PRECTL prcl, PPOINTL pptl, LONG clrFore, LONG clrBack,
                      USHORT fs) __asm__("__wrap__Z13WinDrawBitmapjjP5RECTLP6POINTLiit");
// Recorded after the real call, so the time is that of a finished draw and an upload made earlier
// on the same thread cannot carry a later one.
BOOL SpyWinDrawBitmap(HPS hps, HBITMAP hbm, PRECTL prcl, PPOINTL pptl, LONG clrFore, LONG clrBack, USHORT fs) {
    BOOL f = RealWinDrawBitmap(hps, hbm, prcl, pptl, clrFore, clrBack, fs);
    spy::Call c = {};
    c.kind = spy::Call::DRAW;
    c.when = spy::Clock::now();
    c.hps = hps;
    c.hbm = hbm;
    // A null rectangle means the whole bitmap. rcl then stays all zero, so check fWhole before
    // reading it.
    c.fWhole = prcl == nullptr;
    if (prcl) c.rcl = *prcl;
    if (pptl) c.ptl = *pptl;
    c.fs = fs;
    Record(c);
    if (g_eventsOn.load()) Note(spy::Event::DRAW, Arg(hps), -1, f);
    return f;
}

BOOL SpyWinFillRect(HPS hps, PRECTL prcl, LONG lColor) __asm__("__wrap__Z11WinFillRectjP5RECTLi");
// The call is listed before the fill and the event after it, because only the event carries the
// result.
BOOL SpyWinFillRect(HPS hps, PRECTL prcl, LONG lColor) {
    spy::Call c = {};
    c.kind = spy::Call::FILL;
    c.when = spy::Clock::now();
    c.hps = hps;
    if (prcl) c.rcl = *prcl;
    c.lColor = lColor;
    Record(c);
    BOOL f = RealWinFillRect(hps, prcl, lColor);
    if (g_eventsOn.load()) Note(spy::Event::FILL, Arg(hps), -1, f);
    return f;
}

LONG SpyGpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pb,
                         PBITMAPINFO pbmi) __asm__("__wrap__Z16GpiSetBitmapBitsjiiPhP10BITMAPINFO");
// Stamped before the bits are copied, so the time is the start of the upload. The result is passed
// back but not recorded.
LONG SpyGpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pb, PBITMAPINFO pbmi) {
    spy::Call c = {};
    c.kind = spy::Call::UPLOAD;
    c.when = spy::Clock::now();
    c.hps = hps;
    c.lScanStart = lScanStart;
    c.lScans = lScans;
    Record(c);
    return RealGpiSetBitmapBits(hps, lScanStart, lScans, pb, pbmi);
}

USHORT SpyDosSemWait(HSEM hsem, LONG lTimeOut) __asm__("__wrap__Z10DosSemWaitPvi");
// Counted before blocking, so a test can see that a thread has reached the wait. The inner scope
// frees g_lock first; otherwise a sleeping waiter would stall every wrapper that records.
USHORT SpyDosSemWait(HSEM hsem, LONG lTimeOut) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Count(g_semWaits, hsem);
    }
    return RealDosSemWait(hsem, lTimeOut);
}

USHORT SpyDosTimerStart(ULONG ulTime, HSEM hsem, PHTIMER phtimer) __asm__("__wrap__Z13DosTimerStartjPvPt");
USHORT SpyDosTimerStart(ULONG ulTime, HSEM hsem, PHTIMER phtimer) {
    spy::Call c = {};
    c.kind = spy::Call::TIMER;
    c.when = spy::Clock::now();
    c.ulTime = ulTime;
    Record(c);
    return RealDosTimerStart(ulTime, hsem, phtimer);
}

USHORT SpyDosMuxSemWait(PUSHORT pus, MUXSEMLIST* pmsl,
                        LONG lTimeOut) __asm__("__wrap__Z13DosMuxSemWaitPtP10MUXSEMLISTi");
// Runs in three stages: count every listed semaphore (the first 16 at most), pass the gate, then
// do the real wait. The TICK entry is added whenever that wait returns, so a stop request or a
// time-out is listed as a TICK as well.
USHORT SpyDosMuxSemWait(PUSHORT pus, MUXSEMLIST* pmsl, LONG lTimeOut) {
    if (pmsl) {
        std::lock_guard<std::mutex> lock(g_lock);
        for (USHORT i = 0; i < pmsl->cmxs && i < 16; ++i) Count(g_muxWaits, pmsl->amxs[i].hsem);
    }
    {
        // Held while the gate is closed, unless another semaphore of the list
        // (a stop request) is clear already.
        std::unique_lock<std::mutex> lock(g_tickLock);
        // Counted before the gate is tested, open or closed. Once the count passes an earlier
        // reading, the arriving thread has finished what precedes its wait, such as drawing frame
        // 1.
        ++g_tickArrivals;
        auto released = [&] {
            if (g_tickOpen || !pmsl) return true;
            // Entry 0 is taken to be the tick and is left out, so a pending tick does not open the
            // gate. Clearing a semaphore does not signal g_tickCv, hence the retry every
            // millisecond. The real function is used so that these polls do not show in SemWaits.
            for (USHORT i = 1; i < pmsl->cmxs && i < 16; ++i)
                if (RealDosSemWait(pmsl->amxs[i].hsem, SEM_IMMEDIATE_RETURN) == NO_ERROR) return true;
            return false;
        };
        while (!released()) g_tickCv.wait_for(lock, std::chrono::milliseconds(1));
    }
    USHORT rc = RealDosMuxSemWait(pus, pmsl, lTimeOut);
    spy::Call c = {};
    c.kind = spy::Call::TICK;
    c.when = spy::Clock::now();
    Record(c);
    return rc;
}

USHORT SpyDosOpenSem(PHSEM phsem, PCSZ psz) __asm__("__wrap__Z10DosOpenSemPPvPKc");
USHORT SpyDosOpenSem(PHSEM phsem, PCSZ psz) {
    USHORT rc = RealDosOpenSem(phsem, psz);
    std::lock_guard<std::mutex> lock(g_lock);
    // A null name is logged as empty and failures are logged too: opening \SEM\a with result 0
    // gives "open:\SEM\a=0".
    g_names.push_back("open:" + std::string(psz ? psz : "") + "=" + std::to_string(rc));
    return rc;
}

USHORT SpyDosCreateSem(USHORT f, PHSYSSEM phsem, PCSZ psz) __asm__("__wrap__Z12DosCreateSemtPPvPKc");
USHORT SpyDosCreateSem(USHORT f, PHSYSSEM phsem, PCSZ psz) {
    USHORT rc = RealDosCreateSem(f, phsem, psz);
    std::lock_guard<std::mutex> lock(g_lock);
    g_names.push_back("create:" + std::string(psz ? psz : "") + "=" + std::to_string(rc));
    return rc;
}

// Semaphore events: the probe is asked before the call is passed on.
USHORT SpyDosSemSet(HSEM hsem) __asm__("__wrap__Z9DosSemSetPv");
USHORT SpyDosSemSet(HSEM hsem) {
    // Decided once, before the call. With events off or no probe lProbe is -1 and nothing is
    // noted; a probe can return a negative value to leave a semaphore out. It runs without g_lock
    // held.
    spy::SemProbe probe = g_eventsOn.load() ? g_probe.load() : nullptr;
    const long lProbe = probe ? probe(hsem) : -1;
    USHORT rc = RealDosSemSet(hsem);
    if (lProbe >= 0) Note(spy::Event::SEMSET, Arg(hsem), lProbe, rc);
    return rc;
}

USHORT SpyDosSemClear(HSEM hsem) __asm__("__wrap__Z11DosSemClearPv");
USHORT SpyDosSemClear(HSEM hsem) {
    spy::SemProbe probe = g_eventsOn.load() ? g_probe.load() : nullptr;
    const long lProbe = probe ? probe(hsem) : -1;
    // Noted first: once the cell is clear, a waiter may go on and read the
    // events at once.
    if (lProbe >= 0) Note(spy::Event::SEMCLEAR, Arg(hsem), lProbe, 0);
    return RealDosSemClear(hsem);
}

USHORT SpyDosSemRequest(HSEM hsem, LONG lTimeOut) __asm__("__wrap__Z13DosSemRequestPvi");
USHORT SpyDosSemRequest(HSEM hsem, LONG lTimeOut) {
    spy::SemProbe probe = g_eventsOn.load() ? g_probe.load() : nullptr;
    // The probe sees the semaphore on arrival, before any waiting, so lProbe does not describe the
    // moment of the grant.
    const long lProbe = probe ? probe(hsem) : -1;
    // Noted once granted: the caller holds the semaphore from here on.
    USHORT rc = RealDosSemRequest(hsem, lTimeOut);
    // A request that timed out is noted as well, so rc tells whether the semaphore was obtained.
    if (lProbe >= 0) Note(spy::Event::SEMREQUEST, Arg(hsem), lProbe, rc);
    return rc;
}

// Releases: noted after the call, with its result.
#define SPY_RELEASE(Ret, Name, Mangled, What, Type)                                            \
    Ret Spy##Name(Type h) __asm__("__wrap_" Mangled);                                          \
    Ret Spy##Name(Type h) {                                                                    \
        Ret rc = Real##Name(h);                                                                \
        if (g_eventsOn.load()) Note(spy::Event::What, Arg(h), -1, static_cast<long>(Arg(rc))); \
        return rc;                                                                             \
    }
// Each line defines one wrapper, whose mangled string must match that of its Real declaration.
// After the release the handle is used only as a number.
SPY_RELEASE(USHORT, DosCloseSem, "_Z11DosCloseSemPv", CLOSESEM, HSEM)
SPY_RELEASE(USHORT, DosTimerStop, "_Z12DosTimerStopt", TIMERSTOP, HTIMER)
SPY_RELEASE(USHORT, DosClose, "_Z8DosCloset", CLOSE, HFILE)
SPY_RELEASE(BOOL, GpiDeleteBitmap, "_Z15GpiDeleteBitmapj", DELETEBITMAP, HBITMAP)
SPY_RELEASE(BOOL, GpiDestroyPS, "_Z12GpiDestroyPSj", DESTROYPS, HPS)
SPY_RELEASE(HMF, DevCloseDC, "_Z10DevCloseDCj", CLOSEDC, HDC)
SPY_RELEASE(BOOL, WinTerminate, "_Z12WinTerminatej", TERMINATE, HAB)
SPY_RELEASE(BOOL, WinReleasePS, "_Z12WinReleasePSj", RELEASEPS, HPS)
#undef SPY_RELEASE

void SpyRtFree(void* p) __asm__("__wrap__Z6RtFreePv");
void SpyRtFree(void* p) {
    // Noted before the memory goes back: afterwards another thread could be given the same address
    // and free it, and the two entries could change places. Null is passed on without an event.
    if (g_eventsOn.load() && p != nullptr) Note(spy::Event::FREE, Arg(p), -1, 0);
    RealRtFree(p);
}

HBITMAP SpyGpiSetBitmap(HPS hps, HBITMAP hbm) __asm__("__wrap__Z12GpiSetBitmapjj");
HBITMAP SpyGpiSetBitmap(HPS hps, HBITMAP hbm) {
    HBITMAP rc = RealGpiSetBitmap(hps, hbm);
    // The event's argument is the bitmap, not the presentation space it is set into.
    if (g_eventsOn.load()) Note(spy::Event::SETBITMAP, Arg(hbm), -1, static_cast<long>(rc));
    return rc;
}

namespace zoetra::test::player::spy {

// A probe for StartEvents that accepts every semaphore: 0 is not negative, so each set, clear and
// request is noted.
long AllSemaphores(HSEM) { return 0; }

// The flag goes on last, so a wrapper that sees it on finds the new probe in place. With a null
// probe the semaphore events are left out while draws, fills and releases are still noted.
void StartEvents(SemProbe probe) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_events.clear();
    }
    g_probe.store(probe);
    g_eventsOn.store(true);
}

// The events gathered so far stay readable until the next StartEvents. A wrapper that has already
// passed its check may still add one.
void StopEvents() {
    g_eventsOn.store(false);
    g_probe.store(nullptr);
}

std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_events;
}

// Leaves the events, the gate and the arrival count as they are; StartEvents clears the events.
void Reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_semWaits.clear();
    g_muxWaits.clear();
    g_names.clear();
}

std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_calls;
}

// NULLHANDLE matches any space. TICK and TIMER entries have no hps set, so ask for those without
// one.
std::vector<Call> Calls(Call::Kind kind, HPS hps) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<Call> v;
    for (const Call& c : g_calls)
        if (c.kind == kind && (hps == NULLHANDLE || c.hps == hps)) v.push_back(c);
    return v;
}

// Waits begun since Reset, including one that is still blocked; 0 for a handle not seen.
unsigned long SemWaits(HSEM hsem) {
    std::lock_guard<std::mutex> lock(g_lock);
    return Lookup(g_semWaits, hsem);
}

unsigned long MuxWaits(HSEM hsem) {
    std::lock_guard<std::mutex> lock(g_lock);
    return Lookup(g_muxWaits, hsem);
}

// A thread already inside the real wait is not held back; the gate stops it at its next arrival.
void CloseTickGate() {
    std::lock_guard<std::mutex> lock(g_tickLock);
    g_tickOpen = false;
}

// The flag changes under the lock and the waiters are woken after it is released, so they can take
// it at once.
void OpenTickGate() {
    {
        std::lock_guard<std::mutex> lock(g_tickLock);
        g_tickOpen = true;
    }
    g_tickCv.notify_all();
}

unsigned long TickArrivals() {
    std::lock_guard<std::mutex> lock(g_tickLock);
    return g_tickArrivals;
}

// The entries are in the order they were logged, after each call returned.
std::vector<std::string> SemNames() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_names;
}

}  // namespace zoetra::test::player::spy
