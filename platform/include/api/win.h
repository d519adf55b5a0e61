// The window system: anchor blocks, queues, classes, windows, messages,
// painting, frame windows, menus, accelerators, dialogs and message boxes.
#pragma once

#include "api/types.h"

// Declares the programming interface of a message-driven window system, in which a window is a
// 32-bit handle and its behaviour is one procedure. A thread gets an anchor block, then a queue,
// registers a class that ties a name to a PFNWP, and creates windows of that class. Posted
// messages wait in the queue until the loop fetches them into a QMSG and dispatches them; sent
// messages bring the procedure's result back to the caller. The procedure unpacks its two
// parameters with the helpers of types.h and passes what it does not handle to the default
// procedure. Teardown runs in reverse: windows, queue, anchor block.
typedef MRESULT (*PFNWP)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// ---- special window handles -------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
// HWND_TOP and HWND_BOTTOM are places in the z-order, meant for hwndInsertBehind arguments; they
// name no window.
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// ---- predefined window classes (class "names" that are numbers) --------------
#define WC_FRAME ((PCSZ)(std::uintptr_t)0xffff0001u)
// A number cast to a pointer, so a class name must be checked for these values before it is read
// as a string: a strcmp on WC_BUTTON would read memory at 0xffff0003.
#define WC_BUTTON ((PCSZ)(std::uintptr_t)0xffff0003u)
#define WC_MENU ((PCSZ)(std::uintptr_t)0xffff0004u)
#define WC_STATIC ((PCSZ)(std::uintptr_t)0xffff0005u)
#define WC_TITLEBAR ((PCSZ)(std::uintptr_t)0xffff0009u)

// ---- messages -----------------------------------------------------------------
constexpr USHORT WM_NULL = 0x0000;
constexpr USHORT WM_CREATE = 0x0001;
constexpr USHORT WM_DESTROY = 0x0002;
constexpr USHORT WM_ENABLE = 0x0004;
constexpr USHORT WM_SHOW = 0x0005;
constexpr USHORT WM_MOVE = 0x0006;
constexpr USHORT WM_SIZE = 0x0007;
constexpr USHORT WM_ADJUSTWINDOWPOS = 0x0008;
// This message and WM_QUERYWINDOWPARAMS carry a WNDPARAMS, whose fsStatus says which of its
// members count.
constexpr USHORT WM_SETWINDOWPARAMS = 0x000A;
constexpr USHORT WM_QUERYWINDOWPARAMS = 0x000B;
constexpr USHORT WM_ACTIVATE = 0x000D;
constexpr USHORT WM_SETFOCUS = 0x000F;
constexpr USHORT WM_COMMAND = 0x0020;
constexpr USHORT WM_SYSCOMMAND = 0x0021;
constexpr USHORT WM_HELP = 0x0022;
constexpr USHORT WM_PAINT = 0x0023;
constexpr USHORT WM_TIMER = 0x0024;
constexpr USHORT WM_CLOSE = 0x0029;
constexpr USHORT WM_QUIT = 0x002A;
constexpr USHORT WM_CONTROL = 0x0030;
constexpr USHORT WM_INITMENU = 0x0033;
constexpr USHORT WM_MENUSELECT = 0x0034;
constexpr USHORT WM_MENUEND = 0x0035;
constexpr USHORT WM_INITDLG = 0x003B;
constexpr USHORT WM_TRANSLATEACCEL = 0x0047;
constexpr USHORT WM_ERASEBACKGROUND = 0x004F;
constexpr USHORT WM_MOUSEMOVE = 0x0070;
// Each button has three consecutive numbers (down, up, double click), so button n starts at 0x0071
// + 3 * (n - 1): button 3 gives 0x0077. With WM_MOUSEMOVE the mouse messages fill 0x0070 to
// 0x0079, which lets one filter range select them.
constexpr USHORT WM_BUTTON1DOWN = 0x0071;
constexpr USHORT WM_BUTTON1UP = 0x0072;
constexpr USHORT WM_BUTTON1DBLCLK = 0x0073;
constexpr USHORT WM_BUTTON2DOWN = 0x0074;
constexpr USHORT WM_BUTTON2UP = 0x0075;
constexpr USHORT WM_BUTTON2DBLCLK = 0x0076;
constexpr USHORT WM_BUTTON3DOWN = 0x0077;
constexpr USHORT WM_BUTTON3UP = 0x0078;
constexpr USHORT WM_BUTTON3DBLCLK = 0x0079;
constexpr USHORT WM_CHAR = 0x007A;
// Private messages are numbered from here upwards, clear of the system's numbers above.
constexpr USHORT WM_USER = 0x1000;

