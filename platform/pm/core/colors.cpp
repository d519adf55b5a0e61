#include "core/colors.h"

namespace zoetra::pm {

bool ColorToRgb(LONG c, std::uint32_t* prgb) {
    // Colour indexes of the default colour table.
    static const std::uint32_t kIndex[16] = {
        0xFFFFFF,  // CLR_BACKGROUND
        0x0000FF,  // CLR_BLUE
        0xFF0000,  // CLR_RED
        0xFF00FF,  // CLR_PINK
        0x00FF00,  // CLR_GREEN
        0x00FFFF,  // CLR_CYAN
        0xFFFF00,  // CLR_YELLOW
        0x000000,  // CLR_NEUTRAL
        0x808080,  // CLR_DARKGRAY
        0x000080,  // CLR_DARKBLUE
        0x800000,  // CLR_DARKRED
        0x800080,  // CLR_DARKPINK
        0x008000,  // CLR_DARKGREEN
        0x008080,  // CLR_DARKCYAN
        0x808000,  // CLR_BROWN
        0xCCCCCC,  // CLR_PALEGRAY
    };
    // System colours of the default scheme, SYSCLR_HELPHILITE (-10) down to
    // SYSCLR_WINDOWSTATICTEXT (-26).
    static const std::uint32_t kSystem[17] = {
        0x008080,  // SYSCLR_HELPHILITE
        0x000000,  // SYSCLR_HELPTEXT
        0xFFFFCC,  // SYSCLR_HELPBACKGROUND
        0xFFFFFF,  // SYSCLR_APPWORKSPACE
        0xCCCCCC,  // SYSCLR_INACTIVEBORDER
        0xFFFF80,  // SYSCLR_ACTIVEBORDER
        0xFFFFFF,  // SYSCLR_TITLETEXT
        0x000000,  // SYSCLR_WINDOWTEXT
        0x000000,  // SYSCLR_MENUTEXT
        0x000000,  // SYSCLR_WINDOWFRAME
        0xFFFFFF,  // SYSCLR_WINDOW
        0xFFFFFF,  // SYSCLR_MENU
        0xCCCCCC,  // SYSCLR_INACTIVETITLE
        0x000080,  // SYSCLR_ACTIVETITLE
        0x008080,  // SYSCLR_BACKGROUND
        0xC0C0C0,  // SYSCLR_SCROLLBAR
        0x000000,  // SYSCLR_WINDOWSTATICTEXT
    };
    if (c >= 0 && c < 16) {
        *prgb = kIndex[c];
        return true;
    }
    if (c == CLR_WHITE) {
        *prgb = 0xFFFFFF;
        return true;
    }
    if (c == CLR_BLACK || c == CLR_DEFAULT) {
        *prgb = 0x000000;
        return true;
    }
    if (c <= SYSCLR_HELPHILITE && c >= SYSCLR_WINDOWSTATICTEXT) {
        *prgb = kSystem[SYSCLR_HELPHILITE - c];
        return true;
    }
    return false;
}

}  // namespace zoetra::pm
