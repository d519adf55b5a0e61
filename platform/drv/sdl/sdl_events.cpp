// SDL's events into the core's: windows, buttons and motion (in the core's
// pixels), keys with their characters; and the wait for them, which on X11
// polls the X connection beside the eventfd that wake() writes.
#include "sdl_driver.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/win.h"
#include "sdl_scale.h"

namespace zoetra::drv::sdl {

namespace {

std::uint16_t Mods(Uint16 kmod) {
    std::uint16_t m = 0;
    if (kmod & KMOD_SHIFT) m |= MOD_SHIFT;
    if (kmod & KMOD_CTRL) m |= MOD_CTRL;
    if (kmod & KMOD_ALT) m |= MOD_ALT;
    return m;
}

bool IsModifier(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE: return true;
    default: return false;
    }
}

// The platform's virtual key for an SDL key, 0 for character keys.
std::uint16_t VirtualKey(const SDL_Keysym& ks) {
    const bool num = (ks.mod & KMOD_NUM) != 0;
    switch (ks.sym) {
    case SDLK_BACKSPACE: return VK_BACKSPACE;
    case SDLK_TAB: return (ks.mod & KMOD_SHIFT) ? VK_BACKTAB : VK_TAB;
    case SDLK_RETURN: return VK_NEWLINE;
    case SDLK_KP_ENTER: return VK_ENTER;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CTRL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_ALT;
    case SDLK_ESCAPE: return VK_ESC;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PAGEUP;
    case SDLK_PAGEDOWN: return VK_PAGEDOWN;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    // The keypad's second meaning, with Num Lock off.
    case SDLK_KP_8: return num ? 0 : VK_UP;
    case SDLK_KP_2: return num ? 0 : VK_DOWN;
    case SDLK_KP_4: return num ? 0 : VK_LEFT;
    case SDLK_KP_6: return num ? 0 : VK_RIGHT;
    case SDLK_KP_7: return num ? 0 : VK_HOME;
    case SDLK_KP_1: return num ? 0 : VK_END;
    case SDLK_KP_9: return num ? 0 : VK_PAGEUP;
    case SDLK_KP_3: return num ? 0 : VK_PAGEDOWN;
    case SDLK_KP_0: return num ? 0 : VK_INSERT;
    case SDLK_KP_PERIOD: return num ? 0 : VK_DELETE;
    default: break;
    }
    if (ks.sym >= SDLK_F1 && ks.sym <= SDLK_F12) {
        return static_cast<std::uint16_t>(VK_F1 + (ks.sym - SDLK_F1));
    }
    if (ks.sym >= SDLK_F13 && ks.sym <= SDLK_F24) {
        return static_cast<std::uint16_t>(VK_F1 + 12 + (ks.sym - SDLK_F13));
    }
    return 0;
}

// The character a key stands for without modifiers: ASCII keys, plus the
// control characters of Backspace, Tab, Enter and Escape.
std::uint32_t PlainChar(SDL_Keycode sym) {
    if (sym == SDLK_KP_ENTER) return '\r';
    if (sym >= 0x08 && sym < 0x7F && (sym >= 0x20 || sym == '\b' || sym == '\t' || sym == '\r' || sym == 0x1B)) {
        return static_cast<std::uint32_t>(sym);
    }
    return 0;
}

// Decodes UTF-8 text into code points; malformed bytes are skipped.
template <typename Fn>
void ForEachCodePoint(const char* s, std::size_t n, Fn fn) {
    std::size_t i = 0;
    while (i < n && s[i] != '\0') {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t u;
        std::size_t len;
        if (c < 0x80) {
            u = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            len = 4;
        } else {
            ++i;
            continue;
        }
        if (i + len > n) {
            return;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            u = (u << 6) | (cc & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        i += len;
        if (u >= 0x20 && u != 0x7F) {
            fn(u);
        }
    }
}

}  // namespace

void SdlDriver::queueText(NativeWindow w, const char* text, std::uint16_t mods) {
    ForEachCodePoint(text, SDL_TEXTINPUTEVENT_TEXT_SIZE, [&](std::uint32_t u) {
        Event e{};
        e.kind = Event::KEY_DOWN;
        e.window = w;
        e.mods = static_cast<std::uint16_t>(mods & MOD_SHIFT);
        e.ch = u;
        pending_.push_back(e);
    });
}

bool SdlDriver::translateKey(const SDL_KeyboardEvent& k, Event* pev) {
    const SDL_Keysym& ks = k.keysym;
    Event e{};
    e.window = k.windowID;
    e.vkey = VirtualKey(ks);
    e.mods = Mods(ks.mod);
    if (k.type == SDL_KEYUP) {
        e.kind = Event::KEY_UP;
        e.ch = PlainChar(ks.sym);
        if (e.ch < 0x20) e.ch = 0;
        if (e.vkey == 0 && e.ch == 0) return false;
        *pev = e;
        return true;
    }
    e.kind = Event::KEY_DOWN;
    e.repeat = k.repeat != 0;

    // The text the key produced comes as the very next event, if any.
    SDL_Event next;
    bool hasText = false;
    char text[SDL_TEXTINPUTEVENT_TEXT_SIZE] = {};
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
        hasText = true;
        std::memcpy(text, next.text.text, sizeof text);
        text[sizeof text - 1] = '\0';
    }
    const bool ctrl = (ks.mod & KMOD_CTRL) != 0;
    const bool lalt = (ks.mod & KMOD_LALT) != 0;
    const bool ralt = (ks.mod & KMOD_RALT) != 0;
    if (ctrl || lalt || (ralt && !hasText)) {
        // Shortcuts: the key's own character, whatever text it made.
        e.ch = PlainChar(ks.sym);
    } else if (hasText) {
        // AltGr (right Alt with text) is part of typing, not a modifier.
        e.mods = static_cast<std::uint16_t>(e.mods & ~MOD_ALT);
        bool first = true;
        ForEachCodePoint(text, sizeof text, [&](std::uint32_t u) {
            if (first) {
                e.ch = u;
                first = false;
                return;
            }
            Event more{};
            more.kind = Event::KEY_DOWN;
            more.window = e.window;
            more.mods = static_cast<std::uint16_t>(e.mods & MOD_SHIFT);
            more.ch = u;
            pending_.push_back(more);
        });
    } else {
        const std::uint32_t c = PlainChar(ks.sym);
        e.ch = (c < 0x20) ? c : 0;  // a character key without text (a dead key) has none
    }
    if (e.vkey == 0 && e.ch == 0) {
        return false;  // nothing the core could use
    }
    *pev = e;
    return true;
}

bool SdlDriver::translate(const SDL_Event& ev, Event* pev) {
    const bool restated = restatesHeldKey(ev);
    switch (ev.type) {
    case SDL_QUIT:
        if (!natives_.empty()) LeaveIfWaylandLost(natives_.begin()->second.window);
        *pev = Event{};
        pev->kind = Event::QUIT;
        return true;
    case SDL_WINDOWEVENT: return onWindowEvent(ev.window, pev);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return onButton(ev.button, pev);
    case SDL_MOUSEMOTION: return onMotion(ev.motion, pev);
    case SDL_KEYDOWN:
    case SDL_KEYUP: return onKey(ev.key, restated, pev);
    case SDL_TEXTINPUT: return onText(ev.text, pev);
    case SDL_SYSWMEVENT:
        if (ev.syswm.msg) onSystemEvent(*ev.syswm.msg);
        return false;
    default: return false;
    }
}

bool SdlDriver::restatesHeldKey(const SDL_Event& ev) {
    // As one of its windows gains the focus, SDL reports the modifiers held
    // at that moment as pressed, straight after the focus event and stamped
    // with its time: keys that were down already (Alt still held from an
    // Alt+F4 that closed a box), not new presses.
    const bool restated =
        restating_ && ev.type == SDL_KEYDOWN && IsModifier(ev.key.keysym.sym) && ev.key.timestamp - focusTime_ <= 1;
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        restating_ = true;
        focusTime_ = ev.window.timestamp;
    } else {
        restating_ = restated;
    }
    return restated;
}