// ---- class styles ---------------------------------------------------------------
constexpr ULONG CS_MOVENOTIFY = 0x00000001;
constexpr ULONG CS_SIZEREDRAW = 0x00000004;
constexpr ULONG CS_HITTEST = 0x00000008;
constexpr ULONG CS_PUBLIC = 0x00000010;
constexpr ULONG CS_FRAME = 0x00000020;
// From here on the class styles have the same bits as the WS_ styles of the same name, so they can
// be merged into a window's style without shifting. The lower CS_ bits have no WS_ twin and would
// collide with control styles.
constexpr ULONG CS_SYNCPAINT = 0x02000000;
constexpr ULONG CS_SAVEBITS = 0x04000000;
constexpr ULONG CS_PARENTCLIP = 0x08000000;
constexpr ULONG CS_CLIPSIBLINGS = 0x10000000;
constexpr ULONG CS_CLIPCHILDREN = 0x20000000;

// ---- window styles ------------------------------------------------------------------
constexpr ULONG WS_GROUP = 0x00010000;
// The WS_ styles keep to the high 16 bits and leave the low 16 to the control's class. WS_VISIBLE
// | WS_TABSTOP | BS_DEFAULT is 0x80020400.
constexpr ULONG WS_TABSTOP = 0x00020000;
constexpr ULONG WS_MAXIMIZED = 0x00800000;
constexpr ULONG WS_MINIMIZED = 0x01000000;
constexpr ULONG WS_SYNCPAINT = 0x02000000;
constexpr ULONG WS_SAVEBITS = 0x04000000;
constexpr ULONG WS_PARENTCLIP = 0x08000000;
constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
constexpr ULONG WS_DISABLED = 0x40000000;
constexpr ULONG WS_VISIBLE = 0x80000000;

// Static control styles.
constexpr ULONG SS_TEXT = 0x0001;
// The SS_ kinds are values and not separate bits: SS_ICON (3) equals SS_TEXT | SS_GROUPBOX.
// Compare for equality after masking; a test with & would mistake one kind for another.
constexpr ULONG SS_GROUPBOX = 0x0002;
constexpr ULONG SS_ICON = 0x0003;
constexpr ULONG SS_FGNDRECT = 0x0005;
// Button styles.
constexpr ULONG BS_PUSHBUTTON = 0x0000;
// BS_HELP and BS_SYSCOMMAND make the button send WM_HELP or WM_SYSCOMMAND in place of WM_COMMAND.
constexpr ULONG BS_HELP = 0x0100;
constexpr ULONG BS_SYSCOMMAND = 0x0200;
constexpr ULONG BS_DEFAULT = 0x0400;

// ---- window words ---------------------------------------------------------------------
constexpr SHORT QWL_USER = 0;

// ---- structures ---------------------------------------------------------------------------
struct CREATESTRUCT {
    // The members run in exactly the reverse order of WinCreateWindow's parameters, so cy comes
    // before cx and y before x. A positional initializer written in the usual order would swap
    // them.
    PVOID pPresParams;
    PVOID pCtlData;
    USHORT id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    ULONG flStyle;
    PSZ pszText;
    // May hold one of the WC_ numbers instead of the address of a string.
    PSZ pszClass;
    HWND hwndParent;
};
typedef CREATESTRUCT* PCREATESTRUCT;

