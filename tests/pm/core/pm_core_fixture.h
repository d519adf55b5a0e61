// Shared by the window-core tests: a headless desktop with an anchor block
// and a queue on the test's thread, and a window procedure that records what
// it receives.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "api/api.h"
#include "core_test_support.h"
#include "headless_test_support.h"

namespace zoetra::test::pmcore {

struct Record {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    std::thread::id thread;
    RECTL paint;  // WM_PAINT: the update rectangle that WinBeginPaint gave
};

// What the recording procedure does besides recording.
struct Behaviour {
    bool failCreate = false;          // answer WM_CREATE with 1
    bool paintWithBeginPaint = true;  // WM_PAINT: WinBeginPaint, fill, WinEndPaint
    LONG paintColor = SYSCLR_WINDOW;
    bool textByDefault = true;  // window parameters go to WinDefWindowProc
    ULONG answer = 0;           // result of messages >= WM_USER
};

class Recorder {
public:
    static Recorder& get() {
        static Recorder r;
        return r;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        log_.clear();
        behaviour = Behaviour{};
    }
    void add(const Record& r) {
        std::lock_guard<std::mutex> g(m_);
        log_.push_back(r);
    }
    std::vector<Record> log() {
        std::lock_guard<std::mutex> g(m_);
        return log_;
    }
    // The messages (optionally of one window) in order, without the ones
    // listed in `ignore`.
    std::vector<USHORT> msgs(HWND only = NULLHANDLE, std::vector<USHORT> ignore = {}) {
        std::vector<USHORT> out;
        for (const Record& r : log()) {
            if (only && r.hwnd != only) continue;
            bool skip = false;
            for (USHORT i : ignore) skip = skip || i == r.msg;
            if (!skip) out.push_back(r.msg);
        }
        return out;
    }
    int count(HWND hwnd, USHORT msg) {
        int n = 0;
        for (const Record& r : log()) n += (r.hwnd == hwnd && r.msg == msg) ? 1 : 0;
        return n;
    }
    Behaviour behaviour;

private:
    std::mutex m_;
    std::vector<Record> log_;
};

inline MRESULT RecordingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Recorder& rec = Recorder::get();
    Record r{hwnd, msg, mp1, mp2, std::this_thread::get_id(), {0, 0, 0, 0}};
    switch (msg) {
    case WM_CREATE: rec.add(r); return MRFROMSHORT(rec.behaviour.failCreate ? 1 : 0);
    case WM_PAINT:
        if (rec.behaviour.paintWithBeginPaint) {
            const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r.paint);
            WinFillRect(hps, &r.paint, rec.behaviour.paintColor);
            WinEndPaint(hps);
            rec.add(r);
            return nullptr;
        }
        rec.add(r);
        break;
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        rec.add(r);
        if (!rec.behaviour.textByDefault) return MRFROMSHORT(TRUE);
        break;
    default:
        rec.add(r);
        if (msg >= WM_USER) return MRFROMLONG(rec.behaviour.answer);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr const char* kClass = "Recorder";

// A headless desktop of 640 x 480 with the recording class registered.
class Desk : public ::testing::Test {
protected:
    void SetUp() override {
        zoetra::drv::headless::Use(640, 480);
        Recorder::get().clear();
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, kClass, RecordingProc, 0, 8));
        ASSERT_TRUE(WinRegisterClass(hab, "RecorderSync", RecordingProc, CS_SYNCPAINT, 8));
        ASSERT_TRUE(WinRegisterClass(hab, "RecorderClip", RecordingProc, CS_CLIPCHILDREN, 0));
    }
    void TearDown() override {
        if (hmq) {
            EXPECT_TRUE(WinDestroyMsgQueue(hmq));
        }
        if (hab) {
            EXPECT_TRUE(WinTerminate(hab));
        }
        EXPECT_FALSE(zoetra::drv::headless::Active());
    }
    // A visible top-level window at (x, y) of the desktop, size cx x cy.
    HWND topLevel(LONG x, LONG y, LONG cx, LONG cy, const char* cls = kClass, ULONG style = WS_VISIBLE) {
        return WinCreateWindow(HWND_DESKTOP, cls, "top", style, static_cast<SHORT>(x), static_cast<SHORT>(y),
                               static_cast<SHORT>(cx), static_cast<SHORT>(cy), NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    }
    HWND makeChild(HWND parent, LONG x, LONG y, LONG cx, LONG cy, const char* cls = kClass, USHORT id = 2,
                   ULONG style = WS_VISIBLE) {
        return WinCreateWindow(parent, cls, "child", style, static_cast<SHORT>(x), static_cast<SHORT>(y),
                               static_cast<SHORT>(cx), static_cast<SHORT>(cy), parent, HWND_TOP, id, nullptr, nullptr);
    }
    // Dispatches what is waiting and presents.
    void pump() { zoetra::pm::test::Pump(0); }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};

}  // namespace zoetra::test::pmcore
