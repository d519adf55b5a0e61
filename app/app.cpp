// The host application: the name from the command line, the usage box, the
// centred frame with its player control, the About box and the shut-down.
#include "app.h"

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "failure_text.h"
#include "flic_control.h"
#include "player.h"

HAB hab;
HMQ hmq;
HWND hwndFlic;

namespace {

const char kDefaultName[] = "#302";
const char kUsageText[] = "Usage Is:\n    ZOETRA filename.fli\n";
const char kUsageTitle[] = "ZOETRA - 1.00";
const char kClientClass[] = "ZYN-Sample";
const char kFrameTitle[] = "ZYN - Animation Player";
const char kFlicClass[] = "FLIC CLASS";

// The shut-down's guard: a close ends the program promptly even while a read
// of the animation does not return and cannot be interrupted (the players'
// stops wait for their threads). The guard looks after kFirstLookMs and then
// every kLookMs; once a read has waited kStalledMs, the program leaves
// without waiting for it, saying so.
constexpr LONG kFirstLookMs = 250;
constexpr LONG kLookMs = 50;
constexpr ULONG kStalledMs = 500;
constexpr ULONG kCbGuardStack = 0x1000;
const char kStalledLine[] = "zoetra: a read of the animation does not return; leaving without waiting for it\n";
SEMCELL semShutDown;

// The start's watch: the control's creation waits for frame 1, and with it
// the window's first showing and everything the message loop would do. A
// first read that does not return for kStartStallMs is said in one line.
constexpr ULONG kStartStallMs = 1000;
constexpr LONG kStartLookMs = 100;
SEMCELL semStarted;
char szStartName[1024];  // the animation's name, escaped, before the watch starts

void StartGuard(PVOID) {
    while (DosSemWait(&semStarted, kStartLookMs) == ERROR_SEM_TIMEOUT) {
        if (RtReadStalled(kStartStallMs)) {
            std::fprintf(stderr,
                         "zoetra: %s: its storage does not answer; the window shows once the first read returns "
                         "(Ctrl+C ends the program)\n",
                         szStartName);
            break;
        }
    }
    EndThread();
}

void ShutDownGuard(PVOID) {
    LONG lWait = kFirstLookMs;
    while (DosSemWait(&semShutDown, lWait) == ERROR_SEM_TIMEOUT) {
        if (RtReadStalled(kStalledMs)) {
            std::fputs(kStalledLine, stderr);
            RtQuickExit(0);
        }
        lWait = kLookMs;
    }
    EndThread();
}

}  // namespace

void SayWhyNotPlayed(HWND hwndControl, PCSZ pszArg) {
    const FLICDATA* pfd = static_cast<const FLICDATA*>(WinQueryWindowPtr(hwndControl, QWP_FLICDATA));
    if (!pfd || !pfd->pszName || pfd->usState.load() != FLS_STOPPED || pfd->stRefusal == FlicStatus::Ok) return;
    char szReason[1280], szName[1024];
    DescribeOpenFailure(pfd->stRefusal, &pfd->seqRefused, pszArg, pfd->pszName, szReason, sizeof szReason);
    EscapeName(pfd->pszName, szName, sizeof szName);
    std::fprintf(stderr, "zoetra: %s: %s\n", szName, szReason);
}

namespace {

BOOL HasExactFile(int argc, const char* const* argv) {
    return argc > 2 && argv && argv[1] && argv[2] && std::strcmp(argv[1], kExactFileOption) == 0;
}

// The argument the name comes from: the file after "--file", the first
// argument, or the default.
PCSZ NameArgument(int argc, const char* const* argv) {
    if (HasExactFile(argc, argv)) return argv[2];
    return (argc > 1 && argv && argv[1]) ? argv[1] : kDefaultName;
}

}  // namespace

PSZ FormAnimationName(int argc, const char* const* argv) {
    if (HasExactFile(argc, argv)) return ExactFileName(argv[2]);
    return AnimationName(NameArgument(argc, argv));
}