struct WNDPARAMS {
    // A combination of WPM_ bits.
    USHORT fsStatus;
    USHORT cchText;
    PSZ pszText;
    USHORT cbPresParams;
    PVOID pPresParams;
    USHORT cbCtlData;
    PVOID pCtlData;
};
typedef WNDPARAMS* PWNDPARAMS;

// Each length bit is its content bit shifted left by 3: WPM_TEXT 0x0001 gives WPM_CCHTEXT 0x0008,
// and WPM_PRESPARAMS 0x0004 gives WPM_CBPRESPARAMS 0x0020. A caller can thus ask for a length
// alone, to size a buffer before it asks for the content.
constexpr USHORT WPM_TEXT = 0x0001;
constexpr USHORT WPM_CTLDATA = 0x0002;
constexpr USHORT WPM_PRESPARAMS = 0x0004;
constexpr USHORT WPM_CCHTEXT = 0x0008;
constexpr USHORT WPM_CBCTLDATA = 0x0010;
constexpr USHORT WPM_CBPRESPARAMS = 0x0020;

// The first four members are the window procedure's arguments in order.
struct QMSG {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
};
typedef QMSG* PQMSG;

// As in CREATESTRUCT, the order is reversed, here against WinSetWindowPos: height before width, y
// before x.
struct SWP {
    USHORT fs;
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    HWND hwndInsertBehind;
    HWND hwnd;
};
typedef SWP* PSWP;

// ---- anchor blocks and queues --------------------------------------------------------------
HAB WinInitialize(USHORT fsOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

// ---- classes and windows -------------------------------------------------------------------
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
// Finds a child by the id it was created with; WinWindowFromID(hwndFrame, FID_CLIENT) gives a
// frame's client window.
HWND WinWindowFromID(HWND hwndParent, USHORT id);
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren, BOOL fLock);

constexpr SHORT QW_NEXT = 0;
constexpr SHORT QW_PREV = 1;
constexpr SHORT QW_TOP = 2;
constexpr SHORT QW_BOTTOM = 3;
constexpr SHORT QW_OWNER = 4;
constexpr SHORT QW_PARENT = 5;
HWND WinQueryWindow(HWND hwnd, SHORT cmd, BOOL fLock);
USHORT WinQueryWindowUShort(HWND hwnd, SHORT index);
// Negative indexes name values that the system keeps for each window; indexes from 0 up are byte
// offsets into the cbWindowData bytes reserved by WinRegisterClass.
constexpr SHORT QWS_ID = -1;

BOOL WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, SHORT index);
BOOL WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, SHORT index);
constexpr SHORT QWL_STYLE = -2;

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
// These bits say which WinSetWindowPos arguments count: without SWP_MOVE, x and y are ignored, and
// without SWP_ZORDER, hwndInsertBehind is.
constexpr USHORT SWP_SIZE = 0x0001;
constexpr USHORT SWP_MOVE = 0x0002;
constexpr USHORT SWP_ZORDER = 0x0004;
constexpr USHORT SWP_SHOW = 0x0008;
constexpr USHORT SWP_HIDE = 0x0010;
constexpr USHORT SWP_NOREDRAW = 0x0020;
constexpr USHORT SWP_ACTIVATE = 0x0080;
constexpr USHORT SWP_DEACTIVATE = 0x0100;
constexpr USHORT SWP_MINIMIZE = 0x0400;
constexpr USHORT SWP_MAXIMIZE = 0x0800;
constexpr USHORT SWP_RESTORE = 0x1000;
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
HWND WinQueryFocus(HWND hwndDesktop, BOOL fLock);
// Converts the points in place. A RECTL has the layout of two POINTLs, so a rectangle can be
// mapped by casting its address and passing 2 for cwpt.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, SHORT cwpt);
// Pointer capture: while set, every mouse message goes to that window.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop, BOOL fLock);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
SHORT WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer);
// The length leaves out the terminating zero, while cchBufferMax of WinQueryWindowText counts it:
// a text of 4 characters needs a buffer of 5.
SHORT WinQueryWindowTextLength(HWND hwnd);

