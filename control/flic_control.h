// The "FLIC CLASS" window class: any window of the class plays the animation
// named by its window text (a file name, or "#" and the id of an animation
// stored in the executable), in an endless loop at the file's own speed.
//
// A click with mouse button 1 pauses a playing control and resumes a paused
// one; the owner can do the same with FLM_PAUSE and FLM_RESUME and ask for the
// state with FLM_QUERYSTATE (both message parameters 0). Setting the window
// text stops the running animation and starts the one newly named.
//
// WM_CREATE, a text change and WM_DESTROY block the calling thread until the
// playback thread has started (its first frame is in its bitmap) or ended.
#pragma once

#include "api/api.h"

constexpr CHAR WC_FLIC[] = "FLIC CLASS";

// Private messages of the class; results are 32-bit values with a zero high word.
constexpr USHORT FLM_PAUSE = 0x2000;       // PausePlayer: 0 for a stopped control, else 1
constexpr USHORT FLM_RESUME = 0x2001;      // ResumePlayer: 1 when a paused control was resumed
constexpr USHORT FLM_QUERYSTATE = 0x2002;  // FLS_PLAYING 0, FLS_PAUSED 3 or FLS_STOPPED 4

// Byte index of the player record's pointer in the window words.
constexpr SHORT QWP_FLICDATA = 4;

// Registers "FLIC CLASS" for hab. TRUE when the window system accepts it.
BOOL RegisterFlicClass(HAB hab);

MRESULT FlicWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
