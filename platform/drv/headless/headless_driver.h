// The headless driver's class and the settings of the next one, shared by the
// driver (headless.cpp) and its test side (test_support/), which injects
// input and reads the pictures. Private to the headless driver.
//
// Everything is inline: the test side's members (inject, presents, impose) are
// compiled only where the test side uses them, and what reads the windows is
// the test side's own (TestSide, a friend), so the programs, which link the
// driver alone, carry none of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "drv/driver.h"

namespace zoetra::drv::headless {

// Simulates a display in memory: each native window is a pixel array that present() copies damage
// into, or that the core draws into directly when mirrors are on. The g_next values are sampled
// when a driver is constructed, and g_open then points to the newest driver until that one is
// destroyed. Window state, the event queue and the wake flag share one mutex, while the settings
// fixed at construction are read without it. Input enters through inject(), which queues an event
// and wakes the thread blocked in waitEvent().
inline std::atomic<std::int32_t> g_nextCx{640};
inline std::atomic<std::int32_t> g_nextCy{480};
inline std::atomic<bool> g_nextWm{false};
inline std::atomic<bool> g_nextOwnDecor{false};
inline std::atomic<bool> g_nextMirrors{false};
// Read at every mirrorReady() call, unlike the g_next values, so a change reaches a driver that is
// already open.
inline std::atomic<bool> g_mirrorsFree{true};
inline std::atomic<std::uint64_t> g_drawn{0};

class HeadlessDriver;
// The mutex is allocated once and never freed, so a driver deleted during static destruction can
// still lock it.
inline std::mutex& OpenLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}
inline HeadlessDriver* g_open = nullptr;  // under OpenLock

struct Win {
    drv::NativeWindow id = 0;
    drv::Rect rect{0, 0, 0, 0};
    bool visible = false;
    std::string title;
    std::uint32_t decor = 0;
    drv::NativeWindow owner = 0;
    std::vector<std::uint32_t> px;  // rect.cx * rect.cy, what was presented
    std::vector<std::uint32_t> icon;
    std::int32_t iconCx = 0, iconCy = 0;
    drv::Rect moveHandle{0, 0, 0, 0};
    bool minimized = false;
};

class HeadlessDriver final : public drv::Driver {
public:
    // Own decorations give way to a window manager: with g_nextWm and g_nextOwnDecor both true,
    // wm_ is true and ownDecor_ false. The ownDecor_ initializer reads wm_, so wm_ must stay
    // declared before it.
    HeadlessDriver()
        : cx_(g_nextCx.load()),
          cy_(g_nextCy.load()),
          wm_(g_nextWm.load()),
          ownDecor_(!wm_ && g_nextOwnDecor.load()),
          mirrors_(g_nextMirrors.load()) {
        std::lock_guard<std::mutex> g(OpenLock());
        g_open = this;
    }
    ~HeadlessDriver() override {
        std::lock_guard<std::mutex> g(OpenLock());
        // A newer driver may have taken g_open over already; deleting the older one must not clear
        // that pointer.
        if (g_open == this) g_open = nullptr;
    }

    const char* name() const override { return "headless"; }

    void desktopSize(std::int32_t* pcx, std::int32_t* pcy) override {
        *pcx = cx_;
        *pcy = cy_;
    }