constexpr SHORT SV_CXSCREEN = 20;
constexpr SHORT SV_CYSCREEN = 21;
constexpr SHORT SV_CXBORDER = 4;
constexpr SHORT SV_CYBORDER = 5;
constexpr SHORT SV_CXDLGFRAME = 9;
constexpr SHORT SV_CYDLGFRAME = 10;
constexpr SHORT SV_CYTITLEBAR = 30;
constexpr SHORT SV_CYMENU = 31;
LONG WinQuerySysValue(HWND hwndDesktop, SHORT iSysValue);

// ---- messages ---------------------------------------------------------------------------
MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Returns before the message is handled, so anything mp1 or mp2 points to must outlive the call; a
// pointer to a local variable is fit only for WinSendMsg.
BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, USHORT msg, MPARAM mp1, MPARAM mp2);
// Waits for a message and returns FALSE when it takes WM_QUIT, which ends the usual loop. Zero for
// both filter limits lets every message through.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast);
constexpr USHORT PM_NOREMOVE = 0x0000;
constexpr USHORT PM_REMOVE = 0x0001;
// Does not wait: FALSE means that no matching message was there. With PM_NOREMOVE the message
// stays queued and will be seen again.
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast, USHORT fs);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// WM_COMMAND sources (low word of mp2).
constexpr USHORT CMDSRC_OTHER = 0;
// The sources are values, not bits: CMDSRC_ACCELERATOR (3) would pass an & test for either of the
// two before it.
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;

// WM_CHAR: mp1 = (fs, cRepeat | scancode << 8), mp2 = (chr, vkey).
constexpr USHORT KC_CHAR = 0x0001;
// Says that the vkey half of mp2 is valid, as KC_CHAR does for chr; test the flag before using the
// half. Releases arrive as WM_CHAR too, marked KC_KEYUP, so a handler that ignores that bit acts
// twice per key. Pressing Ctrl+F4 has KC_VIRTUALKEY and KC_CTRL set and 0x23 in the high word of
// mp2.
constexpr USHORT KC_VIRTUALKEY = 0x0002;
constexpr USHORT KC_SCANCODE = 0x0004;
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;
constexpr USHORT KC_KEYUP = 0x0040;
constexpr USHORT KC_PREVDOWN = 0x0080;
constexpr USHORT KC_LONEKEY = 0x0100;

constexpr USHORT VK_BACKSPACE = 0x05;
constexpr USHORT VK_TAB = 0x06;
constexpr USHORT VK_BACKTAB = 0x07;
constexpr USHORT VK_NEWLINE = 0x08;
constexpr USHORT VK_SHIFT = 0x09;
constexpr USHORT VK_CTRL = 0x0A;
constexpr USHORT VK_ALT = 0x0B;
constexpr USHORT VK_ESC = 0x0F;
constexpr USHORT VK_SPACE = 0x10;
constexpr USHORT VK_PAGEUP = 0x11;
constexpr USHORT VK_PAGEDOWN = 0x12;
constexpr USHORT VK_END = 0x13;
constexpr USHORT VK_HOME = 0x14;
constexpr USHORT VK_LEFT = 0x15;
constexpr USHORT VK_UP = 0x16;
constexpr USHORT VK_RIGHT = 0x17;
constexpr USHORT VK_DOWN = 0x18;
constexpr USHORT VK_INSERT = 0x1A;
constexpr USHORT VK_DELETE = 0x1B;
// Distinct from VK_NEWLINE, so code that accepts either Enter key has to test both.
constexpr USHORT VK_ENTER = 0x1E;
// Function keys are consecutive: key n is 0x1F + n, which gives 0x29 for F10.
constexpr USHORT VK_F1 = 0x20;
constexpr USHORT VK_F4 = 0x23;
constexpr USHORT VK_F9 = 0x28;
constexpr USHORT VK_F10 = 0x29;

