// Fonts, colours and text drawing of the controls.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "templates/templates.h"
#include "text/text.h"

namespace zoetra::pm {

// The font named by a presentation-parameter list (PP_FONTNAMESIZE), or null.
const text::Font* FontFromPresParams(const std::vector<PresParamTemplate>& pp);
// The colour of a presentation-parameter list for PP_*COLOR / PP_*COLORINDEX;
// false when the list has none.
bool ColorFromPresParams(const std::vector<PresParamTemplate>& pp, ULONG idRgb, ULONG idIndex, std::uint32_t* prgb);
// WinDrawText with a font and RGB colours (rgbBack is used with
// DT_ERASERECT only). The result is the number of characters used up.
SHORT DrawTextWith(HPS hps, const text::Font* font, SHORT cchText, PCCH pchText, const RECTL& rcl,
                   std::uint32_t rgbFore, std::uint32_t rgbBack, USHORT rgfCmd);
// How WinDrawText lays out the first line of `text` in `width` pixels: the
// characters it uses up (line end and blanks at a break included), the
// characters it draws and their width.
struct LineLayout {
    std::size_t cchUsed;
    std::size_t cchLine;
    LONG cx;
};
LineLayout LayOutLine(const text::Font* font, std::string_view text, LONG width, USHORT rgfCmd);
// Colour index or system colour to RGB (black for an unknown value).
std::uint32_t RgbOf(LONG lColor);

// Background of dialogs, message boxes and the controls on them.
constexpr LONG kDialogBackground = CLR_PALEGRAY;

}  // namespace zoetra::pm
