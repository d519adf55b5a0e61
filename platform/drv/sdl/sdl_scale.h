// The whole-number scale at which the SDL driver shows the desktop on a
// high-density screen: every pixel of the program repeated N x N times, so
// that its own coordinates, sizes and pictures stay what they are.
#pragma once

#include <cstdint>
#include <string>

namespace zoetra::drv::sdl {

constexpr int kMaxScale = 8;

// The factor from ZOETRA_SCALE's value (a whole number 1..kMaxScale; anything
// else is ignored) or else from the X resource Xft.dpi's value: its whole
// part divided by 96, at least 1 (96 gives 1, 192 gives 2, 288 gives 3) and
// at most kMaxScale. Either may be null.
int ScaleFactor(const char* zoetraScale, const char* xftDpi);

// The line that says why a ZOETRA_SCALE value is ignored ("zoetra:
// ZOETRA_SCALE=9 is ignored: the scale is 1 to 8"); empty when the value is
// taken, unset or blank.
std::string IgnoredScaleNotice(const char* zoetraScale);

// ZOETRA_SCALE from the environment (null when unset); the first call that
// finds it ignored says so on standard error.
const char* ScaleSettingFromEnvironment();

// The factor for the X display `displayName` (null: $DISPLAY), with
// ZOETRA_SCALE from the environment; 1 when the display has no Xft.dpi. A
// factor from Xft.dpi is lowered to the largest at which the program's
// boxes fit a screen of screenCx x screenCy native pixels (FitScale); one
// that ZOETRA_SCALE asks for is kept.
int ScaleForXDisplay(const char* displayName, int screenCx, int screenCy);

// The program's largest box (the About box, 434 x 301 pixels) with room for
// a window manager's title bar: the desktop that a scale must leave.
constexpr int kFitCx = 448;
constexpr int kFitCy = 336;

// The largest factor from 1 to `scale` that leaves a desktop of at least
// kFitCx x kFitCy on the screen (1 when none does; a screen of unknown size,
// 0 or less, keeps `scale`).
int FitScale(int scale, int screenCx, int screenCy);

// A native coordinate or length in the program's pixels, rounded down (a
// pointer left of or above a window gives negative values).
constexpr std::int32_t FromNative(std::int32_t v, int scale) {
    return v >= 0 ? v / scale : static_cast<std::int32_t>(-((-static_cast<std::int64_t>(v) + scale - 1) / scale));
}

}  // namespace zoetra::drv::sdl
