// The fixture of the "FLIC CLASS" control tests: a headless session with the
// class registered, two animations in a folder of their own (the current one
// while the tests run), and the controls a test made, destroyed at its end
// with nothing left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "flic_control.h"
#include "headless_test_support.h"
#include "kernel_test_hooks.h"
#include "player.h"
#include "player_fixture.h"
#include "player_spy.h"
#include "player_support.h"

namespace zoetra::test::control {

using namespace zoetra::test::player;

class ControlFixture : public PlayerSuite {
protected:
    static void SetUpTestSuite() {
        openSuite();
        ASSERT_EQ(RegisterFlicClass(session_->hab()), TRUE);
        dir_->write("clip.fli", fliwriter::Serialize(TestAnimation(320, 200, 8, 1)));
        dir_->write("other.fli", fliwriter::Serialize(TestAnimation(64, 40, 6, 1)));
        // Names in these tests are relative to the animations' folder.
        cwd_ = std::filesystem::current_path().string();
        std::filesystem::current_path(dir_->path(""));
    }
    static void TearDownTestSuite() {
        std::filesystem::current_path(cwd_);
        closeSuite();
    }

    void TearDown() override {
        openGates();
        for (HWND h : windows_) BoundedDestroyWindow(h, Record(h));
        expectNothingLeft();
    }

    HWND create(const char* text, SHORT cx = 320, SHORT cy = 200) {
        HWND h = boundedCreate(HWND_DESKTOP, text, cx, cy, NULLHANDLE);
        if (h != NULLHANDLE) windows_.push_back(h);
        zoetra::pm::test::Pump(0);
        return h;
    }
    // A "FLIC CLASS" control (its player starts in WM_CREATE), bounded.
    static HWND boundedCreate(HWND parent, const char* text, SHORT cx, SHORT cy, HWND owner) {
        return Bounded(
            "WinCreateWindow (FLIC CLASS)",
            [&] {
                return WinCreateWindow(parent, WC_FLIC, text, WS_VISIBLE, 0, 0, cx, cy, owner, HWND_TOP, 7, nullptr,
                                       nullptr);
            },
            [] { return Describe(nullptr); });
    }
    void destroy(HWND h) {
        BoundedDestroyWindow(h, Record(h));
        windows_.erase(std::remove(windows_.begin(), windows_.end(), h), windows_.end());
    }
    // Sends msg; the result must be a 16-bit value widened with zero bits.
    static ULONG send(HWND h, USHORT msg, MPARAM mp1 = nullptr) {
        const PFLICDATA pfd = Record(h);
        MRESULT mr = Bounded(
            "WinSendMsg of message " + std::to_string(msg), [&] { return WinSendMsg(h, msg, mp1, nullptr); },
            [pfd] { return Describe(pfd); });
        const auto raw = reinterpret_cast<std::uintptr_t>(mr);
        EXPECT_LE(raw, 0xFFFFu) << "message " << msg;
        return static_cast<ULONG>(raw);
    }
    static ULONG state(HWND h) { return send(h, FLM_QUERYSTATE); }
    static ULONG setText(HWND h, const char* text, USHORT fs = WPM_TEXT) {
        WNDPARAMS wp = {};
        wp.fsStatus = fs;
        wp.pszText = const_cast<PSZ>(text);
        wp.cchText = text ? static_cast<USHORT>(std::strlen(text)) : 0;
        return send(h, WM_SETWINDOWPARAMS, &wp);
    }
    static USHORT textLength(HWND h) {
        WNDPARAMS wp = {};
        wp.fsStatus = WPM_CCHTEXT;
        wp.cchText = 999;
        send(h, WM_QUERYWINDOWPARAMS, &wp);
        return wp.cchText;
    }
    // Fills through the paint presentation space of the last repaints.
    static std::vector<spy::Call> fillCalls() { return spy::Calls(spy::Call::FILL); }

    static inline std::string cwd_;
    std::vector<HWND> windows_;
};

}  // namespace zoetra::test::control