    drv::NativeWindow create(const drv::NativeWindowDesc& d) override {
        std::lock_guard<std::mutex> g(m_);
        Win w;
        // Incremented before use, so the first id is 1 and 0 stays free to mean no window.
        w.id = ++lastId_;
        w.rect = d.rect;
        w.visible = d.visible;
        w.title = d.title ? d.title : "";
        w.decor = d.decor;
        w.owner = d.owner;
        w.px.assign(area(d.rect), 0);
        wins_.push_back(std::move(w));
        return lastId_;
    }
    void destroy(drv::NativeWindow id) override {
        std::lock_guard<std::mutex> g(m_);
        wins_.erase(std::remove_if(wins_.begin(), wins_.end(), [&](const Win& w) { return w.id == id; }), wins_.end());
    }
    void setTitle(drv::NativeWindow id, const char* utf8) override {
        std::lock_guard<std::mutex> g(m_);
        if (Win* w = find(id)) w->title = utf8 ? utf8 : "";
    }
    void setIcon(drv::NativeWindow id, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy) override {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        // A rejected icon leaves the previous one in place.
        if (!w || !argb || cx <= 0 || cy <= 0) return;
        w->icon.assign(argb, argb + static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
        w->iconCx = cx;
        w->iconCy = cy;
    }
    void setPosition(drv::NativeWindow id, std::int32_t x, std::int32_t y) override {
        std::lock_guard<std::mutex> g(m_);
        if (Win* w = find(id)) {
            w->rect.x = x;
            w->rect.y = y;
        }
    }
    void setSize(drv::NativeWindow id, std::int32_t cx, std::int32_t cy) override {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        if (!w || cx < 0 || cy < 0) return;
        w->rect.cx = cx;
        w->rect.cy = cy;
        // The picture is cleared even when the size is unchanged, and the buffer may move, so a
        // Mirror obtained earlier must be asked for again. A zero width or height is accepted and
        // leaves px empty.
        w->px.assign(area(w->rect), 0);
    }
    void show(drv::NativeWindow id, bool visible) override {
        std::lock_guard<std::mutex> g(m_);
        if (Win* w = find(id)) w->visible = visible;
    }
    void raise(drv::NativeWindow id) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = std::find_if(wins_.begin(), wins_.end(), [&](const Win& w) { return w.id == id; });
        if (it == wins_.end()) return;
        // Moving a Win hands over its px buffer without copying it, so the address in a Mirror
        // given out earlier survives the change of stacking order.
        Win w = std::move(*it);
        wins_.erase(it);
        wins_.push_back(std::move(w));
    }

    bool framesWindow(std::uint32_t decor) override { return wm_ && (decor & drv::DECOR_TITLEBAR) != 0; }
    // The headless manager's title bar and border.
    std::int32_t frameAbove(std::uint32_t decor) override { return framesWindow(decor) ? 24 : 0; }
    bool wantsOwnDecorations(std::uint32_t decor) override { return ownDecor_ && (decor & drv::DECOR_TITLEBAR) != 0; }
    void setMoveHandle(drv::NativeWindow id, const drv::Rect& r) override {
        std::lock_guard<std::mutex> g(m_);
        if (Win* w = find(id)) w->moveHandle = r;
    }
    void minimize(drv::NativeWindow id) override {
        std::lock_guard<std::mutex> g(m_);
        if (Win* w = find(id)) w->minimized = true;
    }

    void present(drv::NativeWindow id, const drv::SurfaceView& s, const drv::Rect& d) override {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        if (!w || !s.pixels) return;
        // Clip to the surface and to the window as it is now.
        const std::int32_t x0 = std::max(d.x, 0), y0 = std::max(d.y, 0);
        // With d.x = -5, d.cx = 20 and a surface and window 640 wide, x0 is 0 and x1 is 15, so 15
        // pixels are copied per row.
        const std::int32_t x1 = std::min({d.x + d.cx, s.cx, w->rect.cx});
        const std::int32_t y1 = std::min({d.y + d.cy, s.cy, w->rect.cy});
        // An empty height just skips the loop, but a negative width would turn into a huge size_t
        // in memcpy.
        if (x1 <= x0) return;
        for (std::int32_t y = y0; y < y1; ++y)
            std::memcpy(&w->px[static_cast<std::size_t>(y) * w->rect.cx + x0],
                        s.pixels + static_cast<std::ptrdiff_t>(y) * s.stride + x0,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(x1 - x0));
    }
    // Counts rounds, not windows: three present() calls followed by one commit() add 1 to what
    // presents() returns.
    void commit() override { presents_.fetch_add(1); }
    // With mirrors, a window's picture is its mirror (tests look at what the
    // core drew into it).
    drv::Mirror mirror(drv::NativeWindow id) override {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        // An empty picture has no pixel to point at, so it is reported as having no mirror.
        if (!mirrors_ || !w || w->px.empty()) return drv::Mirror{};
        return drv::Mirror{w->px.data(), w->rect.cx, w->rect.cx, w->rect.cy, 1, w->px.data()};
    }
    bool mirrorReady(const drv::Mirror&) override { return g_mirrorsFree.load(); }
    // Nothing is copied, because the mirror's pixels already are the window's picture; only the
    // call is counted.
    void putMirror(const drv::Mirror&, const drv::Rect&) override { g_drawn.fetch_add(1); }