RECTL CentredClientRect(const RECTL& rclDesktop) {
    const SHORT cxDesk =
        static_cast<SHORT>(static_cast<SHORT>(rclDesktop.xRight) - static_cast<SHORT>(rclDesktop.xLeft));
    const SHORT cyDesk =
        static_cast<SHORT>(static_cast<SHORT>(rclDesktop.yTop) - static_cast<SHORT>(rclDesktop.yBottom));
    const SHORT x = static_cast<SHORT>(static_cast<SHORT>(cxDesk - CX_CLIENT) / 2);
    const SHORT y = static_cast<SHORT>(static_cast<SHORT>(cyDesk - CY_CLIENT) / 2);
    RECTL rcl;
    rcl.xLeft = x;
    rcl.yBottom = y;
    rcl.xRight = static_cast<LONG>(x) + CX_CLIENT;
    rcl.yTop = static_cast<LONG>(y) + CY_CLIENT;
    return rcl;
}

void CentreFrame(HWND hwndFrame) {
    RECTL rcl{};
    WinQueryWindowRect(HWND_DESKTOP, &rcl);
    rcl = CentredClientRect(rcl);
    WinCalcFrameRect(hwndFrame, &rcl, FALSE);
    WinSetWindowPos(hwndFrame, NULLHANDLE, static_cast<SHORT>(rcl.xLeft), static_cast<SHORT>(rcl.yBottom),
                    static_cast<SHORT>(rcl.xRight - rcl.xLeft), static_cast<SHORT>(rcl.yTop - rcl.yBottom),
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

BOOL InitApp() {
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, MainWndProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0);
    return RegisterFlicClass(hab);
}

MRESULT MainWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDD_ABOUT) {
            WinSendMsg(hwndFlic, FLM_PAUSE, nullptr, nullptr);
            WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
            WinSendMsg(hwndFlic, FLM_RESUME, nullptr, nullptr);
            return MRFROMSHORT(0);
        }
        break;
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return MRFROMSHORT(0);
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT AboutDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        const USHORT cmd = SHORT1FROMMP(mp1);
        if (cmd == DID_OK || cmd == DID_CANCEL) {
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

int RunZoetra(int argc, const char* const* argv) {
    PSZ pszName = FormAnimationName(argc, argv);
    if (!pszName) return 0;

    // A first read that does not return holds the main thread in the control's
    // creation: Ctrl+C and a termination still end the program.
    RtQuickExitOnSignals();
    InitApp();
    if (hab == NULLHANDLE) {
        // No display could be opened; the window system has said so on
        // standard error, in one line.
        RtFree(pszName);
        return EXIT_NO_DISPLAY;
    }

    if (argc < 2) {
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, kUsageText, kUsageTitle, 1, MB_ENTER | MB_SYSTEMMODAL);
    }

    ULONG flCreate = FCF_MAINWINDOW;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, kClientClass, kFrameTitle, 0, NULLHANDLE,
                                        IDR_MAIN, &hwndClient);
    if (hwndFrame == NULLHANDLE || hwndClient == NULLHANDLE) {
        // Without a main window the program ends quietly with 0; the queue
        // and the window system go with the process.
        RtFree(pszName);
        return 0;
    }

    CentreFrame(hwndFrame);

    EscapeName(pszName, szStartName, sizeof szStartName);
    DosSemSet(&semStarted);
    BeginThread(StartGuard, kCbGuardStack, nullptr);  // without it, the start goes on unwatched
    hwndFlic = WinCreateWindow(hwndClient, kFlicClass, pszName, WS_VISIBLE, 0, 0, CX_CLIENT, CY_CLIENT, hwndClient,
                               HWND_TOP, 0, nullptr, nullptr);
    DosSemClear(&semStarted);
    // The window stays empty, as before; the reason goes to standard error.
    SayWhyNotPlayed(hwndFlic, NameArgument(argc, argv));

    WinSetFocus(HWND_DESKTOP, hwndFrame);

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);

    // Without the guard (no thread for it) the shut-down goes on as it is.
    DosSemSet(&semShutDown);
    BeginThread(ShutDownGuard, kCbGuardStack, nullptr);
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    DosSemClear(&semShutDown);
    RtFree(pszName);
    return 0;
}
