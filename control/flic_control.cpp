// The "FLIC CLASS" window procedure: a thin window layer over the player
// record and its operations. The control owns the record, the copy of its
// name and its cached presentation space; the lead-in and the frame bitmap
// belong to the playback thread.
#include <cstring>
#include <new>

#include "flic_control.h"
#include "player.h"

namespace {

// Window words: 4 unused bytes (QWL_USER), then the record's pointer, which
// takes 4 bytes of the words like any window pointer of the platform.
constexpr USHORT kCbFlicWords = 8;

PFLICDATA QueryRecord(HWND hwnd) { return static_cast<PFLICDATA>(WinQueryWindowPtr(hwnd, QWP_FLICDATA)); }

// A heap copy of pszText with its zero, or null when there is no text or no
// memory for it.
PSZ CopyName(PCSZ pszText) {
    if (pszText == nullptr) return nullptr;
    const std::size_t cch = std::strlen(pszText);
    PSZ psz = static_cast<PSZ>(RtAlloc(static_cast<ULONG>(cch + 1)));
    if (psz != nullptr) std::memcpy(psz, pszText, cch + 1);
    return psz;
}

MRESULT OnCreate(HWND hwnd, MPARAM mp2) {
    PVOID pv = RtAlloc(sizeof(FLICDATA));
    // Without a record the control cannot exist: fail the creation.
    if (pv == nullptr) return MRFROMSHORT(1);
    PFLICDATA pfd = new (pv) FLICDATA();
    WinSetWindowPtr(hwnd, QWP_FLICDATA, pfd);

    const CREATESTRUCT* pcs = static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2));
    pfd->pszName = CopyName(pcs != nullptr ? pcs->pszText : nullptr);
    pfd->hps = WinGetPS(hwnd);
    InitPlayer(pfd);
    if (pfd->pszName != nullptr) StartPlayer(pfd);
    return MRFROMSHORT(0);
}

MRESULT OnDestroy(HWND hwnd) {
    PFLICDATA pfd = QueryRecord(hwnd);
    if (pfd == nullptr) return MRFROMSHORT(0);
    StopPlayer(pfd);
    RtFree(pfd->pszName);
    if (pfd->hps != NULLHANDLE) WinReleasePS(pfd->hps);
    // No message may find the freed record.
    WinSetWindowPtr(hwnd, QWP_FLICDATA, nullptr);
    pfd->~FLICDATA();
    RtFree(pfd);
    return MRFROMSHORT(0);
}

MRESULT OnSetWindowParams(HWND hwnd, MPARAM mp1) {
    PFLICDATA pfd = QueryRecord(hwnd);
    const WNDPARAMS* pwp = static_cast<const WNDPARAMS*>(PVOIDFROMMP(mp1));
    if (pfd == nullptr || pwp == nullptr || !(pwp->fsStatus & WPM_TEXT)) return MRFROMSHORT(1);
    // The running thread read the name when it started and never again.
    RtFree(pfd->pszName);
    pfd->pszName = CopyName(pwp->pszText);
    RestartPlayer(pfd);
    // A name that cannot be played: erase the previous animation's picture.
    if (pfd->usState.load() == FLS_STOPPED) WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMSHORT(1);
}

MRESULT OnQueryWindowParams(HWND hwnd, MPARAM mp1) {
    PFLICDATA pfd = QueryRecord(hwnd);
    PWNDPARAMS pwp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
    if (pwp == nullptr) return MRFROMSHORT(1);
    PCSZ pszName = (pfd != nullptr && pfd->pszName != nullptr) ? pfd->pszName : "";
    // Text first, with the caller's buffer size; then the full length.
    if ((pwp->fsStatus & WPM_TEXT) && pwp->cchText > 0 && pwp->pszText != nullptr) {
        std::strncpy(pwp->pszText, pszName, pwp->cchText);
        pwp->pszText[pwp->cchText - 1] = '\0';
    }
    if (pwp->fsStatus & WPM_CCHTEXT) {
        const std::size_t cch = std::strlen(pszName);
        pwp->cchText = static_cast<USHORT>(cch > 0xFFFF ? 0xFFFF : cch);
    }
    if (pwp->fsStatus & WPM_CBPRESPARAMS) pwp->cbPresParams = 0;
    if (pwp->fsStatus & WPM_PRESPARAMS) pwp->pPresParams = nullptr;
    if (pwp->fsStatus & WPM_CBCTLDATA) pwp->cbCtlData = 0;
    if (pwp->fsStatus & WPM_CTLDATA) pwp->pCtlData = nullptr;
    return MRFROMSHORT(1);
}

// Repaints the update rectangle from the frame bitmap. What lies beyond the
// bitmap is filled with the window colour; the copy goes through the cached
// presentation space under the drawing lock, as the playback thread's draws do.
MRESULT OnPaint(HWND hwnd) {
    PFLICDATA pfd = QueryRecord(hwnd);
    RECTL rcl = {};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    if (pfd == nullptr || pfd->pHeader == nullptr) {
        WinFillRect(hps, &rcl, SYSCLR_WINDOW);
    } else {
        const LONG cx = pfd->pHeader->width;
        const LONG cy = pfd->pHeader->height;
        if (cy < rcl.yTop || cx < rcl.xRight) WinFillRect(hps, &rcl, SYSCLR_WINDOW);
        if (!(cy <= rcl.yBottom && cx <= rcl.xLeft)) {
            POINTL ptl = {rcl.xLeft, rcl.yBottom};
            DosSemRequest(pfd->hsemPaint, SEM_INDEFINITE_WAIT);
            WinDrawBitmap(pfd->hps, pfd->hbm, &rcl, &ptl, 0, 0, DBM_IMAGEATTRS);
            DosSemClear(pfd->hsemPaint);
        }
    }
    WinEndPaint(hps);
    return MRFROMSHORT(1);
}

void OnButton1Down(HWND hwnd) {
    PFLICDATA pfd = QueryRecord(hwnd);
    if (pfd == nullptr) return;
    const USHORT usState = pfd->usState.load();
    if (usState == FLS_PLAYING)
        PausePlayer(pfd);
    else if (usState == FLS_PAUSED)
        ResumePlayer(pfd);
}

}  // namespace

BOOL RegisterFlicClass(HAB hab) {
    return WinRegisterClass(hab, WC_FLIC, FlicWndProc, CS_SYNCPAINT, kCbFlicWords) ? TRUE : FALSE;
}

MRESULT FlicWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, mp2);
    case WM_DESTROY: return OnDestroy(hwnd);
    case WM_SETWINDOWPARAMS: return OnSetWindowParams(hwnd, mp1);
    case WM_QUERYWINDOWPARAMS: return OnQueryWindowParams(hwnd, mp1);
    case WM_PAINT: return OnPaint(hwnd);
    case WM_BUTTON1DOWN: OnButton1Down(hwnd); break;
    case FLM_PAUSE: {
        PFLICDATA pfd = QueryRecord(hwnd);
        return MRFROMSHORT(pfd != nullptr ? PausePlayer(pfd) : FALSE);
    }
    case FLM_RESUME: {
        PFLICDATA pfd = QueryRecord(hwnd);
        return MRFROMSHORT(pfd != nullptr ? ResumePlayer(pfd) : FALSE);
    }
    case FLM_QUERYSTATE: {
        PFLICDATA pfd = QueryRecord(hwnd);
        return MRFROMSHORT(pfd != nullptr ? pfd->usState.load() : FLS_STOPPED);
    }
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
