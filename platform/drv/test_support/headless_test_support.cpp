// The test side of the headless display: input injected, pictures read.
#include "headless_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "headless_driver.h"

namespace zoetra::drv::headless {

// What the test side reads of the open driver, under its lock.
struct TestSide {
    // The result is a copy in the order of wins_, so the caller may keep it after the lock is
    // released, but it doesn't follow later changes.
    static std::vector<WindowInfo> windows(HeadlessDriver& d) {
        std::lock_guard<std::mutex> g(d.m_);
        std::vector<WindowInfo> out;
        for (const Win& w : d.wins_) {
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
    // An unknown id gives false and leaves *out as it was. Visibility isn't checked, so a hidden
    // window's pixels can be read too.
    static bool picture(HeadlessDriver& d, drv::NativeWindow id, Capture* out) {
        std::lock_guard<std::mutex> g(d.m_);
        Win* w = d.find(id);
        if (!w) return false;
        out->cx = w->rect.cx;
        out->cy = w->rect.cy;
        out->px = w->px;
        return true;
    }
    // Paints the windows over the background in the order of wins_, so where two overlap, the
    // later one's pixels stay.
    static Capture desktop(HeadlessDriver& d) {
        std::lock_guard<std::mutex> g(d.m_);
        Capture p;
        p.cx = d.cx_;
        p.cy = d.cy_;
        p.px.assign(static_cast<std::size_t>(d.cx_) * static_cast<std::size_t>(d.cy_), kDesktopColor);
        for (const Win& w : d.wins_) {
            if (!w.visible) continue;
            // The window is clipped to the desktop. On a 640 wide desktop, a window at x = -10
            // that is 50 wide gives x0 = 0 and x1 = 40, and its first pixel read is its own column
            // 10. One wholly outside gives an empty range.
            const std::int32_t x0 = std::max(w.rect.x, 0), y0 = std::max(w.rect.y, 0);
            const std::int32_t x1 = std::min(w.rect.x + w.rect.cx, d.cx_), y1 = std::min(w.rect.y + w.rect.cy, d.cy_);
            for (std::int32_t y = y0; y < y1; ++y)
                for (std::int32_t x = x0; x < x1; ++x)
                    p.px[static_cast<std::size_t>(y) * d.cx_ + x] =
                        w.px[static_cast<std::size_t>(y - w.rect.y) * w.rect.cx + (x - w.rect.x)];
        }
        return p;
    }
};

namespace {

// Holds the open lock for the whole callback, which gets null when no driver is open. TestSide
// takes the driver's own lock inside this one. The mutex isn't recursive, so a callback must not
// call Inject or anything else that comes back here.
template <class F>
auto WithOpen(F f) {
    std::lock_guard<std::mutex> g(OpenLock());
    return f(g_open);
}

// With no driver open the event is dropped, and the caller isn't told.
void Inject(drv::Event ev) {
    WithOpen([&](HeadlessDriver* d) {
        if (d) d->inject(ev);
        return 0;
    });
}

// The event's window keeps its zero-initialised value; a caller that aims at a particular window
// sets it afterwards, as ClickNative does.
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

// Each size falls back by itself: Use(0, 200) gives 640 x 200. It changes the process environment,
// so no other thread should be reading that meanwhile.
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
// Press and release are injected under separate holds of the lock, so another thread's event can
// land between them.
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

// Bytes go in one at a time as unsigned values, so a multi-byte UTF-8 character becomes several
// keys. Characters other than space, tab and line ends have vkey 0 and are told by ch alone. For
// "A\n" this sends ch 65 with MOD_SHIFT, then VK_NEWLINE with ch 13. Shift is set for A to Z only,
// not for shifted signs such as '!'. Null text sends nothing.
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
        // Raise and event share one hold of the open lock, so no other call through WithOpen comes
        // between them.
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

// Reads a global counter without the open lock, so it also answers when no driver is open;
// PresentCount asks the driver and gives 0 then.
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
    return WithOpen([](HeadlessDriver* d) { return d ? TestSide::windows(*d) : std::vector<WindowInfo>{}; });
}

bool WindowPicture(drv::NativeWindow w, Capture* out) {
    return WithOpen([&](HeadlessDriver* d) { return d && out && TestSide::picture(*d, w, out); });
}

// With no driver open the picture has no pixels, and WritePPM refuses it.
Capture Desktop() {
    return WithOpen([](HeadlessDriver* d) { return d ? TestSide::desktop(*d) : Capture{}; });
}

std::uint64_t PresentCount() {
    return WithOpen([](HeadlessDriver* d) { return d ? d->presents() : std::uint64_t{0}; });
}

// The checks come before fopen, so a bad picture neither creates nor truncates a file. The size
// test also keeps the pixel index below in range.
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
            // The top byte is dropped: 0x00FF8040 is written as 255, 128, 64.
            const std::uint32_t p = pic.px[static_cast<std::size_t>(y) * pic.cx + x];
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose is evaluated first, so the file is closed even after a failed write, and an error in
    // flushing the last buffered bytes also gives false. A partly written file is left in place.
    return (std::fclose(f) == 0) && ok;
}

}  // namespace zoetra::drv::headless