// ---- painting ---------------------------------------------------------------------------
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
// Pairs with WinBeginPaint, which also validates the update region; a WM_PAINT handler that skips
// the pair would get the message again and again.
BOOL WinEndPaint(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinUpdateWindow(HWND hwnd);
HPS WinGetPS(HWND hwnd);
// Each presentation space from WinGetPS must be given back here, and one from WinBeginPaint
// through WinEndPaint.
BOOL WinReleasePS(HPS hps);
BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor);

constexpr USHORT DBM_NORMAL = 0x0000;
constexpr USHORT DBM_INVERT = 0x0001;
constexpr USHORT DBM_HALFTONE = 0x0002;
constexpr USHORT DBM_STRETCH = 0x0004;
constexpr USHORT DBM_IMAGEATTRS = 0x0008;
// With DBM_STRETCH, pptlDst must point to a whole RECTL, the target rectangle, and not just to its
// corner.
BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, PRECTL prclSrc, PPOINTL pptlDst, LONG clrFore, LONG clrBack, USHORT fs);

// DT_LEFT and DT_TOP are both 0: they are what applies when no other alignment bit is set, and
// cannot be tested with &.
constexpr USHORT DT_LEFT = 0x0000;
constexpr USHORT DT_TOP = 0x0000;
constexpr USHORT DT_CENTER = 0x0100;
constexpr USHORT DT_RIGHT = 0x0200;
constexpr USHORT DT_VCENTER = 0x0400;
constexpr USHORT DT_BOTTOM = 0x0800;
constexpr USHORT DT_MNEMONIC = 0x2000;
constexpr USHORT DT_WORDBREAK = 0x4000;
constexpr USHORT DT_ERASERECT = 0x8000;
// A cchText of -1 means that the text ends at its zero byte. With DT_WORDBREAK one line is drawn
// and the number of characters used is returned, so a caller draws a paragraph by advancing
// pchText by the result.
SHORT WinDrawText(HPS hps, SHORT cchText, PCCH pchText, PRECTL prcl, LONG clrFore, LONG clrBack, USHORT rgfCmd);

// Colour indexes.
constexpr LONG CLR_DEFAULT = -3;
constexpr LONG CLR_WHITE = -2;
constexpr LONG CLR_BLACK = -1;
constexpr LONG CLR_BACKGROUND = 0;
constexpr LONG CLR_BLUE = 1;
constexpr LONG CLR_RED = 2;
constexpr LONG CLR_PINK = 3;
constexpr LONG CLR_GREEN = 4;
constexpr LONG CLR_CYAN = 5;
constexpr LONG CLR_YELLOW = 6;
constexpr LONG CLR_NEUTRAL = 7;
constexpr LONG CLR_DARKGRAY = 8;
constexpr LONG CLR_DARKBLUE = 9;
constexpr LONG CLR_DARKRED = 10;
constexpr LONG CLR_DARKPINK = 11;
constexpr LONG CLR_DARKGREEN = 12;
constexpr LONG CLR_DARKCYAN = 13;
constexpr LONG CLR_BROWN = 14;
constexpr LONG CLR_PALEGRAY = 15;

