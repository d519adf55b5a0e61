// The default window procedure and the window-text calls built on it.
#include <algorithm>
#include <cstring>

#include "core/geometry.h"
#include "core/message.h"
#include "core/state.h"
#include "core/window.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace {

// Default answer to WM_SETWINDOWPARAMS. Without WPM_TEXT it changes nothing and still reports
// success, even for an unknown window.
MRESULT SetParams(HWND hwnd, const WNDPARAMS* wp) {
    if (!wp) return MRFROMSHORT(FALSE);
    if (wp->fsStatus & WPM_TEXT) {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindWindow(hwnd);
        if (!w || w->special) return MRFROMSHORT(FALSE);
        // The text is zero-terminated; with WPM_CCHTEXT, cchText bounds it too.
        if (!wp->pszText)
            w->text.clear();
        else if (wp->fsStatus & WPM_CCHTEXT)
            w->text.assign(wp->pszText, strnlen(wp->pszText, wp->cchText));
        else
            w->text = wp->pszText;
    }
    // Presentation parameters and control data are not kept by the default window.
    return MRFROMSHORT(TRUE);
}

// Default answer to WM_QUERYWINDOWPARAMS: fills in the fields that fsStatus asks for and leaves
// the others alone.
MRESULT QueryParams(HWND hwnd, WNDPARAMS* wp) {
    if (!wp) return MRFROMSHORT(FALSE);
    std::string text;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindWindow(hwnd);
        if (!w || w->special) return MRFROMSHORT(FALSE);
        // The text is copied out so that the caller's structure and buffer are written after the
        // lock is released.
        text = w->text;
    }
    if (wp->fsStatus & WPM_TEXT) {
        // At most cchText - 1 characters and a terminator; with no room
        // (cchText 0 or no buffer) nothing is written.
        USHORT copied = 0;
        if (wp->pszText && wp->cchText > 0) {
            // For a text of 10 characters and cchText 5, 4 characters and the terminator are
            // written and cchText becomes 4. The check for cchText > 0 keeps the subtraction from
            // wrapping.
            copied = static_cast<USHORT>(std::min<std::size_t>(text.size(), wp->cchText - 1u));
            std::memcpy(wp->pszText, text.data(), copied);
            wp->pszText[copied] = '\0';
        }
        wp->cchText = copied;
    }
    // This comes after the text is copied because it overwrites cchText: when both flags are set,
    // the caller gets the full length, not the copied count.
    if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = static_cast<USHORT>(std::min<std::size_t>(text.size(), 0xFFFF));
    if (wp->fsStatus & WPM_CBPRESPARAMS) wp->cbPresParams = 0;
    if (wp->fsStatus & WPM_PRESPARAMS) wp->pPresParams = nullptr;
    if (wp->fsStatus & WPM_CBCTLDATA) wp->cbCtlData = 0;
    if (wp->fsStatus & WPM_CTLDATA) wp->pCtlData = nullptr;
    return MRFROMSHORT(TRUE);
}

}  // namespace

MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Core& c = TheCore();
    switch (msg) {
    case WM_PAINT: {
        // Nothing to draw; the window is valid afterwards.
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        // A paint that was begun must be ended; with no presentation space there is nothing to
        // end.
        if (hps) WinEndPaint(hps);
        return nullptr;
    }
    case WM_ERASEBACKGROUND: return MRFROMSHORT(FALSE);
    case WM_SETWINDOWPARAMS: return SetParams(hwnd, static_cast<const WNDPARAMS*>(PVOIDFROMMP(mp1)));
    case WM_QUERYWINDOWPARAMS: return QueryParams(hwnd, static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1)));
    case WM_CLOSE: {
        // Closing a window ends the message loop of the window's thread.
        HMQ hmq = NULLHANDLE;
        {
            std::lock_guard<std::mutex> g(c.lock);
            Window* w = FindWindow(hwnd);
            if (w && !w->special && w->queue) hmq = w->queue->handle;
        }
        // Only the queue's handle leaves the locked block, and the post is made after the lock is
        // released. An unknown or special window, or one without a queue, posts nothing.
        if (hmq) WinPostQueueMsg(hmq, WM_QUIT, nullptr, nullptr);
        return nullptr;
    }
    case WM_SYSCOMMAND:
        // Sent to the window rather than handled here, so that its own procedure sees WM_CLOSE
        // first and can keep the window open.
        if (SHORT1FROMMP(mp1) == SC_CLOSE) WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        return nullptr;
    case WM_CHAR: {
        // Keys nobody wanted go up to the owner (or the parent).
        HWND up;
        {
            std::lock_guard<std::mutex> g(c.lock);
            Window* w = FindWindow(hwnd);
            if (!w || w->special) return MRFROMSHORT(FALSE);
            // A live owner comes before the parent. A special window ends the climb, and the key
            // is then reported as not handled.
            Window* owner = FindLiveWindow(w->owner);
            Window* next = owner ? owner : w->parent;
            up = (next && !next->special) ? next->handle : NULLHANDLE;
        }
        // The send must come after the lock is released: the receiving procedure may pass the key
        // back to this function, which takes the same non-recursive mutex again.
        return up ? WinSendMsg(up, WM_CHAR, mp1, mp2) : MRFROMSHORT(FALSE);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN: {
        // A click in an inactive top-level window makes it the active one.
        HWND top = NULLHANDLE;
        {
            std::lock_guard<std::mutex> g(c.lock);
            Window* w = FindLiveWindow(hwnd);
            Window* t = w ? TopLevelOf(w) : nullptr;
            // Compared under the lock, so a click in the window that is already active causes no
            // focus change.
            if (t && t->handle != c.active) top = t->handle;
        }
        // Called without Core::lock, as HandleEvent in display.cpp does too.
        if (top) SetFocusTo(top);
        return MRFROMSHORT(FALSE);
    }
    default: return nullptr;
    }
}

// The text goes through WM_SETWINDOWPARAMS instead of straight into the window, so a window
// procedure that keeps its own text can take it. The result is whatever that procedure answers.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindLiveWindow(hwnd);
        if (!w) return FALSE;
    }
    WNDPARAMS wp{};
    // WPM_CCHTEXT is left out, so SetParams goes by the terminator alone. A text of 70000
    // characters is stored whole although cchText stops at 65535.
    wp.fsStatus = WPM_TEXT;
    wp.pszText = const_cast<PSZ>(pszText ? pszText : "");
    wp.cchText = static_cast<USHORT>(std::min<std::size_t>(std::strlen(wp.pszText), 0xFFFF));
    return LONGFROMMR(WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &wp, nullptr)) ? TRUE : FALSE;
}

SHORT WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer) {
    if (!pchBuffer || cchBufferMax <= 0) return 0;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        // An unknown window, the desktop and the object window give an empty string without any
        // message being sent.
        if (!FindWindow(hwnd) || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) {
            pchBuffer[0] = '\0';
            return 0;
        }
    }
    // Set before the send, so a window procedure that ignores the message leaves an empty string
    // and not old buffer contents.
    pchBuffer[0] = '\0';
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT;
    // The count includes the terminator: a buffer of 5 gets at most 4 characters from the default
    // procedure.
    wp.cchText = static_cast<USHORT>(cchBufferMax);
    wp.pszText = pchBuffer;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr);
    // Whatever the window put there, the caller gets a terminated string.
    std::size_t n = strnlen(pchBuffer, static_cast<std::size_t>(cchBufferMax));
    // n equal to the buffer size means no terminator was found. The last character gives way to
    // one, so 5 unterminated characters in a buffer of 5 return 4.
    if (n == static_cast<std::size_t>(cchBufferMax)) pchBuffer[--n] = '\0';
    return static_cast<SHORT>(n);
}

// Asks for the length alone, so no buffer is needed. An unknown window or a refused message gives
// 0.
SHORT WinQueryWindowTextLength(HWND hwnd) {
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        if (!FindLiveWindow(hwnd)) return 0;
    }
    WNDPARAMS wp{};
    wp.fsStatus = WPM_CCHTEXT;
    if (!LONGFROMMR(WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr))) return 0;
    // The count is 16 bits unsigned but the result is signed: a length of 40000 is returned as
    // 32767, not as a negative number.
    return static_cast<SHORT>(std::min<int>(wp.cchText, 0x7FFF));
}
