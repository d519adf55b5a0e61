/*
 * Gives the player tests their ground truth and their means of control. Animations are built in
 * memory, written to a temporary folder and decoded into reference pictures, which tests compare
 * with pixels captured from a headless window. Both sides end up as top-down XRGB rows, so they
 * compare directly. The parking functions steer a live playback thread through the counters and
 * tick gate of the spy, and the holdings functions count kernel objects so that a test can detect
 * leftovers.
 */
#include "player_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core_test_support.h"
#include "flic_sequence.h"
#include "headless_test_support.h"
#include "kernel_test_hooks.h"
#include "player_spy.h"

namespace zoetra::test::player {

Session::Session() {
    // Chosen before WinInitialize so that the session starts on the headless display.
    zoetra::drv::headless::Use();
    hab_ = WinInitialize(0);
    if (hab_ != NULLHANDLE) hmq_ = WinCreateMsgQueue(hab_, 0);
}

Session::~Session() {
    // Released in reverse order of creation; a handle that was never obtained is skipped.
    if (hmq_ != NULLHANDLE) WinDestroyMsgQueue(hmq_);
    if (hab_ != NULLHANDLE) WinTerminate(hab_);
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zoetra-player-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy. If
    // it fails, path_ stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const fliwriter::Bytes& bytes) const {
    std::string path = this->path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

namespace {

XrgbPixels ToPicture(const BYTE* pbFrame, const BYTE* pbTable, int cx, int cy) {
    XrgbPixels pic(static_cast<size_t>(cx) * cy);
    for (int line = 0; line < cy; ++line) {
        const BYTE* row = pbFrame + static_cast<size_t>(cx) * (cy - 1 - line);
        for (int x = 0; x < cx; ++x) {
            const BYTE* e = pbTable + COLORTABLE_ENTRY(row[x]);
            pic[static_cast<size_t>(line) * cx + x] =
                (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
        }
    }
    return pic;
}

}  // namespace

Reference Decode(const std::string& name, int nSteps) {
    Reference ref;
    FLICSEQUENCE seq;
    // Each step is converted to a picture of its own at once, because the sequence decodes the
    // next one over the same frame buffer. When a later step fails, ok turns false but the
    // pictures before it are kept.
    if (FlicSeqOpen(&seq, name.c_str()) == FlicStatus::Ok && FlicSeqFirstFrame(&seq)) {
        ref.cx = seq.leadIn.pHeader->width;
        ref.cy = seq.leadIn.pHeader->height;
        const BYTE* pbTable = reinterpret_cast<const BYTE*>(seq.pct);
        ref.pictures.push_back(ToPicture(seq.pbFrame, pbTable, ref.cx, ref.cy));
        ref.rects.push_back(RECTL{0, 0, ref.cx, ref.cy});
        ref.ok = true;
        for (int step = 2; step <= nSteps; ++step) {
            RECTL rcl;
            if (FlicSeqNextFrame(&seq, &rcl) != FlicStatus::Ok) {
                ref.ok = false;
                break;
            }
            ref.pictures.push_back(ToPicture(seq.pbFrame, pbTable, ref.cx, ref.cy));
            ref.rects.push_back(rcl);
        }
    }
    FlicSeqClose(&seq);
    return ref;
}

const XrgbPixels& StepPicture(const Reference& ref, int frames, unsigned long step) {
    // Step 1 is frame 1; steps 2, 3, ... decode records 2 .. frames + 1 and
    // then start again at record 2, so step s shows what step
    // 1 + (s - 1) mod frames shows.
    unsigned long i = step <= 1 ? 0 : (step - 1) % static_cast<unsigned long>(frames);
    // With frames = 8, step 9 gives index 0 and step 10 index 1. The reference must hold at least
    // that many pictures, or at() throws.
    return ref.pictures.at(i);
}

fliwriter::File TestAnimation(int cx, int cy, int frames, std::int16_t speed) {
    std::vector<fliwriter::Bytes> images;
    std::vector<fliwriter::Palette> palettes;
    fliwriter::Palette pal0{};
    for (int i = 0; i < 256; ++i) {
        pal0[3 * i] = static_cast<std::uint8_t>(i % 64);
        pal0[3 * i + 1] = static_cast<std::uint8_t>((i * 7) % 64);
        pal0[3 * i + 2] = static_cast<std::uint8_t>((i * 13) % 64);
    }
    fliwriter::Palette pal1 = pal0;
    for (int i = 0; i < 256; ++i) pal1[3 * i] = static_cast<std::uint8_t>(63 - pal0[3 * i]);
    for (int k = 0; k < frames; ++k) {
        fliwriter::Bytes img(static_cast<size_t>(cx) * cy);
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) img[static_cast<size_t>(y) * cx + x] = static_cast<std::uint8_t>((y / 4) % 8);
        // Frame 3 (k == 2) repeats frame 2.
        int kk = k == 2 ? 1 : k;
        // Needs cx > 8 and cy > 6, or the modulo has no valid divisor. For 32 x 24 and k = 3 the
        // block starts at x = 21 % 24 = 21, y = 15 % 18 = 15.
        int bx = (kk * 7) % (cx - 8), by = (kk * 5) % (cy - 6);
        for (int y = by; y < by + 6; ++y)
            for (int x = bx; x < bx + 8; ++x)
                img[static_cast<size_t>(y) * cx + x] = static_cast<std::uint8_t>(100 + kk);
        images.push_back(img);
        // Frames 4 and 5 use the changed palette, so frame 6 switches back to the first one.
        palettes.push_back(k >= 3 && k < 5 ? pal1 : pal0);
    }
    return fliwriter::Animation(cx, cy, speed, images, palettes);
}

fliwriter::File NoiseAnimation(int cx, int cy, int frames, std::int16_t speed) {
    std::vector<fliwriter::Bytes> images;
    // A fixed seed makes the noise the same on every run.
    std::uint32_t seed = 12345;
    for (int k = 0; k < frames; ++k) {
        fliwriter::Bytes img(static_cast<size_t>(cx) * cy);
        for (auto& b : img) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 23);
        }
        images.push_back(img);
    }
    fliwriter::Palette pal{};
    return fliwriter::Animation(cx, cy, speed, images, {pal});
}

