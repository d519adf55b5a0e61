// The headless driver: native windows are memory pictures, input comes from
// the test calls of headless.h.
#include "drv/headless/headless.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace zoetra::drv::headless {

namespace {

std::atomic<std::int32_t> g_nextCx{640};
std::atomic<std::int32_t> g_nextCy{480};
std::atomic<bool> g_nextWm{false};
std::atomic<bool> g_nextOwnDecor{false};
std::atomic<bool> g_nextMirrors{false};
std::atomic<bool> g_mirrorsFree{true};
std::atomic<std::uint64_t> g_drawn{0};

class HeadlessDriver;
std::mutex& OpenLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}
HeadlessDriver* g_open = nullptr;  // under OpenLock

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
        const std::int32_t x1 = std::min({d.x + d.cx, s.cx, w->rect.cx});
        const std::int32_t y1 = std::min({d.y + d.cy, s.cy, w->rect.cy});
        if (x1 <= x0) return;
        for (std::int32_t y = y0; y < y1; ++y)
            std::memcpy(&w->px[static_cast<std::size_t>(y) * w->rect.cx + x0],
                        s.pixels + static_cast<std::ptrdiff_t>(y) * s.stride + x0,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(x1 - x0));
    }
    void commit() override { presents_.fetch_add(1); }
    // With mirrors, a window's picture is its mirror (tests look at what the
    // core drew into it).
    drv::Mirror mirror(drv::NativeWindow id) override {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        if (!mirrors_ || !w || w->px.empty()) return drv::Mirror{};
        return drv::Mirror{w->px.data(), w->rect.cx, w->rect.cx, w->rect.cy, 1, w->px.data()};
    }
    bool mirrorReady(const drv::Mirror&) override { return g_mirrorsFree.load(); }
    void putMirror(const drv::Mirror&, const drv::Rect&) override { g_drawn.fetch_add(1); }

    bool waitEvent(drv::Event* pev, std::int32_t timeoutMs) override {
        std::unique_lock<std::mutex> g(m_);
        auto ready = [&] { return !events_.empty() || woken_; };
        if (timeoutMs < 0)
            cv_.wait(g, ready);
        else if (timeoutMs > 0)
            cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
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
    std::vector<WindowInfo> windows() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<WindowInfo> out;
        for (const Win& w : wins_) {
            WindowInfo i;
            i.id = w.id;
            i.rect = w.rect;
            i.visible = w.visible;
            i.title = w.title;
            i.decor = w.decor;
            i.owner = w.owner;
            i.iconCx = w.iconCx;
            i.iconCy = w.iconCy;
            i.moveHandle = w.moveHandle;
            i.minimized = w.minimized;
            out.push_back(i);
        }
        return out;
    }
    bool picture(drv::NativeWindow id, Capture* out) {
        std::lock_guard<std::mutex> g(m_);
        Win* w = find(id);
        if (!w) return false;
        out->cx = w->rect.cx;
        out->cy = w->rect.cy;
        out->px = w->px;
        return true;
    }
    Capture desktop() {
        std::lock_guard<std::mutex> g(m_);
        Capture p;
        p.cx = cx_;
        p.cy = cy_;
        p.px.assign(static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_), kDesktopColor);
        for (const Win& w : wins_) {
            if (!w.visible) continue;
            const std::int32_t x0 = std::max(w.rect.x, 0), y0 = std::max(w.rect.y, 0);
            const std::int32_t x1 = std::min(w.rect.x + w.rect.cx, cx_), y1 = std::min(w.rect.y + w.rect.cy, cy_);
            for (std::int32_t y = y0; y < y1; ++y)
                for (std::int32_t x = x0; x < x1; ++x)
                    p.px[static_cast<std::size_t>(y) * cx_ + x] =
                        w.px[static_cast<std::size_t>(y - w.rect.y) * w.rect.cx + (x - w.rect.x)];
        }
        return p;
    }
    std::uint64_t presents() const { return presents_.load(); }
    bool impose(drv::NativeWindow id, std::int32_t cx, std::int32_t cy) {
        {
            std::lock_guard<std::mutex> g(m_);
            Win* w = find(id);
            if (!w || mirrors_ || cx <= 0 || cy <= 0) return false;
            w->rect.cx = cx;
            w->rect.cy = cy;
            w->px.assign(area(w->rect), 0);
        }
        drv::Event ev{};
        ev.kind = drv::Event::EXPOSE;
        ev.window = id;
        inject(ev);
        return true;
    }

private:
    static std::size_t area(const drv::Rect& r) {
        return static_cast<std::size_t>(std::max(r.cx, 0)) * static_cast<std::size_t>(std::max(r.cy, 0));
    }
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

template <class F>
auto WithOpen(F f) {
    std::lock_guard<std::mutex> g(OpenLock());
    return f(g_open);
}

void Inject(drv::Event ev) {
    WithOpen([&](HeadlessDriver* d) {
        if (d) d->inject(ev);
        return 0;
    });
}

drv::Event Pointer(drv::Event::Kind kind, std::int32_t x, std::int32_t y, int button, std::uint16_t mods) {
    drv::Event ev{};
    ev.kind = kind;
    ev.x = x;
    ev.y = y;
    ev.button = static_cast<std::uint8_t>(button);
    ev.mods = mods;
    return ev;
}

drv::Event KeyEvent(drv::Event::Kind kind, std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods, bool repeat) {
    drv::Event ev{};
    ev.kind = kind;
    ev.vkey = vkey;
    ev.ch = ch;
    ev.mods = mods;
    ev.repeat = repeat;
    return ev;
}

}  // namespace

