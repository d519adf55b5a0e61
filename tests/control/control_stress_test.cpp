// Thousands of random operations on two controls, checked against a model of
// the player's states; afterwards nothing may be left: no thread, file,
// semaphore or timer (and, under the address sanitizer, no memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core_test_support.h"
#include "flic_control.h"
#include "headless_test_support.h"
#include "player.h"
#include "player_fixture.h"
#include "player_spy.h"
#include "player_support.h"

using namespace zoetra::test::player;
using zoetra::test::Bounded;

namespace fliwriter = zoetra::fliwriter;

namespace {

// Each pass applies one random operation to one control, works out the expected reply and the new
// state from model[], and then asks the control for its state. The seed is fixed, so the sequence
// of operations repeats from run to run, while the timing of the playback threads does not.
TEST(Stress, RandomOperationsOnTwoControls) {
    Session session;
    ASSERT_TRUE(session.ok());
    ASSERT_EQ(RegisterFlicClass(session.hab()), TRUE);
    TempDir dir;
    const std::string a = dir.write("a.fli", fliwriter::Serialize(TestAnimation(160, 100, 8, 1)));
    const std::string b = dir.write("b.fli", fliwriter::Serialize(TestAnimation(64, 40, 6, 0)));
    const std::string missing = dir.path("missing.fli");
    // The last three entries are a missing file, a bare "#" and no text at all; each must leave
    // the control stopped.
    struct Name {
        const char* text;
        bool playable;
    } names[] = {{a.c_str(), true}, {b.c_str(), true}, {missing.c_str(), false}, {"#", false}, {nullptr, false}};

    // Taken with the class registered and the files written but no control made, so the comparison
    // at the end covers what the controls held.
    const Holdings before = HeldAfterThreads();
    std::mt19937 rng(20240521);
    HWND hwnd[2] = {};
    USHORT model[2] = {FLS_STOPPED, FLS_STOPPED};
    // Sets window and model of slot k together, at the start and in case 6; the callers check the
    // handle. At 160 wide and 200 apart the two windows do not overlap.
    auto create = [&](int k, const Name& n) {
        hwnd[k] = Bounded(
            "WinCreateWindow (FLIC CLASS)",
            [&] {
                return WinCreateWindow(HWND_DESKTOP, WC_FLIC, n.text, WS_VISIBLE, static_cast<SHORT>(k * 200), 0, 160,
                                       100, NULLHANDLE, HWND_TOP, static_cast<USHORT>(k + 1), nullptr, nullptr);
            },
            [] { return Describe(nullptr); });
        model[k] = n.playable ? FLS_PLAYING : FLS_STOPPED;
    };
    create(0, names[0]);
    create(1, names[1]);
    ASSERT_NE(hwnd[0], NULLHANDLE);
    ASSERT_NE(hwnd[1], NULLHANDLE);

    auto send = [](HWND h, USHORT msg, MPARAM mp1 = nullptr) {
        // Looked up on the test's thread before the call, so the watchdog's thread only has to use
        // the pointer.
        const PFLICDATA pfd = Record(h);
        return Bounded(
            "WinSendMsg of message " + std::to_string(msg),
            [&] { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(WinSendMsg(h, msg, mp1, nullptr))); },
            [pfd] { return Describe(pfd); });
    };
    const int kOps = 3000;
    for (int i = 0; i < kOps; ++i) {
        const int k = static_cast<int>(rng() % 2);
        const HWND h = hwnd[k];
        const USHORT st = model[k];
        switch (rng() % 8) {
        case 0:
        case 1:
            // Pausing a paused player still answers 1; only a stopped one answers 0.
            ASSERT_EQ(send(h, FLM_PAUSE), st != FLS_STOPPED ? 1u : 0u) << "op " << i;
            if (st != FLS_STOPPED) model[k] = FLS_PAUSED;
            break;
        case 2:
        case 3:
            // Resuming is stricter: a playing control answers 0 as well.
            ASSERT_EQ(send(h, FLM_RESUME), st == FLS_PAUSED ? 1u : 0u) << "op " << i;
            if (st == FLS_PAUSED) model[k] = FLS_PLAYING;
            break;
        case 4:
            send(h, WM_BUTTON1DOWN, MPFROM2SHORT(5, 5));
            // st is the state before the click, so the second test does not undo the first:
            // playing becomes paused and stays so.
            if (st == FLS_PLAYING) model[k] = FLS_PAUSED;
            if (st == FLS_PAUSED) model[k] = FLS_PLAYING;
            break;
        case 5: {
            const Name& n = names[rng() % 5];
            WNDPARAMS wp = {};
            wp.fsStatus = WPM_TEXT;
            wp.pszText = const_cast<PSZ>(n.text);
            wp.cchText = n.text ? static_cast<USHORT>(std::strlen(n.text)) : 0;
            // The reply is 1 even for a name that cannot be played. A playable name also ends a
            // pause: the control plays again.
            ASSERT_EQ(send(h, WM_SETWINDOWPARAMS, &wp), 1u);
            model[k] = n.playable ? FLS_PLAYING : FLS_STOPPED;
            break;
        }
        case 6: {
            // The control may be in any state here. h is dead afterwards, which is why the check
            // below the switch reads hwnd[k].
            ASSERT_TRUE(BoundedDestroyWindow(h, Record(h)));
            create(k, names[rng() % 5]);
            ASSERT_NE(hwnd[k], NULLHANDLE);
            break;
        }
        case 7: {
            // A repaint while the thread uploads and draws.
            RECTL r = {static_cast<LONG>(rng() % 100), static_cast<LONG>(rng() % 60), 160, 100};
            // The corner is at most (99, 59), so the rectangle is not empty. Painting must not
            // change the state, hence no change to the model.
            WinInvalidateRect(h, &r, FALSE);
            zoetra::pm::test::Pump(0);
            break;
        }
        }
        // Also covers the click and the repaint, whose replies are not checked.
        ASSERT_EQ(send(hwnd[k], FLM_QUERYSTATE), model[k]) << "op " << i;
    }
    BoundedDestroyWindow(hwnd[0], Record(hwnd[0]));
    BoundedDestroyWindow(hwnd[1], Record(hwnd[1]));
    EXPECT_EQ(HeldAfterThreads(), before);
}

}  // namespace