// System colours.
constexpr LONG SYSCLR_HELPHILITE = -10;
// System colours run from -10 to -26 and the indexes above from -3 to 15, so one signed LONG can
// carry either kind without confusion.
constexpr LONG SYSCLR_HELPTEXT = -11;
constexpr LONG SYSCLR_HELPBACKGROUND = -12;
constexpr LONG SYSCLR_APPWORKSPACE = -13;
constexpr LONG SYSCLR_INACTIVEBORDER = -14;
constexpr LONG SYSCLR_ACTIVEBORDER = -15;
constexpr LONG SYSCLR_TITLETEXT = -16;
constexpr LONG SYSCLR_WINDOWTEXT = -17;
constexpr LONG SYSCLR_MENUTEXT = -18;
constexpr LONG SYSCLR_WINDOWFRAME = -19;
constexpr LONG SYSCLR_WINDOW = -20;
constexpr LONG SYSCLR_MENU = -21;
constexpr LONG SYSCLR_INACTIVETITLE = -22;
constexpr LONG SYSCLR_ACTIVETITLE = -23;
constexpr LONG SYSCLR_BACKGROUND = -24;
constexpr LONG SYSCLR_SCROLLBAR = -25;
constexpr LONG SYSCLR_WINDOWSTATICTEXT = -26;

// ---- frame windows ------------------------------------------------------------------------
constexpr ULONG FCF_TITLEBAR = 0x00000001;
constexpr ULONG FCF_SYSMENU = 0x00000002;
// The menu, icon and accelerator flags make WinCreateStdWindow load resources with the id
// idResources from hmod; they need those resources to exist.
constexpr ULONG FCF_MENU = 0x00000004;
constexpr ULONG FCF_SIZEBORDER = 0x00000008;
constexpr ULONG FCF_MINBUTTON = 0x00000010;
constexpr ULONG FCF_MAXBUTTON = 0x00000020;
// Both button bits together (0x0010 | 0x0020). A nonzero & with it shows only that at least one is
// set.
constexpr ULONG FCF_MINMAX = 0x00000030;
constexpr ULONG FCF_VERTSCROLL = 0x00000040;
constexpr ULONG FCF_HORZSCROLL = 0x00000080;
constexpr ULONG FCF_DLGBORDER = 0x00000100;
constexpr ULONG FCF_BORDER = 0x00000200;
constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
constexpr ULONG FCF_TASKLIST = 0x00000800;
constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;
constexpr ULONG FCF_ICON = 0x00004000;
constexpr ULONG FCF_ACCELTABLE = 0x00008000;
constexpr ULONG FCF_SYSMODAL = 0x00010000;

// FID_ values are window ids and SC_ values are command ids; the numbers overlap (FID_SYSMENU and
// SC_MINIMIZE are both 0x8002) but are never compared with each other.
constexpr USHORT FID_SYSMENU = 0x8002;
constexpr USHORT FID_TITLEBAR = 0x8003;
constexpr USHORT FID_MINMAX = 0x8004;
constexpr USHORT FID_MENU = 0x8005;
constexpr USHORT FID_CLIENT = 0x8008;

constexpr USHORT SC_SIZE = 0x8000;
constexpr USHORT SC_MOVE = 0x8001;
constexpr USHORT SC_MINIMIZE = 0x8002;
constexpr USHORT SC_MAXIMIZE = 0x8003;
constexpr USHORT SC_CLOSE = 0x8004;
constexpr USHORT SC_SYSMENU = 0x8007;
constexpr USHORT SC_RESTORE = 0x8008;
constexpr USHORT SC_TASKMANAGER = 0x8011;

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE hmod, USHORT idResources, PHWND phwndClient);
// Rewrites prcl in place: with fClient TRUE from frame to client rectangle, with FALSE from client
// to frame.
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);

// ---- menus and accelerators -------------------------------------------------------------------
constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_BITMAP = 0x0002;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_OWNERDRAW = 0x0008;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_SYSCOMMAND = 0x0040;
constexpr USHORT MIS_HELP = 0x0080;
constexpr USHORT MIS_BREAK = 0x0400;

// The MIA_ bits are an item's changing state and live in a word apart from its MIS_ style.
constexpr USHORT MIA_NODISMISS = 0x0020;
constexpr USHORT MIA_FRAMED = 0x1000;
constexpr USHORT MIA_CHECKED = 0x2000;
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MIA_HILITED = 0x8000;