bool SdlDriver::onWindowEvent(const SDL_WindowEvent& w, Event* pev) {
    Native* n = find(w.windowID);
    if (!n) return false;
    Event e{};
    e.window = w.windowID;
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: e.kind = Event::CLOSE; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        e.kind = Event::FOCUS_IN;
        lastFocus_ = w.windowID;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = Event::FOCUS_OUT; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        // The core puts the whole picture again, by the road its draws take.
        e.kind = Event::EXPOSE;
        break;
    case SDL_WINDOWEVENT_MAXIMIZED: keepFixedSize(*n, w); return false;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
        // Where the manager has put its frame around the window.
        keepFrameOnScreen(*n);
        return false;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Whoever chose the size (the core, a window manager, a tiling
        // compositor), SDL has thrown its window surface away: the core
        // shows it all again, on a picture cleared for the new size.
        keepFixedSize(*n, w);
        n->shownCx = w.data1;
        n->shownCy = w.data2;
        clearPicture(*n);
        e.kind = Event::EXPOSE;
        break;
    default: return false;
    }
    *pev = e;
    return true;
}

Event SdlDriver::pointerEvent(Event::Kind kind, NativeWindow w, Sint32 x, Sint32 y) const {
    Event e{};
    e.kind = kind;
    e.window = w;
    e.x = FromNative(x, scale_);
    e.y = FromNative(y, scale_);
    e.mods = Mods(kmod_);
    return e;
}

