// A headless window system for one test, with resources the test supplies,
// a recording client class, and a way to run code inside a modal loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "api/api.h"
#include "controls/dialog.h"
#include "controls/dialog_controls.h"
#include "controls/drawtext.h"
#include "controls/resources.h"
#include "controls/window_access.h"
#include "controls_test_support.h"
#include "core_test_support.h"
#include "headless_test_support.h"
#include "pm/controls/pm_controls_templates.h"

namespace zoetra::test::pmcontrols {

namespace headless = zoetra::drv::headless;
namespace coretest = zoetra::pm::test;
namespace tpl = zoetra::test::templates;

// One map for the whole test program, keyed by resource type and id. It outlives the fixture, so
// SetUp and TearDown both clear it, or a test would find the resources of the one before.
inline std::map<std::pair<USHORT, USHORT>, tpl::Bytes>& Resources() {
    static std::map<std::pair<USHORT, USHORT>, tpl::Bytes> r;
    return r;
}

// Copies the bytes out, so the map may change after a load. The module handle is ignored, and a
// missing resource returns false with out left as it was.
inline bool Source(HMODULE, USHORT type, USHORT id, std::vector<BYTE>* out) {
    auto it = Resources().find({type, id});
    if (it == Resources().end()) return false;
    out->assign(it->second.begin(), it->second.end());
    return true;
}

// What the recording client saw.
struct Seen {
    USHORT msg;
    // The two message parameters, each cut into its low and high 16 bits: an mp1 of 0x0002012D is
    // kept as p1lo 301 and p1hi 2.
    USHORT p1lo;
    USHORT p1hi;
    USHORT p2lo;
    USHORT p2hi;
};
inline std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}
constexpr LONG kClientColor = CLR_BLUE;
constexpr USHORT kProbeMessage = WM_USER + 77;

// The listed messages are recorded and answered here without reaching WinDefWindowProc, so a
// WM_CLOSE, for one, shows up in Log() and has no default effect.
inline MRESULT RecordingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_HELP:
    case WM_CLOSE:
    case WM_CHAR:
    case WM_BUTTON1DOWN:
        Log().push_back(Seen{msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)});
        if (msg == WM_BUTTON1DOWN) return MRFROMSHORT(TRUE);
        return MRFROMSHORT(0);
    case WM_PAINT: {
        RECTL r;
        // The begin and end calls also validate the update region; without them WM_PAINT would
        // keep coming back.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, kClientColor);
        WinEndPaint(hps);
        return MRFROMSHORT(0);
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Runs the posted functions (see PmTest::inLoop).
inline std::vector<std::function<void()>>& Probes() {
    static std::vector<std::function<void()>> p;
    return p;
}
inline MRESULT ProbeProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == kProbeMessage) {
        const std::size_t i = SHORT1FROMMP(mp1);
        // mp1 carries an index into Probes(). The bound makes a message that arrives after the
        // vector was cleared do nothing.
        if (i < Probes().size()) Probes()[i]();
        return MRFROMSHORT(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Every message whose kind is in `kinds`, in order.
inline std::vector<Seen> Only(std::initializer_list<USHORT> kinds) {
    std::vector<Seen> out;
    // The log is the outer loop, so the result follows arrival and not the order of kinds. A kind
    // listed twice would return its messages twice.
    for (const Seen& s : Log())
        for (USHORT k : kinds)
            if (s.msg == k) out.push_back(s);
    return out;
}

// Each test gets its own anchor block, queue and window classes, while the log, resources and
// probes are shared statics that SetUp empties. A derived fixture that overrides SetUp has to call
// this one first.
class PmTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Use(640, 480);
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        Resources().clear();
        Log().clear();
        Probes().clear();
        zoetra::pm::SetResourceSourceForTesting(&Source);
        ASSERT_TRUE(WinRegisterClass(hab, "TEST CLIENT", RecordingProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0));
        ASSERT_TRUE(WinRegisterClass(hab, "TEST PROBE", ProbeProc, 0, 0));
        // An object window has no place on the desktop, so it can take probe messages without
        // appearing in topLevels().
        hwndProbe = WinCreateWindow(HWND_OBJECT, "TEST PROBE", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                                    nullptr);
        ASSERT_NE(hwndProbe, NULLHANDLE);
    }
    void TearDown() override {
        zoetra::pm::SetResourceSourceForTesting(nullptr);
        WinDestroyMsgQueue(hmq);
        EXPECT_TRUE(WinTerminate(hab));
        Resources().clear();
        Probes().clear();
    }

    // The program's frame resources under id 300.
    void addMainResources() {
        // Id 300 is the one mainFrame passes to WinCreateStdWindow, so a test adds these before it
        // creates the frame.
        Resources()[{RT_MENU, 300}] = tpl::MainMenu();
        Resources()[{RT_ACCELTABLE, 300}] = tpl::MainAccel();
        Resources()[{RT_POINTER, 300}] = tpl::Icon({64, 32});
    }

    // A frame like the program's, its client 320 x 200 at (160, 140).
    HWND mainFrame(HWND* phwndClient, ULONG fl = 0xC217) {
        HWND client = NULLHANDLE;
        const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "TEST CLIENT", "ZYN - Animation Player", 0,
                                              NULLHANDLE, 300, &client);
        if (!frame) return NULLHANDLE;
        RECTL r{160, 140, 480, 340};
        // FALSE says that r holds the client rectangle; the call widens it to the frame around it,
        // and the frame is then placed by that result.
        WinCalcFrameRect(frame, &r, FALSE);
        WinSetWindowPos(frame, NULLHANDLE, static_cast<SHORT>(r.xLeft), static_cast<SHORT>(r.yBottom),
                        static_cast<SHORT>(r.xRight - r.xLeft), static_cast<SHORT>(r.yTop - r.yBottom),
                        SWP_SIZE | SWP_MOVE | SWP_SHOW);
        WinSetFocus(HWND_DESKTOP, frame);
        // Dispatches what showing and focusing the frame has queued, so the caller starts with
        // those messages handled.
        coretest::Pump();
        if (phwndClient) *phwndClient = client;
        return frame;
    }

    // Posts f to run inside whatever message loop picks it up next.
    void inLoop(std::function<void()> f) {
        // Functions stay in the vector after they ran, which keeps earlier indices valid: the
        // first call posts 0, the second 1. Nothing runs until a loop dispatches the message, so a
        // test calls this before it enters the modal loop.
        Probes().push_back(std::move(f));
        WinPostMsg(hwndProbe, kProbeMessage, MPFROMSHORT(static_cast<USHORT>(Probes().size() - 1)), nullptr);
    }

    static LONG menuHeight() { return WinQuerySysValue(HWND_DESKTOP, SV_CYMENU); }

    // Top-level windows, top first.
    static std::vector<HWND> topLevels() {
        std::vector<HWND> v;
        for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE))
            v.push_back(h);
        return v;
    }

    static std::vector<HWND> children(HWND hwnd) {
        std::vector<HWND> v;
        for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE)) v.push_back(h);
        return v;
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndProbe = NULLHANDLE;
};

}  // namespace zoetra::test::pmcontrols