constexpr USHORT AF_CHAR = 0x0001;
constexpr USHORT AF_VIRTUALKEY = 0x0002;
constexpr USHORT AF_SCANCODE = 0x0004;
constexpr USHORT AF_SHIFT = 0x0008;
constexpr USHORT AF_CONTROL = 0x0010;
constexpr USHORT AF_ALT = 0x0020;
// The AF_ bits up to AF_ALT equal their KC_ counterparts, but this one does not: 0x0040 is
// KC_KEYUP in a WM_CHAR, and KC_LONEKEY is 0x0100. Flags cannot be copied across unmasked.
constexpr USHORT AF_LONEKEY = 0x0040;
constexpr USHORT AF_SYSCOMMAND = 0x0100;
constexpr USHORT AF_HELP = 0x0200;

// ---- dialogs and message boxes --------------------------------------------------------------
constexpr USHORT DID_OK = 1;
constexpr USHORT DID_CANCEL = 2;
// As an unsigned 16-bit value this compares as 65535, so a result must be tested against DID_ERROR
// and not against -1.
constexpr USHORT DID_ERROR = 0xFFFF;

USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams);
// WinLoadDlg, WinProcessDlg and WinDestroyWindow are the steps that WinDlgBox does in one call.
// Loading apart lets the caller set up controls first, but the caller must then destroy the
// dialog, since dismissing it only hides it.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams);
USHORT WinProcessDlg(HWND hwndDlg);
// usResult becomes the return value of WinProcessDlg or WinDlgBox.
BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult);
MRESULT WinDefDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Presentation parameters.
constexpr ULONG PP_FOREGROUNDCOLOR = 1;
constexpr ULONG PP_FOREGROUNDCOLORINDEX = 2;
constexpr ULONG PP_BACKGROUNDCOLOR = 3;
constexpr ULONG PP_BACKGROUNDCOLORINDEX = 4;
constexpr ULONG PP_FONTNAMESIZE = 15;

// A style combines fields: the button set is a value in the low 4 bits, the default button sits in
// bits 8 and 9. MB_YESNO | MB_DEFBUTTON2 | MB_MOVEABLE is 0x4104, and masking it with 0x000F gives
// back 4.
constexpr USHORT MB_OK = 0x0000;
constexpr USHORT MB_OKCANCEL = 0x0001;
constexpr USHORT MB_RETRYCANCEL = 0x0002;
constexpr USHORT MB_ABORTRETRYIGNORE = 0x0003;
constexpr USHORT MB_YESNO = 0x0004;
constexpr USHORT MB_YESNOCANCEL = 0x0005;
constexpr USHORT MB_CANCEL = 0x0006;
constexpr USHORT MB_ENTER = 0x0007;
constexpr USHORT MB_ENTERCANCEL = 0x0008;
constexpr USHORT MB_NOICON = 0x0000;
constexpr USHORT MB_DEFBUTTON1 = 0x0000;
constexpr USHORT MB_DEFBUTTON2 = 0x0100;
constexpr USHORT MB_DEFBUTTON3 = 0x0200;
constexpr USHORT MB_APPLMODAL = 0x0000;
constexpr USHORT MB_SYSTEMMODAL = 0x1000;
constexpr USHORT MB_MOVEABLE = 0x4000;

// These are answers, not styles: MBID_OK and MB_OKCANCEL are both 1. The first two match DID_OK
// and DID_CANCEL.
constexpr USHORT MBID_OK = 1;
constexpr USHORT MBID_CANCEL = 2;
constexpr USHORT MBID_ABORT = 3;
constexpr USHORT MBID_RETRY = 4;
constexpr USHORT MBID_IGNORE = 5;
constexpr USHORT MBID_YES = 6;
constexpr USHORT MBID_NO = 7;
constexpr USHORT MBID_HELP = 8;
constexpr USHORT MBID_ENTER = 9;
constexpr USHORT MBID_ERROR = 0xFFFF;

USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow, USHORT flStyle);