    bool waitEvent(drv::Event* pev, std::int32_t timeoutMs) override {
        std::unique_lock<std::mutex> g(m_);
        // Testing the state as well as the signal means that a wake() or inject() made before the
        // wait starts is not lost, and spurious wakeups go back to sleep.
        auto ready = [&] { return !events_.empty() || woken_; };
        if (timeoutMs < 0)
            cv_.wait(g, ready);
        else if (timeoutMs > 0)
            cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
        // Events go before a wake: if both are pending, this call returns the event and leaves
        // woken_ set, so a later call that finds the queue empty returns false at once. Several
        // wakes before that collapse into one.
        if (!events_.empty()) {
            *pev = events_.front();
            events_.pop_front();
            return true;
        }
        woken_ = false;
        return false;
    }
    void wake() override {
        {
            std::lock_guard<std::mutex> g(m_);
            woken_ = true;
        }
        cv_.notify_all();
    }

    // ---- test side ----
    void inject(const drv::Event& ev) {
        {
            std::lock_guard<std::mutex> g(m_);
            events_.push_back(ev);
        }
        cv_.notify_all();
    }
    std::uint64_t presents() const { return presents_.load(); }
    // Resizes a window as a desktop would, without the core asking. It is refused with mirrors on,
    // since replacing px could pull the buffer from under a thread drawing into it.
    bool impose(drv::NativeWindow id, std::int32_t cx, std::int32_t cy) {
        {
            std::lock_guard<std::mutex> g(m_);
            Win* w = find(id);
            if (!w || mirrors_ || cx <= 0 || cy <= 0) return false;
            w->rect.cx = cx;
            w->rect.cy = cy;
            w->px.assign(area(w->rect), 0);
        }
        // m_ has been released by now, which inject() needs because it locks the same
        // non-recursive mutex. The zeroed rect has cx == 0, which asks for the whole window to be
        // shown again.
        drv::Event ev{};
        ev.kind = drv::Event::EXPOSE;
        ev.window = id;
        inject(ev);
        return true;
    }

private:
    friend struct TestSide;

    // Clamps before the cast, so a negative size given to create() yields an empty picture instead
    // of a huge allocation.
    static std::size_t area(const drv::Rect& r) {
        return static_cast<std::size_t>(std::max(r.cx, 0)) * static_cast<std::size_t>(std::max(r.cy, 0));
    }
    // Call with m_ held; the pointer is good only until wins_ changes or the lock is released.
    Win* find(drv::NativeWindow id) {
        for (Win& w : wins_)
            if (w.id == id) return &w;
        return nullptr;
    }

    const std::int32_t cx_, cy_;
    const bool wm_;        // a window manager frames windows that have a title bar
    const bool ownDecor_;  // nobody decorates, but windows move when they ask
    const bool mirrors_;   // pictures are offered as mirrors
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<drv::Event> events_;
    bool woken_ = false;
    std::vector<Win> wins_;  // bottom to top
    drv::NativeWindow lastId_ = 0;
    std::atomic<std::uint64_t> presents_{0};
};

}  // namespace zoetra::drv::headless
