// Ids of the program's resources, shared by the host application and the
// resource script.
#pragma once

#include "api/types.h"

constexpr USHORT IDR_MAIN = 300;    // frame window: icon, menu, accelerator table
constexpr USHORT IDD_ABOUT = 301;   // About dialog template and the About command
constexpr USHORT IDR_SAMPLE = 302;  // the sample animation (RT_FLIC), "#302"
