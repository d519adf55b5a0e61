// Dialogs: dialog units, the keyboard, the modal loop (dialog.cpp).
#pragma once

#include "api/api.h"
#include "controls/frame.h"
#include "text/text.h"

namespace zoetra::pm {

// Dialog units of a font: x pixels = dlu * cx / 4, y pixels = dlu * cy / 8.
struct DialogUnits {
    int cxChar;
    int cyChar;
};
DialogUnits DialogUnitsOf(const text::Font* font);
LONG DluToPixelsX(const DialogUnits& du, LONG dlu);
LONG DluToPixelsY(const DialogUnits& du, LONG dlu);
// Default handling of the keyboard of a dialog.
bool DialogKey(HWND hwndDlg, USHORT fs, USHORT ch, USHORT vk);
// Runs the modal loop of a loaded dialog (WinProcessDlg), making every other
// top-level window of the program unusable when fSystemModal.
USHORT RunModal(HWND hwndDlg, bool fSystemModal);

// The dialog manager's state of hwnd, or null when it is no dialog.
DialogState* DialogOf(HWND hwnd);
// Makes the new frame hwnd a dialog run by pfnDlg (WinDefDlgProc when null)
// in font, with the native decorations of flCreate, remembering the focus to
// give back when it ends. When hwnd is no frame it is destroyed and the
// result is null.
FrameData* MakeDialogFrame(HWND hwnd, ULONG flCreate, PFNWP pfnDlg, const text::Font* font, HWND hwndFocusBefore);

}  // namespace zoetra::pm