bool SdlDriver::onButton(const SDL_MouseButtonEvent& b, Event* pev) {
    Native* n = find(b.windowID);
    if (!n) return false;
    if (b.type == SDL_MOUSEBUTTONDOWN && !windowManager_ && !(SDL_GetWindowFlags(n->window) & SDL_WINDOW_INPUT_FOCUS)) {
        // Without a window manager a click does not move the X focus.
        SDL_SetWindowInputFocus(n->window);
    }
    std::uint8_t button;
    switch (b.button) {
    case SDL_BUTTON_LEFT: button = 1; break;
    case SDL_BUTTON_RIGHT: button = 2; break;
    case SDL_BUTTON_MIDDLE: button = 3; break;
    default: return false;
    }
    *pev = pointerEvent(b.type == SDL_MOUSEBUTTONDOWN ? Event::BUTTON_DOWN : Event::BUTTON_UP, b.windowID, b.x, b.y);
    pev->button = button;
    return true;
}

bool SdlDriver::onMotion(const SDL_MouseMotionEvent& m, Event* pev) {
    if (!find(m.windowID)) return false;
    *pev = pointerEvent(Event::MOTION, m.windowID, m.x, m.y);
    return true;
}

bool SdlDriver::onKey(const SDL_KeyboardEvent& k, bool restated, Event* pev) {
    kmod_ = k.keysym.mod;
    // SDL names no window for a key while it believes that none of its
    // windows has the focus. The X server delivers keys to one all the same
    // where the focus follows the pointer (PointerRoot, as a window manager
    // that ended leaves it): they go to the window that had the focus last.
    SDL_KeyboardEvent key = k;
    if (key.windowID == 0) key.windowID = lastFocus_;
    if (!find(key.windowID)) return false;
    if (!translateKey(key, pev)) return false;
    if (restated) pev->repeat = true;
    return true;
}

bool SdlDriver::onText(const SDL_TextInputEvent& t, Event* pev) {
    // Text without a key of its own (composed characters, input methods).
    if (!find(t.windowID)) return false;
    queueText(t.windowID, t.text, Mods(kmod_));
    if (pending_.empty()) return false;
    *pev = pending_.front();
    pending_.pop_front();
    return true;
}

// A window of fixed size tells the window manager so (SDL gives it equal
// minimum and maximum sizes), yet some managers maximise it on request all
// the same (fluxbox's window menu): it is asked back at once, size and place.
// A Wayland compositor's size is kept (see the notes at the top of
// sdl_driver.cpp); either way the event that reported the change still shows
// the picture again.
void SdlDriver::keepFixedSize(Native& n, const SDL_WindowEvent& w) {
    const Uint32 flags = SDL_GetWindowFlags(n.window);
    if (flags & SDL_WINDOW_RESIZABLE || wayland_) return;
    const bool stretched = w.event == SDL_WINDOWEVENT_SIZE_CHANGED && (w.data1 != n.nativeCx || w.data2 != n.nativeCy);
    if (w.event != SDL_WINDOWEVENT_MAXIMIZED && !stretched) return;
    if (flags & SDL_WINDOW_MAXIMIZED || w.event == SDL_WINDOWEVENT_MAXIMIZED) SDL_RestoreWindow(n.window);
    SDL_SetWindowSize(n.window, n.nativeCx, n.nativeCy);
    moveTo(n, display_.x + ToNative(n.x, scale_), display_.y + ToNative(n.y, scale_));
}

