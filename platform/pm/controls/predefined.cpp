// The predefined window classes, and the core's hooks that they need.
#include <mutex>

#include "controls/accel.h"
#include "controls/dialog_controls.h"
#include "controls/frame.h"
#include "controls/menu.h"
#include "core/state.h"

namespace zoetra::pm {

void EnsureFrameClasses() {
    Core& c = TheCore();
    HAB hab = NULLHANDLE;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.hooks.translateInput) c.hooks.translateInput = &TranslateInput;
        if (FindClass(ClassKey(WC_FRAME))) return;
        if (Queue* q = CurrentQueue()) hab = q->hab;
        if (!hab) hab = AnchorOfThisThread();
    }
    if (!hab) return;
    WinRegisterClass(hab, WC_FRAME, FrameWndProc, CS_FRAME | CS_SYNCPAINT | CS_CLIPCHILDREN, 0);
    WinRegisterClass(hab, WC_MENU, MenuWndProc, CS_SYNCPAINT | CS_CLIPSIBLINGS | CS_SAVEBITS, 0);
    WinRegisterClass(hab, WC_STATIC, StaticWndProc, CS_SYNCPAINT, 0);
    WinRegisterClass(hab, WC_BUTTON, ButtonWndProc, CS_SYNCPAINT, 0);
    WinRegisterClass(hab, WC_TITLEBAR, TitleBarWndProc, CS_SYNCPAINT | CS_CLIPSIBLINGS, 0);
}

}  // namespace zoetra::pm

// The core names the registration for each new message queue. The linker
// keeps this file because the window core's users ask for the symbol below
// (platform/pm/CMakeLists.txt), so that the classes exist in every program.
extern "C" const bool zoetraPmControlsRegistered =
    (zoetra::pm::SetPredefinedClasses(&zoetra::pm::EnsureFrameClasses), true);
