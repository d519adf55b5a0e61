// What the SDL driver's look at the X desktop decides without a display
// (sdl_desktop.cpp); free of SDL's and Xlib's headers, for its tests.
#pragma once

namespace zoetra::drv::sdl {

// Whether the driver's X error handler drops an error of this code for a
// request of this major opcode: one that a focus or stacking request (or the
// late wake-up) earns by racing with the window manager. Every other error
// goes on to the handler there was before.
bool SurvivableXError(int errorCode, int requestCode);

}  // namespace zoetra::drv::sdl