void Use(std::int32_t cx, std::int32_t cy) {
    g_nextCx = cx > 0 ? cx : 640;
    g_nextCy = cy > 0 ? cy : 480;
    setenv("ZOETRA_DISPLAY", "headless", 1);
}

bool Active() {
    return WithOpen([](HeadlessDriver* d) { return d != nullptr; });
}

void ButtonDown(std::int32_t x, std::int32_t y, int button, std::uint16_t mods) {
    Inject(Pointer(drv::Event::BUTTON_DOWN, x, y, button, mods));
}
void ButtonUp(std::int32_t x, std::int32_t y, int button, std::uint16_t mods) {
    Inject(Pointer(drv::Event::BUTTON_UP, x, y, button, mods));
}
void Click(std::int32_t x, std::int32_t y, int button, std::uint16_t mods) {
    ButtonDown(x, y, button, mods);
    ButtonUp(x, y, button, mods);
}
void ClickNative(drv::NativeWindow w, std::int32_t x, std::int32_t y, int button) {
    drv::Event ev = Pointer(drv::Event::BUTTON_DOWN, x, y, button, 0);
    ev.window = w;
    Inject(ev);
    ev.kind = drv::Event::BUTTON_UP;
    Inject(ev);
}
void Move(std::int32_t x, std::int32_t y, std::uint16_t mods) { Inject(Pointer(drv::Event::MOTION, x, y, 0, mods)); }

void KeyDown(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods, bool repeat) {
    Inject(KeyEvent(drv::Event::KEY_DOWN, vkey, ch, mods, repeat));
}
void KeyUp(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods) {
    Inject(KeyEvent(drv::Event::KEY_UP, vkey, ch, mods, false));
}
void Key(std::uint16_t vkey, std::uint32_t ch, std::uint16_t mods) {
    KeyDown(vkey, ch, mods);
    KeyUp(vkey, ch, mods);
}

void Type(const char* text) {
    for (; text && *text; ++text) {
        const auto ch = static_cast<unsigned char>(*text);
        std::uint16_t vkey = 0;
        if (ch == ' ') vkey = VK_SPACE;
        if (ch == '\r' || ch == '\n') vkey = VK_NEWLINE;
        if (ch == '\t') vkey = VK_TAB;
        const bool upper = ch >= 'A' && ch <= 'Z';
        Key(vkey, ch == '\n' ? '\r' : ch, upper ? drv::MOD_SHIFT : 0);
    }
}

void CloseRequest(drv::NativeWindow w) {
    drv::Event ev{};
    ev.kind = drv::Event::CLOSE;
    ev.window = w;
    Inject(ev);
}

void FocusOut(drv::NativeWindow w) {
    drv::Event ev{};
    ev.kind = drv::Event::FOCUS_OUT;
    ev.window = w;
    WithOpen([&](HeadlessDriver* d) {
        if (d) d->inject(ev);
        return 0;
    });
}

void FocusIn(drv::NativeWindow w) {
    drv::Event ev{};
    ev.kind = drv::Event::FOCUS_IN;
    ev.window = w;
    WithOpen([&](HeadlessDriver* d) {
        if (d) {
            d->raise(w);
            d->inject(ev);
        }
        return 0;
    });
}

void UseWindowManager(bool on) { g_nextWm = on; }

void UseOwnDecorations(bool on) { g_nextOwnDecor = on; }

void UseMirrors(bool on) { g_nextMirrors = on; }

void SetMirrorsFree(bool free) { g_mirrorsFree = free; }

std::uint64_t DrawnCount() { return g_drawn.load(); }

void Expose(drv::NativeWindow w) {
    drv::Event ev{};
    ev.kind = drv::Event::EXPOSE;
    ev.window = w;
    Inject(ev);
}

bool ImposeSize(drv::NativeWindow w, std::int32_t cx, std::int32_t cy) {
    return WithOpen([&](HeadlessDriver* d) { return d && d->impose(w, cx, cy); });
}

std::vector<WindowInfo> Windows() {
    return WithOpen([](HeadlessDriver* d) { return d ? d->windows() : std::vector<WindowInfo>{}; });
}

bool WindowPicture(drv::NativeWindow w, Capture* out) {
    return WithOpen([&](HeadlessDriver* d) { return d && out && d->picture(w, out); });
}

Capture Desktop() {
    return WithOpen([](HeadlessDriver* d) { return d ? d->desktop() : Capture{}; });
}

std::uint64_t PresentCount() {
    return WithOpen([](HeadlessDriver* d) { return d ? d->presents() : std::uint64_t{0}; });
}

bool WritePPM(const Capture& pic, const char* path) {
    if (!path || pic.cx <= 0 || pic.cy <= 0 ||
        pic.px.size() != static_cast<std::size_t>(pic.cx) * static_cast<std::size_t>(pic.cy))
        return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", static_cast<int>(pic.cx), static_cast<int>(pic.cy)) > 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(pic.cx) * 3);
    for (std::int32_t y = 0; ok && y < pic.cy; ++y) {
        for (std::int32_t x = 0; x < pic.cx; ++x) {
            const std::uint32_t p = pic.px[static_cast<std::size_t>(y) * pic.cx + x];
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return (std::fclose(f) == 0) && ok;
}

}  // namespace zoetra::drv::headless

namespace zoetra::drv {

Driver* CreateHeadlessDriver() { return new headless::HeadlessDriver(); }

}  // namespace zoetra::drv
