// Accelerator tables and the message-loop translation of the keyboard:
// the frame's own table, the system keys (Alt+F4, F10, Alt alone, Alt with a
// menu mnemonic) and pointer input while a menu is open.
#include <mutex>

#include "controls/accel.h"
#include "controls/dialog.h"
#include "controls/frame.h"
#include "controls/menu.h"
#include "controls/mnemonic.h"
#include "controls/queue_state.h"
#include "core/state.h"

namespace zoetra::pm {

namespace {

// Alt pressed and released with nothing in between opens the menu bar
// (QueueState::altAlone).
//
// A display reports the modifiers that are held when the focus leaves one of
// its windows as released there, and as pressed again in the window that
// gains the focus (Alt still held from an Alt+F4 that has just closed a
// box); the release is lost when that window goes at once. A display that
// knows marks such a press as a key that was down already (KC_PREVDOWN).
// Unmarked, an Alt down that is the first key pressed since the active window
// changed, and comes while Alt is still down as far as the keys tell or
// straight after an Alt up (no other key between, and at once), is taken for
// one too. Neither is a press of its own, so neither begins a lone Alt.
constexpr ULONG kAltReportedAgainMs = 50;

bool AltReportedAgain(const QueueState& s, ULONG time) {
    return s.activatedSinceKeyDown && (s.altDown || (s.lastKeyAltUp && time - s.altUpTime <= kAltReportedAgainMs));
}

bool IsButtonDown(USHORT msg) { return msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN || msg == WM_BUTTON3DOWN; }

bool IsPointerMsg(USHORT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK; }

}  // namespace

void NoteActivated(HWND hwndFrame) { NoteQueueActivated(hwndFrame); }

bool MatchAccel(const AccelTable& table, USHORT fs, USHORT ch, USHORT vk, USHORT* pmsg, USHORT* pcmd) {
    if (fs & KC_KEYUP) return false;
    const bool ctrl = fs & KC_CTRL, alt = fs & KC_ALT, shift = fs & KC_SHIFT;
    unsigned c = ch;
    if (ctrl && c >= 1 && c <= 26) c = 'a' + c - 1;  // a control code stands for its letter
    for (const AccelEntry& e : table.entries) {
        const bool wantCtrl = e.fs & AF_CONTROL, wantAlt = e.fs & AF_ALT, wantShift = e.fs & AF_SHIFT;
        if (wantCtrl != ctrl || wantAlt != alt) continue;
        bool hit;
        if (e.fs & AF_VIRTUALKEY) {
            hit = (fs & KC_VIRTUALKEY) && vk == e.key && wantShift == shift;
        } else if (e.fs & AF_SCANCODE) {
            hit = false;  // scan codes differ between keyboards; none is matched
        } else if (c == 0) {
            hit = false;
        } else if (ctrl || alt) {
            // With Ctrl or Alt the letter's case follows Shift only.
            hit = FoldMnemonic(c) == FoldMnemonic(e.key) && wantShift == shift;
        } else {
            hit = c == e.key && (!wantShift || shift);
        }
        if (!hit) continue;
        *pmsg = (e.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (e.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
        *pcmd = e.cmd;
        return true;
    }
    return false;
}

namespace {

// A key belongs to the window that has the focus when it is taken from the
// queue (a menu or a dialog may have taken the focus since it came).
void SendToFocus(PQMSG q) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* f = FindLiveWindow(TheCore().focus);
    if (f && f->queue && f->queue->thread == std::this_thread::get_id()) q->hwnd = f->handle;
}

// Follows Alt alone: down, then up with no other key between. The flags of
// the key, with KC_LONEKEY added to the up of a lone Alt.
USHORT TrackAlt(QueueState& s, const QMSG& q, USHORT fs, USHORT vk) {
    if (vk == VK_ALT && !(fs & KC_KEYUP)) {
        // A lone Alt is a tap: an Alt that was down already (held as a window
        // of the display gained the focus, or repeating) ends one.
        s.altAlone = !(fs & KC_PREVDOWN) && !AltReportedAgain(s, q.time);
        s.altDown = true;
    } else if (vk == VK_ALT && (fs & KC_KEYUP)) {
        if (s.altAlone) fs |= KC_LONEKEY;
        s.altAlone = false;
        s.altDown = false;
        s.altUpTime = q.time;
    } else if (!(fs & KC_KEYUP)) {
        s.altAlone = false;
    }
    s.lastKeyAltUp = vk == VK_ALT && (fs & KC_KEYUP);
    if (!(fs & KC_KEYUP)) s.activatedSinceKeyDown = false;
    return fs;
}

// Turns the message into a command (msg, cmd) for the frame.
void MakeCommand(PQMSG q, HWND hwndFrame, USHORT msg, USHORT cmd) {
    q->hwnd = hwndFrame;
    q->msg = msg;
    q->mp1 = MPFROMSHORT(cmd);
    q->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
}

// A key of a frame: its accelerators, then the system's own keys.
BOOL FrameKey(PQMSG q, HWND hwndFrame, const FrameData& fd, USHORT fs, USHORT ch, USHORT vk) {
    if (fs & KC_KEYUP) {
        if (vk == VK_ALT && (fs & KC_LONEKEY)) return MenuBarKey(hwndFrame, fs, 0, vk) ? TRUE : FALSE;
        return FALSE;
    }
    USHORT msg = 0, cmd = 0;
    if (fd.hasAccel && MatchAccel(fd.accel, fs, ch, vk, &msg, &cmd)) {
        MakeCommand(q, hwndFrame, msg, cmd);
        return FALSE;
    }
    const bool ctrl = fs & KC_CTRL, alt = fs & KC_ALT, shift = fs & KC_SHIFT;
    if (vk == VK_F4 && alt && !ctrl && !shift) {
        MakeCommand(q, hwndFrame, WM_SYSCOMMAND, SC_CLOSE);
        return FALSE;
    }
    if (vk == VK_F9 && alt && !ctrl && !shift && (fd.flCreate & FCF_MINBUTTON)) {
        MakeCommand(q, hwndFrame, WM_SYSCOMMAND, SC_MINIMIZE);
        return FALSE;
    }
    // The frame's own system menu, where it draws one.
    if (vk == VK_SPACE && alt && !ctrl && !shift && fd.hwndSysMenu) return OpenSystemMenu(hwndFrame) ? TRUE : FALSE;
    if (vk == VK_F10 && !alt && !ctrl && !shift) return MenuBarKey(hwndFrame, fs, 0, vk) ? TRUE : FALSE;
    if (alt && !ctrl && ch > ' ' && vk != VK_ALT) return MenuBarKey(hwndFrame, fs, ch, vk) ? TRUE : FALSE;
    return FALSE;
}

}  // namespace

BOOL TranslateInput(HAB /*hab*/, PQMSG q) {
    QueueState* s = ThisQueueState();
    if (!s) return FALSE;
    if (IsPointerMsg(q->msg)) {
        if (IsButtonDown(q->msg)) s->altAlone = false;
        return MenuFilterPointer(*q) ? TRUE : FALSE;
    }
    if (q->msg != WM_CHAR) return FALSE;
    SendToFocus(q);
    const USHORT ch = SHORT1FROMMP(q->mp2);
    const USHORT vk = (SHORT1FROMMP(q->mp1) & KC_VIRTUALKEY) ? SHORT2FROMMP(q->mp2) : 0;
    const USHORT fs = TrackAlt(*s, *q, SHORT1FROMMP(q->mp1), vk);
    if ((fs & KC_LONEKEY) && !(SHORT1FROMMP(q->mp1) & KC_LONEKEY)) {
        q->mp1 = MPFROM2SHORT(fs, SHORT2FROMMP(q->mp1));
    }

    // An open menu has the focus and takes the keys itself.
    if (ActiveMenuBar()) return FALSE;

    const HWND hwndFrame = FrameOfWindow(q->hwnd);
    FrameData* fd = hwndFrame ? FrameOf(hwndFrame) : nullptr;
    if (!fd || !WinIsWindowEnabled(hwndFrame)) return FALSE;
    return FrameKey(q, hwndFrame, *fd, fs, ch, vk);
}

}  // namespace zoetra::pm