bool SdlDriver::waitEvent(Event* pev, std::int32_t timeoutMs) {
    if (!pev) {
        return false;
    }
    if (!pending_.empty()) {
        *pev = pending_.front();
        pending_.pop_front();
        return true;
    }
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
        SDL_Event ev;
        int got;
        if (xdisplay_.load()) {
            // SDL reads the X connection only when it has something: a pump
            // costs several system calls, and a frame of an animation wakes
            // this thread twice.
            got = SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (got == 0 && mustPump_) {
                mustPump_ = false;
                SDL_PumpEvents();
                got = SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            }
            if (got <= 0) {
                if (!waitX(timeoutMs, start)) return false;
                continue;
            }
        } else if (timeoutMs < 0) {
            got = SDL_WaitEvent(&ev);
        } else {
            const Uint64 spent = SDL_GetTicks64() - start;
            const Uint64 limit = static_cast<Uint64>(timeoutMs);
            got = spent >= limit ? SDL_PollEvent(&ev) : SDL_WaitEventTimeout(&ev, static_cast<int>(limit - spent));
        }
        if (!got) {
            return false;
        }
        if (ev.type == wakeType_) {
            wakeQueued_.store(false);
            return false;
        }
        if (translate(ev, pev)) {
            return true;
        }
    }
}

// Waits for the X connection to have something to read; false after wake()
// or when the time is up.
bool SdlDriver::waitX(std::int32_t timeoutMs, Uint64 start) {
    Display* dpy = xdisplay_.load();
    std::uint64_t count;
    if (woken_.exchange(false)) {
        (void)!read(wakeFd_, &count, sizeof count);
        return false;
    }
    // Events that Xlib already read (while waiting for a reply) are not on
    // the socket any more.
    if (XEventsQueued(dpy, QueuedAlready) > 0) {
        mustPump_ = true;
        return true;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
        const Uint64 spent = SDL_GetTicks64() - start;
        if (spent >= static_cast<Uint64>(timeoutMs)) return false;
        wait = static_cast<int>(static_cast<Uint64>(timeoutMs) - spent);
    }
    // Before sleeping: requests still in Xlib's buffer go out (their answers
    // may be what we wait for). Flushing costs system calls even when the
    // buffer is empty, so a mere look (no time to wait) does without, and so
    // does a wait after the server has answered the last request made (as
    // after a put through SDL's surface, which ends with a round trip): the
    // buffer went out before that answer, and Xlib queued every event read
    // with it.
    if (LastKnownRequestProcessed(dpy) + 1 != NextRequest(dpy)) XFlush(dpy);
    if (XEventsQueued(dpy, QueuedAlready) > 0) {
        mustPump_ = true;
        return true;
    }
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = poll(fds, 2, wait);
    if (r < 0) {
        return errno == EINTR;
    }
    if (fds[0].revents) {
        mustPump_ = true;
    }
    if (fds[1].revents & POLLIN) {
        (void)!read(wakeFd_, &count, sizeof count);
        woken_.store(false);
        return false;
    }
    return r > 0;
}

void SdlDriver::wake() {
    if (wakeFd_ >= 0) {
        // Before the first window the X connection is not known, and
        // waitEvent waits in SDL: both are woken.
        if (!woken_.exchange(true)) {
            const std::uint64_t one = 1;
            (void)!write(wakeFd_, &one, sizeof one);
        }
        if (xdisplay_.load()) return;
    }
    if (wakeQueued_.exchange(true)) {
        return;  // one is on its way
    }
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = wakeType_;
    if (SDL_PushEvent(&ev) != 1) {
        wakeQueued_.store(false);
    }
}

}  // namespace zoetra::drv::sdl