// Window coordinates count upwards and exclude yTop and xRight. With cy = 40 and a rectangle from
// 0 to 10, y runs from 9 down to 0 and reads picture rows 30 to 39.
XrgbPixels Crop(const XrgbPixels& pic, int cx, int cy, const RECTL& rcl) {
    XrgbPixels out;
    for (LONG y = rcl.yTop - 1; y >= rcl.yBottom; --y)
        for (LONG x = rcl.xLeft; x < rcl.xRight; ++x) out.push_back(pic.at(static_cast<size_t>(cy - 1 - y) * cx + x));
    return out;
}

XrgbPixels WindowPicture(HWND hwnd, const RECTL& rcl) {
    zoetra::pm::test::Pump(0);
    zoetra::drv::headless::Capture pic;
    // A failed capture gives an empty picture, which differs from any reference with pixels.
    if (!zoetra::drv::headless::WindowPicture(zoetra::pm::test::NativeOf(hwnd), &pic)) return {};
    return Crop(pic.px, pic.cx, pic.cy, rcl);
}

// SYSCLR_WINDOW in the display's default scheme.
std::uint32_t WindowColor() { return 0xFFFFFF; }

std::string Describe(const FLICDATA* pfd) {
    if (pfd == nullptr)
        return "no player record at hand, " + std::to_string(spy::TickArrivals()) + " tick waits entered";
    // Read once, so that the number and the name in the message agree while the thread runs on.
    const USHORT usState = pfd->usState.load();
    const char* name = usState == FLS_PLAYING    ? "playing"
                       : usState == FLS_STOPPING ? "stopping"
                       : usState == FLS_PAUSED   ? "paused"
                       : usState == FLS_STOPPED  ? "stopped"
                                                 : "unknown";
    return "player state " + std::to_string(usState) + " (" + name + "), " + std::to_string(pfd->ulFramesShown.load()) +
           " frames shown, " + std::to_string(spy::TickArrivals()) + " tick waits entered, " +
           std::to_string(spy::SemWaits(pfd->hsemPause)) + " pause-gate waits entered";
}

bool PauseAndPark(PFLICDATA pfd) {
    // Counted before the pause, since the thread may reach the gate before PausePlayer returns.
    // The player must not be parked already, as only a newly entered wait counts.
    unsigned long n = spy::SemWaits(pfd->hsemPause);
    if (!PausePlayer(pfd)) return false;
    return spy::WaitFor([&] { return spy::SemWaits(pfd->hsemPause) > n; });
}

bool StepParked(PFLICDATA pfd) {
    unsigned long n = spy::SemWaits(pfd->hsemPause);
    unsigned long t = spy::TickArrivals();
    // The tick gate closes before the resume so that the thread is caught at its next tick. The
    // pause is then set while it is held, and only after that does the gate open; in another order
    // several frames could pass. The gate reopens even when the resume or the wait failed.
    spy::CloseTickGate();
    bool ok = ResumePlayer(pfd) && spy::WaitFor([&] { return spy::TickArrivals() > t; });
    PausePlayer(pfd);
    spy::OpenTickGate();
    return ok && spy::WaitFor([&] { return spy::SemWaits(pfd->hsemPause) > n; });
}

Holdings Held() {
    // The values follow the member order of Holdings; all have one type, so a swap would still
    // compile.
    return Holdings{KernelTestLiveThreads(), KernelTestOpenFiles(), KernelTestLiveSystemSems(),
                    KernelTestOpenSemHandles(), KernelTestRunningTimers()};
}

Holdings HeldAfterThreads() {
    // Ending threads may still hold objects, so they are waited for before counting. The counts
    // are taken whatever the wait's outcome.
    KernelTestWaitForThreads(20000);
    return Held();
}

}  // namespace zoetra::test::player
