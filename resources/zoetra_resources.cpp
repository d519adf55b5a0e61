// The program's resources, in the order of the executable's resource table:
// the frame window's icon, menu and accelerator table, the sample animation
// and the About dialog.
//
// The tables below are the readable source; zoetra_rescomp compiles them into
// the platform's binary templates and binds them into the resource module.
#include "api/kernel.h"
#include "api/win.h"
#include "flic_format.h"
#include "rescomp.h"
#include "resource_ids.h"

namespace zoetra::resources {

using namespace zoetra::rescomp;

namespace {

// Every resource is loaded on call, moveable, shared, read-only and runs at
// privilege level 3; the templates may also be discarded and loaded again.
constexpr USHORT kKept = SEG_DATA | SEG_MOVEABLE | SEG_SHARED | SEG_READONLY | SEG_DPL3;  // 0x0CB1
constexpr USHORT kDiscardable = kKept | SEG_DISCARDABLE;                                  // 0x1CB1

// Menu bar with one "File" submenu: the About box and the frame's close command.
Menu MainMenu() {
    // clang-format off
    return Menu{{
        MenuItem{MIS_TEXT | MIS_SUBMENU, 0, 0, "~File",
                 {
                     MenuItem{MIS_TEXT, 0, IDD_ABOUT, "A~bout...\tCtrl+A", {}},
                     MenuItem{MIS_SYSCOMMAND, 0, SC_CLOSE, "E~xit\tAlt+F4", {}},
                 }},
    }};
    // clang-format on
}

// Ctrl+A opens the About box, as its menu item does.
AccelTable MainAccelerators() { return AccelTable{{Accel{AF_CHAR | AF_CONTROL, 'a', IDD_ABOUT}}}; }

// The About box: title, a line on what the program is, a player showing the
// sample, how to use it, and OK.
Dialog AboutDialog() {
    constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_CENTER;
    // clang-format off
    return Dialog{0xFFFF,
                  DialogItem{WC_FRAME, "", WS_VISIBLE, 104, 41, 217, 142, IDD_ABOUT, {}, FrameFlags(FCF_DLGBORDER),
                             {
                                 {WC_STATIC, "Animation Player - 1.00", kText, 3, 132, 211, 9, 0,
                                  {Font("14.Tms Rmn"), ForegroundColorIndex(CLR_DARKGREEN)}, {}, {}},
                                 {WC_STATIC, "Plays FLI animations in a loop", kText, 3, 122, 211, 8, 0, {}, {}, {}},
                                 {"FLIC CLASS", "#302", WS_VISIBLE, 3, 55, 211, 64, 0, {}, {}, {}},
                                 {WC_STATIC, "Run it as: zoetra file.fli", kText, 3, 43, 211, 10, 0,
                                  {Font("12.Helv")}, {}, {}},
                                 {WC_STATIC, "Click the picture to pause", kText, 3, 32, 211, 10, 0,
                                  {Font("12.Helv")}, {}, {}},
                                 {WC_STATIC, "Ctrl+A opens this box", kText, 3, 21, 211, 10, 0, {Font("12.Helv")},
                                  {}, {}},
                                 {WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 90, 4, 38,
                                  12, DID_OK, {}, {}, {}},
                             }}};
    // clang-format on
}

}  // namespace

const Script& ZoetraScript() {
    static const Script script{"ZOETRA",
                               "ZOETRA - animation player resources",
                               {
                                   {RT_POINTER, IDR_MAIN, kDiscardable, IconFile{"icon"}},
                                   {RT_MENU, IDR_MAIN, kDiscardable, MainMenu()},
                                   {RT_ACCELTABLE, IDR_MAIN, kKept, MainAccelerators()},
                                   {RT_FLIC, IDR_SAMPLE, kKept, DataFile{"sample"}},
                                   {RT_DIALOG, IDD_ABOUT, kDiscardable, AboutDialog()},
                               }};
    return script;
}

}  // namespace zoetra::resources
